/*
 * Speaks plain Xlib to the window manager and the X server about windows the caller names by id.
 * What is asked is read from window properties through one helper, which gives an empty list for a
 * property that is missing or of the wrong form. What is changed goes out as a rewritten property,
 * a direct request or a client message to the root window, and is flushed at once so that it does
 * not sit in Xlib's buffer. The last function is where the display thread sleeps until there is
 * input.
 */
#include "X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace kit
{
namespace x11
{

namespace
{

Display* D(void* display)
{
    return static_cast<Display*>(display);
}

Atom atom(Display* d, const char* name)
{
    // False creates a name no client has used yet, so a comparison with the atom finds no match
    // rather than matching None.
    return XInternAtom(d, name, False);
}

// One 32-bit-format property as longs; empty when missing.
std::vector<unsigned long> property(Display* d, Window w, const char* name, Atom type)
{
    std::vector<unsigned long> values;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 values are read. A property of another type
    // succeeds with no items, which also ends as an empty list.
    if (XGetWindowProperty(d, w, atom(d, name), 0, 4096, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands format 32 data over as C longs, 8 bytes each on a 64-bit system, whatever the
        // format's name suggests.
        const unsigned long* p = reinterpret_cast<const unsigned long*>(data);
        values.assign(p, p + count);
    }
    // Data can be set even when the format was not the wanted one, so it is freed outside the
    // condition.
    if (data != nullptr)
        XFree(data);
    return values;
}

} // namespace

bool has_window_manager(void* display, const char* state)
{
    Display* d = D(display);
    Window root = DefaultRootWindow(d);
    std::vector<unsigned long> check = property(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty())
        return false;
    // A stale property of a window manager that has gone names a window
    // that does not point back at itself.
    std::vector<unsigned long> self =
        property(d, (Window)check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    // If the root names window 0x400001, that window must carry the same property with 0x400001 in
    // it.
    if (self.empty() || self[0] != check[0])
        return false;
    if (state == nullptr)
        return true;
    Atom wanted = atom(d, state);
    for (unsigned long a : property(d, root, "_NET_SUPPORTED", XA_ATOM))
        if (a == wanted)
            return true;
    return false;
}

void set_fullscreen_state(void* display, unsigned long window, bool on, bool mapped)
{
    Display* d = D(display);
    Atom state = atom(d, "_NET_WM_STATE");
    Atom full = atom(d, "_NET_WM_STATE_FULLSCREEN");
    // Before mapping, the property is the program's to write and the window manager reads it when
    // the window appears. Once mapped, the window manager keeps the property, so a change has to
    // be asked for by message.
    if (!mapped) {
        std::vector<unsigned long> states = property(d, window, "_NET_WM_STATE", XA_ATOM);
        std::vector<unsigned long> next;
        // The other states are kept, and leaving the full-screen atom out first means it is never
        // listed twice.
        for (unsigned long a : states)
            if (a != full)
                next.push_back(a);
        if (on)
            next.push_back(full);
        XChangeProperty(d, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(next.data()), (int)next.size());
        XFlush(d);
        return;
    }
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    // The event names the window concerned, although it is sent to the root.
    e.xclient.window = window;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    e.xclient.data.l[1] = (long)full;
    e.xclient.data.l[2] = 0;
    e.xclient.data.l[3] = 1; // a normal application
    // The window manager selects these substructure events on the root window, so this mask is
    // what makes the message reach it.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(d);
}

void set_transient_for(void* display, unsigned long window, unsigned long parent)
{
    Display* d = D(display);
    // Without a parent the property is removed, not set to 0.
    if (parent != 0)
        XSetTransientForHint(d, window, parent);
    else
        XDeleteProperty(d, window, XA_WM_TRANSIENT_FOR);
    XFlush(d);
}

void set_dialog_type(void* display, unsigned long window, bool dialog)
{
    Display* d = D(display);
    // Held in an unsigned long because Xlib reads format 32 data as longs; a 32-bit variable would
    // be overrun.
    unsigned long type =
        atom(d, dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL");
    XChangeProperty(d, window, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    XFlush(d);
}

bool frame_extents(void* display, unsigned long window, int* left, int* right, int* top,
                   int* bottom)
{
    std::vector<unsigned long> v = property(D(display), window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // The order is left, right, top, bottom. On false the caller's variables stay as they were.
    if (v.size() < 4)
        return false;
    *left = (int)v[0];
    *right = (int)v[1];
    *top = (int)v[2];
    *bottom = (int)v[3];
    return true;
}

void request_frame_extents(void* display, unsigned long window)
{
    // No answer comes back from here: the window manager sets the property, and frame_extents()
    // sees it on a later call.
    Display* d = D(display);
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = atom(d, "_NET_REQUEST_FRAME_EXTENTS");
    e.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(d);
}

void move_content(void* display, unsigned long window, int x, int y)
{
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!frame_extents(display, window, &left, &right, &top, &bottom))
        left = top = 0;
    // For content at (100, 100) with a frame of 4 on the left and 24 on top, the window goes to
    // (96, 76).
    XMoveWindow(D(display), window, x - left, y - top);
    XFlush(D(display));
}

void raise_window(void* display, unsigned long window)
{
    XRaiseWindow(D(display), window);
    XFlush(D(display));
}

namespace
{

// Reads the window's normal hints, lets edit change them and writes them
// back, so that each caller keeps what the others set.
template <typename Edit> void edit_normal_hints(Display* d, unsigned long window, Edit edit)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    long supplied = 0;
    // With no hints set yet the flags start at 0, so only what edit adds is marked as valid.
    if (XGetWMNormalHints(d, window, hints, &supplied) == 0)
        hints->flags = 0;
    edit(hints);
    XSetWMNormalHints(d, window, hints);
    XFree(hints);
    XFlush(d);
}

} // namespace

void set_size_limits(void* display, unsigned long window, int minWidth, int minHeight, int maxWidth,
                     int maxHeight)
{
    edit_normal_hints(D(display), window, [&](XSizeHints* hints) {
        hints->min_width = minWidth;
        hints->min_height = minHeight;
        hints->max_width = maxWidth;
        hints->max_height = maxHeight;
        // Or-ed in, so that flags set earlier, such as the position's, survive.
        hints->flags |= PMinSize | PMaxSize;
    });
}

void let_window_manager_place(void* display, unsigned long window)
{
    // Clearing the flags is enough: x and y are not looked at without them.
    edit_normal_hints(D(display), window,
                      [](XSizeHints* hints) { hints->flags &= ~(USPosition | PPosition); });
}

std::vector<Box> shown_top_levels(void* display, unsigned long except)
{
    Display* d = D(display);
    std::vector<Box> boxes;
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &count) == 0)
        return boxes;
    for (unsigned int i = 0; i < count; i++) {
        if (children[i] == except)
            continue;
        XWindowAttributes a;
        // A window may vanish after the query, which gives 0 here. Unmapped and input-only windows
        // show nothing, and override-redirect ones are menus, tooltips and the like.
        if (XGetWindowAttributes(d, children[i], &a) == 0 || a.map_state != IsViewable ||
            a.c_class != InputOutput || a.override_redirect)
            continue;
        // Positions are relative to the parent, which is the root here, so they are screen
        // coordinates.
        boxes.push_back(Box{a.x, a.y, a.width, a.height});
    }
    if (children != nullptr)
        XFree(children);
    return boxes;
}

void set_icon(void* display, unsigned long window, const std::vector<Icon>& icons)
{
    std::vector<unsigned long> data;
    for (const Icon& icon : icons) {
        // The property is one run of numbers without separators, so a picture whose size did not
        // match would shift all that follow. A 2 by 2 icon adds 6 values: width, height and four
        // pixels.
        if (icon.width <= 0 || icon.height <= 0 ||
            icon.argb.size() != (size_t)icon.width * icon.height)
            continue;
        data.push_back((unsigned long)icon.width);
        data.push_back((unsigned long)icon.height);
        for (uint32_t p : icon.argb)
            data.push_back(p);
    }
    // With no usable picture the icon set before stays.
    if (data.empty())
        return;
    Display* d = D(display);
    XChangeProperty(d, window, atom(d, "_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), (int)data.size());
    XFlush(d);
}

bool wait_for_input(void* display, int wakeFd, int timeoutMs)
{
    Display* d = D(display);
    XFlush(d);
    // Events Xlib has already read no longer make the socket readable; poll() would sleep although
    // they are waiting.
    if (XEventsQueued(d, QueuedAlready) > 0)
        return true;
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // Without a wakeFd only the first entry is passed. A negative timeout waits without limit.
    int n = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (n > 0 && wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
        // An eventfd is read as 8 bytes, which resets its counter, so several wake-ups written
        // meanwhile end only one wait.
        uint64_t count;
        ssize_t got = read(wakeFd, &count, sizeof count);
        (void)got;
    }
    // An error on the connection is for SDL's next look to find.
    return n < 0 || (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

} // namespace x11
} // namespace kit
