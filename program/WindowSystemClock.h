// The window system's own clock: the one its input events are stamped with
// (QInputEvent::timestamp(), in ms), asked when the window system has handled
// everything sent to it so far, a frame flushed to the screen included.
#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

class QWidget;

class WindowSystemClock {
public:
    virtual ~WindowSystemClock() = default;
    // Asks, right after a frame was flushed, for the time the window system
    // handles the question (it comes after the frame). False: it cannot be
    // asked now.
    virtual bool ask() = 0;
    // The answer, once the window system gave it: ms of its clock, which
    // wraps around.
    virtual std::optional<quint32> answer() const = 0;
};

// The clock of the window system `window` is shown on; none where it cannot
// be asked (only X tells its time).
std::unique_ptr<WindowSystemClock> windowSystemClock(QWidget* window);

// Whether the window system stamped an event `at` before `reference`, both on
// its clock. The same millisecond counts as before: no one answers a frame
// within it.
inline bool stampedBefore(quint32 at, quint32 reference)
{
    return qint32(at - reference) <= 0;
}
