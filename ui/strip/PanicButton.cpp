#include "ui/strip/PanicButton.h"

#include "app/AppModel.h"
#include "ui/shell/Fills.h"
#include "ui/shell/ThemeEnv.h"
#include "ui/strip/StripButton.h"
#include "ui/strip/StripTexts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace quorla {

namespace {
constexpr double kHoldMs = 500; // ms of the controller's clock, as the tick stops
constexpr double kRadius = 7;
} // namespace

PanicButton::PanicButton(AppModel& m, QWidget* parent) : QWidget(parent), m_(m), fill_(new PanicFill(m, this))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(int(kStripButtonHeight));
    setToolTip(stripTexts::helpStopAll);
    // The tick stops everything only while this button is really held: a
    // press whose release went elsewhere must not stop the show.
    m.setPanicButtonDown([self = QPointer<PanicButton>(this)] { return self && self->pressed_; });
}

void PanicButton::setButtonWidth(int w)
{
    setFixedWidth(w);
}

void PanicButton::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    update();
}

void PanicButton::resizeEvent(QResizeEvent*)
{
    fill_->setGeometry(rect());
}

void PanicButton::paintEvent(QPaintEvent*)
{
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(active_ ? 1.0 : 0.32);
    const QRectF r = QRectF(rect());
    fillRounded(p, r, kRadius, th.redTint);
    paintButtonFace(p, r, QStringLiteral("panic"), QString(), stripTexts::stopAll, th.redText);
    if (active_) {
        const double in = 0.75;
        p.setPen(QPen(th.red, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(in, in, -in, -in), kRadius - in, kRadius - in);
    }
}

void PanicButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    inside_ = true;
    mayHold_ = true;
    follow(e->position());
}

void PanicButton::mouseMoveEvent(QMouseEvent* e)
{
    if (pressed_)
        follow(e->position());
}

void PanicButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    mayHold_ = false;
    m_.panicHoldHint(inside_);
    inside_ = true;
}

void PanicButton::follow(const QPointF& at)
{
    if (!active_)
        return;
    // Only the press itself starts a hold: once the tick has stopped
    // everything, or a dialog has ended the hold, moving on does not arm
    // another one under the same press.
    if (!m_.panicHoldStart && inside_ && mayHold_) {
        m_.startPanicHold(); // no revision: the fill follows its ticker
        mayHold_ = false;
    }
    if (at.x() < 0 || at.y() < 0 || at.x() > width() || at.y() > height()) {
        inside_ = false;
        m_.cancelPanicHold();
    }
}

void PanicButton::losePress()
{
    if (!pressed_)
        return;
    pressed_ = false;
    mayHold_ = false;
    inside_ = true;
    m_.cancelPanicHold();
}

bool PanicButton::event(QEvent* e)
{
    if (e->type() == QEvent::WindowDeactivate)
        losePress();
    return QWidget::event(e);
}

void PanicButton::hideEvent(QHideEvent* e)
{
    losePress();
    QWidget::hideEvent(e);
}

PanicFill::PanicFill(AppModel& m, QWidget* parent) : QWidget(parent), m_(m)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m.tkPanic, &Ticker::changed, this, qOverload<>(&QWidget::update));
}

double PanicFill::fraction() const
{
    if (!m_.panicHoldStart)
        return 0;
    return std::clamp((m_.C->now() - *m_.panicHoldStart) / kHoldMs, 0.0, 1.0);
}

void PanicFill::paintEvent(QPaintEvent*)
{
    const double f = fraction();
    if (f <= 0)
        return;
    const Theme& th = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(0.55);
    fillRounded(p, QRectF(0, 0, f * width(), height()), kRadius, th.red);
}

} // namespace quorla
