#include "ui/strip/WaveCanvas.h"

#include "library/TextUtil.h"
#include "library/Waveform.h"
#include "ui/shell/Fills.h"
#include "ui/shell/Fonts.h"
#include "ui/shell/TextCache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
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

const QColor& ghostInk()
{
    static const QColor c = colorFromHex(QStringLiteral("#1b1407"));
    return c;
}

} // namespace

WaveSamples::WaveSamples(const Waveform& stored) : bytes_(stored.data()), count_(stored.size())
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

    // The bars join three groups filled with one call each: hundreds of bars
    // at up to 30 redraws a second. Rectangles, not painter paths: a path of
    // hundreds of sub-paths costs milliseconds to fill.
    const long n = W >= kPitch ? long(W / kPitch) : 0;
    if (n > 0) {
        thread_local std::vector<QRectF> played, rest, out;
        played.clear();
        rest.clear();
        out.clear();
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
            const QRectF bar(kPitch * double(i), H / 2 - h, kBarWidth, 2 * h);
            const bool inRange = t >= inP && t <= outP;
            if (!inRange)
                out.push_back(bar);
            else if (pos && t <= *pos)
                played.push_back(bar);
            else
                rest.push_back(bar);
        }
        // Bars stand on whole pixels sideways; only their ends are soft.
        p.setRenderHint(QPainter::Antialiasing, false);
        const auto fill = [&p](const std::vector<QRectF>& bars, const QColor& color) {
            if (bars.empty())
                return;
            p.setBrush(color);
            p.drawRects(bars.data(), int(bars.size()));
        };
        fill(out, th.waveOut);
        fill(played, dim ? th.waveDim : th.wavePlayed);
        fill(rest, th.waveRest);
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
            p.setPen(ghostInk());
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
