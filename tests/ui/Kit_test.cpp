/*
 * Exercises the themed buttons, segment group, text field and card by sending them QTest mouse and
 * key events, then checking callback counts, focus and sizes, and sampling pixels of rendered
 * images. Expected colours come from the two theme objects bound below, and mix works out what a
 * faded widget should look like over its backdrop. Several tests hand a heap-made widget to a
 * Stage, which parents it, shows it and renders it on request. Each test that builds widgets calls
 * uitest::app() first. The button colour rules are tested as a plain function without a widget,
 * and the last test writes pictures instead of comparing them.
 */
#include "ui/shell/Buttons.h"
#include "ui/shell/Card.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/QField.h"
#include "ui/shell/SegGroup.h"

#include "support/ui_screens.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorla;

namespace {

const Theme& dark = Theme::dark();
const Theme& light = Theme::light();

// Blends each channel as top * opacity + under * (1 - opacity), rounded to the nearest integer.
// With 40 over 200 at 0.32 that is 12.8 + 136 = 148.8, so 149. The alpha of both inputs is
// ignored, so pass opaque colours.
QColor mix(const QColor& top, const QColor& under, double opacity)
{
    auto ch = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(ch(top.red(), under.red()), ch(top.green(), under.green()), ch(top.blue(), under.blue()));
}

::testing::AssertionResult near(const QColor& got, const QColor& want, int tol = 3)
{
    // The tolerance is inclusive and applies to each channel on its own: with 3, a channel may be
    // off by exactly 3, and 0 demands an exact match. Alpha is not compared.
    if (std::abs(got.red() - want.red()) <= tol && std::abs(got.green() - want.green()) <= tol
        && std::abs(got.blue() - want.blue()) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.name().toStdString() << " want " << want.name().toStdString();
}

TEST(ButtonLook, FillBorderAndOpacityRules)
{
    const QColor clear(Qt::transparent);
    // In these initialisers the first three entries are fill, border and text colour, the sixth is
    // the fill used on hover, and the last marks the style as plain. The type is written with its
    // namespace because Qt has a QStyle of its own, which would make the bare name ambiguous here.
    const quorla::QStyle standard{&Theme::panel2, &Theme::btnLine, &Theme::ink2, 6, 1.5, std::nullopt, false};
    const quorla::QStyle bare{}; // no colours, not plain: the theme's defaults
    const quorla::QStyle plain{std::nullopt, std::nullopt, std::nullopt, 6, 1.5, std::nullopt, true};
    const quorla::QStyle plainBorder{std::nullopt, &Theme::red, std::nullopt, 6, 1.5, std::nullopt, true};
    const quorla::QStyle hoverFill{&Theme::panel, &Theme::red, std::nullopt, 6, 1.5, &Theme::menuHover, false};
    struct Case {
        const char* what;
        // Only a reference, so the styles above must stay alive for as long as the table is used.
        const quorla::QStyle& style;
        bool enabled, hover, pressed;
        QColor fill, border;
        double opacity;
    };
    // Disabling wins over hover for the border, which goes clear, and fixes the opacity at 0.32,
    // yet a hover fill still applies. A press adds only the 0.75 opacity to the hovered look.
    // Plain styles ignore hover entirely: they get no default colours and keep whatever border
    // they were given.
    const Case cases[] = {
        {"rest", standard, true, false, false, dark.panel2, dark.btnLine, 1.0},
        {"hover changes the border only", standard, true, true, false, dark.panel2, dark.hover, 1.0},
        {"pressed", standard, true, true, true, dark.panel2, dark.hover, 0.75},
        {"disabled", standard, false, false, false, dark.panel2, clear, 0.32},
        {"disabled, hovered", standard, false, true, false, dark.panel2, clear, 0.32},
        {"defaults", bare, true, false, false, dark.panel2, dark.btnLine, 1.0},
        {"plain at rest", plain, true, false, false, clear, clear, 1.0},
        {"plain hovered", plain, true, true, false, clear, clear, 1.0},
        {"plain keeps its border on hover", plainBorder, true, true, false, clear, dark.red, 1.0},
        {"hover fill at rest", hoverFill, true, false, false, dark.panel, dark.red, 1.0},
        {"hover fill hovered", hoverFill, true, true, false, dark.menuHover, dark.hover, 1.0},
        {"hover fill while disabled", hoverFill, false, true, false, dark.menuHover, clear, 0.32},
    };
    for (const Case& c : cases) {
        const ButtonLook look = buttonLook(c.style, dark, c.enabled, c.hover, c.pressed);
        // Unlike near, this comparison includes alpha, so an absent fill has to be the transparent
        // colour itself and not opaque black.
        EXPECT_EQ(look.fill, c.fill) << c.what;
        EXPECT_EQ(look.border, c.border) << c.what;
        EXPECT_EQ(look.opacity, c.opacity) << c.what;
    }
    // A style without a text colour falls back to the theme's ink. The second check uses the light
    // theme to show that a style names a theme member, which is looked up in whichever theme is
    // passed in.
    EXPECT_EQ(buttonLook(bare, dark, true, false, false).fg, dark.ink);
    EXPECT_EQ(buttonLook(standard, light, true, false, false).fg, light.ink2);
}

// A shown window holding one widget at a known place.
struct Stage {
    // The window is a member and becomes the widget's parent, so it deletes the widget when the
    // Stage goes. The widget must therefore come from new, and anything its callbacks capture
    // should be declared before the Stage.
    QWidget window;
    explicit Stage(QWidget* w, QSize size = QSize(300, 120))
    {
        // The widget is parented before the window is shown, because showing a window also shows
        // the children it already has; one added later would need its own show(). The wait uses
        // EXPECT since the ASSERT macros return from the function and cannot be used in a
        // constructor.
        window.resize(size);
        w->setParent(&window);
        w->move(20, 20);
        putTheme(&window, Theme::dark());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The backdrop is the theme colour that shows through wherever the widget is clear or faded.
    QImage shot(QWidget* w, const Theme& th = Theme::dark(), QColor Theme::*backdrop = &Theme::bg)
    {
        return uitest::render(*w, th, backdrop);
    }
};

TEST(HBtn, SizedByItsLabelAndRunsOncePerClick)
{
    // Qt needs its application object before the first QWidget is constructed, so this call has to
    // stay ahead of the widgets.
    uitest::app();
    int runs = 0;
    auto* b = new HBtn(QStringLiteral("Xếp hàng chờ"), 28, [&] { ++runs; });
    Stage stage(b);
    const double label = QFontMetricsF(uiFont(12.5, kMedium)).horizontalAdvance(QStringLiteral("Xếp hàng chờ"));
    // The button is 16 px wider than its label, rounded up so that a fractional text width is
    // never cut: a label of 84.3 gives 100.3, so 101.
    EXPECT_EQ(b->width(), int(std::ceil(label + 16)));
    EXPECT_EQ(b->height(), 28);
    EXPECT_TRUE(b->toolTip().isEmpty());
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // Pressed and dragged out before release: no click.
    QTest::mousePress(b, Qt::LeftButton);
    // The release point lies 30 px past the right edge, so the button sees a full press and
    // release but must not count it as a click.
    QTest::mouseMove(b, QPoint(b->width() + 30, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(b->width() + 30, 5));
    EXPECT_EQ(runs, 1);

    IconBtn tip(QStringLiteral("play"), 16, 32, 32, QStringLiteral("Phát"), [] {});
    EXPECT_EQ(tip.toolTip(), QStringLiteral("Phát"));
    EXPECT_EQ(tip.size(), QSize(32, 32));
}

TEST(HBtn, PressedDisabledAndHoveredLooks)
{
    uitest::app();
    int runs = 0;
    auto* b = new HBtn(QStringLiteral("Sửa"), 30, [&] { ++runs; });
    Stage stage(b);
    // The button is 30 px high, so both points sit at mid-height; x = 4 stays left of the label,
    // so no glyph disturbs the fill sample.
    const QPoint fill(4, 15), edge(0, 15); // inside the padding; on the border
    // Over a light backdrop, so opacity shows plainly.
    auto over = [&](const QColor& c, double opacity) { return mix(c, dark.ink, opacity); };
    // Renders the state of the moment, so it has to be called again after each event; an image
    // taken earlier does not change.
    auto shot = [&] { return stage.shot(b, dark, &Theme::ink); };

    QImage img = shot();
    EXPECT_TRUE(near(img.pixelColor(fill), dark.panel2));
    EXPECT_TRUE(near(img.pixelColor(edge), dark.btnLine, 30));

    // The button is held down across the render, since the faded look exists only until the
    // release. That release completes the click, which is why runs is 1 afterwards.
    QTest::mousePress(b, Qt::LeftButton);
    img = shot();
    EXPECT_TRUE(near(img.pixelColor(fill), over(dark.panel2, 0.75)));
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_TRUE(near(shot().pixelColor(fill), dark.panel2));
    EXPECT_EQ(runs, 1);

    // The pointer over it: the border turns, the fill stays.
    QTest::mouseMove(b, QPoint(10, 10));
    // Hover may arrive through the event loop after the move, so the test waits for it instead of
    // reading it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->isHovered(); }));
    img = shot();
    EXPECT_TRUE(near(img.pixelColor(fill), dark.panel2));
    EXPECT_TRUE(near(img.pixelColor(edge), dark.hover, 30));
    // The pointer leaves before the button is disabled, so the hover seen afterwards must have
    // been picked up in the disabled state and is not a leftover.
    QTest::mouseMove(&stage.window, QPoint(280, 110));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b->isHovered(); }));

    // Disabled: faint fill, no border, no action; hover still tracked.
    b->setEnabled(false);
    QTest::mouseMove(b, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->isHovered(); }));
    img = shot();
    EXPECT_TRUE(near(img.pixelColor(fill), over(dark.panel2, 0.32)));
    // With the border gone, the outermost column shows the same faded fill as the inside.
    EXPECT_TRUE(near(img.pixelColor(edge), over(dark.panel2, 0.32), 6));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(DlgBtn, PrimaryIsWhiteOnGreenInBothThemes)
{
    uitest::app();
    auto* b = new DlgBtn(QStringLiteral("Lưu"), BtnKind::primary, 36, [] {});
    Stage stage(b);
    for (const Theme* th : {&light, &dark}) {
        const QImage img = stage.shot(b, *th);
        // Tolerance 0: the fill must be exactly the theme's green. The point is left of the label,
        // at half the height of 36.
        EXPECT_TRUE(near(img.pixelColor(6, 18), th->green, 0)) << th->name.toStdString();
        // Counts pure white pixels in the label area, leaving out 16 px at either side. Smoothed
        // glyph edges blend with the green and do not count, so the threshold of 10 asks only for
        // some solid strokes.
        int white = 0;
        for (int x = 16; x < b->width() - 16; ++x)
            for (int y = 8; y < 28; ++y)
                white += img.pixelColor(x, y) == QColor(255, 255, 255);
        EXPECT_GT(white, 10) << th->name.toStdString();
    }
    // Pins the greens to fixed values; the loop above compares against the theme itself and would
    // pass with any green.
    EXPECT_EQ(light.green, QColor(0x0a, 0x82, 0x40));
    EXPECT_EQ(dark.green, QColor(0x12, 0xa1, 0x50));
}

