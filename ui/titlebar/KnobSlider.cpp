/*
 * Draws the slider and turns mouse events into the owner's callbacks. A press on the knob starts a
 * drag: each move passes through KnobDrag, and a changed value is stored, repainted and reported
 * by onChange, with onEnd once the drag is over. A press beside the knob only arms a tap, which
 * counts if the left button is released inside the widget.
 */
#include "ui/titlebar/KnobSlider.h"

#include "ui/shell/ThemeEnv.h"

#include <QMouseEvent>
#include <QPainter>

using namespace quorla;

namespace {

constexpr double kTrackH = 4;

} // namespace

KnobSlider::KnobSlider(const KnobSpec& spec, QWidget* parent) : QWidget(parent), spec_(spec), drag_(spec)
{
    setFixedSize(int(spec.width), kHeight);
}

void KnobSlider::setValue(double value)
{
    if (value == value_)
        return;
    value_ = value;
    update();
}

QRectF KnobSlider::knobRect() const
{
    const double x = spec_.fraction(value_) * spec_.travel();
    return QRectF(x, (kHeight - spec_.knob) / 2, spec_.knob, spec_.knob);
}

void KnobSlider::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double y = (kHeight - kTrackH) / 2;
    const double r = kTrackH / 2;
    p.setBrush(th.line2);
    p.drawRoundedRect(QRectF(0, y, spec_.width, kTrackH), r, r);
    // At least half a knob, so the fill reaches the knob's centre at any value.
    p.setBrush(th.green2);
    // At half the range, with width 130 and knob 14, the fill is 7 + 58 = 65 px, which is the
    // knob's centre.
    p.drawRoundedRect(QRectF(0, y, spec_.knob / 2 + spec_.fraction(value_) * spec_.travel(), kTrackH), r, r);

    const QRectF knob = knobRect();
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.3f);
    p.setBrush(shadow);
    p.drawEllipse(knob.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(th.ink);
    p.drawEllipse(knob);
}

void KnobSlider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // A drag whose release was lost ends here, before anything starts.
    if (dragging_)
        endDrag();
    tapping_ = false;
    if (knobRect().contains(e->position())) {
        dragging_ = true;
        pressX_ = e->position().x();
        drag_.begin();
    } else {
        tapping_ = true;
    }
}

void KnobSlider::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_)
        return;
    // The distance runs from the press, not from the last move, because KnobDrag adds it to the
    // value the drag began with.
    if (const std::optional<double> v = drag_.move(value_, e->position().x() - pressX_)) {
        value_ = *v;
        update();
        if (onChange)
            onChange(value_);
    }
}

void KnobSlider::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (dragging_) {
        endDrag();
    } else if (tapping_) {
        tapping_ = false;
        if (rect().contains(e->position().toPoint()) && onTapTrack)
            onTapTrack();
    }
}

void KnobSlider::hideEvent(QHideEvent* e)
{
    // The release may never reach a hidden widget. A pending tap is dropped silently, while a drag
    // still reports its end so the owner can finish its work.
    tapping_ = false;
    if (dragging_)
        endDrag();
    QWidget::hideEvent(e);
}

void KnobSlider::endDrag()
{
    // Cleared before onEnd runs, so a handler that hides the slider does not end the same drag
    // twice.
    dragging_ = false;
    drag_.end();
    if (onEnd)
        onEnd();
}
