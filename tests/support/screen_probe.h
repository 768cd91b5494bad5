#pragma once

// What the X server shows in a window, read from the server itself: quick
// enough to look every few milliseconds, so that the moment pixels reach the
// screen is known from outside the program.

#include <string>

namespace endtoend {

// A rectangle in window coordinates, px.
struct Area {
    int x, y, width, height;
};

class ScreenProbe {
public:
    explicit ScreenProbe(const std::string& display);
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    bool ok() const { return display_ != nullptr; }
    // Whether the area of the window holds more than one colour: text drawn
    // over a fill. `window`: an X window id (as xdotool prints it).
    bool inked(unsigned long window, const Area& area);
    // How many pixels of the area show the colour (0xRRGGBB); 0 when the
    // window cannot be read (gone, or not shown).
    int pixelsOf(unsigned long window, const Area& area, unsigned long rgb);

private:
    void* display_ = nullptr;
};

// Where the program's content shows first, in its window at its first size on
// a 1366x768 screen: the first library row's title and the row number of the
// first row of the restored queue. Each is one plain colour until the row is
// drawn (the waiting window's background, or a panel without rows).
constexpr Area kFirstLibraryRow{60, 158, 120, 14};
// The star of the library's first row (x, y), with no banner above the
// library (the output open, or still being opened).
constexpr int kFirstStarX = 31, kFirstStarY = 169;
constexpr Area kFirstQueueRow{1019, 543, 13, 18};

} // namespace endtoend
