/*
 * Simulates a screen in memory: a map holds a record per window, and a list of ids gives the
 * stacking order from back to front. Requests from windows change the records, while simulated
 * input finds its window by position, capture or keyboard focus and is posted to that window's
 * target. FocusPolicy names the window to get the keyboard and SetActive carries it out. fLock
 * guards this state, and helpers such as SetActive, WindowAt and PostMouse expect it to be held.
 * ComposeScreen takes surface locks inside fLock, so code holding a surface's lock must not call
 * in here.
 */
#include "HeadlessBackend.h"

#include <algorithm>
#include <cstring>

#include <AppDefs.h>
#include <Message.h>

#include "InputEvents.h"
#include "Placement.h"

namespace kit
{

HeadlessBackend::HeadlessBackend(int32 width, int32 height) : fWidth(width), fHeight(height) {}

void HeadlessBackend::ScreenSize(int32* width, int32* height)
{
    std::lock_guard<std::mutex> g(fLock);
    *width = fWidth;
    *height = fHeight;
}

void HeadlessBackend::SetDesktopColor(uint32 pixel)
{
    std::lock_guard<std::mutex> g(fLock);
    fDesktop = pixel;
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
    // An area without width or height counts as not set, and the whole screen is used.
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
    // Ids only count up, so a late request for a destroyed window finds no record instead of
    // hitting a newer window.
    int32 id = fNextId++;
    Record& r = fWindows[id];
    r.wanted = wanted;
    r.surface = surface;
    r.target = target;
    // The map and the stacking list must hold the same ids: WindowAt and ComposeScreen look up
    // records with [], which would create an empty one for an unknown id.
    fOrder.push_back(id);
    return id;
}

void HeadlessBackend::DestroyWindow(int32 id)
{
    std::lock_guard<std::mutex> g(fLock);
    // The record goes first, so that Usable cannot pick this window as the next to get the
    // keyboard.
    fWindows.erase(id);
    fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
    // Cleared directly instead of through SetActive, since there is no target left to tell. If
    // another window is active, Gone sees a non-zero fActive and leaves the keyboard there.
    if (fActive == id)
        fActive = 0;
    if (int32 to = fFocus.Gone(id, fActive != 0, [this](int32 w) { return Usable(w); }))
        SetActive(to);
    // A capture left behind would send the following mouse events to an id without a record.
    if (fCapture == id)
        fCapture = 0;
    if (fPointerWindow == id)
        fPointerWindow = 0;
}

void HeadlessBackend::ShowWindow(int32 id, bool show)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    // Showing a shown window again does nothing: it is neither raised nor given the keyboard.
    if (it == fWindows.end() || it->second.shown == show)
        return;
    it->second.shown = show;
    if (show && it->second.autoPlace) {
        Record& r = it->second;
        // Used up at the first showing, so a window hidden and shown again keeps its place.
        r.autoPlace = false;
        std::vector<ScreenArea> others;
        // Only windows that can be seen count as obstacles.
        for (auto& w : fWindows)
            if (w.first != id && w.second.shown && !w.second.minimized)
                others.push_back(ScreenArea{w.second.wanted.x, w.second.wanted.y,
                                            w.second.wanted.width, w.second.wanted.height});
        ScreenArea work = fWorkArea.width > 0 ? fWorkArea : ScreenArea{0, 0, fWidth, fHeight};
        free_place(others, work, r.wanted.width, r.wanted.height, &r.wanted.x, &r.wanted.y);
        // The window did not choose this position, so it has to be told.
        BMessage moved;
        make_moved(BPoint((float)r.wanted.x, (float)r.wanted.y), true, &moved);
        r.target.SendMessage(&moved);
    }
    if (show) {
        // Raised even when it does not take the keyboard, so a pop-up appears above the others.
        fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
        fOrder.push_back(id);
        if (int32 to = fFocus.Shown(id, it->second.wanted.intent))
            SetActive(to);
    } else {
        // Tells the window it is no longer active and clears fActive, so that Gone looks for a
        // successor. The window is already marked hidden, so Usable rejects it.
        if (fActive == id)
            SetActive(0);
        if (int32 to = fFocus.Gone(id, fActive != 0, [this](int32 w) { return Usable(w); }))
            SetActive(to);
    }
}

bool HeadlessBackend::Usable(int32 id)
{
    // fLock held.
    auto it = fWindows.find(id);
    return it != fWindows.end() && it->second.shown && !it->second.minimized &&
           it->second.wanted.intent.takesFocus && !it->second.wanted.intent.popup;
}

