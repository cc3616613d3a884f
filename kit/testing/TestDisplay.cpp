/*
 * Turns test calls into events on the headless back end and reads results back from window
 * surfaces or from the composed screen. Input, screen and native-state calls reach the display
 * through backend(), while window pixels come straight from the window's WindowSurface under its
 * lock. Since injected input is not waited for, a test calls sync_window between injecting and
 * reading. The PNG writers reuse the same pixel copies.
 */
#include "TestDisplay.h"

#include <cstring>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <PngWriter.h>
#include <Window.h>

#include "WindowPrivate.h"

namespace kit
{

// Picks the headless display only if none is chosen yet. The desktop colour is set again on each
// call, so a changed ui_color takes effect with the next injection or screen read.
HeadlessBackend* headless()
{
    if (!display_is_headless())
        use_headless_display(1920, 1080);
    // NULL when a real display was chosen before.
    HeadlessBackend* h = dynamic_cast<HeadlessBackend*>(display());
    if (h != NULL) {
        rgb_color desk = ui_color(B_DESKTOP_COLOR);
        // Packs an opaque 0xAARRGGBB word: red 51, green 102, blue 152 become 0xff336698.
        h->SetDesktopColor(0xff000000u | (desk.red << 16) | (desk.green << 8) | desk.blue);
    }
    return h;
}

namespace
{
// The injections do nothing on a real display.
HeadlessBackend& backend()
{
    // Built on the first call even when a headless display exists; callers thus get a valid
    // reference and need no NULL check.
    static HeadlessBackend gNowhere(1, 1);
    HeadlessBackend* h = headless();
    return h != NULL ? *h : gNowhere;
}
} // namespace

bool sync_window(BWindow* window, bigtime_t timeout)
{
    // Handling may queue more (a shortcut's message, an update): go round
    // until the queue is found empty, within reason.
    bigtime_t deadline = system_time() + timeout;
    BMessenger target(window);
    for (int round = 0; round < 50; round++) {
        // Starts at zero, so the acquire below blocks until the semaphore is released. Each round
        // makes its own.
        sem_id sem = create_sem(0, "sync window");
        bool more = false;
        BMessage m(kMsgSync);
        m.AddInt32("sem", sem);
        m.AddPointer("more", &more);
        // The wait is skipped when sending fails, since nobody would then release the semaphore.
        bool ok = target.SendMessage(&m) == B_OK &&
                  acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, deadline) == B_OK;
        // Deleted before the result is looked at, so that each way out of the round frees it.
        delete_sem(sem);
        if (!ok)
            return false;
        if (!more)
            return true;
    }
    // Reached after 50 rounds that all reported more work; a window that keeps feeding its own
    // queue counts as synchronised.
    return true;
}

void inject_mouse_down(BPoint screen, uint32 buttons, uint32 modifiers, int32 clicks)
{
    backend().MouseDown(screen, buttons, modifiers, clicks);
}

void inject_mouse_move(BPoint screen, uint32 modifiers)
{
    backend().MouseMoved(screen, modifiers);
}

void inject_mouse_up(BPoint screen, uint32 modifiers)
{
    backend().MouseUp(screen, modifiers);
}

void inject_click(BPoint screen, uint32 buttons, uint32 modifiers, int32 clicks)
{
    backend().MouseDown(screen, buttons, modifiers, clicks);
    // The click count travels with the press only; the release carries just point and modifiers.
    backend().MouseUp(screen, modifiers);
}

void inject_key_down(const char* bytes, int32 key, uint32 modifiers)
{
    backend().KeyDown(bytes, key, modifiers);
}

void inject_key_up(const char* bytes, int32 key, uint32 modifiers)
{
    backend().KeyUp(bytes, key, modifiers);
}

void inject_key(const char* bytes, int32 key, uint32 modifiers)
{
    backend().KeyDown(bytes, key, modifiers);
    backend().KeyUp(bytes, key, modifiers);
}

void inject_text_drop(BPoint screen, const char* url)
{
    backend().DropText(screen, url);
}

