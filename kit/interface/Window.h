// BWindow: a looper with its own thread that owns a tree of views and a
// backing store (a 32-bit picture of its content) shown by the display back
// end. The thread starts with the first Show().
#pragma once

#include <memory>
#include <vector>

#include <Looper.h>
#include <Point.h>
#include <Rect.h>
#include <Region.h>
#include <String.h>
#include <View.h>

class BButton;
class BMessage;
class BMessageRunner;

enum window_type {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

enum window_look {
    B_BORDERED_WINDOW_LOOK = 20,
    B_NO_BORDER_WINDOW_LOOK = 19,
    B_TITLED_WINDOW_LOOK = 1,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel {
    B_NORMAL_WINDOW_FEEL = 0,
    B_MODAL_SUBSET_WINDOW_FEEL = 2,
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_MODAL_ALL_WINDOW_FEEL = 3,
    B_FLOATING_SUBSET_WINDOW_FEEL = 5,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_ALL_WINDOW_FEEL = 6,
};

// Window flags.
enum {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_AVOID_FRONT = 0x00000080,
    B_AVOID_FOCUS = 0x00002000,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    B_OUTLINE_RESIZE = 0x00001000,
    B_NO_WORKSPACE_ACTIVATION = 0x00000100,
    B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
    B_AUTO_UPDATE_SIZE_LIMITS = 0x00200000,
};

#define B_CURRENT_WORKSPACE 0u
#define B_ALL_WORKSPACES 0xffffffffu

namespace kit
{
struct WindowSurface;
class ViewAccess;
} // namespace kit

class BWindow : public BLooper
{
public:
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    virtual ~BWindow();

    // Looper.
    virtual void Quit();
    virtual bool QuitRequested();
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    virtual void MessageReceived(BMessage* message);

    // Hooks.
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void WindowActivated(bool active);
    virtual void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces);
    virtual void ScreenChanged(BRect screenSize, color_space depth);
    virtual void MenusBeginning();
    virtual void MenusEnded();
    virtual void Zoom(BPoint origin, float width, float height);
    virtual void Minimize(bool minimize);

    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    bool IsMinimized() const;
    void Activate(bool active = true);
    // Asks the desktop to draw the user's eye to this window until it is
    // focused (an alarm in a window behind others).
    void RequestAttention();
    bool IsActive() const;
    void Zoom();

    const char* Title() const;
    void SetTitle(const char* title);
    window_look Look() const { return fLook; }
    window_feel Feel() const { return fFeel; }
    status_t SetLook(window_look look);
    status_t SetFeel(window_feel feel);
    uint32 Flags() const { return fFlags; }
    status_t SetFlags(uint32 flags);
    uint32 Workspaces() const { return fWorkspaces; }
    void SetWorkspaces(uint32 workspaces) { fWorkspaces = workspaces; }

    // The content area in screen coordinates. Without a window manager the
    // window sits exactly where it was placed.
    BRect Frame() const;
    BRect Bounds() const;
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void ResizeBy(float dw, float dh);
    void ResizeTo(float width, float height);
    void CenterOnScreen();
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
    void SetZoomLimits(float maxWidth, float maxHeight);

    // The views.
    void AddChild(BView* child, BView* before = NULL);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* FindView(BPoint point) const;
    BView* CurrentFocus() const { return fFocus; }
    BView* LastMouseMovedView() const { return fLastMouseMoved; }

    void ConvertToScreen(BPoint* point) const;
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const;
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertToScreen(BRect* rect) const;
    BRect ConvertToScreen(BRect rect) const;
    void ConvertFromScreen(BRect* rect) const;
    BRect ConvertFromScreen(BRect rect) const;

    // Presentation.
    void DisableUpdates();
    void EnableUpdates();
    void BeginViewTransaction();
    void EndViewTransaction();
    bool InViewTransaction() const { return fTransaction > 0; }
    // Shows what was drawn (on SDL at the display thread's next present,
    // within 15 ms); Sync shows it at once and waits until it is shown.
    void Flush() const;
    void Sync() const;
    // Runs the pending update pass now (erase and Draw of invalid views).
    void UpdateIfNeeded();
    bool NeedsUpdate() const;

    // Keyboard.
    // The Command key is Ctrl on Linux: B_COMMAND_KEY in modifiers matches
    // a Ctrl press. key is compared case-insensitively.
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target);
    void RemoveShortcut(uint32 key, uint32 modifiers);
    bool HasShortcut(uint32 key, uint32 modifiers);
    // The button that Enter presses when the focus view does not use the
    // key itself. The button's view is found through its BHandler part.
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const { return fDefaultButton; }