void HeadlessBackend::SetActive(int32 id)
{
    // fLock held.
    if (fActive == id)
        return;
    auto post = [this](int32 which, bool active) {
        auto it = fWindows.find(which);
        // Id 0, meaning no active window, has no record either and is skipped here.
        if (it == fWindows.end())
            return;
        BMessage m;
        make_activated(active, &m);
        it->second.target.SendMessage(&m);
    };
    // The old window hears of its loss before the new one hears of its gain.
    post(fActive, false);
    fActive = id;
    auto focused = fWindows.find(id);
    // Getting the keyboard ends a request for attention.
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
    // An explicit position overrides an automatic placing that has not happened yet.
    it->second.autoPlace = false;
    it->second.wanted.x = x;
    it->second.wanted.y = y;
}

void HeadlessBackend::ResizeWindow(int32 id, int32 width, int32 height)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    // The size is taken as given, without applying the limits, and no message goes back.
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

void HeadlessBackend::PlaceAutomatically(int32 id)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    // Ignored for a shown window, whose place is already settled.
    if (it != fWindows.end() && !it->second.shown)
        it->second.autoPlace = true;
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
    BMessage moved, resized;
    make_moved(BPoint((float)r.wanted.x, (float)r.wanted.y), true, &moved);
    r.target.SendMessage(&moved);
    make_resized(r.wanted.width, r.wanted.height, true, &resized);
    r.target.SendMessage(&resized);
}

void HeadlessBackend::SetFullScreen(int32 id, bool fullScreen)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    // A repeated request must stop here: a second true would overwrite before with the full-screen
    // rectangle and lose the old place.
    if (it == fWindows.end() || it->second.fullScreen == fullScreen)
        return;
    Record& r = it->second;
    r.fullScreen = fullScreen;
    if (fullScreen) {
        // On a 1920 x 1080 screen a 400 x 300 window at (100, 50) becomes 1920 x 1080 at (0, 0);
        // leaving full screen restores the saved numbers.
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
    // Each output may be null when the caller does not need it. The parameters are copied, so they
    // remain usable after the lock is released.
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
    // A hidden window cannot be made active; it is not remembered for later either.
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
    // The active window already has the keyboard, so its request is dropped.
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
        // The shared pointer keeps the surface alive once fLock is released, even if the window is
        // destroyed meanwhile. The surface's lock is therefore not taken inside fLock here.
        std::lock_guard<std::mutex> g(fLock);
        auto it = fWindows.find(id);
        if (it == fWindows.end())
            return;
        surface = it->second.surface;
        // Counts every request for an existing window, including those that hold turns away below.
        it->second.presents++;
    }
    std::lock_guard<std::mutex> g(surface->lock);
    // While updates are held the dirty box stays, so a later present can still settle it.
    if (surface->hold > 0)
        return;
    // Once the surface is clean, its next change calls the dirtied hook again.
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
    // Goes from the top window down, so the first hit is the visible one. The test comes before
    // the decrement because size_t cannot go below zero.
    for (size_t i = fOrder.size(); i-- > 0;) {
        const Record& r = fWindows[fOrder[i]];
        if (!r.shown || r.minimized)
            continue;
        // The left and top edges belong to the window, the right and bottom ones do not: at x = 10
        // with width 100 it covers 10 up to, but not including, 110.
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
    // With no window there, the result is a messenger that aims at nothing.
    return id != 0 ? fWindows[id].target : BMessenger();
}

void HeadlessBackend::PostMouse(int32 id, uint32 what, BPoint where, uint32 buttons,
                                uint32 modifiers, int32 clicks)
{
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    MouseInput in;
    in.what = what;
    in.screenWhere = where;
    // Screen (130, 80) in a window at (100, 50) becomes (30, 30). During a capture the result can
    // be negative or lie past the window's size.
    in.where = BPoint(where.x - it->second.wanted.x, where.y - it->second.wanted.y);
    in.buttons = buttons;
    in.modifiers = modifiers;
    in.clicks = clicks;
    BMessage m;
    make_mouse(in, &m);
    it->second.target.SendMessage(&m);
}

void HeadlessBackend::MouseDown(BPoint where, uint32 buttons, uint32 modifiers, int32 clicks)
{
    std::lock_guard<std::mutex> g(fLock);
    fPointer = where;
    // From the first press on a window until the release, events go to that window wherever the
    // pointer is.
    int32 id = fCapture != 0 ? fCapture : WindowAt(where);
    // Buttons add up: mask 1 followed by mask 2 reports 3. This happens even when the press hits
    // no window.
    fButtons |= buttons;
    if (id == 0)
        return;
    fCapture = id;
    // Clicked gives 0 for a pop-up, which then gets the mouse message but neither the keyboard nor
    // a new place in the stack. A window that is already active is not raised.
    if (fFocus.Clicked(id, fWindows[id].wanted.intent) == id && fActive != id) {
        fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
        fOrder.push_back(id);
        // Before PostMouse, so the window learns that it is active before it sees the click.
        SetActive(id);
    }
    PostMouse(id, B_MOUSE_DOWN, where, fButtons, modifiers, clicks);
}

