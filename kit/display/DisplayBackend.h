// The display back end: the one piece that talks to a real (or an in-memory)
// screen. Windows send it requests; it sends windows messages (input, size,
// position, close requests, drops) through messengers and never takes a
// window's lock. Every request has a default body, so a back end implements
// only what its screen can do.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Messenger.h>
#include <SupportDefs.h>

namespace kit
{

// A window's backing store, shared between the window (which draws into it)
// and the back end (which presents it). `lock` is a leaf lock: it is held only
// for a drawing call or a copy, and nothing else is taken while it is held.
struct WindowSurface {
    std::mutex lock;
    // width * height words, B_RGB32 layout; empty while the pixels live in
    // memory a back end lent (Lend): use Bits() and BytesPerRow().
    std::vector<uint32> pixels;
    int32 width = 0; // in pixels
    int32 height = 0;
    uint32* lent = nullptr; // a back end's memory holding the pixels, or null
    int32 lentPitch = 0;    // its bytes per row
    // Changed pixels not yet presented, as one box; empty when right < left.
    int32 dirtyLeft = 0, dirtyTop = 0, dirtyRight = -1, dirtyBottom = -1;
    // > 0 while the window holds presentation back (DisableUpdates,
    // view transactions).
    int32 hold = 0;
    // Bumped by every change; a present records what it showed.
    uint64 version = 0;
    uint64 presented = 0;

    // All callers hold `lock`.
    void MarkDirty(int32 left, int32 top, int32 right, int32 bottom);
    void MarkAllDirty() { MarkDirty(0, 0, width - 1, height - 1); }
    bool IsDirty() const { return dirtyRight >= dirtyLeft && dirtyBottom >= dirtyTop; }
    void ClearDirty()
    {
        dirtyLeft = dirtyTop = 0;
        dirtyRight = dirtyBottom = -1;
    }
    // Keeps the content at the top left; new pixels are `fill`. A lent
    // surface gets its own memory again.
    void Resize(int32 newWidth, int32 newHeight, uint32 fill);

    uint32* Bits() { return lent != nullptr ? lent : pixels.data(); }
    const uint32* Bits() const { return lent != nullptr ? lent : pixels.data(); }
    int32 BytesPerRow() const { return lent != nullptr ? lentPitch : width * 4; }
    // A back end's memory for width x height pixels (the window's own
    // surface) takes the content and holds the pixels from now on, so
    // showing them needs no copy; `pixels` is freed. Unlend copies the
    // content back into `pixels`: the back end calls it before that memory
    // goes, and Resize does.
    void Lend(void* memory, int32 pitch);
    void Unlend();
};

// Called (from any thread, with a surface's lock held: it must take no lock
// of ours) when a clean surface gets its first unpresented change, so a back
// end that presents on its own can wake up instead of polling.
void set_surface_dirtied_hook(void (*hook)());

// What a window wants of the screen, worked out once by BWindow from its
// look, feel and flags. The back ends read only this, never the flags.
struct WindowIntent {
    // A menu or another pop-up: no frame, above the other windows, not in
    // the task bar; a click does not give it the keyboard, nor does the
    // closing of another window.
    bool popup = false;
    // The user may change its size (the size limits still hold).
    bool resizable = true;
    // Gets the keyboard when it is shown (and, unless a pop-up, clicked).
    bool takesFocus = true;
    // A dialog: kept above its parent window (when it has one).
    bool dialog = false;

    bool operator==(const WindowIntent& o) const
    {
        return popup == o.popup && resizable == o.resizable && takesFocus == o.takesFocus &&
               dialog == o.dialog;
    }
    bool operator!=(const WindowIntent& o) const { return !(*this == o); }
};

struct WindowParams {
    int32 x = 0, y = 0;          // screen position of the content's left-top
    int32 width = 1, height = 1; // content size in pixels
    std::string title;
    WindowIntent intent;
    // Size limits in pixels.
    int32 minWidth = 1, maxWidth = 1 << 20, minHeight = 1, maxHeight = 1 << 20;
};

// A rectangle of the screen in pixels.
struct ScreenArea {
    int32 x = 0, y = 0, width = 0, height = 0;
};

class DisplayBackend
{
public:
    virtual ~DisplayBackend() {}

