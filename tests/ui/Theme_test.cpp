/*
 * Fixes the behaviour of the theme layer, from reading hex text to the colour a widget paints. The
 * palette tests reach the colours through pointers to members, so one loop can compare the dark
 * and the light value of a field. The last test covers the lookup: themeOf searches from a widget
 * upwards for the nearest theme set with putTheme and falls back to dark. That test needs the
 * application, and it also checks that a switch leads to a repaint.
 */
#include "ui/shell/Theme.h"
#include "ui/shell/ThemeEnv.h"

#include "support/ui_screens.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using quorla::colorFromHex;
using quorla::Theme;

namespace {

// The expected channels stand as red, green, blue, alpha, while eight-digit text carries alpha
// first: "#2912a150" is alpha 0x29 = 41, then 18, 161, 80.
struct HexCase {
    const char* text;
    int r, g, b, a;
};

// The text is read as one number whose low 24 bits are the colour. "#fff" is 0x000fff, so red 0,
// green 15, blue 255; "#12a1zz" stops at 0x0012a1. Six-digit text is opaque, while eight
// characters take alpha from the number's top byte, which is 0 if no digit could be read.
TEST(ColorFromHex, ReadsTheFormsAndNeverFails)
{
    const HexCase cases[] = {
        {"#12a150", 18, 161, 80, 255},
        {"12a150", 18, 161, 80, 255},
        {"  #12a150  ", 18, 161, 80, 255},
        {"\t#12A150\t", 18, 161, 80, 255},
        {"#2912a150", 18, 161, 80, 41},
        {"#99000000", 0, 0, 0, 153},
        {"#fff", 0, 15, 255, 255},  // a plain number, not a short form
        {"##12a150", 0, 0, 0, 255}, // only one "#" is taken off
        {"", 0, 0, 0, 255},
        {"zz", 0, 0, 0, 255},
        {"#zzzzzzzz", 0, 0, 0, 0},                               // eight characters: alpha from the number 0
        {"#0x12a150", 18, 161, 80, 0},                           // the scanner's "0x"; still eight characters
        {"#12a1zz", 0, 0x12, 0xa1, 255},                         // digits up to the first non-digit
        {"#ffffffffffffffffffffffffffffff", 255, 255, 255, 255}, // 30 digits saturate
        {"#\n12a150", 18, 161, 80, 255},                         // the scanner skips the line break
    };
    for (const HexCase& c : cases) {
        const QColor got = colorFromHex(QString::fromUtf8(c.text));
        EXPECT_EQ(got, QColor(c.r, c.g, c.b, c.a)) << c.text;
        // Unreadable text too has to end as a valid RGB colour; an invalid QColor would report
        // another spec.
        EXPECT_EQ(got.spec(), QColor::Rgb) << c.text;
    }
}

// Each field against Qt's own reading of the palette text (it reads eight
// digits as AARRGGBB too), so a field in the wrong place shows.
TEST(Theme, PalettesFieldByField)
{
    // A pointer to member lets one row pair a field with its text in each palette.
    struct Row {
        QColor Theme::*field;
        const char* dark;
        const char* light;
    };
    const Row rows[] = {
        {&Theme::bg, "#0b0e0d", "#dce3df"},
        {&Theme::panel, "#121715", "#ffffff"},
        {&Theme::panel2, "#18201c", "#edf1ee"},
        {&Theme::line, "#24302b", "#b8c6be"},
        {&Theme::line2, "#33433c", "#83968b"},
        {&Theme::btnLine, "#587266", "#5f7468"},
        {&Theme::ink, "#e8efeb", "#0a110d"},
        {&Theme::ink2, "#b4c3bc", "#26322c"},
        {&Theme::muted, "#7f9189", "#4b5951"},
        {&Theme::green, "#12a150", "#0a8240"},
        {&Theme::green2, "#35d07f", "#12a150"},
        {&Theme::greenTint, "#2912a150", "#2412a150"},
        {&Theme::greenRow, "#9912a150", "#9912a150"},
        {&Theme::amber, "#f2b43a", "#f2b43a"},
        {&Theme::amberTint, "#26f2b43a", "#3df2b43a"},
        {&Theme::red, "#e5484d", "#d92d32"},
        {&Theme::redTint, "#2ee5484d", "#1ad92d32"},
        {&Theme::blue, "#4ea1ff", "#4ea1ff"},
        {&Theme::blueTint, "#294ea1ff", "#294ea1ff"},
        {&Theme::violet, "#9b7bff", "#7a55e6"},
        {&Theme::bar, "#070a09", "#f7f9f8"},
        {&Theme::nowBg, "#0e1311", "#fbfcfb"},
        {&Theme::nextBg, "#0f1412", "#f4f7f5"},
        {&Theme::inputBg, "#0d1210", "#ffffff"},
        {&Theme::hoverBg, "#161d1a", "#eef3f0"},
        {&Theme::hover, "#86a295", "#2f443a"},
        {&Theme::fadeBg, "#1e2a24", "#e3f3ea"},
        {&Theme::meterBg, "#1b2420", "#d0dad4"},
        {&Theme::meterPeak, "#ffffff", "#101a15"},
        {&Theme::selBorder, "#dfe8e3", "#101a15"},
        {&Theme::selBg, "#0dffffff", "#0d101a15"},
        {&Theme::starOff, "#56695f", "#627469"},
        {&Theme::fxKeyBg, "#0b0f0d", "#ffffff"},
        {&Theme::fxKeyInk, "#ffffff", "#101a15"},
        {&Theme::menuBg, "#1a2320", "#ffffff"},
        {&Theme::menuHover, "#26322d", "#eef3f0"},
        {&Theme::helpBg, "#141b18", "#ffffff"},
        {&Theme::toastBg, "#1f2a25", "#e6ece8"},
        {&Theme::toastOkBg, "#0f3a22", "#d6f3e2"},
        {&Theme::toastOkInk, "#d9f7e6", "#07502c"},
        {&Theme::toastWarnBg, "#3a2c0c", "#fdeccb"},
        {&Theme::toastWarnInk, "#ffe3a6", "#6b4700"},
        {&Theme::btnSmall, "#b7c6bf", "#2c3832"},
        {&Theme::amberText, "#f2b43a", "#8f5a00"},
        {&Theme::blueText, "#9cc3ff", "#0b5cad"},
        {&Theme::violetText, "#d3c6ff", "#5b3cc4"},
        {&Theme::redText, "#ffd6d7", "#b3261e"},
        {&Theme::greenText, "#35d07f", "#0a7338"},
        {&Theme::dimBg, "#99000000", "#66000000"},
        {&Theme::goTop, "#17b85d", "#0e8f46"},
        {&Theme::goBottom, "#0d8a43", "#0a7a3b"},
        {&Theme::waveBg, "#0d1210", "#f0f4f1"},
        {&Theme::waveOut, "#25302b", "#c6d1cb"},
        {&Theme::wavePlayed, "#35d07f", "#0b8a43"},
        {&Theme::waveDim, "#8a7440", "#b98a2e"},
        {&Theme::waveRest, "#5d786c", "#9aaea3"},
        {&Theme::waveFade, "#f2f2b43a", "#b87a00"},
        {&Theme::waveHandle, "#35d07f", "#0b8a43"},
        {&Theme::waveHandleInk, "#062312", "#ffffff"},
        {&Theme::waveHead, "#ffffff", "#101a15"},
    };
    // Counts the rows of this table, not the fields of Theme. A new field is not noticed by
    // itself: it needs its own row here and a higher number.
    ASSERT_EQ(std::size(rows), 60u);
    for (const Row& row : rows) {
        // The text is added to the message because a pointer to member would not tell which row
        // failed.
        EXPECT_EQ(Theme::dark().*row.field, QColor(QString::fromLatin1(row.dark))) << row.dark;
        EXPECT_EQ(Theme::light().*row.field, QColor(QString::fromLatin1(row.light))) << row.light;
    }
    EXPECT_EQ(Theme::dark().name, QStringLiteral("dark"));
    EXPECT_EQ(Theme::light().name, QStringLiteral("light"));
    // The palettes differ in the weight of body text as well: medium in light, normal in dark.
    EXPECT_EQ(Theme::dark().body, QFont::Normal);
    EXPECT_EQ(Theme::light().body, QFont::Medium);
}

// Colours that do not change with the palette: the same value in both.
TEST(Theme, FixedColoursAreTheSameInBothPalettes)
{
    // One text per row, compared with both palettes, so a value changed in only one of them fails.
    struct Row {
        QColor Theme::*field;
        const char* both;
    };
    const Row rows[] = {
        {&Theme::greenEdge, "#2fdc7a"},   {&Theme::inkOnAmber, "#1b1407"}, {&Theme::inkOnBlue, "#06182e"},
        {&Theme::alertFill, "#f23c080a"}, {&Theme::alertInk, "#ffd6d7"},   {&Theme::outputGlow, "#35d07f"},
        {&Theme::dropFill, "#db073c22"},  {&Theme::dropLine, "#35d07f"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Theme::dark().*row.field, QColor(QString::fromLatin1(row.both))) << row.both;
        EXPECT_EQ(Theme::light().*row.field, QColor(QString::fromLatin1(row.both))) << row.both;
    }
}

TEST(Theme, EqualityByNameAndTheSettingsValue)
{
    EXPECT_FALSE(Theme::dark() == Theme::light());
    const Theme copy = Theme::light();
    EXPECT_TRUE(copy == Theme::light());
    // Light colours under the name "dark": equal to the dark theme, though nearly every field
    // differs. Code that edits a copy must rename it if the change is to count as another theme.
    Theme renamed = Theme::light();
    renamed.name = QStringLiteral("dark");
    EXPECT_TRUE(renamed == Theme::dark()); // colours are never compared
    EXPECT_EQ(Theme::named(QStringLiteral("light")).name, QStringLiteral("light"));
    // The match is exact and respects case, so "Light" falls back to dark, as do an empty and an
    // unknown value.
    for (const char* other : {"dark", "", "Light", "blue"})
        EXPECT_EQ(Theme::named(QString::fromLatin1(other)).name, QStringLiteral("dark")) << other;
}

TEST(Theme, NowStripBackgroundStops)
{
    // Returns the stops by value, so they outlive the temporary gradient they came from.
    const auto stops = [](const Theme& th) { return th.nowStripBackground().stops(); };
    const QGradientStops dark = stops(Theme::dark());
    // Ends the test on a wrong count, before the two stops are read by index.
    ASSERT_EQ(dark.size(), 2);
    EXPECT_EQ(dark[0].second, QColor(0x0f, 0x15, 0x13));
    EXPECT_EQ(dark[1].second, QColor(0x0c, 0x10, 0x0e));
    // The light strip is one flat colour but still has two stops, so both themes have the same
    // form.
    const QGradientStops light = stops(Theme::light());
    ASSERT_EQ(light.size(), 2);
    EXPECT_EQ(light[0].second, QColor(0xfb, 0xfc, 0xfb));
    EXPECT_EQ(light[1].second, QColor(0xfb, 0xfc, 0xfb));
    // Top to bottom over whatever it fills.
    const QLinearGradient g = Theme::dark().nowStripBackground();
    // In object mode the coordinates run from 0 to 1 across the filled shape, so (0, 0) to (0, 1)
    // covers its full height whatever its size.
    EXPECT_EQ(g.coordinateMode(), QGradient::ObjectMode);
    EXPECT_EQ(g.start(), QPointF(0, 0));
    EXPECT_EQ(g.finalStop(), QPointF(0, 1));
}

// A widget that fills itself with the theme's panel colour.
class Swatch : public QWidget {
public:
    using QWidget::QWidget;
    // Lets the test wait for a repaint as an event of its own, apart from the colour that is
    // drawn.
    int paints = 0;

protected:
    // Looks the theme up on each paint and stores nothing, so a repaint alone is enough to show a
    // new theme.
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        // The temporary painter lives to the end of this statement, so painting is over when the
        // event returns.
        QPainter(this).fillRect(rect(), quorla::themeOf(this).panel);
    }
};

