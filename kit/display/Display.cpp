// The choice of back end and the parts every back end shares.
#include "DisplayBackend.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <AppIdentity.h>

#include "HeadlessBackend.h"
#include "SdlBackend.h"

namespace kit
{

namespace
{
// Atomic because it may be replaced while other threads are drawing.
std::atomic<void (*)()> gDirtiedHook{nullptr};
}

void set_surface_dirtied_hook(void (*hook)()) { gDirtiedHook = hook; }

void WindowSurface::MarkDirty(int32 left, int32 top, int32 right, int32 bottom)
{
    // The box is inclusive, so the last valid column is width - 1: with width 100, a right edge of
    // 150 becomes 99. A box wholly outside ends up inverted and returns without changing the
    // version.
    left = std::max<int32>(left, 0);
    top = std::max<int32>(top, 0);
    right = std::min<int32>(right, width - 1);
    bottom = std::min<int32>(bottom, height - 1);
    if (right < left || bottom < top)
        return;
    // One box holds all changes, so it may cover untouched pixels: (0,0)-(9,9) joined with
    // (50,50)-(59,59) gives (0,0)-(59,59).
    if (IsDirty()) {
        dirtyLeft = std::min(dirtyLeft, left);
        dirtyTop = std::min(dirtyTop, top);
        dirtyRight = std::max(dirtyRight, right);
        dirtyBottom = std::max(dirtyBottom, bottom);
    } else {
        dirtyLeft = left;
        dirtyTop = top;
        dirtyRight = right;
        dirtyBottom = bottom;
        // Called only on the step from clean to dirty; further changes stay silent until
        // ClearDirty. The pointer is loaded once, so the test and the call use the same hook.
        if (void (*hook)() = gDirtiedHook.load())
            hook();
    }
    version++;
}

void WindowSurface::Resize(int32 newWidth, int32 newHeight, uint32 fill)
{
    newWidth = std::max<int32>(newWidth, 1);
    newHeight = std::max<int32>(newHeight, 1);
    if (newWidth == width && newHeight == height)
        return;
    std::vector<uint32> next((size_t)newWidth * newHeight, fill);
    int32 w = std::min(width, newWidth), h = std::min(height, newHeight);
    // Copied row by row because the old and new rows differ in length. Bits and BytesPerRow also
    // read lent memory, so this must come before lent and width change.
    for (int32 y = 0; y < h; y++)
        std::memcpy(&next[(size_t)y * newWidth], (const uint8*)Bits() + (size_t)y * BytesPerRow(),
                    w * 4);
    pixels.swap(next);
    lent = nullptr;
    lentPitch = 0;
    width = newWidth;
    height = newHeight;
    // The old box may reach past the new size, so it is dropped rather than joined. It also makes
    // the surface clean, so that MarkAllDirty calls the hook.
    ClearDirty();
    MarkAllDirty();
}

void WindowSurface::Lend(void* memory, int32 pitch)
{
    // The loop below reads from pixels, which is empty while another loan is running.
    if (lent != nullptr)
        Unlend();
    for (int32 y = 0; y < height; y++)
        std::memcpy((uint8*)memory + (size_t)y * pitch, &pixels[(size_t)y * width],
                    (size_t)width * 4);
    lent = (uint32*)memory;
    lentPitch = pitch;
    // Swapping with an empty vector really frees the memory; clear would keep the capacity.
    std::vector<uint32>().swap(pixels);
}

void WindowSurface::Unlend()
{
    if (lent == nullptr)
        return;
    // The content is copied out before the loan is forgotten, as lent is the only place that holds
    // it.
    std::vector<uint32> own((size_t)width * height);
    for (int32 y = 0; y < height; y++)
        std::memcpy(&own[(size_t)y * width], (const uint8*)lent + (size_t)y * lentPitch,
                    (size_t)width * 4);
    pixels.swap(own);
    lent = nullptr;
    lentPitch = 0;
}

void DisplayBackend::ScreenSize(int32* width, int32* height)
{
    *width = 1920;
    *height = 1080;
}

ScreenArea DisplayBackend::WorkArea()
{
    ScreenArea a;
    ScreenSize(&a.width, &a.height);
    return a;
}

bool DisplayBackend::SetClipboardText(const char* text)
{
    std::lock_guard<std::mutex> g(fClipboardLock);
    // A null text empties the clipboard. This default keeps the text inside the process.
    fClipboard = text != NULL ? text : "";
    return true;
}

bool DisplayBackend::GetClipboardText(std::string* text)
{
    std::lock_guard<std::mutex> g(fClipboardLock);
    *text = fClipboard;
    return true;
}

bool DisplayBackend::SetPrimaryText(const char* text)
{
    std::lock_guard<std::mutex> g(fClipboardLock);
    fPrimary = text != NULL ? text : "";
    return true;
}

bool DisplayBackend::GetPrimaryText(std::string* text)
{
    std::lock_guard<std::mutex> g(fClipboardLock);
    *text = fPrimary;
    return true;
}

namespace
{
// Guards the four variables below it and the creation of the back end.
std::mutex gDisplayLock;
DisplayBackend* gDisplay = NULL;
bool gHeadlessAsked = false;
int32 gHeadlessWidth = 1920, gHeadlessHeight = 1080;
} // namespace

void use_headless_display(int32 width, int32 height)
{
    std::lock_guard<std::mutex> g(gDisplayLock);
    gHeadlessAsked = true;
    gHeadlessWidth = width;
    gHeadlessHeight = height;
    if (gDisplay != NULL && dynamic_cast<HeadlessBackend*>(gDisplay) == NULL)
        return; // too late: a real display is already in use
    // A headless display that already exists is kept and only takes the new size.
    if (gDisplay != NULL)
        static_cast<HeadlessBackend*>(gDisplay)->SetScreenSize(width, height);
}

bool display_is_headless()
{
    const char* env = kit::app_getenv("DISPLAY");
    std::lock_guard<std::mutex> g(gDisplayLock);
    // Once a back end exists, its type is the answer; the switch and the earlier request count
    // only before that.
    if (gDisplay != NULL)
        return dynamic_cast<HeadlessBackend*>(gDisplay) != NULL;
    return gHeadlessAsked || (env != NULL && strcmp(env, "headless") == 0);
}

DisplayBackend* display()
{
    // Must be asked before locking: it takes the same mutex, which is not recursive. The null test
    // under the lock still ensures that only one back end is made.
    bool headless = display_is_headless();
    std::lock_guard<std::mutex> g(gDisplayLock);
    if (gDisplay == NULL) {
        // Lives as long as the process: windows may still talk to it while
        // static objects are destroyed.
        if (headless)
            gDisplay = new HeadlessBackend(gHeadlessWidth, gHeadlessHeight);
        else
            gDisplay = new SdlBackend();
    }
    return gDisplay;
}

status_t open_display(std::string* reason)
{
    if (reason != NULL)
        reason->clear();
    // The cast gives null for the headless back end, which needs no opening. display() creates the
    // back end if there is none yet.
    if (SdlBackend* sdl = dynamic_cast<SdlBackend*>(display()))
        return sdl->Open(reason);
    return B_OK;
}

status_t display_status(std::string* reason)
{
    if (reason != NULL)
        reason->clear();
    DisplayBackend* d;
    {
        std::lock_guard<std::mutex> g(gDisplayLock);
        // Reads the pointer instead of calling display(), so that asking for the status never
        // creates a back end. A null pointer casts to null and yields B_OK.
        d = gDisplay;
    }
    if (SdlBackend* sdl = dynamic_cast<SdlBackend*>(d))
        return sdl->OpenStatus(reason);
    return B_OK;
}

namespace
{
std::mutex gIconLock;
std::vector<IconPicture> gIcon;
} // namespace

void set_window_icon(const std::vector<IconPicture>& pictures)
{
    std::vector<IconPicture> kept;
    // Drops pictures whose data does not match their size; 16 x 16 needs exactly 256 words. If
    // none passes, the icon becomes empty.
    for (const IconPicture& p : pictures)
        if (p.width > 0 && p.height > 0 && p.argb.size() == (size_t)p.width * p.height)
            kept.push_back(p);
    std::lock_guard<std::mutex> g(gIconLock);
    // After the swap kept holds the old pictures, which are freed after the lock is released,
    // since g is destroyed first.
    gIcon.swap(kept);
}

std::vector<IconPicture> window_icon()
{
    std::lock_guard<std::mutex> g(gIconLock);
    return gIcon;
}

bool set_clipboard_text(const char* text)
{
    return display()->SetClipboardText(text);
}

bool get_clipboard_text(std::string* text)
{
    return display()->GetClipboardText(text);
}

bool set_primary_text(const char* text)
{
    return display()->SetPrimaryText(text);
}

bool get_primary_text(std::string* text)
{
    return display()->GetPrimaryText(text);
}

} // namespace kit
