#include "HeadlessBackend.h"

#include <algorithm>
#include <cstring>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <PngWriter.h>
#include <Window.h>

#include "WindowPrivate.h"

namespace kit
{

HeadlessBackend::HeadlessBackend(int32 width, int32 height) : fWidth(width), fHeight(height) {}

void HeadlessBackend::ScreenSize(int32* width, int32* height)
{
    std::lock_guard<std::mutex> g(fLock);
    *width = fWidth;
    *height = fHeight;
}

void HeadlessBackend::SetScreenSize(int32 width, int32 height)
{
    std::lock_guard<std::mutex> g(fLock);
    fWidth = width;
    fHeight = height;
}

ScreenArea HeadlessBackend::WorkArea()
{
    std::lock_guard<std::mutex> g(fLock);
    if (fWorkArea.width > 0 && fWorkArea.height > 0)
        return fWorkArea;
    ScreenArea a;
    a.width = fWidth;
    a.height = fHeight;
    return a;
}

void HeadlessBackend::SetWorkArea(const ScreenArea& area)
{
    std::lock_guard<std::mutex> g(fLock);
    fWorkArea = area;
}

int32 HeadlessBackend::CreateWindow(const WindowParams& wanted, std::shared_ptr<WindowSurface> surface,
                                    const BMessenger& target)
{
    std::lock_guard<std::mutex> g(fLock);
    int32 id = fNextId++;
    Record& r = fWindows[id];
    r.wanted = wanted;
    r.surface = surface;
    r.target = target;
    fOrder.push_back(id);
    return id;
}

void HeadlessBackend::DestroyWindow(int32 id)
{
    std::lock_guard<std::mutex> g(fLock);
    fWindows.erase(id);
    fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
    if (fActive == id)
        fActive = 0;
    if (fCapture == id)
        fCapture = 0;
    if (fPointerWindow == id)
        fPointerWindow = 0;
}

void HeadlessBackend::ShowWindow(int32 id, bool show)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end() || it->second.shown == show)
        return;
    it->second.shown = show;
    if (show) {
        fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
        fOrder.push_back(id);
        if (it->second.wanted.intent.takesFocus)
            SetActive(id);
    } else if (fActive == id) {
        SetActive(0);
    }
}

void HeadlessBackend::SetActive(int32 id)
{
    // fLock held.
    if (fActive == id)
        return;
    auto post = [this](int32 which, bool active) {
        auto it = fWindows.find(which);
        if (it == fWindows.end())
            return;
        BMessage m(B_WINDOW_ACTIVATED);
        m.AddInt64("when", system_time());
        m.AddBool("active", active);
        it->second.target.SendMessage(&m);
    };
    post(fActive, false);
    fActive = id;
    auto focused = fWindows.find(id);
    if (focused != fWindows.end())
        focused->second.attention = false;
    post(fActive, true);
}

void HeadlessBackend::MoveWindow(int32 id, int32 x, int32 y)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    it->second.wanted.x = x;
    it->second.wanted.y = y;
}

void HeadlessBackend::ResizeWindow(int32 id, int32 width, int32 height)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    it->second.wanted.width = width;
    it->second.wanted.height = height;
}

void HeadlessBackend::SetTitle(int32 id, const char* title)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it != fWindows.end())
        it->second.wanted.title = title != NULL ? title : "";
}

void HeadlessBackend::SetSizeLimits(int32 id, int32 minWidth, int32 maxWidth, int32 minHeight,
                                    int32 maxHeight)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    WindowParams& s = it->second.wanted;
    s.minWidth = minWidth;
    s.maxWidth = maxWidth;
    s.minHeight = minHeight;
    s.maxHeight = maxHeight;
}

void HeadlessBackend::SetIntent(int32 id, const WindowIntent& intent)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it != fWindows.end())
        it->second.wanted.intent = intent;
}

void HeadlessBackend::SetParent(int32 id, int32 parentId)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it != fWindows.end())
        it->second.parent = parentId;
}