TEST(SegGroup, ReportsPicksAndShowsOnlyAKnownValue)
{
    uitest::app();
    std::vector<QString> picks;
    auto* seg = new SegGroup({{"0", "Không"}, {"1", "Có"}, {"x", "Một nhãn khá dài"}}, QStringLiteral("1"),
                             [&](const QString& v) { picks.push_back(v); });
    Stage stage(seg, QSize(400, 100));
    EXPECT_EQ(seg->focusPolicy(), Qt::NoFocus);
    for (int i = 0; i < 3; ++i) {
        // The minimum is a floor: the third, longer label may make its segment wider.
        EXPECT_GE(seg->segmentRect(i).width(), SegGroup::kMinWidth) << i;
        EXPECT_GE(seg->segmentRect(i).height(), SegGroup::kHeight) << i;
    }
    EXPECT_EQ(seg->selectedIndex(), 1);
    auto centre = [&](int i) { return seg->segmentRect(i).center().toPoint(); };
    QTest::mouseClick(seg, Qt::LeftButton, {}, centre(1)); // the chosen one, again
    QTest::mouseClick(seg, Qt::LeftButton, {}, centre(2));
    // Callbacks receive the key, not the label, and a click on the chosen segment is reported too.
    // The highlight moves only when the caller answers with setValue.
    EXPECT_EQ(picks, (std::vector<QString>{"1", "x"}));
    EXPECT_EQ(seg->value(), QStringLiteral("1")); // the caller decides

    // Chosen segment: green; others: no fill.
    QImage img = stage.shot(seg);
    // Sampled near the segment's top left corner, away from the label. The left edge may be
    // fractional and is cut to an integer, so the extra pixels keep the point inside: 60.5 becomes
    // 60, then 63.
    EXPECT_TRUE(near(img.pixelColor(int(seg->segmentRect(1).left()) + 3, 4), dark.green, 2));
    EXPECT_TRUE(near(img.pixelColor(int(seg->segmentRect(0).left()) + 4, 4), dark.bg, 2));

    // No value and a value that matches no key ("2" is not among 0, 1 and x) must both clear the
    // selection. The pixels are checked as well, so an old highlight cannot stay painted.
    for (const std::optional<QString>& v : {std::optional<QString>(), std::optional<QString>("2")}) {
        seg->setValue(v);
        EXPECT_EQ(seg->selectedIndex(), -1);
        img = stage.shot(seg);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(near(img.pixelColor(int(seg->segmentRect(i).left()) + 4, 4), dark.bg, 2)) << i;
    }

    SegGroup one({{"a", "Một"}}, QStringLiteral("a"), {});
    EXPECT_EQ(one.width(), int(one.segmentRect(0).width())); // no divider
}

