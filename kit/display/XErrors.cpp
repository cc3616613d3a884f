/*
 * Puts a filter in front of the process's X error handler that drops one kind of error and passes
 * the others on.
 */
#include "XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace kit
{

namespace
{

XErrorHandler gPrevious = nullptr;

int on_x_error(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return gPrevious != nullptr ? gPrevious(display, error) : 0;
}

} // namespace

void tolerate_stale_window_events()
{
    // Installed twice, gPrevious would be on_x_error itself, and passing an error on would recurse
    // without end.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    gPrevious = XSetErrorHandler(on_x_error);
}

} // namespace kit