void HeadlessBackend::PostGeometry(Record& r)
{
    // fLock held.
    BMessage moved(B_WINDOW_MOVED);
    moved.AddInt64("when", system_time());
    moved.AddPoint("where", BPoint((float)r.wanted.x, (float)r.wanted.y));
    moved.AddBool(KIT_NATIVE_FIELD, true);
    r.target.SendMessage(&moved);
    BMessage resized(B_WINDOW_RESIZED);
    resized.AddInt64("when", system_time());
    resized.AddFloat("width", (float)(r.wanted.width - 1));
    resized.AddFloat("height", (float)(r.wanted.height - 1));
    resized.AddBool(KIT_NATIVE_FIELD, true);
    r.target.SendMessage(&resized);
}

void HeadlessBackend::SetFullScreen(int32 id, bool fullScreen)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end() || it->second.fullScreen == fullScreen)
        return;
    Record& r = it->second;
    r.fullScreen = fullScreen;
    if (fullScreen) {
        r.before = ScreenArea{r.wanted.x, r.wanted.y, r.wanted.width, r.wanted.height};
        r.wanted.x = r.wanted.y = 0;
        r.wanted.width = fWidth;
        r.wanted.height = fHeight;
    } else {
        r.wanted.x = r.before.x;
        r.wanted.y = r.before.y;
        r.wanted.width = r.before.width;
        r.wanted.height = r.before.height;
    }
    PostGeometry(r);
}

bool HeadlessBackend::WindowState(int32 id, WindowParams* params, bool* shown, int32* parentId,
                                  bool* fullScreen)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return false;
    if (params != NULL)
        *params = it->second.wanted;
    if (shown != NULL)
        *shown = it->second.shown;
    if (parentId != NULL)
        *parentId = it->second.parent;
    if (fullScreen != NULL)
        *fullScreen = it->second.fullScreen;
    return true;
}

void HeadlessBackend::Minimize(int32 id, bool minimize)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it != fWindows.end())
        it->second.minimized = minimize;
}

void HeadlessBackend::Activate(int32 id)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end() || !it->second.shown)
        return;
    fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
    fOrder.push_back(id);
    SetActive(id);
}

void HeadlessBackend::RequestAttention(int32 id)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it != fWindows.end() && id != fActive)
        it->second.attention = true;
}

bool HeadlessBackend::WantsAttention(int32 id)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    return it != fWindows.end() && it->second.attention;
}

void HeadlessBackend::Present(int32 id, bool wait)
{
    // The in-memory screen shows the backing stores as they are; a present
    // only settles what counts as shown.
    std::shared_ptr<WindowSurface> surface;
    {
        std::lock_guard<std::mutex> g(fLock);
        auto it = fWindows.find(id);
        if (it == fWindows.end())
            return;
        surface = it->second.surface;
        it->second.presents++;
    }
    std::lock_guard<std::mutex> g(surface->lock);
    if (surface->hold > 0)
        return;
    surface->ClearDirty();
    surface->presented = surface->version;
}

int32 HeadlessBackend::PresentCount(int32 id)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    return it == fWindows.end() ? 0 : it->second.presents;
}

int32 HeadlessBackend::WindowAt(BPoint where)
{
    for (size_t i = fOrder.size(); i-- > 0;) {
        const Record& r = fWindows[fOrder[i]];
        if (!r.shown || r.minimized)
            continue;
        if (where.x >= r.wanted.x && where.y >= r.wanted.y && where.x < r.wanted.x + r.wanted.width &&
            where.y < r.wanted.y + r.wanted.height)
            return fOrder[i];
    }
    return 0;
}

BMessenger HeadlessBackend::TargetAt(BPoint where)
{
    std::lock_guard<std::mutex> g(fLock);
    int32 id = WindowAt(where);
    return id != 0 ? fWindows[id].target : BMessenger();
}