TEST(Kit, TabNeverLandsOnAButton)
{
    uitest::app();
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* field = new QField(QStringLiteral("Tìm"), 32, 14, false);
    col->addWidget(new HBtn(QStringLiteral("Một"), 28, [] {}));
    col->addWidget(field);
    col->addWidget(new IconBtn(QStringLiteral("x"), 14, 28, 28, QString(), [] {}));
    col->addWidget(new DlgBtn(QStringLiteral("Hủy"), BtnKind::secondary, 36, [] {}));
    col->addWidget(new SegGroup({{"0", "Không"}, {"1", "Có"}}, std::nullopt, {}));
    window.show();
    // Without an active window QApplication::focusWidget() is null, and the key clicks below would
    // have no target.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field->editor());
    // Buttons stand both before and after the field, so either direction would reach one if it
    // took focus. As the editor is the only stop, each key wraps round to it.
    for (auto key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(QApplication::focusWidget(), field->editor());
    }
}

TEST(QField, EditsReachTheCallerAtOnceAndReturnSubmits)
{
    uitest::app();
    auto* field = new QField(QStringLiteral("Tên"), 40, 15, false);
    QString seen;
    int edits = 0, submits = 0;
    field->onEdit([&](const QString& t) {
        seen = t;
        ++edits;
    });
    field->onSubmit([&] { ++submits; });
    Stage stage(field);
    QApplication::setActiveWindow(&stage.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stage.window));
    field->setFocus();
    QTest::keyClicks(field->editor(), QStringLiteral("Nhac"));
    EXPECT_EQ(seen, QStringLiteral("Nhac"));
    // One call per keystroke: four letters, four edits.
    EXPECT_EQ(edits, 4);
    EXPECT_EQ(submits, 0);
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(field->height(), 40);

    // The editor's text colour follows the theme in force.
    stage.shot(field, light);
    EXPECT_EQ(field->editor()->palette().color(QPalette::Text), light.ink);
    stage.shot(field, dark);
    EXPECT_EQ(field->editor()->palette().color(QPalette::Text), dark.ink);
}

