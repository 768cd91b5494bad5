// The title bar on a model with an offline engine: the master knob writes the
// engine on every step and the settings file once per drag, the output pill
// in each output state, the icon buttons, and the window gestures.
#include "ui/titlebar/TitleBar.h"

#include "engine/engine_internal.h"
#include "model/DataDir.h"
#include "support/live_panel.h"
#include "support/ui_screens.h"
#include "ui/Panels.h"
#include "ui/shell/Buttons.h"
#include "ui/titlebar/KnobSlider.h"
#include "ui/titlebar/OutputPill.h"
#include "ui/titlebar/TitleBarParts.h"
#include "ui/titlebar/TitleBarTexts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

using namespace quorla;
using livetest::near;

// A tint as it shows over the title bar.
static QColor overBar(const QColor& c)
{
    // Mixes the tint with the bar's colour by the tint's own alpha, the way the painter lays it on
    // the bar. An opaque colour comes back unchanged and one with alpha 0 gives the bar's colour.
    // The result has no alpha, so it can be compared with a rendered pixel.
    const QColor bg = Theme::dark().bar;
    const double a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a + bg.redF() * (1 - a)), float(c.greenF() * a + bg.greenF() * (1 - a)),
                            float(c.blueF() * a + bg.blueF() * (1 - a)));
}

namespace {

struct TitleBarTest : livetest::LivePanelTest {
    std::unique_ptr<QWidget> window;
    // Owned by window through Qt's parent link, so it dangles once window is reset.
    TitleBar* bar = nullptr;

    void SetUp() override
    {
        LivePanelTest::SetUp();
        make();
        model->clock = QStringLiteral("21:45:07");
        window = std::make_unique<QWidget>();
        auto* box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        bar = static_cast<TitleBar*>(makeTitleBar(*model, window.get()));
        box->addWidget(bar);
        // Takes the height the bar does not need, so the bar stays at the top of the 120 px
        // window.
        box->addStretch();
        window->resize(1366, 120);
        window->show();
        // A failed ASSERT here keeps the test body from running, but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The bar was built on *model, so the widgets go before the base fixture is torn down.
        window.reset();
        LivePanelTest::TearDown();
    }

    KnobSlider* knob() const { return bar->knob(); }
    // Once the library's writer, where the settings are saved, has run
    // what was queued.
    std::optional<double> masterOnDisk() const
    {
        modeltest::writesDone(*model);
        QFile f(dataPath(kSettingsFileName));
        // No file, no readable JSON object and no MasterDb key all give nullopt. A stored 0 dB is
        // still a value, so EXPECT_FALSE on the result means that no level was saved, not that the
        // level is 0.
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        if (!o.contains(QStringLiteral("MasterDb")))
            return std::nullopt;
        return o.value(QStringLiteral("MasterDb")).toDouble();
    }
    // Read from the engine's own atomic, not from model->set, so a test can tell whether a change
    // reached both.
    double engineMaster() const { return model->engine->h->master_db.load(); }
    // The pill as the bar shows it, over the bar's own colour.
    QImage pillShot() const
    {
        // The whole window is rendered and the pill cut out of it, because a translucent fill
        // shows its final colour only over the bar. The cut uses widget coordinates as pixel
        // coordinates, so it relies on an image with one pixel per point.
        const QImage all = uitest::render(*window, Theme::dark());
        return all.copy(QRect(bar->pill()->mapTo(window.get(), QPoint(0, 0)), bar->pill()->size()));
    }
};

} // namespace

TEST(MasterText, WholeDecibelsWithATrueMinus)
{
    // Fractions are cut towards zero, not rounded: −12.9 reads −12. A value just below zero keeps
    // its minus (−0.4 reads −0), while negative zero reads as plain 0. The text beside 1e300 is
    // never compared; only the ending of that result is checked.
    const struct {
        double db;
        const char* text;
    } cases[] = {{0, "0 dB"},       {-0.0, "0 dB"},  {-0.4, "−0 dB"}, {-12, "−12 dB"},
                 {-12.9, "−12 dB"}, {-30, "−30 dB"}, {1e300, "1"},    {6, "6 dB"}};
    for (const auto& c : cases) {
        if (c.db == 1e300)
            EXPECT_TRUE(masterText(c.db).endsWith(QStringLiteral(" dB"))) << "no overflow";
        else
            EXPECT_EQ(masterText(c.db), QString::fromUtf8(c.text)) << c.db;
    }
}