    virtual const char* Name() const = 0;
    // The main screen's size in pixels.
    virtual void ScreenSize(int32* width, int32* height);
    // The part of the main screen that windows may use: without the panels
    // and docks of the desktop. The whole screen by default.
    virtual ScreenArea WorkArea();

    // Makes a native window (hidden); `target` receives its messages. Returns
    // an id > 0, or a negative status.
    virtual int32 CreateWindow(const WindowParams& wanted, std::shared_ptr<WindowSurface> surface,
                               const BMessenger& target) = 0;
    virtual void DestroyWindow(int32 id) = 0;
    virtual void ShowWindow(int32 id, bool show) {}
    virtual void MoveWindow(int32 id, int32 x, int32 y) {}
    virtual void ResizeWindow(int32 id, int32 width, int32 height) {}
    virtual void SetTitle(int32 id, const char* title) {}
    virtual void SetSizeLimits(int32 id, int32 minWidth, int32 maxWidth, int32 minHeight,
                               int32 maxHeight)
    {
    }
    virtual void SetIntent(int32 id, const WindowIntent& intent) {}
    // Keeps the window above `parentId` (0: no parent) and lets a window
    // manager treat it as that window's dialog.
    virtual void SetParent(int32 id, int32 parentId) {}
    // The whole screen, no frame: through the window manager's full-screen
    // state when there is one. The window hears of the new size and position
    // as changes it did not ask for ("kit:native").
    virtual void SetFullScreen(int32 id, bool fullScreen) {}
    // At its first showing the window goes where the window manager puts
    // it, or without one where it covers no other window (free_place); it
    // hears of its place as a change it did not ask for.
    virtual void PlaceAutomatically(int32 id) {}
    virtual void Minimize(int32 id, bool minimize) {}
    virtual void Activate(int32 id) {}
    // Asks the desktop to draw the user's eye to the window until it is
    // focused (the urgency hint on X11).
    virtual void RequestAttention(int32 id) {}
    // Shows the changed parts of the surface now; with `wait`, returns once
    // they are on the screen.
    virtual void Present(int32 id, bool wait) {}

    virtual bool SetClipboardText(const char* text);
    virtual bool GetClipboardText(std::string* text);
    // The X primary selection: what was selected last (anywhere), pasted by
    // the middle button.
    virtual bool SetPrimaryText(const char* text);
    virtual bool GetPrimaryText(std::string* text);

protected:
    std::string fClipboard; // for back ends without a system clipboard
    std::string fPrimary;
    std::mutex fClipboardLock;
};

// The back end of this process, made on first use: headless when the
// switch DISPLAY (kit::app_getenv) is "headless" or use_headless_display was
// called, sdl otherwise.
DisplayBackend* display();
// Chooses the headless back end with a screen of this size; call before the
// first window.
void use_headless_display(int32 width, int32 height);
bool display_is_headless();

// Opens the display now (call it in the thread that will run
// BApplication::Run, before the first window): B_OK, or a failure with its
// reason, for the application to say in one line before it exits. The
// headless display always opens.
status_t open_display(std::string* reason);
// B_OK while the display is usable (or not tried yet); after a failure to
// open it, that failure (and its reason). A display that failed to open
// asks the application to quit; it never ends the process itself.
status_t display_status(std::string* reason);

// One picture of the program's icon: width * height words, rows from the
// top, each pixel 0xAARRGGBB (alpha not premultiplied).
struct IconPicture {
    int32 width = 0, height = 0;
    std::vector<uint32> argb;
};
// The program's icon, in as many sizes as it has (the desktop picks the one
// it shows), for every window made from now on but pop-ups; call it before
// the first window. Any thread.
void set_window_icon(const std::vector<IconPicture>& pictures);
std::vector<IconPicture> window_icon();

// The system clipboard's text, from any thread.
bool set_clipboard_text(const char* text);
bool get_clipboard_text(std::string* text);
// The primary selection's text, from any thread.
bool set_primary_text(const char* text);
bool get_primary_text(std::string* text);

} // namespace kit
