// The SDL2 back end: one SDL window per BWindow, run by the main thread.
// Its loop is queued with kit::run_in_main_thread when the first window is
// made; it pumps the main thread's queue, turns SDL events into messages for
// the windows and presents every changed backing store at the screen's
// rate. Requests from other threads are queued and the loop is woken.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "DisplayBackend.h"
#include "FocusPolicy.h"

namespace kit
{

class SdlBackend : public DisplayBackend
{
public:
    SdlBackend();
    ~SdlBackend() override;

    const char* Name() const override { return "sdl"; }
    // Opens the display in the calling thread (the main thread) unless open;
    // B_OK, or a failure with the reason.
    status_t Open(std::string* reason);
    // A failure to open, with its reason; else B_OK.
    status_t OpenStatus(std::string* reason);
    void ScreenSize(int32* width, int32* height) override;
    ScreenArea WorkArea() override;

    int32 CreateWindow(const WindowParams& wanted, std::shared_ptr<WindowSurface> surface,
                       const BMessenger& target) override;
    void DestroyWindow(int32 id) override;
    void ShowWindow(int32 id, bool show) override;
    void MoveWindow(int32 id, int32 x, int32 y) override;
    void ResizeWindow(int32 id, int32 width, int32 height) override;
    void SetTitle(int32 id, const char* title) override;
    void SetSizeLimits(int32 id, int32 minWidth, int32 maxWidth, int32 minHeight,
                       int32 maxHeight) override;
    void SetIntent(int32 id, const WindowIntent& intent) override;
    void SetParent(int32 id, int32 parentId) override;
    void SetFullScreen(int32 id, bool fullScreen) override;
    void PlaceAutomatically(int32 id) override;
    void Minimize(int32 id, bool minimize) override;
    void Activate(int32 id) override;
    void RequestAttention(int32 id) override;
    void Present(int32 id, bool wait) override;

    bool SetClipboardText(const char* text) override;
    bool GetClipboardText(std::string* text) override;
    bool SetPrimaryText(const char* text) override;
    bool GetPrimaryText(std::string* text) override;

private:
    struct Native;

    // Runs fn in the display thread: at once there, else queued; with
    // `wait`, returns after it ran (or when the loop is gone).
    void Call(std::function<void()> fn, bool wait);
    // A selection's text set or read on the display thread through SDL's
    // setter or getter (the clipboard's or PRIMARY's).
    bool PutText(int (*set)(const char*), const char* text);
    bool TakeText(char* (*get)(), std::string* text);
    void EnsureStarted();
    void Loop();
    bool OpenDisplay(); // in the display thread
    void FailOpen(const std::string& reason);
    void HandleEvent(const void* event);
    // A size or position the native window reports: the window's own
    // request (late or not), or a change it did not ask for.
    void SizeSeen(Native* n, int32 width, int32 height);
    void PositionSeen(Native* n, int32 x, int32 y);
    // Requests that got no answer in time: the native window's state is
    // what it is, and the window hears of it.
    void ExpireRequests();
    void ApplyLimits(Native* n);
    // Resizable or held at its size (SDL_SetWindowResizable, but on X11
    // through the size hints).
    void SetResizable(Native* n, bool resizable);
    bool OnX11() const;
    // Out of the window manager's full screen and given its old size back:
    // the limits and a move asked for meanwhile apply now.
    void Restored(Native* n);
    ScreenArea WorkAreaNow(); // in the display thread
    void PostGeometry(Native* n, bool moved, bool resized);
    static void Watchdog(SdlBackend* self);
    void PresentAll(bool force);
    bool PresentOne(Native* n);
    bool PresentDirect(Native* n);
    static void MarkPresented(Native* n, WindowSurface* s);
    static void TakeBackSurface(Native* n);
    Native* FindByWindowId(uint32 sdlId);
    void SetActive(Native* n); // NULL: none
    // Raises the window and gives it the keyboard, as a window manager
    // would (there may be none).
    void GiveKeyboard(int32 id);
    // After a window was hidden or went away: the keyboard goes where the
    // focus policy says.
    void KeyboardAfterGone(int32 goneId);

    std::mutex fLock; // guards the queue, the flags and fNatives' map itself
    std::condition_variable fDone;
    std::deque<std::function<void()>> fQueue;
    bool fStarted = false;
    bool fRunning = false; // the loop is alive
    bool fStopped = false; // the loop ended; requests are dropped
    bool fOpened = false;
    bool fOpenFailed = false;
    std::string fOpenError;
    void* fXDisplay = nullptr; // SDL's X connection, when on X11
    uint32 fWakeEvent = 0;
    int32 fNextId = 1;
    std::map<int32, Native*> fNatives; // touched only in the display thread
    int32 fScreenWidth = 0, fScreenHeight = 0;
    uint32 fButtons = 0;
    int32 fLastKey = 0; // SDL's key code of the last key pressed
    int32 fActive = 0; // id of the active window
    FocusPolicy fFocus;
};

} // namespace kit