TEST_F(TitleBarTest, AKnobDragSetsTheEngineEveryStepAndSavesOnce)
{
    model->set->masterDb = -4;
    bar->hide();
    bar->show(); // shown again: takes the stored level
    EXPECT_EQ(knob()->value(), -4);
    EXPECT_EQ(bar->readout(), QStringLiteral("−4 dB"));

    // With the old file gone, a level found later can only have been saved after this point.
    QFile::remove(dataPath(kSettingsFileName));
    const QPoint at = knob()->knobRect().center().toPoint();
    QTest::mousePress(knob(), Qt::LeftButton, {}, at);
    std::vector<double> engineSteps;
    // Each position is an offset from the press point, not from the last move. Four pixels are one
    // decibel: from −4 dB, dx = −4 gives −5 and dx = −24 gives −10, six steps in all.
    for (int dx = -4; dx >= -24; dx -= 4) {
        QTest::mouseMove(knob(), at + QPoint(dx, 0));
        engineSteps.push_back(engineMaster());
        EXPECT_EQ(model->set->masterDb, knob()->value());
        // masterOnDisk() first waits for the queued writes, so a save queued by this step would be
        // seen here and not slip through as merely late.
        EXPECT_FALSE(masterOnDisk()) << "no file write during the drag";
    }
    EXPECT_EQ(engineSteps, (std::vector<double>{-5, -6, -7, -8, -9, -10}));
    EXPECT_EQ(bar->readout(), QStringLiteral("−10 dB"));
    QTest::mouseRelease(knob(), Qt::LeftButton, {}, at + QPoint(-24, 0));
    // The release is what saves, and the level saved is the last one of the drag.
    EXPECT_EQ(masterOnDisk(), -10);
}

TEST_F(TitleBarTest, AClickOnTheBarWarnsAndKeepsTheLevel)
{
    QFile::remove(dataPath(kSettingsFileName));
    // Taken before the click, to show that the warning also moved the model's revision on.
    const int rev = model->rev;
    QTest::mouseClick(knob(), Qt::LeftButton, {}, QPoint(40, 9)); // the knob sits at 116..130
    ASSERT_TRUE(model->warnPop());
    EXPECT_EQ(model->warnPop()->text, titleBarTexts::masterTapWarning);
    // The warning stands for 4500 ms. The exact match needs nowMs to have the same value at the
    // click and here.
    EXPECT_EQ(model->warnPop()->until, nowMs + 4500);
    EXPECT_GT(model->rev, rev);
    EXPECT_EQ(model->set->masterDb, 0);
    EXPECT_EQ(engineMaster(), 0);
    EXPECT_FALSE(masterOnDisk());
}

TEST_F(TitleBarTest, ThePillInEveryOutputState)
{
    const Theme& th = Theme::dark();
    // The two flags choose the look, and the rows cover three pairs: ok gives a green dot on the
    // panel colour, neither flag gives amber on its tint, err gives red on its tint. The colours
    // are pointers to Theme members, read with th.*s.dot and th.*s.fill.
    const struct {
        const char* text;
        bool ok, err;
        QColor Theme::*fill;
        QColor Theme::*dot;
    } states[] = {
        {"Đang mở Output…", true, false, &Theme::panel2, &Theme::green2},
        {"Output: Loa hội trường", true, false, &Theme::panel2, &Theme::green2},
        {"Output: Loa hội trường · chặn app khác", true, false, &Theme::panel2, &Theme::green2},
        {"Không giữ riêng được · Loa hội trường", false, false, &Theme::amberTint, &Theme::amber},
        {"Đang phát TẠM ra Loa máy tính", false, false, &Theme::amberTint, &Theme::amber},
        {"Chưa có Output âm thanh", false, true, &Theme::redTint, &Theme::red},
        {"Mất Output: dây jack bị rút", false, true, &Theme::redTint, &Theme::red},
        {"Không mở được Output", false, true, &Theme::redTint, &Theme::red},
        {"Âm thanh Linux không trả lời", false, true, &Theme::redTint, &Theme::red},
    };
    for (const auto& s : states) {
        // The order matters: set the pill, bump the model, then flush the paints. A shot taken
        // earlier could still show the row before.
        model->outputWatch().showPill(PillOut{QString::fromUtf8(s.text), s.ok, s.err});
        model->bump();
        livetest::flushPaints();
        const QImage img = pillShot();
        // The dot's centre and a spot of fill right of the text.
        EXPECT_TRUE(near(img.pixelColor(12, 12), th.*s.dot, 24)) << s.text;
        // The tint may be translucent while the pixel is already mixed with the bar, so the
        // expected fill goes through overBar() first.
        EXPECT_TRUE(near(img.pixelColor(img.width() - 5, 12), overBar(th.*s.fill), 12)) << s.text;
    }
}

