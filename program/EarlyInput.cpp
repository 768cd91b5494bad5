#include "program/EarlyInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QWindow>

namespace {

bool isKey(QEvent::Type t)
{
    return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride ||
           t == QEvent::Shortcut || t == QEvent::InputMethod;
}

bool isPress(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace

EarlyInputGate::EarlyInputGate(QWidget* window, std::unique_ptr<WindowSystemClock> clock)
    : window_(window), clock_(std::move(clock))
{
    QCoreApplication::instance()->installEventFilter(this);
}

EarlyInputGate::~EarlyInputGate()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void EarlyInputGate::close()
{
    if (phase_ == Phase::Waiting)
        phase_ = Phase::Closed;
    // Installing again puts the filter first: filters installed since, the
    // key router's above all, must not see what is dropped here.
    if (phase_ != Phase::Gone)
        QCoreApplication::instance()->installEventFilter(this);
}

void EarlyInputGate::contentFlushed()
{
    if (phase_ == Phase::Flushed || phase_ == Phase::Open || phase_ == Phase::Gone)
        return;
    close();
    if (clock_ && clock_->ask()) {
        phase_ = Phase::Flushed;
        return;
    }
    // No time to judge by: what reaches the window from now on acts.
    phase_ = Phase::Open;
    goAway();
}

bool EarlyInputGate::isOpen() const
{
    return phase_ == Phase::Open || phase_ == Phase::Gone
        || (phase_ == Phase::Flushed && clock_ && clock_->answer());
}

void EarlyInputGate::goAway()
{
    phase_ = Phase::Gone;
    QCoreApplication::instance()->removeEventFilter(this);
}

bool EarlyInputGate::ours(QObject* watched) const
{
    if (!window_)
        return false;
    if (watched->isWindowType())
        return static_cast<QWindow*>(watched) == window_->windowHandle();
    if (!watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    return w == window_ || window_->isAncestorOf(w);
}

bool EarlyInputGate::madeAfterTheFrame(const QEvent* event)
{
    if (phase_ == Phase::Flushed) {
        // The window system answers in the order it made its events: a
        // press read before the answer was made before the question, which
        // followed the frame.
        const std::optional<quint32> at = clock_->answer();
        if (!at)
            return false;
        shownAt_ = *at;
        phase_ = Phase::Open;
    }
    if (phase_ != Phase::Open)
        return false;
    const quint64 stamp = event->isInputEvent() ? static_cast<const QInputEvent*>(event)->timestamp() : 0;
    if (stamp != 0)
        lastMadeAfter_ = !stampedBefore(quint32(stamp), shownAt_);
    return lastMadeAfter_;
}

bool EarlyInputGate::eventFilter(QObject* watched, QEvent* event)
{
    if (phase_ == Phase::Gone)
        return false;
    const QEvent::Type t = event->type();
    const bool key = isKey(t);
    if (!key && !isPress(t))
        return false;
    if (!ours(watched))
        return false;
    if (phase_ == Phase::Waiting && !key) {
        // While waiting a press reaches the window (its resize band) and,
        // from there, only the waiting view.
        if (watched->isWindowType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (waiting_ && (w == waiting_ || waiting_->isAncestorOf(w)))
            return false;
    }
    if (madeAfterTheFrame(event)) {
        // Every later event of the window system was made later still.
        if (event->isInputEvent() && static_cast<const QInputEvent*>(event)->timestamp() != 0)
            goAway();
        return false;
    }
    ++dropped_;
    event->accept();
    return true;
}