void inject_user_resize(BWindow* window, int32 width, int32 height)
{
    backend().UserResize(ViewAccess::NativeId(window), width, height);
}

void inject_close(BWindow* window)
{
    backend().UserClose(ViewAccess::NativeId(window));
}

void window_pixels(BWindow* window, std::vector<uint32>* pixels, int32* width, int32* height)
{
    // The shared pointer keeps the surface alive during the copy, even if the window drops it
    // meanwhile.
    std::shared_ptr<WindowSurface> s = ViewAccess::Surface(window);
    std::lock_guard<std::mutex> g(s->lock);
    pixels->resize((size_t)s->width * s->height);
    // Copies row by row because surface rows may be padded. With width 3 and 16 bytes per row, row
    // 2 starts at byte 32 of the surface but at word 6 of the vector.
    for (int32 y = 0; y < s->height; y++)
        memcpy(&(*pixels)[(size_t)y * s->width],
               (const uint8*)s->Bits() + (size_t)y * s->BytesPerRow(), (size_t)s->width * 4);
    *width = s->width;
    *height = s->height;
}

static rgb_color to_color(uint32 p)
{
    // Alpha sits in the top byte: 0x80ff0000 gives red 255, green 0, blue 0, alpha 128.
    return make_color((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, (p >> 24) & 0xff);
}

rgb_color window_pixel(BWindow* window, int32 x, int32 y)
{
    std::shared_ptr<WindowSurface> s = ViewAccess::Surface(window);
    std::lock_guard<std::mutex> g(s->lock);
    // Tested under the lock, so the size can't change before the read. Points outside give
    // transparent black instead of failing.
    if (x < 0 || y < 0 || x >= s->width || y >= s->height)
        return make_color(0, 0, 0, 0);
    return to_color(((const uint32*)((const uint8*)s->Bits() + (size_t)y * s->BytesPerRow()))[x]);
}

bool window_backing_store_lent(BWindow* window)
{
    std::shared_ptr<WindowSurface> s = ViewAccess::Surface(window);
    std::lock_guard<std::mutex> g(s->lock);
    return s->lent != nullptr;
}

bool window_has_unpresented_changes(BWindow* window)
{
    std::shared_ptr<WindowSurface> s = ViewAccess::Surface(window);
    std::lock_guard<std::mutex> g(s->lock);
    // Any difference between the two counters means drawing has moved on since the last present.
    return s->presented != s->version;
}

bool window_wants_attention(BWindow* window)
{
    return backend().WantsAttention(ViewAccess::NativeId(window));
}

rgb_color screen_pixel(int32 x, int32 y)
{
    std::vector<uint32> pixels;
    int32 w, h;
    // Composes the whole screen for one pixel; a test that needs many should fetch them together.
    backend().ComposeScreen(&pixels, &w, &h);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return make_color(0, 0, 0, 0);
    return to_color(pixels[(size_t)y * w + x]);
}

BWindow* window_at(BPoint screen)
{
    BLooper* looper = NULL;
    backend().TargetAt(screen).Target(&looper);
    // Gives NULL both when no looper was found and when the looper is not a window.
    return dynamic_cast<BWindow*>(looper);
}

status_t write_window_png(BWindow* window, const char* path)
{
    std::vector<uint32> pixels;
    int32 w, h;
    window_pixels(window, &pixels, &w, &h);
    // window_pixels packs its rows without padding, so a row is exactly w * 4 bytes.
    return WritePngFile(path, pixels.data(), w, h, w * 4);
}

// The state is reset to its defaults first, so nothing from an earlier query survives a failed
// one.
bool native_state(BWindow* window, NativeState* state)
{
    *state = NativeState();
    return backend().WindowState(ViewAccess::NativeId(window), &state->params, &state->shown,
                                 &state->parentId, &state->fullScreen);
}

int32 native_id(BWindow* window)
{
    return ViewAccess::NativeId(window);
}

status_t write_screen_png(const char* path)
{
    std::vector<uint32> pixels;
    int32 w, h;
    backend().ComposeScreen(&pixels, &w, &h);
    return WritePngFile(path, pixels.data(), w, h, w * 4);
}

} // namespace kit
