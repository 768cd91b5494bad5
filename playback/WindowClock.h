// Where a press the window system stamped falls on the controller's clock.
// The window system's clock (ms, 32 bits, wrapping) runs beside ours at an
// offset nobody tells; what the controller sees bounds it. A question asked at
// our time `asked` and answered with the window system's time `at` was handled
// no earlier than it was asked: a press stamped s was made no earlier than
// asked + (s - at). An event of the window system's time `at` read at our time
// `read` was made no later than it was read: a press stamped s was made no
// later than read + (s - at). The fastest answer and the promptest reading
// bound it best, so each bound keeps the tightest one seen.
//
// Main thread only, with the controller that owns it.
#pragma once

#include <QtGlobal>

#include <optional>

class WindowClock {
public:
    // The window system answered a question asked at `asked` with its time
    // `at`, and the answer was read at `read`; ms of the controller's clock.
    void answered(double asked, double read, quint64 at)
    {
        if (!earliest_ || laterOn(*earliest_, asked, at))
            earliest_ = Point{asked, quint32(at)};
        wasRead(read, at);
    }
    // An event the window system stamped `at` was read at `read`.
    void wasRead(double read, quint64 at)
    {
        if (at != 0 && (!latest_ || !laterOn(*latest_, read, at)))
            latest_ = Point{read, quint32(at)};
    }

    // The earliest and the latest moments, ms of the controller's clock, a
    // press stamped `stamp` can have been made; none without a stamp or
    // before the window system has told enough.
    std::optional<double> earliest(quint64 stamp) const { return place(earliest_, stamp); }
    std::optional<double> latest(quint64 stamp) const { return place(latest_, stamp); }

private:
    // Our time `ours` paired with the window system's `theirs`.
    struct Point {
        double ours = 0;
        quint32 theirs = 0;
    };
    static double apart(quint64 stamp, quint32 from) { return double(qint32(quint32(stamp) - from)); }
    // Whether the pair (ours, theirs) places a stamp later than p does.
    static bool laterOn(const Point& p, double ours, quint64 theirs) { return ours - p.ours > apart(theirs, p.theirs); }
    static std::optional<double> place(const std::optional<Point>& p, quint64 stamp)
    {
        if (!p || stamp == 0)
            return std::nullopt;
        return p->ours + apart(stamp, p->theirs);
    }

    std::optional<Point> earliest_;
    std::optional<Point> latest_;
};
