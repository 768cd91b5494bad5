// Keeps the display awake while the program runs, through the desktop's
// org.freedesktop.ScreenSaver.Inhibit on the session bus. One hold per
// process; silent where there is no session bus or no such service.
#pragma once

#include <QString>

#include <cstdint>

namespace displaySleep {

// Takes the hold unless this process already has one.
void inhibit(const QString& appName, const QString& reason);
// Gives the hold back (at termination); nothing when none is held.
void release();
bool held();

} // namespace displaySleep
