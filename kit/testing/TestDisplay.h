// The kit's testing library: drives the headless display as a user would
// (input at screen points, a window closed or resized from outside) and reads
// back what is shown (pixels, PNG pictures, the native side of a window).
// It sits above the interface kit and is linked only into tests, benchmarks
// and fuzzers; the product's back ends know nothing of it.
#pragma once

#include <string>
#include <vector>

#include <GraphicsDefs.h>
#include <HeadlessBackend.h>
#include <OS.h>
#include <Point.h>

class BWindow;

namespace kit
{

// The headless back end, made if needed (after use_headless_display); NULL
// when the process already uses a real display. Call these from a test's
// own thread, never from a window's.
HeadlessBackend* headless();

// Waits until the window has handled every message queued before this call
// and run its update pass. False when it did not within the time-out.
bool sync_window(BWindow* window, bigtime_t timeout = 5000000);

// Injected input at screen points; each waits for nothing.
void inject_mouse_down(BPoint screen, uint32 buttons = 1, uint32 modifiers = 0, int32 clicks = 1);
void inject_mouse_move(BPoint screen, uint32 modifiers = 0);
void inject_mouse_up(BPoint screen, uint32 modifiers = 0);
// A click: down and up at one point.
void inject_click(BPoint screen, uint32 buttons = 1, uint32 modifiers = 0, int32 clicks = 1);
// key is the platform's raw key code (0 when it does not matter); bytes the
// UTF-8 text or the special key's character (B_TAB, B_ENTER ...).
void inject_key_down(const char* bytes, int32 key = 0, uint32 modifiers = 0);
void inject_key_up(const char* bytes, int32 key = 0, uint32 modifiers = 0);
// Both, as one press.
void inject_key(const char* bytes, int32 key = 0, uint32 modifiers = 0);
void inject_text_drop(BPoint screen, const char* url);
void inject_user_resize(BWindow* window, int32 width, int32 height);
void inject_close(BWindow* window);

// A pixel of the window's backing store, in window coordinates.
rgb_color window_pixel(BWindow* window, int32 x, int32 y);
// The whole backing store, rows width words apart.
void window_pixels(BWindow* window, std::vector<uint32>* pixels, int32* width, int32* height);
rgb_color screen_pixel(int32 x, int32 y);
// The window shown front-most at a screen point (a pop-up menu, say), or
// NULL; it stays the caller's to keep alive while it is used.
BWindow* window_at(BPoint screen);
// True while the backing store holds changes not yet presented (drawing
// since the last present, or presentation held back).
bool window_has_unpresented_changes(BWindow* window);
// True while the backing store lives in the display's own surface of the
// window (shown without a copy).
bool window_backing_store_lent(BWindow* window);
// True while the window asks for the user's attention (until it is active).
bool window_wants_attention(BWindow* window);
status_t write_window_png(BWindow* window, const char* path);
// What the headless screen knows of the window's native side (its intent,
// place, size limits, parent window, full-screen state).
struct NativeState {
    WindowParams params;
    bool shown = false;
    bool fullScreen = false;
    int32 parentId = 0; // native_id of the window it is a dialog of
};
bool native_state(BWindow* window, NativeState* state);
int32 native_id(BWindow* window);
status_t write_screen_png(const char* path);

} // namespace kit
