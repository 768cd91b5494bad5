/*
 * Turns each tick's two levels and two peaks into whole pixel heights and repaints when one of
 * these or the theme's name differs from the last accepted feed. The values are stored along with
 * that key, so a paint for any other reason shows the same picture again.
 */
#include "ui/column/LevelMeters.h"

#include "app/AppModel.h"
#include "ui/Panels.h"
#include "ui/shell/ThemeEnv.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace quorla;

namespace {

constexpr double kBarWidth = 12;
// The second bar runs from 16 to 28, which is exactly the view's kWidth.
constexpr double kBarStep = 16; // bar width and the 4 px gap
constexpr double kRadius = 3;
constexpr double kPeakHeight = 2;

} // namespace

double meterFraction(double x)
{
    if (!(x < 1)) // also NaN
        return 1;
    return x < 0 ? 0 : x;
}

std::array<int, 4> meterKey(const std::array<double, 4>& values, double h)
{
    std::array<int, 4> key{};
    for (size_t i = 0; i < 4; ++i)
        key[i] = int(meterFraction(values[i]) * h);
    return key;
}

MeterView::MeterView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MeterView::feed(double levelL, double levelR, double peakL, double peakR)
{
    const std::array<double, 4> values{levelL, levelR, peakL, peakR};
    const std::array<int, 4> key = meterKey(values, height());
    const QString& theme = themeOf(this).name;
    if (key == key_ && theme == theme_)
        return;
    key_ = key;
    values_ = values;
    theme_ = theme;
    update();
}

void MeterView::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    const double h = height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int c = 0; c < 2; ++c) {
        const double x = kBarStep * c;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(x, 0, kBarWidth, h), kRadius, kRadius);
        p.fillPath(bar, th.meterBg);

        // The gradient spans the whole bar, so a colour belongs to a height,
        // not to the level.
        const double level = meterFraction(values_[size_t(c)]) * h;
        if (level > 0) {
            QLinearGradient g(0, h, 0, 0);
            g.setColorAt(0, th.green);
            g.setColorAt(0.7, th.green2);
            g.setColorAt(0.88, th.amber);
            g.setColorAt(1, th.red);
            p.save();
            // Clipping the full bar keeps its rounded bottom corners and gives the level a
            // straight top edge.
            p.setClipRect(QRectF(x, h - level, kBarWidth, level));
            p.fillPath(bar, g);
            p.restore();
        }

        QColor mark = th.meterPeak;
        mark.setAlphaF(0.8f);
        const double peak = meterFraction(values_[size_t(2 + c)]);
        // A peak of 1 puts the mark at y 0; a peak of 0 puts it at y = h, just outside the view,
        // so nothing shows.
        p.fillRect(QRectF(x, h - peak * h, kBarWidth, kPeakHeight), mark);
    }
}

QWidget* makeLevelMeters(AppModel& m, QWidget* parent)
{
    auto* view = new MeterView(parent);
    QObject::connect(&m, &AppModel::metersUpdated, view, &MeterView::feed);
    return view;
}
