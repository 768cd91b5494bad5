// The quit dialog's confirm button, for the window's views: quitting is
// confirmed and the application asked to end. What that takes (the quit
// sequence, the application's end) belongs to whoever runs the application,
// which sets the answer while it exists.
#pragma once

#include <functional>

// Confirms quitting through the answer set last; none: nothing happens.
void confirmQuit();
// Sets what confirmQuit does; empty: nothing.
void setQuitConfirmation(std::function<void()> confirm);
