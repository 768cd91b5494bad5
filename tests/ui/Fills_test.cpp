// The pieced rounded faces, borders and thin shapes against the single
// QPainter call they stand for: the same pixels, within a step of rounding
// where a border's arcs are drawn clipped.
#include "ui/shell/Fills.h"

#include "support/ui_screens.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace quorla;

namespace {

struct Surface {
    QSize size{220, 260};
    double dpr = 1;
    QPointF shift; // the painter's translation
};

QImage paintWith(const Surface& s, const std::function<void(QPainter&)>& draw)
{
    uitest::app();
    QImage img(s.size * int(s.dpr), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(s.dpr);
    img.fill(QColor(0x20, 0x30, 0x28));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(s.shift);
    draw(p);
    return img;
}

// The largest difference of any channel of any pixel, with where it is.
struct Difference {
    int most = 0;
    QPoint at;
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int diff = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                       std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
            if (diff > d.most)
                d = {diff, QPoint(x, y)};
        }
    }
    return d;
}

const QColor kOpaque(0x58, 0x72, 0x66);
const QColor kSeeThrough(0x35, 0xd0, 0x7f, 0x66);

} // namespace

TEST(Fills, RoundedFaceAndBorderMatchTheSingleCall)
{
    struct Case {
        std::string what;
        Surface setup;
        QRectF rect;
        double radius;
        QColor color;
        double width; // 0: a face, else a border of that width
        int tolerance;
    };
    const Case cases[] = {
        {"tall panel face", {}, QRectF(4, 4, 200, 240), 10, kOpaque, 0, 0},
        {"see-through face", {}, QRectF(4, 4, 200, 240), 10, kSeeThrough, 0, 0},
        {"face off the pixel grid", {}, QRectF(3.5, 4.25, 180.5, 200.75), 8, kOpaque, 0, 0},
        {"radius past half the height", {}, QRectF(10, 10, 120, 20), 14, kSeeThrough, 0, 0},
        {"face at twice the pixels", {QSize(220, 260), 2, {}}, QRectF(4, 4, 200, 240), 10, kSeeThrough, 0, 0},
        {"face in a shifted painter", {QSize(220, 260), 1, QPointF(7, 13)}, QRectF(0, 0, 180, 200), 6, kOpaque, 0, 0},
        {"one-pixel border", {}, QRectF(4.5, 4.5, 199, 239), 9.5, kOpaque, 1, 1},
        {"see-through border", {}, QRectF(4.5, 4.5, 199, 239), 9.5, kSeeThrough, 1, 1},
        {"two-pixel border", {}, QRectF(5, 5, 198, 238), 11, kSeeThrough, 2, 1},
        {"border at twice the pixels", {QSize(220, 260), 2, {}}, QRectF(4.5, 4.5, 199, 239), 9.5, kSeeThrough, 1, 1},
        {"border on half pixels", {}, QRectF(4.25, 4.5, 199, 239), 9.5, kSeeThrough, 1, 1},
    };
    for (const Case& c : cases) {
        const QImage want = paintWith(c.setup, [&](QPainter& p) {
            if (c.width > 0) {
                p.setPen(QPen(c.color, c.width));
                p.setBrush(Qt::NoBrush);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(c.color);
            }
            p.drawRoundedRect(c.rect, c.radius, c.radius);
        });
        const QImage got = paintWith(c.setup, [&](QPainter& p) {
            if (c.width > 0)
                strokeRounded(p, c.rect, c.radius, c.color, c.width);
            else
                fillRounded(p, c.rect, c.radius, c.color);
        });
        const Difference d = compare(want, got);
        EXPECT_LE(d.most, c.tolerance) << c.what << " differs at (" << d.at.x() << ", " << d.at.y() << ")";
    }
}

TEST(Fills, SlantedShapesAndTallStripsMatchTheSingleCall)
{
    const Surface setup;
    const QPointF ramp[4] = {{10.2, 250.1}, {40.7, 3.0}, {42.2, 3.3}, {11.7, 250.4}};
    const Difference shape = compare(paintWith(setup,
                                               [&](QPainter& p) {
                                                   p.setPen(Qt::NoPen);
                                                   p.setBrush(kSeeThrough);
                                                   p.drawConvexPolygon(ramp, 4);
                                               }),
                                     paintWith(setup, [&](QPainter& p) {
                                         p.setBrush(kSeeThrough);
                                         fillConvex(p, ramp, 4);
                                     }));
    EXPECT_EQ(shape.most, 0) << "slanted ramp differs at (" << shape.at.x() << ", " << shape.at.y() << ")";

    const QRectF strip(30, 2, 2, 250);
    const Difference rows = compare(paintWith(setup, [&](QPainter& p) { p.fillRect(strip, kSeeThrough); }),
                                    paintWith(setup, [&](QPainter& p) { fillRows(p, strip, kSeeThrough); }));
    EXPECT_EQ(rows.most, 0) << "tall strip differs at (" << rows.at.x() << ", " << rows.at.y() << ")";
}

// A widget that repaints a few rows or columns of itself paints through the
// window system's clip; the pieces left out there must be the ones that
// would not have shown. A part repaint of a widget sitting inside another,
// at one and two device pixels per point, against the whole repaint.
TEST(Fills, PartRepaintsMatchTheWholeRepaint)
{
    uitest::app();
    const auto paintPanel = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, QRectF(4, 4, 200, 240), 20, kSeeThrough);
        strokeRounded(p, QRectF(4.5, 4.5, 199, 239), 19.5, kOpaque, 1);
        fillRounded(p, QRectF(20, 60, 40, 20), 5, kOpaque);
    };
    class Panel : public QWidget {
    public:
        Panel(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {}

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            paint_(p);
        }

    private:
        std::function<void(QPainter&)> paint_;
    };
    QWidget host;
    host.resize(300, 450);
    auto* panel = new Panel(paintPanel, &host);
    const QPoint at(37, 151); // far enough in that a piece placed without it misses the part
    panel->setGeometry(QRect(at, QSize(220, 260)));

    const QRect parts[] = {
        QRect(at + QPoint(0, 3), QSize(220, 6)),   // rows through the top corners
        QRect(at + QPoint(100, 0), QSize(3, 260)), // columns through top and bottom
        QRect(at + QPoint(2, 120), QSize(4, 4)),   // a spot on the left side
        QRect(at + QPoint(21, 60), QSize(3, 3)),   // a corner of the small face
    };
    for (const int dpr : {1, 2}) {
        // The whole: the host's background with the panel painted on it
        // straight, outside any window system clip.
        QImage whole(host.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(dpr);
        whole.fill(Qt::black);
        panel->hide();
        host.render(&whole);
        panel->show();
        {
            QPainter p(&whole);
            p.translate(at);
            paintPanel(p);
        }
        for (const QRect& part : parts) {
            QImage img(whole.size(), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(Qt::black);
            host.render(&img, part.topLeft(), QRegion(part)); // drawn where it stands in the whole
            const QRect onDevice(part.topLeft() * dpr, part.size() * dpr);
            const Difference d = compare(whole.copy(onDevice), img.copy(onDevice));
            EXPECT_EQ(d.most, 0) << "part " << part.x() << "," << part.y() << " " << part.width() << "x"
                                 << part.height() << " at " << dpr << "x differs at (" << d.at.x() << ", "
                                 << d.at.y() << ")";
        }
    }
}