void HeadlessBackend::PostMouse(int32 id, uint32 what, BPoint where, uint32 buttons,
                                uint32 modifiers, int32 clicks)
{
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    BMessage m(what);
    m.AddInt64("when", system_time());
    m.AddPoint("screen_where", where);
    m.AddPoint("where", BPoint(where.x - it->second.wanted.x, where.y - it->second.wanted.y));
    m.AddInt32("buttons", (int32)buttons);
    m.AddInt32("modifiers", (int32)modifiers);
    if (what == B_MOUSE_DOWN)
        m.AddInt32("clicks", clicks);
    it->second.target.SendMessage(&m);
}

void HeadlessBackend::MouseDown(BPoint where, uint32 buttons, uint32 modifiers, int32 clicks)
{
    std::lock_guard<std::mutex> g(fLock);
    fPointer = where;
    int32 id = fCapture != 0 ? fCapture : WindowAt(where);
    fButtons |= buttons;
    if (id == 0)
        return;
    fCapture = id;
    if (fActive != id && fWindows[id].wanted.intent.takesFocus) {
        fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
        fOrder.push_back(id);
        SetActive(id);
    }
    PostMouse(id, B_MOUSE_DOWN, where, fButtons, modifiers, clicks);
}

void HeadlessBackend::MouseMoved(BPoint where, uint32 modifiers)
{
    std::lock_guard<std::mutex> g(fLock);
    fPointer = where;
    int32 id = fCapture != 0 ? fCapture : WindowAt(where);
    // The window the pointer leaves hears of it, so its views get their exit.
    if (fPointerWindow != 0 && fPointerWindow != id)
        PostMouse(fPointerWindow, B_MOUSE_MOVED, where, fButtons, modifiers, 0);
    fPointerWindow = id;
    if (id != 0)
        PostMouse(id, B_MOUSE_MOVED, where, fButtons, modifiers, 0);
}

void HeadlessBackend::MouseUp(BPoint where, uint32 modifiers)
{
    std::lock_guard<std::mutex> g(fLock);
    fPointer = where;
    int32 id = fCapture != 0 ? fCapture : WindowAt(where);
    fButtons = 0;
    fCapture = 0;
    if (id != 0)
        PostMouse(id, B_MOUSE_UP, where, 0, modifiers, 0);
}

void HeadlessBackend::PostKey(uint32 what, const char* bytes, int32 key, uint32 modifiers)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(fActive);
    if (it == fWindows.end())
        return;
    BMessage m(what);
    m.AddInt64("when", system_time());
    m.AddString("bytes", bytes != NULL ? bytes : "");
    m.AddInt32("raw_char", bytes != NULL ? (int32)(uint8)bytes[0] : 0);
    m.AddInt32("key", key);
    m.AddInt32("modifiers", (int32)modifiers);
    it->second.target.SendMessage(&m);
}

void HeadlessBackend::KeyDown(const char* bytes, int32 key, uint32 modifiers)
{
    PostKey(B_KEY_DOWN, bytes, key, modifiers);
}

void HeadlessBackend::KeyUp(const char* bytes, int32 key, uint32 modifiers)
{
    PostKey(B_KEY_UP, bytes, key, modifiers);
}

void HeadlessBackend::DropText(BPoint where, const char* url)
{
    std::lock_guard<std::mutex> g(fLock);
    int32 id = WindowAt(where);
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    BMessage m(B_SIMPLE_DATA);
    m.AddString("be:url", url != NULL ? url : "");
    m.SetDropPoint(where);
    it->second.target.SendMessage(&m);
}

void HeadlessBackend::UserResize(int32 id, int32 width, int32 height)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    WindowParams& s = it->second.wanted;
    width = std::min(std::max(width, s.minWidth), s.maxWidth);
    height = std::min(std::max(height, s.minHeight), s.maxHeight);
    s.width = width;
    s.height = height;
    BMessage m(B_WINDOW_RESIZED);
    m.AddInt64("when", system_time());
    m.AddFloat("width", (float)(width - 1));
    m.AddFloat("height", (float)(height - 1));
    m.AddBool(KIT_NATIVE_FIELD, true);
    it->second.target.SendMessage(&m);
}

