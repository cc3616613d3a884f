/*
 * Packs input and window changes into BMessages and unpacks them again, with both directions
 * sharing one set of field names so they cannot drift apart. Each make_ function clears the
 * caller's message before filling it, so one object can be reused. Each read_ function tests
 * `what` first and returns false for another kind of message, which lets a caller try them in
 * turn. Fields a reader can do without fall back to a default, while a missing essential one makes
 * it return false.
 */
#include "InputEvents.h"

#include <AppDefs.h>
#include <OS.h>

namespace kit
{

namespace
{

// The one spelling of each field.
const char* const kWhen = "when";
const char* const kWhere = "where";
const char* const kScreenWhere = "screen_where";
const char* const kButtons = "buttons";
const char* const kModifiers = "modifiers";
const char* const kClicks = "clicks";
const char* const kBytes = "bytes";
const char* const kRawChar = "raw_char";
const char* const kKey = "key";
const char* const kWidth = "width";
const char* const kHeight = "height";
const char* const kActive = "active";
const char* const kMinimize = "minimize";
const char* const kWheelX = "be:wheel_delta_x";
const char* const kWheelY = "be:wheel_delta_y";
const char* const kUrl = "be:url";
// A change the native window has already made (the user's resize or move),
// as opposed to the window's own request.
const char* const kNative = "kit:native";

// Emptying comes first because adding a field to a BMessage that already has one of that name
// appends a second value, and a later Find would still return the old one. The time is in
// microseconds since boot.
void start(uint32 what, BMessage* out)
{
    out->MakeEmpty();
    out->what = what;
    out->AddInt64(kWhen, system_time());
}

// The make_ functions add this flag only when it is true, so a message without it reads as the
// window's own request.
bool native_of(const BMessage& m)
{
    bool native = false;
    m.FindBool(kNative, &native);
    return native;
}

} // namespace

void make_mouse(const MouseInput& in, BMessage* out)
{
    start(in.what, out);
    out->AddPoint(kWhere, in.where);
    out->AddPoint(kScreenWhere, in.screenWhere);
    out->AddInt32(kButtons, (int32)in.buttons);
    out->AddInt32(kModifiers, (int32)in.modifiers);
    // Releases and moves carry no click count; read_mouse gives 0 for them.
    if (in.what == B_MOUSE_DOWN)
        out->AddInt32(kClicks, in.clicks);
}

bool read_mouse(const BMessage& m, MouseInput* out)
{
    if (m.what != B_MOUSE_DOWN && m.what != B_MOUSE_UP && m.what != B_MOUSE_MOVED)
        return false;
    // The window point is the one field a mouse message must have. Without a screen point, the
    // window point stands in for it below.
    if (m.FindPoint(kWhere, &out->where) != B_OK)
        return false;
    out->what = m.what;
    if (m.FindPoint(kScreenWhere, &out->screenWhere) != B_OK)
        out->screenWhere = out->where;
    int32 v = 0;
    // The bits travel as a signed int32, and casting back restores the same mask.
    out->buttons = m.FindInt32(kButtons, &v) == B_OK ? (uint32)v : 0;
    v = 0;
    out->modifiers = m.FindInt32(kModifiers, &v) == B_OK ? (uint32)v : 0;
    v = 0;
    out->clicks = m.FindInt32(kClicks, &v) == B_OK ? v : 0;
    return true;
}

void make_wheel(float dx, float dy, BMessage* out)
{
    start(B_MOUSE_WHEEL_CHANGED, out);
    out->AddFloat(kWheelX, dx);
    out->AddFloat(kWheelY, dy);
}

bool read_wheel(const BMessage& m, float* dx, float* dy)
{
    if (m.what != B_MOUSE_WHEEL_CHANGED)
        return false;
    *dx = *dy = 0;
    // Both deltas were zeroed above, so a wheel message with one axis reads as no movement on the
    // other.
    m.FindFloat(kWheelX, dx);
    m.FindFloat(kWheelY, dy);
    return true;
}

void make_key(const KeyInput& in, BMessage* out)
{
    start(in.what, out);
    out->AddString(kBytes, in.bytes.c_str());
    // Going through uint8 keeps the value in 0 to 255 where char is signed: a lead byte 0xC3 gives
    // 195, not -61. Only the first byte of a multi-byte character is kept.
    out->AddInt32(kRawChar, in.bytes.empty() ? 0 : (int32)(uint8)in.bytes[0]);
    out->AddInt32(kKey, in.key);
    out->AddInt32(kModifiers, (int32)in.modifiers);
}

bool read_key(const BMessage& m, KeyInput* out)
{
    if (m.what != B_KEY_DOWN && m.what != B_KEY_UP)
        return false;
    out->what = m.what;
    const char* bytes = NULL;
    out->bytes = m.FindString(kBytes, &bytes) == B_OK && bytes != NULL ? bytes : "";
    int32 v = 0;
    out->key = m.FindInt32(kKey, &v) == B_OK ? v : 0;
    v = 0;
    out->modifiers = m.FindInt32(kModifiers, &v) == B_OK ? (uint32)v : 0;
    return true;
}

int32 key_raw_char(const BMessage& m)
{
    int32 raw = 0;
    if (m.FindInt32(kRawChar, &raw) == B_OK)
        return raw;
    // Same first-byte rule as make_key; an empty string yields its terminator, 0.
    const char* bytes = NULL;
    if (m.FindString(kBytes, &bytes) == B_OK && bytes != NULL)
        return (int32)(uint8)bytes[0];
    return 0;
}

void make_resized(int32 width, int32 height, bool native, BMessage* out)
{
    // 100 pixels across become a width of 99, the distance from the first pixel to the last.
    make_resized_to((float)(width - 1), (float)(height - 1), native, out);
}

void make_resized_to(float width, float height, bool native, BMessage* out)
{
    start(B_WINDOW_RESIZED, out);
    out->AddFloat(kWidth, width);
    out->AddFloat(kHeight, height);
    if (native)
        out->AddBool(kNative, true);
}

bool read_resized(const BMessage& m, GeometryInput* out)
{
    // The width may already be written when the height turns out to be missing, so `out` counts
    // only after a true return.
    if (m.what != B_WINDOW_RESIZED || m.FindFloat(kWidth, &out->width) != B_OK ||
        m.FindFloat(kHeight, &out->height) != B_OK)
        return false;
    out->native = native_of(m);
    return true;
}

void make_moved(BPoint where, bool native, BMessage* out)
{
    start(B_WINDOW_MOVED, out);
    out->AddPoint(kWhere, where);
    if (native)
        out->AddBool(kNative, true);
}

bool read_moved(const BMessage& m, GeometryInput* out)
{
    if (m.what != B_WINDOW_MOVED || m.FindPoint(kWhere, &out->where) != B_OK)
        return false;
    out->native = native_of(m);
    return true;
}

void make_activated(bool active, BMessage* out)
{
    start(B_WINDOW_ACTIVATED, out);
    out->AddBool(kActive, active);
}

bool read_activated(const BMessage& m, bool* active)
{
    return m.what == B_WINDOW_ACTIVATED && m.FindBool(kActive, active) == B_OK;
}

void make_minimized(bool minimize, bool native, BMessage* out)
{
    start(B_MINIMIZE, out);
    out->AddBool(kMinimize, minimize);
    if (native)
        out->AddBool(kNative, true);
}

bool read_minimized(const BMessage& m, bool* minimize, bool* native)
{
    if (m.what != B_MINIMIZE || m.FindBool(kMinimize, minimize) != B_OK)
        return false;
    *native = native_of(m);
    return true;
}

// Does not go through start(), so a drop has no "when" field.
void make_url_drop(const std::string& url, BPoint screen, BMessage* out)
{
    out->MakeEmpty();
    out->what = B_SIMPLE_DATA;
    out->AddString(kUrl, url.c_str());
    out->SetDropPoint(screen);
}

} // namespace kit
