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

// Called by the quit sequence once everything the next start needs is on
// disk (onDisk) or was refused, before the engine and the device are let go:
// they may wait on a sound server that no longer answers. Runs what was set
// last; none: nothing.
void quitSaved(bool onDisk);
// Sets what quitSaved runs; empty: nothing.
void setQuitSavedStep(std::function<void(bool onDisk)> step);