TEST(ThemeEnv, WidgetsReadTheNearestThemeAndDrawDarkWithoutOne)
{
    uitest::app();
    QWidget window;
    window.resize(40, 20);
    // A level between window and swatch, needed below to set two themes on one chain of parents.
    auto* inner = new QWidget(&window);
    auto* swatch = new Swatch(inner);
    swatch->setGeometry(0, 0, 20, 20);
    auto* loose = new Swatch; // outside any themed container
    // The loose swatch has no parent to delete it, so the pointer owns it; the others go with
    // their parents.
    std::unique_ptr<Swatch> owner(loose);

    EXPECT_EQ(quorla::themeOf(swatch).name, QStringLiteral("dark"));
    EXPECT_EQ(quorla::themeOf(loose).name, QStringLiteral("dark"));
    quorla::putTheme(&window, Theme::light());
    EXPECT_EQ(quorla::themeOf(swatch).name, QStringLiteral("light"));
    // The window keeps its light theme; the inner widget hides it from the swatch only because it
    // is closer.
    quorla::putTheme(inner, Theme::dark()); // the nearest one counts
    EXPECT_EQ(quorla::themeOf(swatch).name, QStringLiteral("dark"));

    // A switch repaints what is inside: the next frame shows the new colour.
    QWidget shown;
    shown.resize(20, 20);
    auto* child = new Swatch(&shown);
    child->setGeometry(0, 0, 20, 20);
    shown.show();
    // Without an exposed window a repaint might not be delivered, and the wait further down would
    // say nothing about the theme.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    EXPECT_EQ(shown.grab().toImage().pixelColor(5, 5), Theme::dark().panel);
    // Read after the first grab, because grab paints the child as well and would raise the count
    // on its own.
    const int paints = child->paints;
    quorla::putTheme(&shown, Theme::light());
    // The wait has to come before the second grab. That grab paints with the current theme in any
    // case, so it would show light even if putTheme had asked for no repaint.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child->paints > paints; }));
    EXPECT_EQ(shown.grab().toImage().pixelColor(5, 5), Theme::light().panel);
}

} // namespace
