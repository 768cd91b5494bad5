// X has no request that returns its time, but every event it makes carries
// it: a property changed on the window answers with a PropertyNotify stamped
// when the server handled the change. X handles one client's requests in
// order, so a change sent after a frame's image is handled after it, and the
// events of the connection arrive in the order the server made them.
#include "program/WindowSystemClock.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

class XServerClock final : public WindowSystemClock, public QAbstractNativeEventFilter {
public:
    XServerClock(xcb_connection_t* c, xcb_atom_t atom, QWidget* window) : c_(c), atom_(atom), window_(window) {}
    ~XServerClock() override
    {
        if (listening_ && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool ask() override
    {
        if (asked_)
            return true;
        if (!window_ || !window_->windowHandle())
            return false;
        asked_ = window_->winId();
        // Appending nothing changes nothing but still makes the event.
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, xcb_window_t(asked_), atom_, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(c_);
        QCoreApplication::instance()->installNativeEventFilter(this);
        listening_ = true;
        return true;
    }

    std::optional<quint32> answer() const override { return answer_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (answer_ || type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window != xcb_window_t(asked_) || p->atom != atom_)
            return false;
        answer_ = p->time;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        listening_ = false;
        return false;
    }

private:
    xcb_connection_t* c_;
    xcb_atom_t atom_;
    QPointer<QWidget> window_;
    WId asked_ = 0;
    bool listening_ = false;
    std::optional<quint32> answer_;
};

} // namespace

std::unique_ptr<WindowSystemClock> windowSystemClock(QWidget* window)
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = app ? app->connection() : nullptr;
    if (!c)
        return nullptr;
    static constexpr char kName[] = "_QUORLA_FRAME_SHOWN";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
    if (!reply)
        return nullptr;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return std::make_unique<XServerClock>(c, atom, window);
}