TEST(Card, BorderAndFill)
{
    uitest::app();
    // The card is 60 px high with a margin of 10, so row 50 lies in the bottom margin and shows
    // the card's own fill, not the content. Column 0 at half height falls on the left border.
    auto probe = [](std::optional<ThemeColor> bg, double bw) {
        auto* content = new QWidget;
        content->setFixedSize(40, 20);
        Card card(std::nullopt, bg, QMarginsF(10, 10, 10, 10), bw, content);
        card.resize(100, 60);
        return uitest::render(card, dark);
    };
    QImage img = probe(std::nullopt, 2); // transparent, th.line border
    EXPECT_TRUE(near(img.pixelColor(50, 50), dark.bg, 0));
    EXPECT_TRUE(near(img.pixelColor(0, 30), dark.line, 8));
    img = probe(std::nullopt, 0); // no border at all
    EXPECT_TRUE(near(img.pixelColor(0, 30), dark.bg, 0));
    img = probe(&Theme::panel, 1.5);
    EXPECT_TRUE(near(img.pixelColor(50, 50), dark.panel, 0));

    H3 h(QStringLiteral("BÀN PHÍM"));
    // The heading adds 20 px to its line of text, and only the font height is rounded up.
    EXPECT_EQ(h.sizeHint().height(), 20 + int(std::ceil(QFontMetricsF(uiFont(13, kBold)).height())));
}

