// Cached text and icon drawing must put the same pixels where the uncached
// calls put them: in every alignment, at every device pixel ratio, and again
// after the colour or the ratio changed.
#include "ui/shell/Fonts.h"
#include "ui/shell/Icon.h"
#include "ui/shell/TextCache.h"

#include "support/widget_app.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace quorla;

namespace {

// The image has size times dpr real pixels, 480 by 180 for the default size at ratio 2, while
// painting goes on in logical units. So the same boxes and points serve each ratio.
QImage canvas(qreal dpr, QSize size = {240, 90})
{
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(QColor(20, 24, 30));
    return img;
}

// Gives both sides of a comparison the same background, antialiasing and pen, so a difference can
// come only from the calls in draw.
QImage drawn(qreal dpr, const std::function<void(QPainter&)>& draw, QSize size = {240, 90})
{
    QImage img = canvas(dpr, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(230, 220, 120));
    draw(p);
    // Painting must have ended before the image is handed back.
    p.end();
    return img;
}

// The largest difference of any channel of any pixel.
int maxDiff(const QImage& a, const QImage& b)
{
    // Channels differ by 255 at most, so 256 for unequal sizes exceeds every limit the tests set.
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

TEST(TextCache, OneLineDrawsAsDrawTextDoes)
{
    widgettest::app();
    const QFont font = uiFont(14.5, kMedium);
    struct Case {
        const char* text;
        QRectF box;
        int flags;
    };
    // The second box starts at 10.5 and 5.25, so text placed on whole pixels only would show a
    // difference.
    const Case cases[] = {
        {"Đường về quê hương", {10, 5, 200, 30}, Qt::AlignLeft | Qt::AlignVCenter},
        {"Đường về quê hương", {10.5, 5.25, 200, 30}, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine},
        {"3:07", {0, 40, 240, 40}, Qt::AlignHCenter | Qt::AlignBottom},
        {"#12", {30, 0, 60, 90}, Qt::AlignCenter},
        // Wider and taller than its box: cut at the box like drawText.
        {"Một tên bài rất dài không vừa ô", {20, 30, 80, 12}, Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const qreal dpr : {1.0, 2.0})
        for (const Case& c : cases) {
            const QString text = QString::fromUtf8(c.text);
            // The reference is drawn anew at each ratio, since glyphs at ratio 2 are not an
            // enlarged copy of those at 1.
            const QImage want = drawn(dpr, [&](QPainter& p) {
                p.setFont(font);
                p.drawText(c.box, c.flags, text);
            });
            // Twice: the second draw comes from the cache.
            for (int pass = 0; pass < 2; ++pass) {
                const QImage got = drawn(dpr, [&](QPainter& p) {
                    p.setFont(font);
                    drawTextLine(p, c.box, c.flags, text);
                });
                // maxDiff is never negative, so at most 0 means identical pixels.
                EXPECT_LE(maxDiff(want, got), 0) << c.text << " dpr " << dpr << " pass " << pass;
            }
        }
}

TEST(TextCache, BaselineTextAndTabularDigitsMatchDrawText)
{
    widgettest::app();
    const QFont font = uiFont(13);
    // One string of digits and one with Vietnamese accents, at a fractional x, so both the digits'
    // advances and the marks above the letters are compared.
    for (const char* s : {"12:04", "Vừa nạp"}) {
        const QString text = QString::fromUtf8(s);
        const QImage want = drawn(1, [&](QPainter& p) {
            p.setFont(font);
            p.drawText(QPointF(12.5, 40), text);
        });
        const QImage got = drawn(1, [&](QPainter& p) {
            p.setFont(font);
            drawTextAt(p, QPointF(12.5, 40), text);
        });
        EXPECT_EQ(maxDiff(want, got), 0) << s;
    }
    const QFontMetricsF fm(font);
    // The two overloads, one taking the font and one its metrics, must agree to the last bit or
    // so, or a column would depend on which of them was called.
    EXPECT_DOUBLE_EQ(tabularWidth(font, QStringLiteral("1:59:08")), tabularWidth(fm, QStringLiteral("1:59:08")));
}

TEST(TextCache, WrappedBlocksMatchTheirLayoutInEveryAlignment)
{
    widgettest::app();
    const QFont font = uiFont(13);
    const QString text = QString::fromUtf8("Kéo thả tệp nhạc vào đây hoặc bấm Nạp nhạc để thêm bài vào kho");
    for (const Qt::Alignment align : {Qt::Alignment(Qt::AlignLeft), Qt::Alignment(Qt::AlignHCenter)})
        for (const double width : {90.0, 150.0}) {
            // The reference is a plain QTextLayout that builds its lines by hand. It must use the
            // same wrap mode, width and alignment as the block under test, or the lines would
            // break elsewhere.
            const QImage want = drawn(1, [&](QPainter& p) {
                QTextLayout layout(text, font);
                QTextOption opt(align);
                opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(opt);
                layout.beginLayout();
                double y = 0;
                // createLine works only between beginLayout and endLayout, and returns an invalid
                // line once the text is used up. The width has to be set before the height is
                // read, because it decides what the line holds; y then stacks the lines.
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(width);
                    line.setPosition(QPointF(0, y));
                    y += line.height();
                }
                layout.endLayout();
                layout.draw(&p, QPointF(8, 4));
            }, {240, 160});
            // The block is laid out before a painter exists and drawn later at the same origin,
            // (8, 4), as the reference.
            const LaidText laid = laidBlock(font, text, width, align);
            const QImage got = drawn(1, [&](QPainter& p) { drawLaid(p, QPointF(8, 4), laid); }, {240, 160});
            EXPECT_EQ(maxDiff(want, got), 0) << "align " << int(align) << " width " << width;
            // More than two line heights means at least three lines. Without this check the
            // comparison could pass on text that never wrapped.
            EXPECT_GT(laid.height, 2 * QFontMetricsF(font).height()) << "the text wraps";
        }
}

// The icon straight from its path, as before any cache.
void strokeDirect(QPainter& p, const QString& kind, const QPointF& at, double size, const QColor& color)
{
    // Icon paths use a grid of 24 units, so size 13 scales them by about 0.54. The path is mapped
    // rather than the painter scaled, which leaves the pen at kStroke whatever the size.
    const double s = size / 24.0;
    QPen pen(color, Icon::kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    // Qt applies the left factor first: scale, then move. In the other order the position would
    // shrink too, and x = 10 at size 13 would land near 5.4.
    p.drawPath((QTransform::fromScale(s, s) * QTransform::fromTranslate(at.x(), at.y())).map(Icon::cachedPath(kind)));
}

TEST(IconCache, CachedImagesFollowColourRatioAndPlacement)
{
    widgettest::app();
    // The kind stays the same for the whole table, so only colour, ratio, place and size tell the
    // cases apart.
    const QString kind = QStringLiteral("scissors");
    struct Case {
        QColor color;
        qreal dpr;
        QPointF at;
        double size;
    };
    // The same icon again in another colour (a theme switch), at another
    // ratio (a window moved to another screen) and off the pixel grid: each
    // must be its own image, never the one cached before.
    const Case cases[] = {
        {QColor(240, 180, 40), 1, {10, 10}, 13},   {QColor(60, 200, 120), 1, {10, 10}, 13},
        {QColor(60, 200, 120), 2, {10, 10}, 13},   {QColor(60, 200, 120), 1.5, {10, 10}, 13},
        {QColor(60, 200, 120), 1, {30.5, 8.25}, 13}, {QColor(60, 200, 120), 1, {30, 8}, 20},
    };
    for (const Case& c : cases) {
        const QImage want = drawn(c.dpr, [&](QPainter& p) { strokeDirect(p, kind, c.at, c.size, c.color); }, {60, 40});
        // The second pass repeats the call with nothing changed, so an image kept from the first
        // must be as right as a new one.
        for (int pass = 0; pass < 2; ++pass) {
            const QImage got = drawn(c.dpr, [&](QPainter& p) { Icon::paint(p, kind, c.at, c.size, c.color); }, {60, 40});
            // Blending a stroked image differs from stroking in place only by
            // rounding.
            EXPECT_LE(maxDiff(want, got), 3) << c.color.name().toStdString() << " dpr " << c.dpr << " at "
                                             << c.at.x() << "," << c.at.y() << " size " << c.size;
        }
    }
}

} // namespace