TEST_F(TitleBarTest, ALongOutputNameIsCutAtItsLimit)
{
    OutputPill* pill = bar->pill();
    model->outputWatch().showPill(PillOut{QStringLiteral("Output: Loa"), true, false});
    model->bump();
    const double shortW = pill->textWidth();
    EXPECT_LT(shortW, 110);
    // 208 characters, far past the limit, so the width must come out as exactly kMaxText.
    model->outputWatch().showPill(PillOut{QStringLiteral("Output: ") + QString(200, u'x'), true, false});
    model->bump();
    EXPECT_EQ(pill->textWidth(), OutputPill::kMaxText);
    model->narrow = true;
    model->bump();
    EXPECT_EQ(pill->textWidth(), OutputPill::kMaxTextNarrow);
    model->outputWatch().showPill(PillOut{QStringLiteral("Output: Loa"), true, false});
    model->bump();
    // The model is still narrow here, so this also shows that the narrow limit is a maximum and
    // not a fixed width.
    EXPECT_EQ(pill->textWidth(), shortW) << "a short one keeps its natural width";
}

TEST_F(TitleBarTest, IconButtonsFollowAndChangeTheModel)
{
    // The tooltips expected below only hold if loudness starts switched on.
    ASSERT_TRUE(model->C->autoLoud);
    EXPECT_EQ(bar->loudButton()->toolTip(), titleBarTexts::loudOnHelp);
    QTest::mouseClick(bar->loudButton(), Qt::LeftButton);
    EXPECT_FALSE(model->C->autoLoud);
    EXPECT_EQ(bar->loudButton()->toolTip(), titleBarTexts::loudOffHelp);
    // The off look: amber on its tint.
    const QImage all = uitest::render(*window, Theme::dark());
    const QPoint loudAt = bar->loudButton()->mapTo(window.get(), QPoint(4, 12));
    EXPECT_TRUE(near(all.pixelColor(loudAt), overBar(Theme::dark().amberTint), 12));

    EXPECT_EQ(bar->themeButton()->toolTip(), titleBarTexts::toLightHelp);
    // Clicked only after the picture above was checked, since that one is compared with the dark
    // theme's colours.
    QTest::mouseClick(bar->themeButton(), Qt::LeftButton);
    EXPECT_EQ(model->themeName(), QStringLiteral("light"));
    EXPECT_EQ(bar->themeButton()->toolTip(), titleBarTexts::toDarkHelp);

    // Set by hand so that opening the settings can be seen to clear it. The second click on the
    // same button closes them again.
    model->exAsk = true;
    QTest::mouseClick(bar->settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(model->setPopOpen);
    EXPECT_FALSE(model->exAsk);
    QTest::mouseClick(bar->settingsButton(), Qt::LeftButton);
    EXPECT_FALSE(model->setPopOpen);
}

TEST_F(TitleBarTest, WindowGestures)
{
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(bar->fullScreenButton(), Qt::LeftButton);
    EXPECT_TRUE(window->isFullScreen());
    QTest::mouseClick(bar->fullScreenButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isFullScreen());

    // The free area: between the name and the master volume.
    const QPoint free(400, 18);
    // childAt() gives the innermost child under the point, or null where only the bar itself lies.
    // The double clicks go straight to that widget, so the point is mapped into its coordinates.
    QWidget* area = bar->childAt(free);
    ASSERT_NE(area, nullptr);
    QTest::mouseDClick(area, Qt::LeftButton, {}, area->mapFrom(bar, free));
    EXPECT_TRUE(window->isMaximized());
    QTest::mouseDClick(area, Qt::LeftButton, {}, area->mapFrom(bar, free));
    EXPECT_FALSE(window->isMaximized());
}

// A window that counts the closes asked of it and refuses them, as the main
// window does until the quit is confirmed.
class CloseCounter : public QObject {
public:
    int asked = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::Close)
            return false;
        ++asked;
        // A close event starts out accepted. Without ignore() Qt would go on to hide the window,
        // even though returning true keeps the event from the window itself.
        e->ignore();
        return true;
    }
};

