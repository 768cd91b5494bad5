// The waveform drawing, measured on the pixels it paints: bars, range and
// played colours, the playhead, the ghost and marker tags near the edges, and
// hostile numbers that must neither leave the canvas nor upset the painter.
#include "ui/strip/WaveCanvas.h"

#include "library/Waveform.h"

#include "support/ui_screens.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace quorla;

namespace {

const Theme& th()
{
    return Theme::dark();
}

QImage paint(const WaveCanvas& c, int w, int h)
{
    uitest::app();
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::magenta); // never a theme colour: shows what the canvas left unpainted
    QPainter p(&img);
    c.paint(p, QSizeF(w, h), th());
    return img;
}

bool near(QColor got, QColor want, int tol = 6)
{
    // Colours with alpha land on the background; compare with them blended in.
    if (want.alpha() < 255) {
        const QColor bg = th().waveBg;
        const double a = want.alphaF();
        want = QColor::fromRgbF(float(want.redF() * a + bg.redF() * (1 - a)),
                                float(want.greenF() * a + bg.greenF() * (1 - a)),
                                float(want.blueF() * a + bg.blueF() * (1 - a)));
    }
    return std::abs(got.red() - want.red()) <= tol && std::abs(got.green() - want.green()) <= tol
        && std::abs(got.blue() - want.blue()) <= tol;
}

::testing::AssertionResult pixelIs(const QImage& img, int x, int y, const QColor& want)
{
    const QColor got = img.pixelColor(x, y);
    if (near(got, want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.name().toStdString()
                                         << ", wanted " << want.name().toStdString();
}

// The bar of column i is 2 px wide at x = 3i.
int barX(int i)
{
    return 3 * i + 1;
}

} // namespace

TEST(WaveCanvas, BarsTakeTheirColourFromRangeAndPlayhead)
{
    // 300 px: 100 columns over 10 s, a column a tenth of a second.
    std::vector<float> pts(1200, 1.0f);
    WaveCanvas c;
    c.wave = WaveSamples(pts);
    c.dur = 10;
    c.inP = 2;
    c.outP = 8;
    c.pos = 5;
    const QImage img = paint(c, 300, 58);
    const int mid = 29;
    struct Case {
        int column;
        QColor want;
        const char* what;
    } cases[] = {
        {5, th().waveOut, "before the range"},   {30, th().wavePlayed, "played"},
        {60, th().waveRest, "still to play"},    {95, th().waveOut, "after the range"},
        {21, th().wavePlayed, "first in range"}, {79, th().waveRest, "last in range"},
    };
    for (const Case& k : cases)
        EXPECT_TRUE(pixelIs(img, barX(k.column), mid + 10, k.want)) << k.what;
    // Full-scale samples reach 0.84 of the height: 24 px each side of the middle.
    EXPECT_TRUE(pixelIs(img, barX(60), mid - 23, th().waveRest));
    EXPECT_TRUE(pixelIs(img, barX(60), mid - 26, th().waveBg));
    // The gap between bars and the playhead at x = 150.
    EXPECT_TRUE(pixelIs(img, 3 * 60 + 2, mid, th().waveBg));
    EXPECT_TRUE(pixelIs(img, 150, 2, th().waveHead));

    c.dim = true;
    EXPECT_TRUE(pixelIs(paint(c, 300, 58), barX(30), mid, th().waveDim)) << "paused";
}

TEST(WaveCanvas, DegenerateInputsDrawWhatIsLeft)
{
    const int mid = 29;
    {
        // No waveform: 2 px bars, still coloured by range.
        WaveCanvas c;
        c.dur = 10;
        c.inP = 0;
        c.outP = 10;
        const QImage img = paint(c, 300, 58);
        EXPECT_TRUE(pixelIs(img, barX(50), mid - 1, th().waveRest));
        EXPECT_TRUE(pixelIs(img, barX(50), mid, th().waveRest));
        EXPECT_TRUE(pixelIs(img, barX(50), mid - 3, th().waveBg));
        EXPECT_TRUE(pixelIs(img, barX(50), mid + 2, th().waveBg));
    }
    {
        // Under 3 px wide: no bar, but the playhead.
        WaveCanvas c;
        c.dur = 10;
        c.outP = 10;
        EXPECT_TRUE(pixelIs(paint(c, 2, 58), 0, mid, th().waveBg));
        c.pos = 0;
        EXPECT_TRUE(pixelIs(paint(c, 2, 58), 0, 10, th().waveHead));
    }
    {
        // No duration: times are fractions of the width.
        WaveCanvas c;
        c.dur = 0;
        c.inP = 0;
        c.outP = 1;
        c.pos = 0.5;
        const QImage img = paint(c, 300, 58);
        EXPECT_TRUE(pixelIs(img, 150, 5, th().waveHead));
        EXPECT_TRUE(pixelIs(img, barX(20), mid, th().wavePlayed));
        EXPECT_TRUE(pixelIs(img, barX(80), mid, th().waveRest));
    }
}

TEST(WaveCanvas, TagsStayInsideNearTheRightEdge)
{
    WaveCanvas c;
    c.dur = 100;
    c.inP = 0;
    c.outP = 100;
    const int W = 400, row = 14; // the tags' lowest row; flat bars stay in the middle
    c.ghost = 100.0 * (W - 10) / W;
    QImage img = paint(c, W, 58);
    const int X = W - 10;
    EXPECT_TRUE(pixelIs(img, X, 30, th().waveFade)) << "ghost line";
    EXPECT_TRUE(pixelIs(img, X - 6, row, th().waveFade)) << "the tag flips to the left";
    EXPECT_TRUE(pixelIs(img, X + 5, row, th().waveBg));
    c.ghost = 50;
    img = paint(c, W, 58);
    EXPECT_TRUE(pixelIs(img, 206, row, th().waveFade)) << "the tag right of the line";
    EXPECT_TRUE(pixelIs(img, 194, row, th().waveBg));

    // The out marker at the right edge: its tag lies left of it, inside.
    c.ghost.reset();
    c.handles = true;
    img = paint(c, W, 58);
    EXPECT_TRUE(pixelIs(img, W - 1, 30, th().waveHandle)) << "marker";
    EXPECT_TRUE(pixelIs(img, W - 20, 15, th().waveHandle)) << "RA tag";
    EXPECT_TRUE(pixelIs(img, 20, 15, th().waveHandle)) << "VÀO tag right of the in marker";
    EXPECT_TRUE(pixelIs(img, W - 60, 15, th().waveBg));
}

TEST(WaveCanvas, HostileNumbersStayInsideWithoutWarnings)
{
    // Qt's own one-time start-up notes (fonts, runtime folder) are not the
    // canvas's: let them pass before listening.
    paint(WaveCanvas{}, 240, 58);
    static int warnings = 0;
    const QtMessageHandler old =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) {
                ++warnings;
                ADD_FAILURE() << text.toStdString();
            }
        });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> pts{nan, inf, -inf, -3.0f, 5.0f, 1e30f, 0.5f, nan};
    WaveCanvas c;
    c.wave = WaveSamples(pts);
    c.dur = 8;
    c.inP = 0;
    c.outP = 8;
    c.fadeIn = 1;
    c.fadeOut = 1;
    c.handles = true;
    const double dn = std::numeric_limits<double>::quiet_NaN();
    const double di = std::numeric_limits<double>::infinity();
    const QImage img = paint(c, 240, 58);
    for (const auto& [pos, ghost] : {std::pair{dn, di}, std::pair{-di, dn}, std::pair{1e300, -1e300}}) {
        c.pos = pos;
        c.ghost = ghost;
        paint(c, 240, 58);
    }
    c.dur = di;
    c.inP = dn;
    c.outP = -di;
    paint(c, 240, 58);
    qInstallMessageHandler(old);
    EXPECT_EQ(warnings, 0);
    // Samples above 1 are full scale (0.84 of the height), nothing taller;
    // samples that are no number or below 0 are silence (1 px each side).
    const int mid = 29;
    const int loud = 4 * 10 + 5; // sample 4 of 8 over 80 columns
    EXPECT_TRUE(pixelIs(img, barX(loud), mid - 23, th().waveRest));
    EXPECT_TRUE(pixelIs(img, barX(loud), 3, th().waveBg));
    for (int column : {15, 25, 35, 72}) { // clear of the fade ramps
        EXPECT_TRUE(pixelIs(img, barX(column), mid - 1, th().waveRest)) << column;
        EXPECT_TRUE(pixelIs(img, barX(column), mid - 4, th().waveBg)) << column;
    }
}