void HeadlessBackend::MouseMoved(BPoint where, uint32 modifiers)
{
    std::lock_guard<std::mutex> g(fLock);
    fPointer = where;
    // A capturing window stays the pointer's window throughout a drag, so it gets no exit and the
    // windows passed over hear nothing.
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
    // Chosen before the capture is cleared, so the window that got the press also gets the
    // release, even outside its bounds.
    int32 id = fCapture != 0 ? fCapture : WindowAt(where);
    // One release counts as the release of all buttons and ends the capture.
    fButtons = 0;
    fCapture = 0;
    if (id != 0)
        PostMouse(id, B_MOUSE_UP, where, 0, modifiers, 0);
}

void HeadlessBackend::PostKey(uint32 what, const char* bytes, int32 key, uint32 modifiers)
{
    std::lock_guard<std::mutex> g(fLock);
    // Keys follow the keyboard, not the pointer. With no active window the key is dropped.
    auto it = fWindows.find(fActive);
    if (it == fWindows.end())
        return;
    KeyInput in;
    in.what = what;
    in.bytes = bytes != NULL ? bytes : "";
    in.key = key;
    in.modifiers = modifiers;
    BMessage m;
    make_key(in, &m);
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
    // A drop goes to the window under the point, whatever the capture; over the bare desktop the
    // id is 0 and nothing is sent.
    int32 id = WindowAt(where);
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    BMessage m;
    make_url_drop(url != NULL ? url : "", where, &m);
    it->second.target.SendMessage(&m);
}

void HeadlessBackend::UserResize(int32 id, int32 width, int32 height)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    if (it == fWindows.end())
        return;
    WindowParams& s = it->second.wanted;
    // Holds the size within the window's limits: with 200 to 800, a width of 1000 becomes 800.
    // Should the limits cross, the maximum wins.
    width = std::min(std::max(width, s.minWidth), s.maxWidth);
    height = std::min(std::max(height, s.minHeight), s.maxHeight);
    s.width = width;
    s.height = height;
    BMessage m;
    make_resized(width, height, true, &m);
    it->second.target.SendMessage(&m);
}

void HeadlessBackend::UserClose(int32 id)
{
    std::lock_guard<std::mutex> g(fLock);
    auto it = fWindows.find(id);
    // Only asks: the record stays until DestroyWindow is called.
    if (it != fWindows.end())
        it->second.target.SendMessage(B_QUIT_REQUESTED);
}

void HeadlessBackend::ComposeScreen(std::vector<uint32>* pixels, int32* width, int32* height)
{
    std::lock_guard<std::mutex> g(fLock);
    // The desktop colour fills everything first, then the windows are copied from back to front,
    // so later ones cover earlier ones.
    pixels->assign((size_t)fWidth * fHeight, fDesktop);
    *width = fWidth;
    *height = fHeight;
    for (int32 id : fOrder) {
        const Record& r = fWindows[id];
        if (!r.shown || r.minimized)
            continue;
        // Keeps the window from drawing into or resizing its surface during the copy. The pixels
        // are read as they stand, including changes not yet presented.
        std::lock_guard<std::mutex> sg(r.surface->lock);
        const WindowSurface& s = *r.surface;
        for (int32 y = 0; y < s.height; y++) {
            int32 sy = r.wanted.y + y;
            if (sy < 0 || sy >= fHeight)
                continue;
            // Clips the row to the screen. A window 100 wide at x = -20 gives x0 = 20 and x1 =
            // 100, so writing starts at screen column 0; at x = 1900 on a screen 1920 wide, x1 is
            // 20.
            int32 x0 = std::max<int32>(0, -r.wanted.x);
            int32 x1 = std::min<int32>(s.width, fWidth - r.wanted.x);
            // For a window wholly beside the screen x1 is not above x0, and the length to copy
            // would be zero or negative.
            if (x1 > x0)
                std::memcpy(&(*pixels)[(size_t)sy * fWidth + r.wanted.x + x0],
                            (const uint8*)s.Bits() + (size_t)y * s.BytesPerRow() + x0 * 4,
                            (x1 - x0) * 4);
        }
    }
}

} // namespace kit
