#include "program/EarlyInput.h"

#include <QCoreApplication>
#include <QEvent>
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

EarlyInputGate::EarlyInputGate(QWidget* window) : window_(window)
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
    closed_ = true;
    // Installing again puts the filter first: filters installed since, the
    // key router's above all, must not see what is dropped here.
    if (!open_)
        QCoreApplication::instance()->installEventFilter(this);
}

void EarlyInputGate::open()
{
    if (open_ || opening_)
        return;
    opening_ = true;
    closed_ = true;
    QCoreApplication::instance()->installEventFilter(this);
    // Presses made while the main thread was busy wait in the window
    // system's queue; they were aimed at a window without its content.
    QCoreApplication::processEvents();
    open_ = true;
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

bool EarlyInputGate::eventFilter(QObject* watched, QEvent* event)
{
    if (open_)
        return false;
    const QEvent::Type t = event->type();
    const bool key = isKey(t);
    if (!key && !isPress(t))
        return false;
    if (!ours(watched))
        return false;
    if (!closed_ && !key) {
        // While waiting a press reaches the window (its resize band) and,
        // from there, only the waiting view.
        if (watched->isWindowType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (waiting_ && (w == waiting_ || waiting_->isAncestorOf(w)))
            return false;
    }
    ++dropped_;
    event->accept();
    return true;
}
