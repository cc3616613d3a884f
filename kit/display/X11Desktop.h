// What the SDL back end asks of an X11 desktop beyond SDL: the window
// manager's full-screen state, dialogs, the frame's size, placement by the
// window manager, the window icon. Xlib's types stay inside X11Desktop.cpp:
// a display is a void*, a window an unsigned long. Every call is made in
// the display thread, on SDL's own connection.
#pragma once

#include <cstdint>
#include <vector>

namespace kit
{
namespace x11
{

// A window manager that names itself (_NET_SUPPORTING_WM_CHECK) is running;
// with `state`, it also lists that atom in _NET_SUPPORTED.
bool has_window_manager(void* display, const char* state = nullptr);

// Adds or removes _NET_WM_STATE_FULLSCREEN: through the window manager for
// a mapped window, on the window's own property before it is mapped.
void set_fullscreen_state(void* display, unsigned long window, bool on, bool mapped);

// WM_TRANSIENT_FOR (0: none) and the window type (dialog or normal).
void set_transient_for(void* display, unsigned long window, unsigned long parent);
void set_dialog_type(void* display, unsigned long window, bool dialog);

// The window manager's frame around the content (_NET_FRAME_EXTENTS);
// false when it has not said (no window manager, or not yet).
bool frame_extents(void* display, unsigned long window, int* left, int* right, int* top,
                   int* bottom);
// Asks the window manager to say the frame's size before the window is
// mapped (_NET_REQUEST_FRAME_EXTENTS).
void request_frame_extents(void* display, unsigned long window);

// Moves the window so that its content's top-left is at (x, y): under a
// window manager the frame goes to the left and above by its size.
void move_content(void* display, unsigned long window, int x, int y);

// Puts the window above its siblings, without asking a window manager to
// activate it (SDL's raise does).
void raise_window(void* display, unsigned long window);

// The size limits in WM_NORMAL_HINTS, and nothing else: SDL's own calls
// also move, resize and raise the window to the place it last knew.
void set_size_limits(void* display, unsigned long window, int minWidth, int minHeight,
                     int maxWidth, int maxHeight);

// Takes the program's position out of WM_NORMAL_HINTS, so that a window
// manager places the window itself.
void let_window_manager_place(void* display, unsigned long window);

// The content rectangles of the other programs' shown top-level windows on
// the screen, for a placement without a window manager.
struct Box {
    int x, y, width, height;
};
std::vector<Box> shown_top_levels(void* display, unsigned long except);

// _NET_WM_ICON from ARGB pictures (width * height words each).
struct Icon {
    int width, height;
    std::vector<uint32_t> argb;
};
void set_icon(void* display, unsigned long window, const std::vector<Icon>& icons);

// Sleeps until the X connection has input, wakeFd (an eventfd, or -1) is
// written, or timeoutMs has passed; a wake-up is read off wakeFd. For the
// display thread once SDL's queue is empty: requests still buffered go out
// first, and events Xlib already holds end the wait at once. False when
// only a wake-up or the time ended it: then the connection has nothing new.
bool wait_for_input(void* display, int wakeFd, int timeoutMs);

} // namespace x11
} // namespace kit
