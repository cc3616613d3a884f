// The messages between the display back ends and BWindow, made and read
// here and nowhere else: input (mouse, wheel, keys, drops) and the changes
// of the native window (size, position, activation, minimizing). Both back
// ends make them with the make_ functions; BWindow reads them with read_.
// The fields are the platform's ("where", "buttons", "modifiers", "bytes"
// ...), so a view reading CurrentMessage() finds what it expects.
#pragma once

#include <string>

#include <Message.h>
#include <Point.h>
#include <SupportDefs.h>

namespace kit
{

struct MouseInput {
    uint32 what = 0;    // B_MOUSE_DOWN, B_MOUSE_UP or B_MOUSE_MOVED
    BPoint where;       // in the window
    BPoint screenWhere; // on the screen
    uint32 buttons = 0; // held after this event (B_PRIMARY_MOUSE_BUTTON ...)
    uint32 modifiers = 0;
    int32 clicks = 0; // for B_MOUSE_DOWN: 1, 2 for a double click ...
};

struct KeyInput {
    uint32 what = 0;   // B_KEY_DOWN or B_KEY_UP
    std::string bytes; // UTF-8 text, or the special key's character (B_TAB ...)
    int32 key = 0;     // the raw key code (a function key's B_F1_KEY ...)
    uint32 modifiers = 0;
};

// A change of the native window's size or place. `native`: the user or the
// window manager has already made it (as opposed to the window's own
// request coming back through its queue).
struct GeometryInput {
    float width = 0, height = 0; // the platform's: pixels - 1
    BPoint where;                // the content's left-top on the screen
    bool native = false;
};

void make_mouse(const MouseInput& in, BMessage* out);
bool read_mouse(const BMessage& message, MouseInput* out);

void make_wheel(float dx, float dy, BMessage* out);
bool read_wheel(const BMessage& message, float* dx, float* dy);

void make_key(const KeyInput& in, BMessage* out);
bool read_key(const BMessage& message, KeyInput* out);
// The key's character for shortcuts ("raw_char"), from the bytes when the
// message has none.
int32 key_raw_char(const BMessage& message);

// B_WINDOW_RESIZED with the size in pixels.
void make_resized(int32 width, int32 height, bool native, BMessage* out);
// B_WINDOW_RESIZED with the platform's width and height (pixels - 1).
void make_resized_to(float width, float height, bool native, BMessage* out);
bool read_resized(const BMessage& message, GeometryInput* out);
void make_moved(BPoint where, bool native, BMessage* out);
bool read_moved(const BMessage& message, GeometryInput* out);

void make_activated(bool active, BMessage* out);
bool read_activated(const BMessage& message, bool* active);
void make_minimized(bool minimize, bool native, BMessage* out);
bool read_minimized(const BMessage& message, bool* minimize, bool* native);

// A dropped link or text as B_SIMPLE_DATA with "be:url", dropped at a
// screen point.
void make_url_drop(const std::string& url, BPoint screen, BMessage* out);

} // namespace kit
