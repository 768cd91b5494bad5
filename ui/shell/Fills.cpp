#include "ui/shell/Fills.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorla {

namespace {

// Under this many device rows a batch stays below the 96 spans at which Qt
// splits it, with room for the few spans an antialiased edge adds per row.
constexpr int kCapRows = 12;
constexpr int kShapeRows = 16;
constexpr int kPlainRows = 64;
// Newer Qt leaves fills below this many pixels on the calling thread; a
// bigger see-through fill is worth the split.
constexpr double kSplitPixels = 1 << 17;

bool whole(double v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

// The scale from the painter's coordinates to whole device pixels, when a
// whole number there is a whole device pixel: no rotation or shear, equal
// scales, a whole translation and a whole device pixel ratio.
std::optional<double> gridScale(const QPainter& p)
{
    const QTransform m = p.combinedTransform();
    if (m.type() > QTransform::TxScale || m.m11() <= 0 || m.m11() != m.m22())
        return std::nullopt;
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    if (!whole(dpr) || !whole(m.dx()) || !whole(m.dy()))
        return std::nullopt;
    return m.m11();
}

// The same for antialiased shapes; aliased ones make no spans of partial
// cover and go their own way.
std::optional<double> shapeScale(const QPainter& p)
{
    return p.testRenderHint(QPainter::Antialiasing) ? gridScale(p) : std::nullopt;
}

// Whether any of the rectangle (in the painter's coordinates) can reach the
// device: a widget repainting a few rows or columns of itself paints
// through the window system's clip, and a band wholly outside it would
// make no pixel at all, only the work of its path.
bool reachesDevice(QPainter& p, const QRectF& r)
{
    const QPaintEngine* engine = p.paintEngine();
    if (!engine)
        return true;
    const QRegion shown = engine->systemClip();
    if (shown.isEmpty())
        return true;
    const QRectF onDevice = p.deviceTransform().mapRect(r).adjusted(-1, -1, 1, 1);
    return onDevice.intersects(QRectF(shown.boundingRect()));
}

// Runs draw once per band of at most `rows` device rows between the device
// rows `from` and `to`, clipped to the band: each draw's spans come out in
// batches Qt fills on this thread, and the bands together give exactly the
// pixels one unclipped draw gives. Bands the device will not show are left
// out.
template <typename Draw>
void inBands(QPainter& p, double s, double left, double right, long from, long to, int rows, const Draw& draw)
{
    for (long y = from; y < to; y += rows) {
        const long end = std::min(to, y + rows);
        if (!reachesDevice(p, QRectF(left, double(y) / s, right - left, double(end - y) / s)))
            continue;
        p.save();
        p.setClipRect(QRectF(left, double(y) / s, right - left, double(end - y) / s), Qt::IntersectClip);
        draw();
        p.restore();
    }
}

// The rounded rectangle's straight middle: device rows [top, bottom) where
// its sides are straight, and whether its sides stand on whole pixels.
struct Middle {
    long top = 0, bottom = 0;
    bool ok = false;
};

Middle middleOf(const QRectF& outer, double radius, double s)
{
    Middle m;
    m.top = long(std::ceil((outer.top() + radius) * s - 1e-6));
    m.bottom = long(std::floor((outer.bottom() - radius) * s + 1e-6));
    m.ok = m.bottom > m.top && whole(outer.left() * s) && whole(outer.right() * s);
    return m;
}

// The top (or bottom) end of a rounded rectangle down (or up) to the row
// `cut`, where its sides are straight: the corner curves are the very
// curves QPainter::drawRoundedRect fills, so the rows match it exactly.
QPainterPath roundedEnd(const QRectF& r, double R, double cut, bool top)
{
    constexpr double kappa = 0.5522847498; // the painter's quarter-circle constant
    const double x1 = r.left(), x2 = r.right(), k = (1 - kappa) * R;
    QPainterPath path;
    if (top) {
        const double y1 = r.top();
        path.moveTo(x1, cut);
        path.lineTo(x1, y1 + R);
        path.cubicTo(x1, y1 + k, x1 + k, y1, x1 + R, y1);
        path.lineTo(x2 - R, y1);
        path.cubicTo(x2 - k, y1, x2, y1 + k, x2, y1 + R);
        path.lineTo(x2, cut);
    } else {
        const double y2 = r.bottom();
        path.moveTo(x2, cut);
        path.lineTo(x2, y2 - R);
        path.cubicTo(x2, y2 - k, x2 - k, y2, x2 - R, y2);
        path.lineTo(x1 + R, y2);
        path.cubicTo(x1 + k, y2, x1, y2 - k, x1, y2 - R);
        path.lineTo(x1, cut);
    }
    path.closeSubpath();
    return path;
}

} // namespace

void fillRows(QPainter& p, const QRectF& r, const QColor& fill)
{
    const auto s = gridScale(p);
    const double devRows = r.height() * (s ? *s : 1.0);
    const double devPixels = devRows * r.width() * (s ? *s : 1.0);
    if (!s || fill.alpha() == 255 || devRows < 96 || devPixels >= kSplitPixels || !whole(r.top() * *s)
        || !whole(r.bottom() * *s)) {
        p.fillRect(r, fill);
        return;
    }
    const long from = std::lround(r.top() * *s), to = std::lround(r.bottom() * *s);
    for (long y = from; y < to; y += kPlainRows) {
        const long end = std::min(to, y + kPlainRows);
        p.fillRect(QRectF(r.left(), double(y) / *s, r.width(), double(end - y) / *s), fill);
    }
}

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r = rect.normalized();
    const double R = std::min({radius, r.width() / 2, r.height() / 2});
    const auto s = shapeScale(p);
    const Middle mid = s && R > 0 ? middleOf(r, R, *s) : Middle{};
    if (!mid.ok) {
        p.drawRoundedRect(r, radius, radius);
    } else {
        const long top = long(std::floor(r.top() * *s)), bottom = long(std::ceil(r.bottom() * *s));
        if (mid.top - top <= kCapRows && bottom - mid.bottom <= kCapRows) {
            // Each end on its own: the same curves down to the straight sides.
            const double y0 = double(mid.top) / *s, y1 = double(mid.bottom) / *s;
            if (reachesDevice(p, QRectF(r.left(), r.top(), r.width(), y0 - r.top())))
                p.drawPath(roundedEnd(r, R, y0, true));
            if (reachesDevice(p, QRectF(r.left(), y1, r.width(), r.bottom() - y1)))
                p.drawPath(roundedEnd(r, R, y1, false));
        } else {
            const auto whole = [&] { p.drawRoundedRect(r, radius, radius); };
            const double l = r.left() - 1, rt = r.right() + 1;
            inBands(p, *s, l, rt, top, mid.top, kCapRows, whole);
            inBands(p, *s, l, rt, mid.bottom, bottom, kCapRows, whole);
        }
        fillRows(p, QRectF(r.left(), double(mid.top) / *s, r.width(), double(mid.bottom - mid.top) / *s), fill);
    }
}

void strokeRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width)
{
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    const QRectF r = rect.normalized();
    const double R = std::min({radius, r.width() / 2, r.height() / 2});
    const double half = width / 2;
    const QRectF outer = r.adjusted(-half, -half, half, half);
    const auto s = shapeScale(p);
    const Middle mid = s && R > 0 && width > 0 && whole(width * *s) ? middleOf(outer, R + half, *s) : Middle{};
    if (!mid.ok) {
        p.drawRoundedRect(r, radius, radius);
    } else {
        const auto whole = [&] { p.drawRoundedRect(r, radius, radius); };
        const double l = outer.left() - 2, rt = outer.right() + 2;
        inBands(p, *s, l, rt, long(std::floor(outer.top() * *s)) - 1, mid.top, kCapRows, whole);
        const QRectF side(0, double(mid.top) / *s, width, double(mid.bottom - mid.top) / *s);
        fillRows(p, side.translated(outer.left(), 0), color);
        fillRows(p, side.translated(outer.right() - width, 0), color);
        inBands(p, *s, l, rt, mid.bottom, long(std::ceil(outer.bottom() * *s)) + 1, kCapRows, whole);
    }
}

void fillConvex(QPainter& p, const QPointF* points, int count)
{
    p.setPen(Qt::NoPen);
    const auto s = shapeScale(p);
    if (!s || count < 3) {
        p.drawConvexPolygon(points, count);
    } else {
        double top = points[0].y(), bottom = top, left = points[0].x(), right = left;
        for (int i = 1; i < count; ++i) {
            top = std::min(top, points[i].y());
            bottom = std::max(bottom, points[i].y());
            left = std::min(left, points[i].x());
            right = std::max(right, points[i].x());
        }
        inBands(p, *s, left - 2, right + 2, long(std::floor(top * *s)) - 1, long(std::ceil(bottom * *s)) + 1,
                kShapeRows, [&] { p.drawConvexPolygon(points, count); });
    }
}

} // namespace quorla
