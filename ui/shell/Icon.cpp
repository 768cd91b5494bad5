#include "ui/shell/Icon.h"

#include "library/ParseDouble.h"
#include "ui/shell/ThemeEnv.h"

#include <QHashFunctions>
#include <QPainter>
#include <QPixmap>
#include <QPen>
#include <QTransform>

#include <cmath>
#include <numbers>
#include <vector>

namespace quorla {

namespace {

std::vector<QString> tokenize(const QString& data)
{
    std::vector<QString> tokens;
    QString buf;
    auto flush = [&] {
        if (!buf.isEmpty()) {
            tokens.push_back(buf);
            buf.clear();
        }
    };
    for (QChar c : data) {
        if (c.isLetter()) {
            flush();
            tokens.emplace_back(c);
        } else if (c == u' ' || c == u',') {
            flush();
        } else {
            buf.append(c);
        }
    }
    flush();
    return tokens;
}

bool finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Builds the path while keeping the current point and subpath start itself,
// so a line after a close starts where the closed subpath began.
class Builder {
public:
    QPainterPath path;
    QPointF cur, start;

    void moveTo(QPointF p)
    {
        path.moveTo(p);
        cur = start = p;
        open_ = true;
    }
    void lineTo(QPointF p)
    {
        reopen();
        path.lineTo(p);
        cur = p;
    }
    void cubicTo(QPointF c1, QPointF c2, QPointF p)
    {
        reopen();
        path.cubicTo(c1, c2, p);
        cur = p;
    }
    void close()
    {
        if (open_)
            path.closeSubpath();
        open_ = false;
        cur = start;
    }

private:
    void reopen()
    {
        if (!open_) {
            path.moveTo(cur);
            open_ = true;
        }
    }
    bool open_ = false;
};

// Endpoint-to-centre conversion of an elliptical arc, then cubic segments of
// at most a quarter turn each.
void arcTo(Builder& b, double rx, double ry, double rotationDeg, bool largeArc, bool sweep, QPointF end)
{
    const QPointF p1 = b.cur;
    if (end == p1)
        return;
    if (rx == 0 || ry == 0) {
        b.lineTo(end);
        return;
    }
    const double phi = rotationDeg * std::numbers::pi / 180.0;
    const double cosP = std::cos(phi), sinP = std::sin(phi);
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    const double dx = (p1.x() - end.x()) / 2, dy = (p1.y() - end.y()) / 2;
    const double x1p = cosP * dx + sinP * dy;
    const double y1p = -sinP * dx + cosP * dy;
    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    double coef = std::sqrt(std::max(0.0, num / den));
    if (largeArc == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cosP * cxp - sinP * cyp + (p1.x() + end.x()) / 2;
    const double cy = sinP * cxp + cosP * cyp + (p1.y() + end.y()) / 2;
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;

    // Out-of-range input (huge radii, overflowing squares) ends here instead
    // of turning into a segment count without bound.
    if (!finite({cx, cy, theta1, delta}))
        return;
    const int n = int(std::ceil(std::fabs(delta) / (std::numbers::pi / 2)));
    if (n <= 0)
        return;
    const double step = delta / n;
    const double t = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double th) {
        const double a = rx * std::cos(th), c = ry * std::sin(th);
        return QPointF(cx + a * cosP - c * sinP, cy + a * sinP + c * cosP);
    };
    auto tangent = [&](double th) {
        const double a = -rx * std::sin(th), c = ry * std::cos(th);
        return QPointF(a * cosP - c * sinP, a * sinP + c * cosP);
    };
    double ta = theta1;
    for (int k = 0; k < n; ++k) {
        const double tb = ta + step;
        b.cubicTo(point(ta) + t * tangent(ta), point(tb) - t * tangent(tb), point(tb));
        ta = tb;
    }
}

} // namespace

QPainterPath Icon::parsePath(const QString& data)
{
    const std::vector<QString> tokens = tokenize(data);
    const size_t count = tokens.size();
    auto number = [&](size_t k) -> double {
        if (k >= count)
            return 0;
        return parseDouble(tokens[k]).value_or(0);
    };
    auto flag = [&](size_t k) {
        if (k >= count)
            return false;
        const std::optional<double> v = parseDouble(tokens[k]);
        return v && *v != 0;
    };
    auto startsWithLetter = [&](size_t k) { return tokens[k][0].isLetter(); };

    Builder b;
    char16_t cmd = u'M'; // letter tokens are one character long
    size_t i = 0;
    // Points that are not finite (a numeral past the largest double) are left
    // out: the step is consumed and nothing is drawn.
    while (i < count) {
        if (startsWithLetter(i)) {
            cmd = tokens[i][0].unicode();
            ++i;
        }
        if (cmd == u'M') {
            const double x = number(i), y = number(i + 1);
            i += 2;
            if (finite({x, y}))
                b.moveTo({x, y});
            cmd = u'L';
        } else if (cmd == u'L') {
            const double x = number(i), y = number(i + 1);
            i += 2;
            if (finite({x, y}))
                b.lineTo({x, y});
        } else if (cmd == u'H') {
            const double x = number(i);
            i += 1;
            if (finite({x}))
                b.lineTo({x, b.cur.y()});
        } else if (cmd == u'V') {
            const double y = number(i);
            i += 1;
            if (finite({y}))
                b.lineTo({b.cur.x(), y});
        } else if (cmd == u'C') {
            const double x1 = number(i), y1 = number(i + 1), x2 = number(i + 2), y2 = number(i + 3), x = number(i + 4),
                         y = number(i + 5);
            i += 6;
            if (finite({x1, y1, x2, y2, x, y}))
                b.cubicTo({x1, y1}, {x2, y2}, {x, y});
        } else if (cmd == u'A') {
            const double rx = number(i), ry = number(i + 1), rot = number(i + 2);
            const bool large = flag(i + 3), sweep = flag(i + 4);
            const double x = number(i + 5), y = number(i + 6);
            i += 7;
            if (finite({rx, ry, rot, x, y}))
                arcTo(b, rx, ry, rot, large, sweep, {x, y});
        } else if (cmd == u'Z' || cmd == u'z') {
            b.close();
            if (i < count && !startsWithLetter(i))
                cmd = u'L';
        } else {
            ++i; // relative and unsupported commands: their numbers are skipped one by one
        }
    }
    return b.path;
}

const QPainterPath& Icon::cachedPath(const QString& kind)
{
    static QHash<QString, QPainterPath> cache;
    auto it = cache.find(kind);
    if (it == cache.end())
        it = cache.insert(kind, parsePath(table().value(kind)));
    return *it;
}

namespace {

void strokeIcon(QPainter& p, const QPainterPath& path, const QPointF& topLeft, double size, const QColor& color)
{
    const double s = size / 24.0;
    const QTransform scale = QTransform::fromScale(s, s) * QTransform::fromTranslate(topLeft.x(), topLeft.y());
    QPen pen(color, Icon::kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(scale.map(path));
    p.restore();
}

// Room around the icon's square for the pen's half width and round caps.
constexpr int kMargin = 2;
// Placements are told apart to a quarter of a device pixel: finer than the
// eye sees, coarse enough that a page of rows shares a handful of images.
constexpr double kSteps = 4;

struct StrokeKey {
    QString kind;
    double size;
    QRgb rgba;
    qreal dpr;
    int fx, fy; // the placement's fraction of a device pixel, in kSteps
    bool operator==(const StrokeKey&) const = default;
};

size_t qHash(const StrokeKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.kind, k.size, k.rgba, k.dpr, k.fx, k.fy);
}

// Every frame paints the same few icons in the same few colours: each is
// stroked once per size, colour, device pixel ratio and sub-pixel placement,
// then copied. A theme switch brings new colours, so the old images are
// dropped once the cache holds more than a few themes' worth.
QHash<StrokeKey, QPixmap>& strokeCache()
{
    // Kept to the end of the process: no image outlives the application in
    // a destructor that runs after it.
    static auto& cache = *new QHash<StrokeKey, QPixmap>;
    return cache;
}
constexpr qsizetype kMostImages = 1024;

} // namespace

void Icon::paint(QPainter& p, const QString& kind, const QPointF& topLeft, double size, const QColor& color)
{
    const QPainterPath& path = cachedPath(kind);
    if (path.isEmpty())
        return;
    // A scaled or turned painter (a zoomed render) draws the path itself.
    const QTransform& t = p.worldTransform();
    if (t.type() > QTransform::TxTranslate || !p.device() || size <= 0 || size > 256) {
        strokeIcon(p, path, topLeft, size, color);
        return;
    }
    const qreal dpr = p.device()->devicePixelRatioF();
    const QPointF at = t.map(topLeft) * dpr; // device pixels
    const double wholeX = std::floor(at.x()), wholeY = std::floor(at.y());
    const int fx = int(std::lround((at.x() - wholeX) * kSteps)), fy = int(std::lround((at.y() - wholeY) * kSteps));
    const StrokeKey key{kind, size, color.rgba(), dpr, fx, fy};
    QHash<StrokeKey, QPixmap>& cache = strokeCache();
    auto it = cache.constFind(key);
    if (it == cache.cend()) {
        if (cache.size() >= kMostImages)
            cache.clear();
        const int edge = int(std::ceil(size * dpr)) + 2 * kMargin + 1;
        QPixmap pm(edge, edge);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        {
            QPainter ip(&pm);
            strokeIcon(ip, path, QPointF(kMargin + fx / kSteps, kMargin + fy / kSteps) / dpr, size, color);
        }
        it = cache.insert(key, pm);
    }
    // Back to the painter's own coordinates: the image's corner lands on a
    // whole device pixel.
    const QPointF corner = t.inverted().map(QPointF(wholeX - kMargin, wholeY - kMargin) / dpr);
    p.drawPixmap(corner, *it);
}

Icon::Icon(const QString& kind, double size, std::optional<ThemeColor> color, QWidget* parent)
    : QWidget(parent), kind_(kind), size_(size), color_(color)
{
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Icon::setForeground(ThemeColor fg)
{
    fg_ = fg;
    update();
}

void Icon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Theme& th = themeOf(this);
    paint(p, kind_, QPointF(0, 0), size_, (color_ ? *color_ : fg_).of(th));
}

} // namespace quorla
