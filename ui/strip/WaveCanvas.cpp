#include "ui/strip/WaveCanvas.h"

#include "library/TextUtil.h"
#include "library/Waveform.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/TextCache.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorla {

namespace {

constexpr double kPitch = 3;    // bar pitch, px
constexpr double kBarWidth = 2; // px
constexpr double kBarScale = 0.84;
constexpr double kRampInset = 3; // the fade ramps stop this far from the edges
constexpr double kMarkerTagHeight = 16;
constexpr double kGhostTagHeight = 15;
constexpr double kTagPadding = 4; // each side of a tag's text

// A position that is no number gives none; one far outside is held well
// beyond the canvas, where it is as invisible as at its true place and keeps
// the painter's arithmetic sane.
std::optional<double> saneX(double x, double w)
{
    if (!std::isfinite(x))
        return std::nullopt;
    const double margin = 1000;
    return std::clamp(x, -margin, w + margin);
}

// The same, rounded to a whole point with halves away from zero.
std::optional<double> pointX(double x, double w)
{
    const auto v = saneX(x, w);
    return v ? std::optional<double>(std::round(*v)) : std::nullopt;
}

enum class BarColour { out, played, rest };

// Bars first .. last (inclusive), side by side, all in one colour.
struct Run {
    BarColour colour;
    size_t first, last;
};

// The device pixel ratio at which an image of the bars, copied at whole
// pixels, gives the pixels drawing them would: no rotation, shear or
// stretch, a whole translation and a whole ratio. None: draw them.
std::optional<double> blitRatio(const QPainter& p)
{
    const QTransform m = p.combinedTransform();
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (m.type() > QTransform::TxScale || m.m11() != m.m22() || (m.m11() != 1 && m.m11() != dpr) || !whole(dpr)
        || !whole(m.dx()) || !whole(m.dy()))
        return std::nullopt;
    return dpr;
}

// The bars in one colour on a clear image of the canvas's size, kept while
// the bars, the size and the colour stay: the strip and the editor in three
// colours each.
const QImage& barLayer(const std::vector<QRectF>& bars, const QSizeF& size, double dpr, const QColor& colour)
{
    struct Layer {
        std::vector<QRectF> bars;
        QSizeF size;
        double dpr = 0;
        QRgb colour = 0;
        QImage img;
    };
    constexpr size_t kLayers = 6;
    thread_local std::vector<Layer> layers(kLayers);
    thread_local size_t next = 0;
    for (const Layer& l : layers)
        if (l.dpr == dpr && l.size == size && l.colour == colour.rgba() && l.bars == bars)
            return l.img;
    Layer& l = layers[next];
    next = (next + 1) % kLayers;
    l.bars = bars;
    l.size = size;
    l.dpr = dpr;
    l.colour = colour.rgba();
    l.img = QImage(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
    l.img.setDevicePixelRatio(dpr);
    l.img.fill(Qt::transparent);
    QPainter lp(&l.img);
    lp.setPen(Qt::NoPen);
    lp.setBrush(colour);
    lp.drawRects(bars.data(), int(bars.size()));
    return l.img;
}

} // namespace

// Only bytes already in memory: a stored waveform still unread draws as the
// flat placeholder until its read arrives, never reads inside the paint.
WaveSamples::WaveSamples(const Waveform& stored) : bytes_(stored.ready()), count_(bytes_ ? stored.size() : 0)
{
}

float WaveSamples::at(size_t i) const
{
    if (bytes_)
        return float(bytes_[i]) / 255.0f;
    const float s = floats_[i];
    if (!std::isfinite(s) || s <= 0)
        return 0;
    return std::min(s, 1.0f);
}

double WaveCanvas::xOf(double t, double w) const
{
    return t / span() * w;
}

void WaveCanvas::paint(QPainter& p, const QSizeF& size, const Theme& th) const
{
    const double W = size.width();
    const double H = size.height();
    const double T = span();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    fillRounded(p, QRectF(0, 0, W, H), 6, th.waveBg);

    // The bars: hundreds of rectangles a few pixels each, at up to 30
    // redraws a second, where only the split between played and unplayed
    // moves. Each colour's bars are drawn once into an image and the runs of
    // that colour copied from it.
    const long n = W >= kPitch ? long(W / kPitch) : 0;
    if (n > 0) {
        thread_local std::vector<QRectF> bars;
        thread_local std::vector<Run> runs;
        bars.clear();
        runs.clear();
        const size_t c = wave ? wave->size() : 0;
        const double maxHalf = kBarScale * H * 0.5;
        for (long i = 0; i < n; ++i) {
            const double frac = (double(i) + 0.5) / double(n);
            const double t = frac * T;
            float s = 0;
            if (c > 0) {
                const double k = std::floor(double(c) * frac);
                s = wave->at(size_t(std::clamp(k, 0.0, double(c - 1))));
            }
            const double h = std::max(1.0, double(s) * maxHalf);
            bars.emplace_back(kPitch * double(i), H / 2 - h, kBarWidth, 2 * h);
            const bool inRange = t >= inP && t <= outP;
            const BarColour colour = !inRange ? BarColour::out : pos && t <= *pos ? BarColour::played : BarColour::rest;
            if (runs.empty() || runs.back().colour != colour)
                runs.push_back({colour, size_t(i), size_t(i)});
            else
                runs.back().last = size_t(i);
        }
        const auto colourOf = [&](BarColour b) {
            return b == BarColour::out ? th.waveOut
                : b == BarColour::rest ? th.waveRest
                : dim                  ? th.waveDim
                                       : th.wavePlayed;
        };
        // Bars stand on whole pixels sideways; only their ends are soft.
        p.setRenderHint(QPainter::Antialiasing, false);
        if (const auto dpr = blitRatio(p)) {
            for (const Run& r : runs) {
                const QImage& img = barLayer(bars, QSizeF(W, H), *dpr, colourOf(r.colour));
                const double x0 = bars[r.first].left(), x1 = bars[r.last].right();
                p.drawImage(QRectF(x0, 0, x1 - x0, double(img.height()) / *dpr), img,
                            QRectF(x0 * *dpr, 0, (x1 - x0) * *dpr, img.height()));
            }
        } else {
            for (const Run& r : runs) {
                p.setBrush(colourOf(r.colour));
                p.drawRects(bars.data() + r.first, int(r.last - r.first + 1));
            }
        }
        p.setRenderHint(QPainter::Antialiasing, true);
    }

    if (fadeIn > 0 || fadeOut > 0) {
        // Each ramp a thin parallelogram 1.5 px wide across, filled: the same
        // line as a stroke at a fraction of a stroke's cost.
        p.setBrush(th.waveFade);
        const auto ramp = [&](double t0, double y0, double t1, double y1) {
            const auto x0 = saneX(xOf(t0, W), W), x1 = saneX(xOf(t1, W), W);
            if (!x0 || !x1)
                return;
            const QLineF l(*x0, y0, *x1, y1);
            if (l.length() <= 0)
                return;
            const QPointF n = QPointF(-l.dy(), l.dx()) * (0.75 / l.length());
            const QPointF quad[4] = {l.p1() + n, l.p2() + n, l.p2() - n, l.p1() - n};
            fillConvex(p, quad, 4);
        };
        if (fadeIn > 0)
            ramp(inP, H - kRampInset, inP + fadeIn, kRampInset);
        if (fadeOut > 0)
            ramp(outP - fadeOut, kRampInset, outP, H - kRampInset);
    }

    const QFont tagFont = uiFont(11, kBold);
    p.setFont(tagFont);

    if (handles) {
        const struct {
            double t;
            QString text;
            bool right; // the tag extends to the right of the marker
        } markers[] = {{inP, QStringLiteral("VÀO"), true}, {outP, QStringLiteral("RA"), false}};
        for (const auto& mk : markers) {
            const auto X = pointX(xOf(mk.t, W), W);
            if (!X)
                continue;
            p.fillRect(QRectF(*X - 1, 0, 3, H), th.waveHandle);
            const double tw = textAdvance(tagFont, mk.text) + 2 * kTagPadding;
            const double L = mk.right ? *X : *X - tw + 1;
            p.fillRect(QRectF(L, 0, tw, kMarkerTagHeight), th.waveHandle);
            p.setPen(th.waveHandleInk);
            drawTextLine(p, QRectF(L + kTagPadding, 1, tw, kMarkerTagHeight), Qt::AlignLeft | Qt::AlignTop, mk.text);
            p.setPen(Qt::NoPen);
        }
    }

    if (pos) {
        if (const auto X = pointX(xOf(*pos, W), W))
            p.fillRect(QRectF(*X - 1, 0, 2, H), th.waveHead);
    }

    if (ghost) {
        if (const auto X = pointX(xOf(*ghost, W), W)) {
            fillRows(p, QRectF(*X - 1, 0, 2, H), th.waveFade);
            const QString text = formatTime(*ghost, false);
            const double tw = textAdvance(tagFont, text) + 2 * kTagPadding;
            const double L = *X + tw + 2 > W ? *X - tw - 2 : *X + 2;
            p.fillRect(QRectF(L, 0, tw, kGhostTagHeight), th.waveFade);
            p.setPen(th.inkOnAmber);
            drawTextLine(p, QRectF(L + kTagPadding, 0, tw, kGhostTagHeight), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    p.restore();
}

void setResizeCursor(QWidget* waveView)
{
    // Set on the view itself, so it shows exactly while the pointer is over it
    // and nothing is left behind when the view goes.
    waveView->setCursor(Qt::SizeHorCursor);
}

} // namespace quorla