TEST_F(TitleBarTest, TheWindowsOwnButtonsInTheFirst76Points)
{
    WindowButtons* wb = bar->windowButtons();
    ASSERT_NE(wb, nullptr);
    // All three inside the 76 points before the logo, in the bar's height.
    for (IconBtn* b : {wb->closeButton(), wb->minimiseButton(), wb->maximiseButton()}) {
        // QRect's right and bottom are the last pixel inside, so a 76 point width ends at 75 and
        // the height at kHeight − 1.
        const QRect r(b->mapTo(bar, QPoint(0, 0)), b->size());
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), 75);
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), TitleBar::kHeight - 1);
    }
    EXPECT_EQ(wb->width(), 76);

    // Close asks the window, which may refuse (the quit confirmation).
    CloseCounter counter;
    window->installEventFilter(&counter);
    QTest::mouseClick(wb->closeButton(), Qt::LeftButton);
    EXPECT_EQ(counter.asked, 1);
    EXPECT_TRUE(window->isVisible());
    // From here on a close reaches the window again.
    window->removeEventFilter(&counter);

    // The tooltip follows the window's state, so it is read before maximising, while maximised and
    // after restoring.
    EXPECT_EQ(wb->maximiseButton()->toolTip(), titleBarTexts::maximiseHelp);
    QTest::mouseClick(wb->maximiseButton(), Qt::LeftButton);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(wb->maximiseButton()->toolTip(), titleBarTexts::restoreHelp);
    QTest::mouseClick(wb->maximiseButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(wb->maximiseButton()->toolTip(), titleBarTexts::maximiseHelp);

    QTest::mouseClick(wb->minimiseButton(), Qt::LeftButton);
    EXPECT_TRUE(window->isMinimized());
    window->showNormal();
}

TEST_F(TitleBarTest, Screens)
{
    model->outputWatch().showPill(PillOut{QStringLiteral("Output: Loa hội trường · chặn app khác"), true, false});
    model->set->masterDb = -12;
    // The level was written straight into the settings; the bar takes it up when it is shown
    // again.
    bar->hide();
    bar->show();
    model->bump();
    window->resize(1366, 36);
    livetest::flushPaints(); // the bar lays out for the new texts
    uitest::writeScreens(*window, QStringLiteral("titlebar-wide"));

    // The flag and the window's width are set separately: narrow brings the pill's shorter limit,
    // and the resize below gives the picture its matching size. Both, and loudness switched off,
    // carry over to the remaining pictures.
    model->narrow = true;
    model->C->setAutoLoud(false);
    model->outputWatch().showPill(PillOut{QStringLiteral("Mất Output: dây jack bị rút"), false, true});
    model->bump();
    window->resize(1100, 36);
    livetest::flushPaints();
    uitest::writeScreens(*window, QStringLiteral("titlebar-narrow-lost"));

    // Neither ok nor err, so this is the amber look, with a longer device name in the narrow bar.
    model->outputWatch().showPill(
        PillOut{QStringLiteral("Không giữ riêng được · Loa hội trường tầng hai"), false, false});
    model->bump();
    livetest::flushPaints();
    uitest::writeScreens(*window, QStringLiteral("titlebar-narrow-warning"));

    model->outputWatch().showPill(PillOut{QStringLiteral("Âm thanh Linux không trả lời"), false, true});
    model->bump();
    livetest::flushPaints();
    uitest::writeScreens(*window, QStringLiteral("titlebar-narrow-serversilent"));
}
