// Whether a key is down at the window system now, asked of the server itself:
// what the program has read of its key events may lag behind on a starved
// machine, the server's own key state does not.
#pragma once

#include <QtGlobal>

#include <optional>

namespace keystate {

// Whether the physical key with the window system's key code scanCode is down
// at the server at the moment of asking. Empty when the platform cannot tell
// (not X11, no key code).
std::optional<bool> downAtServer(quint32 scanCode);

} // namespace keystate
