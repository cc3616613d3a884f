// The headless back end: an in-memory screen for tests. Windows are placed
// exactly where they ask to be, the newest shown (or last activated) on top.
// Input is injected at screen points (the testing library's inject_* do it)
// and pixels are read back; everything is synchronous, so a test that waits
// for a window sees a deterministic picture.
#pragma once

#include <map>

#include <Point.h>

#include "DisplayBackend.h"
#include "FocusPolicy.h"

namespace kit
{

class HeadlessBackend : public DisplayBackend
{
public:
    HeadlessBackend(int32 width, int32 height);

    const char* Name() const override { return "headless"; }
    void ScreenSize(int32* width, int32* height) override;
    void SetScreenSize(int32 width, int32 height);
    // The colour of the screen where no window is (B_RGB32).
    void SetDesktopColor(uint32 pixel);
    ScreenArea WorkArea() override;
    // As a desktop's panels would leave it; an empty area: the whole screen.
    void SetWorkArea(const ScreenArea& area);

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
    // True from a request for attention until the window is active.
    bool WantsAttention(int32 id);

    // What the in-memory screen knows of a window (false when it has none
    // of that id).
    bool WindowState(int32 id, WindowParams* params, bool* shown, int32* parentId, bool* fullScreen);

    // Input, in screen coordinates. Mouse messages go to the window under
    // the point, or to the window that took the press until every button
    // is released; key messages to the active window.
    void MouseDown(BPoint where, uint32 buttons, uint32 modifiers, int32 clicks);
    void MouseMoved(BPoint where, uint32 modifiers);
    void MouseUp(BPoint where, uint32 modifiers);
    void KeyDown(const char* bytes, int32 key, uint32 modifiers);
    void KeyUp(const char* bytes, int32 key, uint32 modifiers);
    void DropText(BPoint where, const char* url);
    // As if the user had resized or closed the window.
    void UserResize(int32 id, int32 width, int32 height);
    void UserClose(int32 id);

    // Where the front-most shown window at a screen point sends its input
    // (an empty messenger when none is there).
    BMessenger TargetAt(BPoint where);

    // The composed screen: the desktop colour, shown windows back to front.
    void ComposeScreen(std::vector<uint32>* pixels, int32* width, int32* height);
    int32 PresentCount(int32 id);

private:
    struct Record {
        WindowParams wanted;
        std::shared_ptr<WindowSurface> surface;
        BMessenger target;
        bool shown = false;
        bool minimized = false;
        bool fullScreen = false;
        bool autoPlace = false; // the place is chosen at the first showing
        int32 parent = 0;
        ScreenArea before; // the place left for full screen
        bool attention = false;
        int32 presents = 0;
    };
    void PostGeometry(Record& r); // as changes the window did not ask for

    int32 WindowAt(BPoint where); // front-most shown window there, or 0
    void PostMouse(int32 id, uint32 what, BPoint where, uint32 buttons, uint32 modifiers,
                   int32 clicks);
    void PostKey(uint32 what, const char* bytes, int32 key, uint32 modifiers);
    void SetActive(int32 id);
    bool Usable(int32 id); // shown, not minimized, a normal window

    FocusPolicy fFocus;
    uint32 fDesktop = 0xff336698u;
    std::mutex fLock;
    int32 fWidth, fHeight;
    ScreenArea fWorkArea; // empty: the whole screen
    int32 fNextId = 1;
    std::map<int32, Record> fWindows;
    std::vector<int32> fOrder; // back to front
    int32 fActive = 0;
    int32 fCapture = 0; // window that took the press
    uint32 fButtons = 0;
    BPoint fPointer;
    int32 fPointerWindow = 0;
};

} // namespace kit