void HeadlessBackend::UserClose(int32 id)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it != fWindows.end())
        it->second.target.SendMessage(B_QUIT_REQUESTED);
}

void HeadlessBackend::ComposeScreen(std::vector<uint32>* pixels, int32* width, int32* height)
{
    std::lock_guard<std::mutex> g(fLock);
    rgb_color desk = ui_color(B_DESKTOP_COLOR);
    uint32 fill = 0xff000000u | (desk.red << 16) | (desk.green << 8) | desk.blue;
    pixels->assign((size_t)fWidth * fHeight, fill);
    *width = fWidth;
    *height = fHeight;
    for (int32 id : fOrder) {
        const Record& r = fWindows[id];
        if (!r.shown || r.minimized)
            continue;
        std::lock_guard<std::mutex> sg(r.surface->lock);
        const WindowSurface& s = *r.surface;
        for (int32 y = 0; y < s.height; y++) {
            int32 sy = r.wanted.y + y;
            if (sy < 0 || sy >= fHeight)
                continue;
            int32 x0 = std::max<int32>(0, -r.wanted.x);
            int32 x1 = std::min<int32>(s.width, fWidth - r.wanted.x);
            if (x1 > x0)
                std::memcpy(&(*pixels)[(size_t)sy * fWidth + r.wanted.x + x0],
                            &s.pixels[(size_t)y * s.width + x0], (x1 - x0) * 4);
        }
    }
}

// ---- the test API ------------------------------------------------------

HeadlessBackend* headless()
{
    if (!display_is_headless())
        use_headless_display(1920, 1080);
    // NULL when a real display was chosen before.
    return dynamic_cast<HeadlessBackend*>(display());
}

namespace
{
// The injections do nothing on a real display.
HeadlessBackend& backend()
{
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
        sem_id sem = create_sem(0, "sync window");
        bool more = false;
        BMessage m(kMsgSync);
        m.AddInt32("sem", sem);
        m.AddPointer("more", &more);
        bool ok = target.SendMessage(&m) == B_OK &&
                  acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, deadline) == B_OK;
        delete_sem(sem);
        if (!ok)
            return false;
        if (!more)
            return true;
    }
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
    std::shared_ptr<WindowSurface> s = ViewAccess::Surface(window);
    std::lock_guard<std::mutex> g(s->lock);
    *pixels = s->pixels;
    *width = s->width;
    *height = s->height;
}

static rgb_color to_color(uint32 p)
{
    return make_color((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, (p >> 24) & 0xff);
}

rgb_color window_pixel(BWindow* window, int32 x, int32 y)
{
    std::shared_ptr<WindowSurface> s = ViewAccess::Surface(window);
    std::lock_guard<std::mutex> g(s->lock);
    if (x < 0 || y < 0 || x >= s->width || y >= s->height)
        return make_color(0, 0, 0, 0);
    return to_color(s->pixels[(size_t)y * s->width + x]);
}

bool window_has_unpresented_changes(BWindow* window)
{
    std::shared_ptr<WindowSurface> s = ViewAccess::Surface(window);
    std::lock_guard<std::mutex> g(s->lock);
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
    backend().ComposeScreen(&pixels, &w, &h);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return make_color(0, 0, 0, 0);
    return to_color(pixels[(size_t)y * w + x]);
}

BWindow* window_at(BPoint screen)
{
    BLooper* looper = NULL;
    backend().TargetAt(screen).Target(&looper);
    return dynamic_cast<BWindow*>(looper);
}

status_t write_window_png(BWindow* window, const char* path)
{
    std::vector<uint32> pixels;
    int32 w, h;
    window_pixels(window, &pixels, &w, &h);
    return WritePngFile(path, pixels.data(), w, h, w * 4);
}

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
