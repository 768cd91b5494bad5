#include "app/KeyState.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace keystate {

std::optional<bool> downAtServer(quint32 scanCode)
{
    // X key codes are 8 to 255; Qt gives a key's X key code as its scan code.
    if (scanCode < 8 || scanCode > 255 || !qGuiApp)
        return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    // One round trip: the server answers with its key state at that moment.
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (!reply)
        return std::nullopt;
    const bool down = (reply->keys[scanCode / 8] >> (scanCode % 8)) & 1;
    std::free(reply);
    return down;
}

} // namespace keystate
