/*
 * Copies a window's pixels from the X server into client memory and counts them there. The
 * constructor opens the connection that both queries use and the destructor closes it. With no
 * connection or no image, they answer false or 0.
 */
#include "support/screen_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace endtoend {

namespace {

// Xlib's default handler ends the process on a protocol error such as BadWindow or BadMatch.
int ignoreErrors(::Display*, XErrorEvent*)
{
    return 0; // a window gone meanwhile reads as nothing drawn
}

} // namespace

ScreenProbe::ScreenProbe(const std::string& display)
{
    display_ = XOpenDisplay(display.c_str());
    // Xlib keeps one handler per process, so this covers its other connections too.
    XSetErrorHandler(ignoreErrors);
}

ScreenProbe::~ScreenProbe()
{
    if (display_)
        XCloseDisplay(static_cast<::Display*>(display_));
}

bool ScreenProbe::inked(unsigned long window, const Area& area)
{
    auto* x = static_cast<::Display*>(display_);
    if (!x)
        return false;
    XImage* img = XGetImage(x, ::Window(window), area.x, area.y, unsigned(area.width), unsigned(area.height),
                            AllPlanes, ZPixmap);
    if (!img)
        return false;
    const unsigned long first = XGetPixel(img, 0, 0);
    int other = 0;
    for (int y = 0; y < area.height; ++y)
        for (int xx = 0; xx < area.width; ++xx)
            other += XGetPixel(img, xx, y) != first ? 1 : 0;
    XDestroyImage(img);
    // Pixels are compared with the top-left one: 19 that differ still give false, 20 give true.
    return other >= 20;
}

int ScreenProbe::pixelsOf(unsigned long window, const Area& area, unsigned long rgb)
{
    auto* x = static_cast<::Display*>(display_);
    if (!x)
        return 0;
    XImage* img = XGetImage(x, ::Window(window), area.x, area.y, unsigned(area.width), unsigned(area.height),
                            AllPlanes, ZPixmap);
    if (!img)
        return 0;
    int count = 0;
    for (int y = 0; y < area.height; ++y)
        for (int xx = 0; xx < area.width; ++xx)
            count += (XGetPixel(img, xx, y) & 0xffffff) == rgb ? 1 : 0;
    XDestroyImage(img);
    return count;
}

} // namespace endtoend
