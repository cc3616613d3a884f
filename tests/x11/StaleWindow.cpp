// Plain Xlib, kept apart from the kit's headers (Xlib's names would clash).
#include "StaleWindow.h"

#include <X11/Xlib.h>

bool send_event_to_destroyed_window()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    Window root = DefaultRootWindow(display);
    Window gone = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    XSendEvent(display, gone, False, NoEventMask, &event);
    XSync(display, False); // the BadWindow answer arrives here
    XCloseDisplay(display);
    return true;
}
