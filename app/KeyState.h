// Whether a key is down at the window system now, asked of the server itself:
// what the program has read of its key events may lag behind on a starved
// machine, the server's own key state does not.
#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace keystate {

// Whether the physical key with the window system's key code scanCode is down
// at the server at the moment of asking. Empty when the platform cannot tell
// (not X11, no key code).
std::optional<bool> downAtServer(quint32 scanCode);

// One key event as the window system sent it to this program.
struct SentKey {
    quint32 scanCode = 0; // the window system's key code
    bool press = false;
    quint64 time = 0; // ms of the window system's clock, which wraps
};

// What the window system had sent this program when it was asked: its time
// then and its latest key events (a few hundred at most), oldest first.
struct SentKeys {
    quint64 now = 0; // ms of the window system's clock
    std::vector<SentKey> events;
};

// Asks for the key events the window system has sent so far, also those not
// read yet. The answer comes later, on the main thread, once everything the
// window system sent before the question has come in and has been handed to
// the window (its key and mouse events handled); it never runs after the
// asker that holds it is gone. False (and no answer) when it cannot tell.
using AskSentKeys = std::function<bool(std::function<void(SentKeys)> answer)>;

// Starts noting the key events the window system sends this program, and
// gives the way to ask for them; empty where that cannot be done (not X11).
// Noting ends when the last copy of what it gave is destroyed.
AskSentKeys watchSentKeys();

} // namespace keystate