// The picture of every control and state, in both themes.
TEST(Kit, Screens)
{
    uitest::app();
    QWidget sheet;
    // Only the width is fixed; adjustSize() later picks the height from the rows.
    sheet.setFixedWidth(760);
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(12);
    int row = 0;
    // Each call fills one grid row, with the name in column 0 and the controls from column 1 on.
    // The grid makes the sheet their parent, so the sheet deletes them.
    auto add = [&](const QString& name, std::initializer_list<QWidget*> ws) {
        auto* label = new ThemedText(name, uiFont(12), &Theme::muted, ThemedText::Lines::one);
        label->setMinimumWidth(70);
        grid->addWidget(label, row, 0);
        int col = 1;
        for (QWidget* w : ws)
            grid->addWidget(w, row, col++, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    };
    // These are kept by name because their states are set separately from the row that shows them.
    auto* hover = new HBtn(QStringLiteral("Hover"), 28, [] {});
    auto* pressed = new HBtn(QStringLiteral("Pressed"), 28, [] {});
    auto* disabled = new HBtn(QStringLiteral("Disabled"), 28, [] {});
    disabled->setEnabled(false);
    add("HBtn", {new HBtn(QStringLiteral("Xếp hàng chờ"), 28, [] {}), hover, pressed, disabled});
    add("IconBtn",
        {new IconBtn(QStringLiteral("play"), 18, 36, 36, QString(), [] {}),
         new IconBtn(QStringLiteral("settings"), 16, 30, 30, QString(), [] {},
                     {&Theme::green, &Theme::green, Theme::white(), 15})});
    add("DlgBtn",
        {new DlgBtn(QStringLiteral("Lưu"), BtnKind::primary, 36, [] {}),
         new DlgBtn(QStringLiteral("Hủy"), BtnKind::secondary, 36, [] {}),
         new DlgBtn(QStringLiteral("Xóa khỏi kho"), BtnKind::danger, 36, [] {})});
    add("SegGroup",
        {new SegGroup({{"0", "Không"}, {"1", "Có"}}, QStringLiteral("0"), {}),
         new SegGroup({{"a", "Danh sách"}, {"b", "Lưới"}, {"c", "Ô"}}, std::nullopt, {})});
    auto* filled = new QField(QString(), 34, 14, false);
    filled->setText(QStringLiteral("Nhạc mở màn – Đoàn"));
    auto* mono = new QField(QString(), 34, 13, true);
    mono->setText(QStringLiteral("/media/usb/01 Intro.mp3"));
    add("QField", {new QField(QStringLiteral("Tìm bài…"), 34, 14, false), filled, mono});
    auto* cardText =
        new ThemedText(QStringLiteral("Nội dung trong thẻ"), uiFont(13), &Theme::ink2, ThemedText::Lines::one);
    add("Card / H3",
        {new Card(std::nullopt, &Theme::panel2, QMarginsF(10, 8, 10, 8), 1, cardText),
         new H3(QStringLiteral("BÀN PHÍM SỐ RỜI (USB)"))});
    sheet.adjustSize();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::mouseMove(hover, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hover->isHovered(); }));
    // Hover and press must both be in force while the pictures are written, so the release comes
    // only after writeScreens; any earlier and this button would be drawn at rest.
    QTest::mousePress(pressed, Qt::LeftButton);
    uitest::writeScreens(sheet, QStringLiteral("kit"));
    QTest::mouseRelease(pressed, Qt::LeftButton);
}

} // namespace