    void SetPulseRate(bigtime_t rate);
    bigtime_t PulseRate() const { return fPulseRate; }

    void SetKeyMenuBar(BView* menuBar) { fKeyMenuBar = menuBar; }
    BView* KeyMenuBar() const { return fKeyMenuBar; }

    bool IsFront() const { return IsActive(); }
    bool IsModal() const;
    bool IsFloating() const;

    // Kit extensions for a Linux desktop.
    // The whole screen with no frame: the window manager's full-screen state
    // when there is one, else the screen's size at (0, 0). The window's new
    // size and position arrive as FrameResized and FrameMoved; leaving gives
    // back the size and place it had.
    status_t SetFullScreen(bool fullScreen);
    bool IsFullScreen() const { return fFullScreen; }
    // Makes this window a dialog of `parent` (NULL: none): a window manager
    // keeps it above its parent and may centre it there.
    void SetTransientFor(BWindow* parent);
    // Call before the first Show: the desktop chooses the place (the window
    // manager, or without one the first spot where the window covers no
    // other); FrameMoved tells where it went. A MoveTo later places it as
    // usual.
    void LetDesktopPlace();

protected:
    // BLooper's hooks: each finished message may leave invalid views, and
    // the pulse is timed work.
    virtual void DispatchFinished();
    virtual bigtime_t NextWakeup();
    virtual void Wakeup();

private:
    friend class BView;
    friend class kit::ViewAccess;

    BWindow(const BWindow&) = delete;
    BWindow& operator=(const BWindow&) = delete;

    void _Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
               uint32 workspace);
    void _ApplySize(float width, float height, bool tellNative);
    void _IntentChanged(); // tells the back end what look, feel and flags now ask for
    void _HandleMouse(BMessage* message);
    void _HandleKey(BMessage* message);
    bool _HandleShortcut(BMessage* message);
    void _Navigate(bool backward);
    void _ViewRemoved(BView* view); // forgets pointers into a leaving subtree
    void _PulseTree(BView* view);
    bool _HasPulseViews(const BView* view) const;
    void _Update();
    void _DrawTree(BView* view, const BRegion& dirty, BRect dirtyFrame);
    void _InvalidateWindowRect(BRect rect); // window coordinates
    void _TreeChanged() { fClipGeneration++; }
    void _SetMouseEventMask(BView* view, uint32 mask, uint32 options, bool once);
    void _GetMouse(BPoint* where, uint32* buttons, bool checkQueue);
    BView* _DefaultButtonView() const;
    BView* _ViewAt(BView* view, BPoint where) const; // where in window coordinates
    void _Hold(int32 delta, bool updateFirst);

    BView* fTopView;
    BString fTitle;
    window_look fLook;
    window_feel fFeel;
    uint32 fFlags;
    uint32 fWorkspaces;
    BPoint fPosition; // screen position of the content's left-top
    float fMinWidth, fMaxWidth, fMinHeight, fMaxHeight;

    int32 fShowLevel = 1; // hidden while > 0
    bool fMinimized = false;
    bool fFullScreen = false;
    bool fActive = false;
    bool fStarted = false;
    int32 fNativeId = -1;
    int32 fParentId = 0; // the native id of the window this one is a dialog of
    std::shared_ptr<kit::WindowSurface> fSurface;

    uint32 fClipGeneration = 1;
    BRegion fUpdateRegion; // window coordinates, waiting for the update pass
    bool fUpdatePending = false;
    int32 fUpdatesDeferred = 0;        // update passes put off behind waiting messages
    BView* fUpdatingView = NULL;       // the view whose Draw the pass is calling
    const BRegion* fUpdateClip = NULL; // and the part of it being updated
    int32 fUpdatesDisabled = 0;
    int32 fTransaction = 0;

    BView* fFocus = NULL;
    BView* fLastMouseMoved = NULL;
    BView* fMouseTracker = NULL; // SetMouseEventMask(B_POINTER_EVENTS) target
    bool fTrackerOnce = false;   // SetMouseEventMask: ends when the buttons are released
    bool fTrackerInside = false; // the pointer was last inside the tracking view
    BView* fKeyMenuBar = NULL;
    BButton* fDefaultButton = NULL;
    uint32 fButtons = 0;
    BPoint fMousePosition; // window coordinates

    struct Shortcut {
        uint32 key;
        uint32 modifiers;
        BMessage* message;
        BHandler* target;
    };
    std::vector<Shortcut> fShortcuts;

    bigtime_t fPulseRate = 500000;
    bigtime_t fNextPulse = 0;
};