TEST(WaveCanvas, StoredBytesReadAsTheirPoints)
{
    const Waveform w = Waveform::fromPoints({0.0f, 1.0f});
    const WaveSamples s(w);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s.at(0), 0.0f);
    EXPECT_FLOAT_EQ(s.at(1), 1.0f);
}

TEST(WaveCanvas, KeptBarImagesFollowTheWaveAndTheScreen)
{
    uitest::app();
    std::vector<float> loud(1200, 1.0f), quiet(1200, 0.2f);
    WaveCanvas c;
    c.dur = 10;
    c.outP = 10;
    c.pos = 5;
    const int mid = 29;
    c.wave = WaveSamples(loud);
    EXPECT_TRUE(pixelIs(paint(c, 300, 58), barX(60), mid - 20, th().waveRest));
    c.wave = WaveSamples(quiet);
    EXPECT_TRUE(pixelIs(paint(c, 300, 58), barX(60), mid - 20, th().waveBg)) << "a new wave at the same size";

    // At twice the pixels the bars come from their image; drawn through a
    // doubled painter they are filled one by one. Both give the same pixels.
    c.wave = WaveSamples(loud);
    c.inP = 1.3;
    c.fadeIn = 1;
    QImage sharp(600, 116, QImage::Format_ARGB32_Premultiplied), doubled(sharp);
    sharp.setDevicePixelRatio(2);
    for (QImage* img : {&sharp, &doubled}) {
        img->fill(Qt::magenta);
        QPainter p(img);
        if (img == &doubled)
            p.scale(2, 2);
        c.paint(p, QSizeF(300, 58), th());
    }
    doubled.setDevicePixelRatio(2);
    EXPECT_EQ(sharp, doubled);
}
