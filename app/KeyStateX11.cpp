#include "app/KeyState.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <deque>
#include <memory>

namespace keystate {

namespace {

xcb_connection_t* connection()
{
    if (!qGuiApp)
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Enough for every key event of a hold's second, repeats included.
constexpr size_t kKeptEvents = 256;

// X sends a client its events in the order it makes them, and its time stamps
// every one. The watch notes each key event as the main thread reads it from
// the connection; a question changes a property of a window of its own, which
// X answers with a PropertyNotify stamped with its time. When that comes in,
// every key event X made before it has come in too, read by the widgets or
// not.
class SentKeysWatch final : public QAbstractNativeEventFilter {
public:
    SentKeysWatch(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom) : c_(c), window_(window), atom_(atom)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~SentKeysWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
    }
    SentKeysWatch(const SentKeysWatch&) = delete;
    SentKeysWatch& operator=(const SentKeysWatch&) = delete;

    bool ask(std::function<void(SentKeys)> answer)
    {
        questions_.push_back(std::move(answer));
        // Appending nothing changes nothing but still makes the event.
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, atom_, XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(c_);
        return true;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = e->response_type & 0x7f;
        if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
            const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(e);
            if (events_.size() == kKeptEvents)
                events_.pop_front();
            events_.push_back(SentKey{k->detail, kind == XCB_KEY_PRESS, k->time});
            return false;
        }
        if (kind != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window != window_ || p->atom != atom_)
            return false;
        if (questions_.empty())
            return true;
        // One notification for each question, in the order they were asked.
        std::function<void(SentKeys)> answer = std::move(questions_.front());
        questions_.pop_front();
        SentKeys sent{p->time, std::vector<SentKey>(events_.begin(), events_.end())};
        // From the event loop, not from inside Qt's reading of the
        // connection; dropped if the watch goes first. Qt hands the window
        // the input events it read from the connection before it goes back
        // to the calls posted meanwhile, so the answer runs after the events
        // sent before it have had their effect.
        QMetaObject::invokeMethod(
            &context_, [answer = std::move(answer), sent = std::move(sent)] { answer(sent); }, Qt::QueuedConnection);
        return true;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_;
    xcb_atom_t atom_;
    std::deque<SentKey> events_;
    std::deque<std::function<void(SentKeys)>> questions_;
    QObject context_;
};

} // namespace

std::optional<bool> downAtServer(quint32 scanCode)
{
    // X key codes are 8 to 255; Qt gives a key's X key code as its scan code.
    if (scanCode < 8 || scanCode > 255)
        return std::nullopt;
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    // One round trip: the server answers with its key state at that moment.
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    if (!reply)
        return std::nullopt;
    const bool down = (reply->keys[scanCode / 8] >> (scanCode % 8)) & 1;
    std::free(reply);
    return down;
}

AskSentKeys watchSentKeys()
{
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    static constexpr char kName[] = "_QUORLA_KEYS_SENT";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
    if (!reply)
        return {};
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return {};
    // Never shown: it only carries the questions' property.
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    xcb_flush(c);
    auto watch = std::make_shared<SentKeysWatch>(c, window, atom);
    return [watch](std::function<void(SentKeys)> answer) { return watch->ask(std::move(answer)); };
}

} // namespace keystate
