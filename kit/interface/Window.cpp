/*
 * Runs a window as a message loop around a tree of views, a shared pixel surface and a native
 * window made by the display back end. Invalidated areas gather in one update region; after a
 * message is dispatched, an update pass erases and draws the views that the region touches, while
 * a hold count on the surface keeps half-drawn pictures off the screen. Input and geometry
 * messages enter through DispatchMessage, which passes them to views or hooks. Input handling
 * follows remembered pointers into the tree, so a view that leaves must first be cleared from them
 * by _ViewRemoved.
 */
#include "Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Messenger.h>

#include "DisplayBackend.h"
#include "InputEvents.h"
#include "WindowPrivate.h"

#include <Button.h>
#include <Font.h>
#include <MenuBar.h>

namespace
{

// Packs a colour as 0xffRRGGBB. The alpha byte is forced to 255 and the colour's own alpha
// ignored, so red 16, green 32, blue 48 gives 0xff102030.
uint32 to_pixel(rgb_color c)
{
    return 0xff000000u | ((uint32)c.red << 16) | ((uint32)c.green << 8) | c.blue;
}

// Splits the older single window type into a look and a feel. The feel starts out normal and is
// replaced just for modal and floating windows; a type without a case gets the titled look.
void look_and_feel(window_type type, window_look* look, window_feel* feel)
{
    *feel = B_NORMAL_WINDOW_FEEL;
    switch (type) {
    case B_DOCUMENT_WINDOW:
        *look = B_DOCUMENT_WINDOW_LOOK;
        break;
    case B_MODAL_WINDOW:
        *look = B_MODAL_WINDOW_LOOK;
        *feel = B_MODAL_APP_WINDOW_FEEL;
        break;
    case B_BORDERED_WINDOW:
        *look = B_BORDERED_WINDOW_LOOK;
        break;
    case B_FLOATING_WINDOW:
        *look = B_FLOATING_WINDOW_LOOK;
        *feel = B_FLOATING_APP_WINDOW_FEEL;
        break;
    default:
        *look = B_TITLED_WINDOW_LOOK;
        break;
    }
}

// Turns a platform width (right - left) into a pixel count, which is one more: a width of 99
// covers 100 pixels, and a width of 0 still covers one. Sizes for the surface and the native
// window must pass through here, or they come out one pixel short.
int32 px(float width)
{
    return (int32)std::lround(width) + 1;
}

// The neutral intent the back ends act on, from the platform's look, feel
// and flags.
kit::WindowIntent intent_of(window_look look, window_feel feel, uint32 flags, bool hasParent)
{
    kit::WindowIntent intent;
    intent.popup = look == B_NO_BORDER_WINDOW_LOOK;
    // One axis flag alone does not make the window fixed: B_NOT_H_RESIZABLE by itself still leaves
    // the intent resizable, and it takes both axis flags or B_NOT_RESIZABLE to change that.
    bool fixed = (flags & B_NOT_RESIZABLE) != 0 ||
                 ((flags & B_NOT_H_RESIZABLE) != 0 && (flags & B_NOT_V_RESIZABLE) != 0);
    intent.resizable = !intent.popup && !fixed;
    // A pop-up that does not avoid the focus takes the keyboard while it is
    // shown (a menu opened by the keyboard), but is never given it back.
    intent.takesFocus = (flags & B_AVOID_FOCUS) == 0;
    bool modal = feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_SUBSET_WINDOW_FEEL ||
                 feel == B_MODAL_ALL_WINDOW_FEEL;
    bool floating = feel == B_FLOATING_APP_WINDOW_FEEL || feel == B_FLOATING_SUBSET_WINDOW_FEEL ||
                    feel == B_FLOATING_ALL_WINDOW_FEEL;
    // A pop-up is never a dialog, even with a modal feel or a parent. For other windows a parent
    // is enough, which is why SetTransientFor has the intent worked out again.
    intent.dialog = !intent.popup && (modal || floating || look == B_MODAL_WINDOW_LOOK || hasParent);
    return intent;
}

} // namespace

namespace kit
{
// The caller gets a share in the surface's ownership, so the pixels stay valid for as long as it
// keeps the pointer, even if the window goes first.
std::shared_ptr<WindowSurface> ViewAccess::Surface(const BWindow* window)
{
    return window->fSurface;
}
int32 ViewAccess::NativeId(const BWindow* window)
{
    return window->fNativeId;
}
} // namespace kit

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title, B_DISPLAY_PRIORITY)
{
    window_look look;
    window_feel feel;
    look_and_feel(type, &look, &feel);
    _Init(frame, title, look, feel, flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
    : BLooper(title, B_DISPLAY_PRIORITY)
{
    _Init(frame, title, look, feel, flags, workspace);
}

// Common part of both constructors. The order follows what each step needs: the top view supplies
// the surface's background colour, the native window is given the finished surface and a messenger
// to this looper, and the first invalidation comes last. The loop does not run yet; the first Show
// starts it.
void BWindow::_Init(BRect frame, const char* title, window_look look, window_feel feel,
                    uint32 flags, uint32 workspace)
{
    kit::apply_ui_scale();
    fTitle = title != NULL ? title : "";
    fLook = look;
    fFeel = feel;
    fFlags = flags;
    fWorkspaces = workspace;
    fMinWidth = 0;
    fMinHeight = 0;
    fMaxWidth = 32767;
    fMaxHeight = 32767;
    // Whole coordinates are kept, so that the casts to int32 for the native window lose nothing:
    // 10.6 becomes 11 here, where a cast alone would give 10.
    fPosition = BPoint(std::round(frame.left), std::round(frame.top));
    // A frame whose right edge lies left of its left edge ends up with width 0, which is still one
    // pixel.
    float w = std::max(0.0f, std::round(frame.Width()));
    float h = std::max(0.0f, std::round(frame.Height()));

    fTopView = new BView(BRect(0, 0, w, h), "top view", B_FOLLOW_ALL, B_WILL_DRAW);
    fTopView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    // The top view has no parent to attach it through, so its link to the window and its place
    // among the handlers are set by hand. The destructor undoes both by hand too.
    fTopView->fWindow = this;
    AddHandler(fTopView);

    fSurface = std::make_shared<kit::WindowSurface>();
    fSurface->Resize(px(w), px(h), to_pixel(fTopView->ViewColor()));
    fSurface->ClearDirty();

    kit::WindowParams wanted;
    wanted.x = (int32)fPosition.x;
    wanted.y = (int32)fPosition.y;
    wanted.width = px(w);
    wanted.height = px(h);
    wanted.title = fTitle.String();
    wanted.intent = intent_of(look, feel, flags, false);
    fNativeId = kit::display()->CreateWindow(wanted, fSurface, BMessenger(this));
    kit::register_window_looper(this);
    _InvalidateWindowRect(fTopView->Bounds());
}

BWindow::~BWindow()
{
    kit::unregister_window_looper(this);
    // The views go first, while the window is still whole for their hooks.
    fTopView->_Detach();
    // The parent link is cut before the delete, so that a child's destructor cannot reach back
    // through it into the list this loop is walking.
    for (BView* child : fTopView->fChildren) {
        child->fParent = NULL;
        delete child;
    }
    fTopView->fChildren.clear();
    RemoveHandler(fTopView);
    fTopView->fWindow = NULL;
    delete fTopView;
    fTopView = NULL;
    // These pointers led into the tree just deleted.
    fFocus = fLastMouseMoved = fMouseTracker = NULL;

    if (fNativeId > 0)
        kit::display()->DestroyWindow(fNativeId);
    // The window owns the shortcut messages from AddShortcut on; the targets belong to others and
    // are left alone.
    for (Shortcut& s : fShortcuts)
        delete s.message;
}

void BWindow::Quit()
{
    // A show level of zero or less means the window is on screen, so it is taken off before the
    // loop ends.
    if (fNativeId > 0 && fShowLevel <= 0)
        kit::display()->ShowWindow(fNativeId, false);
    if (fFlags & B_QUIT_ON_WINDOW_CLOSE)
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    // Must stay last: quitting a looper deletes it, and no member may be touched afterwards.
    BLooper::Quit();
}

bool BWindow::QuitRequested()
{
    return true;
}

// ---- hooks ----------------------------------------------------------------

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}
void BWindow::WorkspacesChanged(uint32, uint32) {}
void BWindow::ScreenChanged(BRect, color_space) {}
void BWindow::MenusBeginning() {}
void BWindow::MenusEnded() {}
void BWindow::Zoom(BPoint, float, float) {}
void BWindow::Zoom() {}

void BWindow::Minimize(bool minimize)
{
    // This check also serves a change that came from the native side: DispatchMessage has then set
    // fMinimized already, so the call ends here and the back end is not asked to do it again.
    if (fMinimized == minimize)
        return;
    fMinimized = minimize;
    if (fNativeId > 0)
        kit::display()->Minimize(fNativeId, minimize);
}

bool BWindow::IsMinimized() const
{
    return fMinimized;
}

void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

// ---- showing --------------------------------------------------------------

void BWindow::Show()
{
    // The result is kept so that Unlock matches a Lock that really succeeded.
    bool locked = Lock();
    // More Shows than Hides leave the window shown, nothing more.
    if (fShowLevel > 0) {
        // The level counts the Hides still open. After two Hides the first Show goes from 2 to 1
        // and changes nothing on screen; the second reaches 0 and shows the window.
        fShowLevel--;
        if (fShowLevel == 0) {
            _TreeChanged();
            fTopView->_InvalidateVisible();
            kit::display()->ShowWindow(fNativeId, true);
        }
    }
    // The first Show starts the loop even if the level stays above zero, so a window hidden in
    // advance still handles its messages. The choice is made under the lock, but Run is called
    // after it is released.
    bool start = !fStarted;
    fStarted = true;
    if (locked)
        Unlock();
    if (start)
        Run();
    else
        WakeLoop(); // the pulse may have to start again
}

void BWindow::Hide()
{
    bool locked = Lock();
    fShowLevel++;
    // Further Hides just deepen the count; the native window is already off the screen.
    if (fShowLevel == 1) {
        kit::display()->ShowWindow(fNativeId, false);
        _TreeChanged();
    }
    if (locked)
        Unlock();
}

bool BWindow::IsHidden() const
{
    return fShowLevel > 0;
}

void BWindow::Activate(bool active)
{
    // Activate(false) does nothing. Even for true this is a request: fActive changes when
    // B_WINDOW_ACTIVATED arrives, so IsActive may still answer false right after this call.
    if (active && fNativeId > 0)
        kit::display()->Activate(fNativeId);
}

void BWindow::RequestAttention()
{
    if (fNativeId > 0)
        kit::display()->RequestAttention(fNativeId);
}

bool BWindow::IsActive() const
{
    return fActive;
}

bool BWindow::IsModal() const
{
    return fFeel == B_MODAL_APP_WINDOW_FEEL || fFeel == B_MODAL_SUBSET_WINDOW_FEEL ||
           fFeel == B_MODAL_ALL_WINDOW_FEEL;
}

bool BWindow::IsFloating() const
{
    return fFeel == B_FLOATING_APP_WINDOW_FEEL || fFeel == B_FLOATING_SUBSET_WINDOW_FEEL ||
           fFeel == B_FLOATING_ALL_WINDOW_FEEL;
}

const char* BWindow::Title() const
{
    return fTitle.String();
}

void BWindow::SetTitle(const char* title)
{
    fTitle = title != NULL ? title : "";
    SetName(fTitle.String());
    kit::display()->SetTitle(fNativeId, fTitle.String());
}

status_t BWindow::SetLook(window_look look)
{
    fLook = look;
    _IntentChanged();
    return B_OK;
}

status_t BWindow::SetFeel(window_feel feel)
{
    fFeel = feel;
    _IntentChanged();
    return B_OK;
}

status_t BWindow::SetFlags(uint32 flags)
{
    fFlags = flags;
    _IntentChanged();
    return B_OK;
}

// Works out the intent afresh from the current look, feel, flags and parent, so the setters may be
// called in any order. The pop-up, dialog and resizable answers each depend on more than one of
// them or may change with any.
void BWindow::_IntentChanged()
{
    kit::display()->SetIntent(fNativeId, intent_of(fLook, fFeel, fFlags, fParentId > 0));
}

status_t BWindow::SetFullScreen(bool fullScreen)
{
    if (fullScreen == fFullScreen)
        return B_OK;
    // While this is set, MoveTo and ResizeTo return without effect, and a native resize is taken
    // over without regard to the size limits.
    fFullScreen = fullScreen;
    kit::display()->SetFullScreen(fNativeId, fullScreen);
    return B_OK;
}

void BWindow::LetDesktopPlace()
{
    kit::display()->PlaceAutomatically(fNativeId);
}

void BWindow::SetTransientFor(BWindow* parent)
{
    // A native id never changes once the window is made.
    int32 id = parent != NULL && parent != this ? parent->fNativeId : 0;
    // Zero stands for no parent, and a window named as its own parent counts as having none.
    if (id == fParentId)
        return;
    fParentId = id;
    kit::display()->SetParent(fNativeId, id);
    _IntentChanged();
}

// ---- geometry -------------------------------------------------------------

BRect BWindow::Frame() const
{
    // The position is kept in fPosition and the size in the top view; neither alone gives the
    // frame in screen coordinates.
    BRect b = fTopView->Frame();
    return BRect(fPosition.x, fPosition.y, fPosition.x + b.Width(), fPosition.y + b.Height());
}

BRect BWindow::Bounds() const
{
    return fTopView->Bounds();
}

void BWindow::MoveBy(float dx, float dy)
{
    MoveTo(fPosition.x + dx, fPosition.y + dy);
}

void BWindow::MoveTo(BPoint where)
{
    where.x = std::round(where.x);
    where.y = std::round(where.y);
    // Compared after rounding, so a move of less than half a pixel from a whole position neither
    // reaches the native window nor calls FrameMoved.
    if (where == fPosition || fFullScreen)
        return;
    fPosition = where;
    kit::display()->MoveWindow(fNativeId, (int32)where.x, (int32)where.y);
    // The new position is in force at once; the hook runs later from the queue. The message is
    // marked as not native, so that handling it leaves fPosition alone.
    BMessage moved;
    kit::make_moved(where, false, &moved);
    PostMessage(&moved);
}

void BWindow::ResizeBy(float dw, float dh)
{
    BRect b = Bounds();
    ResizeTo(b.Width() + dw, b.Height() + dh);
}

void BWindow::ResizeTo(float width, float height)
{
    if (fFullScreen)
        return; // the screen's size until the window leaves full screen
    // If the two limits disagreed the maximum would win here, but SetSizeLimits keeps it at or
    // above the minimum. With limits 100 and 300, a width of 350.4 becomes 300 and one of 120.6
    // becomes 121.
    width = std::round(std::min(std::max(width, fMinWidth), fMaxWidth));
    height = std::round(std::min(std::max(height, fMinHeight), fMaxHeight));
    width = std::max(width, 0.0f);
    height = std::max(height, 0.0f);
    BRect b = Bounds();
    // An unchanged size ends here, without a FrameResized. A layout that sets the same size again
    // from its FrameResized therefore does not keep itself going.
    if (width == b.Width() && height == b.Height())
        return;
    _ApplySize(width, height, true);
    // FrameResized runs from the queue, so a layout can drop stale ones.
    BMessage resized;
    kit::make_resized_to(width, height, false, &resized);
    PostMessage(&resized);
}

// Brings surface, views and, if asked, the native window to one size. Callers pass false for
// tellNative when the native window has that size already, so that it is not sent back its own
// change.
void BWindow::_ApplySize(float width, float height, bool tellNative)
{
    {
        // The back end shares this surface, so its pixels may be replaced only under the lock. The
        // block ends the lock before the views are resized: a std::mutex must not be locked again
        // by the thread that holds it.
        std::lock_guard<std::mutex> g(fSurface->lock);
        fSurface->Resize(px(width), px(height), to_pixel(fTopView->ViewColor()));
    }
    fTopView->ResizeTo(width, height);
    _TreeChanged();
    _InvalidateWindowRect(Bounds());
    if (tellNative)
        kit::display()->ResizeWindow(fNativeId, px(width), px(height));
}

void BWindow::CenterOnScreen()
{
    int32 sw, sh;
    kit::display()->ScreenSize(&sw, &sh);
    BRect b = Bounds();
    // On a screen 1920 wide, a width of 799 (800 pixels) gives 560.5, floored to 560, which leaves
    // 560 pixels on either side.
    MoveTo(std::floor((sw - b.Width()) / 2), std::floor((sh - b.Height()) / 2));
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
    // Negative minimums become 0, and a maximum below its minimum is raised to it: 200 and 100 end
    // up as 200 and 200. The current size is not touched here; the new limits count from the next
    // resize.
    fMinWidth = std::max(0.0f, minWidth);
    fMaxWidth = std::max(fMinWidth, maxWidth);
    fMinHeight = std::max(0.0f, minHeight);
    fMaxHeight = std::max(fMinHeight, maxHeight);
    // Adds the one pixel between a width and a pixel count, and caps the result before the cast,
    // since a float too large for int32 has no defined value there.
    auto clampPx = [](float v) { return (int32)std::min(v + 1.0f, 1048576.0f); };
    kit::display()->SetSizeLimits(fNativeId, clampPx(fMinWidth), clampPx(fMaxWidth),
                                  clampPx(fMinHeight), clampPx(fMaxHeight));
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                            float* maxHeight) const
{
    if (minWidth != NULL)
        *minWidth = fMinWidth;
    if (maxWidth != NULL)
        *maxWidth = fMaxWidth;
    if (minHeight != NULL)
        *minHeight = fMinHeight;
    if (maxHeight != NULL)
        *maxHeight = fMaxHeight;
}

void BWindow::SetZoomLimits(float, float) {}

// Window and screen coordinates differ by the window's position alone, so each of these
// conversions is one offset by fPosition, added on the way to the screen and subtracted on the way
// back.
void BWindow::ConvertToScreen(BPoint* p) const
{
    *p += fPosition;
}
BPoint BWindow::ConvertToScreen(BPoint p) const
{
    return p + fPosition;
}
void BWindow::ConvertFromScreen(BPoint* p) const
{
    *p -= fPosition;
}
BPoint BWindow::ConvertFromScreen(BPoint p) const
{
    return p - fPosition;
}
void BWindow::ConvertToScreen(BRect* r) const
{
    r->OffsetBy(fPosition);
}
BRect BWindow::ConvertToScreen(BRect r) const
{
    return r.OffsetByCopy(fPosition);
}
void BWindow::ConvertFromScreen(BRect* r) const
{
    r->OffsetBy(-fPosition);
}
BRect BWindow::ConvertFromScreen(BRect r) const
{
    return r.OffsetByCopy(-fPosition);
}

// ---- views ----------------------------------------------------------------

void BWindow::AddChild(BView* child, BView* before)
{
    // A window's children are really the top view's. The top view stays an inner detail:
    // BView::Parent reports NULL for these children, and FindView by point does not return it.
    fTopView->AddChild(child, before);
}
bool BWindow::RemoveChild(BView* child)
{
    return fTopView->RemoveChild(child);
}
int32 BWindow::CountChildren() const
{
    return fTopView->CountChildren();
}
BView* BWindow::ChildAt(int32 index) const
{
    return fTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
    return fTopView->FindView(name);
}

// Takes window coordinates. A point over the bare background finds the top view, which is reported
// as NULL, so a click there has no target.
BView* BWindow::FindView(BPoint point) const
{
    BView* v = _ViewAt(fTopView, point);
    return v == fTopView ? NULL : v;
}

// Finds the deepest visible view at a point. The point stays in window coordinates all the way
// down, each level taking off its own offset. A child is tried just where its parent contains the
// point, so parts that stick out of the parent cannot be hit.
BView* BWindow::_ViewAt(BView* view, BPoint where) const
{
    if (view->fHidden > 0)
        return NULL;
    BPoint local = where - view->_WindowOffset();
    if (!view->Bounds().Contains(local))
        return NULL;
    // Later children lie on top.
    for (size_t i = view->fChildren.size(); i-- > 0;) {
        if (BView* hit = _ViewAt(view->fChildren[i], where))
            return hit;
    }
    return view;
}

void BWindow::_ViewRemoved(BView* view)
{
    // Climbs from a remembered view towards the root, so pointers to the removed view and to
    // anything below it are both found. This needs the parent links from there up to the removed
    // view to be still in place.
    auto inside = [view](BView* v) {
        for (; v != NULL; v = v->fParent)
            if (v == view)
                return true;
        return false;
    };
    if (inside(fFocus))
        fFocus = NULL;
    if (inside(fLastMouseMoved))
        fLastMouseMoved = NULL;
    if (inside(fMouseTracker))
        fMouseTracker = NULL;
    if (inside(fKeyMenuBar))
        fKeyMenuBar = NULL;
    if (fDefaultButton != NULL && inside(_DefaultButtonView()))
        fDefaultButton = NULL;
}

BView* BWindow::_DefaultButtonView() const
{
    return fDefaultButton;
}

void BWindow::SetDefaultButton(BButton* button)
{
    if (button == fDefaultButton)
        return;
    // Read before the field changes, because both buttons have to be drawn again: the old one
    // without its default mark, the new one with it. NULL leaves the window without a default
    // button.
    BView* old = _DefaultButtonView();
    fDefaultButton = button;
    if (old != NULL)
        old->Invalidate();
    if (BView* v = _DefaultButtonView())
        v->Invalidate();
}

// ---- updates and presentation ---------------------------------------------

void BWindow::_InvalidateWindowRect(BRect rect)
{
    // The region carries the work and the message merely wakes the loop, so one in the queue is
    // enough: ten calls in a row add ten rectangles and post once.
    fUpdateRegion.Include(rect);
    if (!fUpdatePending) {
        fUpdatePending = true;
        PostMessage(kit::kMsgUpdate);
    }
}

bool BWindow::NeedsUpdate() const
{
    return fUpdateRegion.CountRects() > 0;
}

void BWindow::UpdateIfNeeded()
{
    // Once the loop has a thread, drawing is left to it, and a call from elsewhere returns at
    // once. A negative thread id means there is no loop yet, so the caller may draw.
    if (Thread() >= 0 && Thread() != find_thread(NULL))
        return;
    _Update();
}

void BWindow::_Update()
{
    // fUpdatingView is set while a view's Draw runs, so a Draw that asks for an update does not
    // start a second pass inside the first.
    if (fUpdateRegion.CountRects() == 0 || fUpdatingView != NULL)
        return;
    // The region is copied and emptied before drawing, so whatever a Draw hook invalidates is
    // gathered for the next pass and not wiped out with this one.
    BRegion dirty(fUpdateRegion);
    fUpdateRegion.MakeEmpty();
    // Never show a view erased but not yet drawn again.
    _Hold(1, false);
    _DrawTree(fTopView, dirty, dirty.Frame());
    fUpdatingView = NULL;
    fUpdateClip = NULL;
    // The false matters: with true, a view that invalidates itself in Draw would make _Hold call
    // _Update again from in here, over and over.
    _Hold(-1, false);
}

void BWindow::_DrawTree(BView* view, const BRegion& dirty, BRect dirtyFrame)
{
    if (view->fHidden > 0)
        return;
    // Must come before the test of fClippedFrame, which is cached together with the visible region
    // and would otherwise be out of date.
    const BRegion& visible = view->_VisibleRegion();
    // A view away from the dirty area has nothing to draw, nor have its
    // children, which lie inside it: a status line's update walks only its
    // own branch, not the whole tree with a region operation per view.
    if (!view->fClippedFrame.Intersects(dirtyFrame))
        return;
    // A copy of its own, so that a Draw hook which moves views and renews the cached region does
    // not change the clip in use.
    BRegion clip(visible);
    clip.IntersectWith(&dirty);
    if (clip.CountRects() > 0) {
        // The background is erased for a view without B_WILL_DRAW too; such a view just gets no
        // Draw call.
        view->_EraseBackground(clip);
        if (view->fFlags & B_WILL_DRAW) {
            // The hook gets the clip's bounding box in view coordinates: a clip frame of (30, 40,
            // 59, 59) at offset (20, 30) becomes (10, 10, 39, 29). The box can cover more than the
            // clip, so fUpdateClip holds the exact region meanwhile.
            BRect update = clip.Frame().OffsetByCopy(-view->_WindowOffset());
            fUpdatingView = view;
            fUpdateClip = &clip;
            view->Draw(update);
            fUpdatingView = NULL;
            fUpdateClip = NULL;
        }
    }
    // Children come after their parent and in list order, so later ones cover earlier ones. The
    // size is read again each round because a Draw hook may change the list.
    for (size_t i = 0; i < view->fChildren.size(); i++)
        _DrawTree(view->fChildren[i], dirty, dirtyFrame);
}

// Adds delta to the surface's hold count and presents the surface when the count falls back to
// zero. Disabled updates, view transactions and the update pass share this count and so may nest:
// with two holds open, ending the first leaves 1 and presents nothing.
void BWindow::_Hold(int32 delta, bool updateFirst)
{
    // Before a hold ends in the window's own thread, the views it moved are
    // drawn, so that the whole change appears at once.
    if (updateFirst && delta < 0 && fUpdatingView == NULL && fUpdateRegion.CountRects() > 0 &&
        fUpdatesDisabled + fTransaction == 0 && Thread() == find_thread(NULL)) {
        // Runs while the ending hold still counts. The pass takes the count from 1 to 2 and back
        // to 1, so it presents nothing itself, and the step to 0 below shows the whole change
        // once.
        _Update();
    }
    bool released;
    {
        std::lock_guard<std::mutex> g(fSurface->lock);
        fSurface->hold = std::max<int32>(0, fSurface->hold + delta);
        // Decided under the lock, but acted on after it is released, since the back end works on
        // the same surface and lock.
        released = fSurface->hold == 0 && delta < 0;
    }
    if (released)
        Flush();
}

void BWindow::DisableUpdates()
{
    fUpdatesDisabled++;
    _Hold(1, true);
}

void BWindow::EnableUpdates()
{
    // A call without a matching DisableUpdates is ignored; otherwise it would take away a hold
    // that belongs to a transaction or an update pass.
    if (fUpdatesDisabled <= 0)
        return;
    // Lowered before the call, because _Hold draws first only if no other disable or transaction
    // is open.
    fUpdatesDisabled--;
    _Hold(-1, true);
}

void BWindow::BeginViewTransaction()
{
    fTransaction++;
    _Hold(1, true);
}

void BWindow::EndViewTransaction()
{
    // Transactions have a counter of their own, so a surplus end cannot undo a DisableUpdates.
    if (fTransaction <= 0)
        return;
    fTransaction--;
    _Hold(-1, true);
}

void BWindow::Flush() const
{
    kit::display()->Present(fNativeId, false);
}

void BWindow::Sync() const
{
    kit::display()->Present(fNativeId, true);
}

// ---- input ----------------------------------------------------------------

void BWindow::_SetMouseEventMask(BView* view, uint32 mask, uint32 options, bool once)
{
    // There is one tracker at a time: a view asking for pointer events replaces the previous one,
    // while a mask without that bit releases just the view that is tracking now.
    if (mask & B_POINTER_EVENTS) {
        fMouseTracker = view;
        fTrackerOnce = once;
        // Records where the pointer is at the start, so that the first tracked move over the view
        // reports B_INSIDE_VIEW and not a false B_ENTERED_VIEW.
        fTrackerInside = view->Bounds().Contains(fMousePosition - view->_WindowOffset());
    } else if (fMouseTracker == view) {
        fMouseTracker = NULL;
    }
}

void BWindow::_GetMouse(BPoint* where, uint32* buttons, bool checkQueue)
{
    *where = fMousePosition;
    *buttons = fButtons;
    if (!checkQueue)
        return;
    // A handler that polls the mouse keeps the loop from running: read the
    // newest pointer state from the queue instead.
    BMessageQueue* queue = MessageQueue();
    if (!queue->Lock())
        return;
    // Walks to the end, as later messages are newer and the last mouse message must win. The
    // messages are read but not removed, so their hooks still run in turn.
    for (int32 i = 0; BMessage* m = queue->FindMessage(i); i++) {
        kit::MouseInput in;
        if (!kit::read_mouse(*m, &in))
            continue;
        *where = in.where;
        *buttons = in.buttons;
    }
    queue->Unlock();
}

void BWindow::_HandleMouse(BMessage* message)
{
    kit::MouseInput in;
    if (!kit::read_mouse(*message, &in))
        return;
    BPoint where = in.where;
    uint32 buttons = in.buttons; // after a release: the buttons still held
    // Stored before any hook runs, so that _GetMouse and _SetMouseEventMask work with the event
    // being handled.
    fMousePosition = where;
    fButtons = buttons;

    BView* under = FindView(where);
    BView* target = fMouseTracker != NULL ? fMouseTracker : under;
    // Gives the point in the coordinates of v and puts it in the message as well. The old field is
    // removed first, because one move may go to two views, the one left and the one entered.
    auto local = [&](BView* v) {
        BPoint p = where - v->_WindowOffset();
        message->RemoveName("be:view_where");
        message->AddPoint("be:view_where", p);
        return p;
    };

    switch (message->what) {
    case B_MOUSE_DOWN:
        if (target != NULL)
            target->MouseDown(local(target));
        break;
    case B_MOUSE_UP: {
        if (target != NULL)
            target->MouseUp(local(target));
        // One-time tracking lasts until the last button is up: with two held, the first release
        // still leaves a bit in buttons and the tracker stays. The tracker is tested again because
        // MouseUp may have dropped it.
        if (buttons == 0 && fTrackerOnce && fMouseTracker != NULL) {
            fMouseTracker->fEventMask = 0;
            fMouseTracker = NULL;
            fTrackerOnce = false;
        }
        break;
    }
    case B_MOUSE_MOVED: {
        const BMessage* drag = NULL;
        if (fMouseTracker != NULL) {
            // The tracking view hears of every move; over one of its own
            // children the pointer still counts as inside it.
            BView* t = fMouseTracker;
            BPoint p = local(t);
            bool inside = t->Bounds().Contains(p) && under != NULL;
            uint32 transit = inside ? (fTrackerInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
                                    : (fTrackerInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
            // The state is stored before the hook, which may remove the view or hand the tracking
            // to another.
            fTrackerInside = inside;
            fLastMouseMoved = under;
            t->MouseMoved(p, transit, drag);
            break;
        }
        BView* last = fLastMouseMoved;
        // Stored before the exit hook, so that _ViewRemoved can clear it if the hook removes the
        // view under the pointer. The comparison below then fails and the removed view is not
        // called.
        fLastMouseMoved = under;
        if (last != under && last != NULL)
            last->MouseMoved(local(last), B_EXITED_VIEW, drag);
        // The exit hook may have removed views.
        if (under != NULL && fLastMouseMoved == under)
            under->MouseMoved(local(under), last != under ? B_ENTERED_VIEW : B_INSIDE_VIEW, drag);
        break;
    }
    }
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
    AddShortcut(key, modifiers, message, this);
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
    // From here on the window owns the message. Removing an equal shortcut first keeps at most one
    // entry for a key with its Shift and Option state, so the newest wins.
    if (message == NULL)
        return;
    RemoveShortcut(key, modifiers);
    // Letters are stored in lower case, so 'S' and 's' are the same key; a shortcut with Shift has
    // to say so in its modifiers.
    fShortcuts.push_back(Shortcut{(uint32)tolower((int)key), modifiers, message, target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
    key = (uint32)tolower((int)key);
    // Compares modifiers as _HandleShortcut does, by Shift and Option alone, so a shortcut is
    // found whether or not the caller names the Command key.
    const uint32 extra = B_SHIFT_KEY | B_OPTION_KEY;
    for (auto it = fShortcuts.begin(); it != fShortcuts.end(); ++it) {
        if (it->key == key && (it->modifiers & extra) == (modifiers & extra)) {
            delete it->message;
            fShortcuts.erase(it);
            // Leaves at once: the erase has made the iterator invalid, and there is no second
            // match to look for.
            return;
        }
    }
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers)
{
    key = (uint32)tolower((int)key);
    const uint32 extra = B_SHIFT_KEY | B_OPTION_KEY;
    for (const Shortcut& s : fShortcuts)
        if (s.key == key && (s.modifiers & extra) == (modifiers & extra))
            return true;
    return false;
}

// Returns true when the key was used up. Without the Command key nothing matches, whatever
// modifiers the shortcut was added with.
bool BWindow::_HandleShortcut(BMessage* message)
{
    kit::KeyInput in;
    if (!kit::read_key(*message, &in))
        return false;
    uint32 mods = in.modifiers;
    if ((mods & B_COMMAND_KEY) == 0)
        return false;
    int32 raw = kit::key_raw_char(*message);
    if (raw == 0)
        return false;
    uint32 key = (uint32)tolower(raw);
    // Shift and Option must match; Ctrl is the Command key itself.
    const uint32 extra = B_SHIFT_KEY | B_OPTION_KEY;
    for (const Shortcut& s : fShortcuts) {
        if (s.key != key || (s.modifiers & extra) != ((uint32)mods & extra))
            continue;
        // The stored message serves again at the next press, so a copy gets the time stamp and is
        // sent.
        BMessage copy(*s.message);
        copy.AddInt64("when", system_time());
        BHandler* target = s.target != NULL ? s.target : this;
        // A target in another looper is reached through that looper's queue, so that it runs in
        // its own thread. In this window too the message is posted, not called, and is handled
        // after the key event.
        if (target->Looper() != NULL && target->Looper() != this)
            target->Looper()->PostMessage(&copy, target);
        else
            PostMessage(&copy, target);
        return true;
    }
    return false;
}

void BWindow::_Navigate(bool backward)
{
    std::vector<BView*> order;
    // Depth first, in the order the views were added.
    std::function<void(BView*)> walk = [&](BView* v) {
        // Leaves out the whole branch, since children of a hidden view cannot be seen either.
        if (v->fHidden > 0)
            return;
        if (v != fTopView && (v->fFlags & (B_NAVIGABLE | B_NAVIGABLE_JUMP)))
            order.push_back(v);
        for (BView* c : v->fChildren)
            walk(c);
    };
    walk(fTopView);
    if (order.empty())
        return;
    // With A, B, C in order, forward from C wraps to A and backward from A wraps to C. If the
    // focus is nowhere in the list, the search starts at the first or the last view.
    auto it = std::find(order.begin(), order.end(), fFocus);
    BView* next;
    if (it == order.end())
        next = backward ? order.back() : order.front();
    else if (backward)
        next = it == order.begin() ? order.back() : *(it - 1);
    else
        next = (it + 1) == order.end() ? order.front() : *(it + 1);
    if (next != fFocus)
        next->MakeFocus(true);
}

void BWindow::_HandleKey(BMessage* message)
{
    kit::KeyInput in;
    kit::read_key(*message, &in);
    const char* bytes = in.bytes.c_str();
    int32 length = (int32)in.bytes.size();
    if (message->what == B_KEY_DOWN) {
        // A key press is offered in a fixed order: shortcut, menu bar, focused view, then Tab and
        // Enter, and last the window's MessageReceived. The first taker ends it.
        if (_HandleShortcut(message))
            return;
        // F10 and Alt+letter belong to the menu bar, whatever has the focus.
        if (BMenuBar* bar = dynamic_cast<BMenuBar*>(fKeyMenuBar)) {
            if (bar->Window() == this && bar->MenuKey(bytes, in.key, in.modifiers))
                return;
        }
        if (fFocus != NULL) {
            fFocus->KeyDown(bytes, length);
            return;
        }
        // Tab and Enter are handled here just for a window without a focused view; otherwise
        // BView::KeyDown sees to both.
        if (length == 1 && bytes[0] == B_TAB) {
            _Navigate((in.modifiers & B_SHIFT_KEY) != 0);
            return;
        }
        if (length == 1 && bytes[0] == B_ENTER && _DefaultButtonView() != NULL) {
            _DefaultButtonView()->KeyDown(bytes, length);
            return;
        }
        MessageReceived(message);
        return;
    }
    // Releases skip shortcuts and the menu bar, so a focused view can get a KeyUp whose KeyDown
    // was used up by one of them.
    if (fFocus != NULL)
        fFocus->KeyUp(bytes, length);
    else
        MessageReceived(message);
}

// ---- pulse ----------------------------------------------------------------

void BWindow::SetPulseRate(bigtime_t rate)
{
    fPulseRate = rate;
    // The first pulse comes one full period from now; a rate of zero or less switches pulses off.
    // The loop is woken because it may be waiting for the old time.
    fNextPulse = rate > 0 ? system_time() + rate : 0;
    WakeLoop();
}

bool BWindow::_HasPulseViews(const BView* view) const
{
    if (view->fFlags & B_PULSE_NEEDED)
        return true;
    for (const BView* c : view->fChildren)
        if (_HasPulseViews(c))
            return true;
    return false;
}

void BWindow::_PulseTree(BView* view)
{
    if (view->fHidden > 0)
        return;
    if (view->fFlags & B_PULSE_NEEDED)
        view->Pulse();
    for (size_t i = 0; i < view->fChildren.size(); i++)
        _PulseTree(view->fChildren[i]);
}

bigtime_t BWindow::NextWakeup()
{
    // Without a reason to pulse the window waits for messages alone. The result is a point in time
    // on the system_time clock, not a delay.
    if (fPulseRate <= 0 || IsHidden() || !_HasPulseViews(fTopView))
        return B_INFINITE_TIMEOUT;
    if (fNextPulse == 0)
        fNextPulse = system_time() + fPulseRate;
    return fNextPulse;
}

void BWindow::Wakeup()
{
    bigtime_t now = system_time();
    // The loop may also wake for other reasons, so the time is checked before anything is pulsed.
    if (fPulseRate <= 0 || fNextPulse == 0 || now < fNextPulse)
        return;
    // Counting on from the planned time avoids drift; missed pulses are dropped. At a rate of
    // 500000 with a pulse due at 1000000, waking at 1200000 sets the next to 1500000. Waking at
    // 2700000 sets it to 3200000, with one pulse in place of four.
    fNextPulse += fPulseRate;
    if (fNextPulse <= now)
        fNextPulse = now + fPulseRate;
    // Comes after the new time is set, so a Pulse hook that calls SetPulseRate keeps its own
    // schedule.
    _PulseTree(fTopView);
}

void BWindow::DispatchFinished()
{
    // Messages that came in a burst (a frame's status texts, its progress
    // and the frame itself) are drawn once, after the last of them: a text
    // the next waiting message replaces would never be seen. A long stream
    // still gets an update pass every few messages.
    const int32 kMaxDeferred = 16;
    // While messages keep waiting, sixteen calls put the drawing off and the seventeenth draws.
    if (fUpdateRegion.CountRects() > 0 && fUpdatesDeferred < kMaxDeferred && IsMessageWaiting()) {
        fUpdatesDeferred++;
        return;
    }
    fUpdatesDeferred = 0;
    _Update();
}

// ---- dispatch -------------------------------------------------------------

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    switch (message->what) {
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_MOVED:
        // Messages for the window itself, for no handler or for the top view are routed by
        // position or focus. One addressed to another handler takes the looper's normal way.
        if (handler == this || handler == NULL || handler == fTopView) {
            _HandleMouse(message);
            return;
        }
        break;
    case B_KEY_DOWN:
    case B_KEY_UP:
        if (handler == this || handler == NULL || handler == fTopView) {
            _HandleKey(message);
            return;
        }
        break;
    case B_WINDOW_RESIZED: {
        if (handler != this && handler != NULL)
            break;
        kit::GeometryInput in;
        if (!kit::read_resized(*message, &in))
            return;
        float w = in.width, h = in.height;
        // A size set by ResizeTo was applied before its message was posted, so that message just
        // leads to the hook below. A native one still has to be applied.
        bool native = in.native;
        if (native && fFullScreen) {
            // The screen's size, whatever the limits say.
            if (w != Bounds().Width() || h != Bounds().Height())
                _ApplySize(std::max(0.0f, w), std::max(0.0f, h), false);
        } else if (native) {
            // The user resized the native window; the limits still hold,
            // and a window of fixed size keeps its size (without a window
            // manager nothing else stops the change).
            float cw = std::round(std::min(std::max(w, fMinWidth), fMaxWidth));
            float ch = std::round(std::min(std::max(h, fMinHeight), fMaxHeight));
            if (!intent_of(fLook, fFeel, fFlags, false).resizable) {
                cw = Bounds().Width();
                ch = Bounds().Height();
            }
            BRect b = Bounds();
            // With a minimum of 200, dragging a window from 300 to 150 gives 200, which is applied
            // and sent back to the native window. If the window was at 200 already, the views and
            // the surface stay as they are and the native window alone is corrected.
            if (cw != b.Width() || ch != b.Height())
                _ApplySize(cw, ch, cw != w || ch != h);
            else if (cw != w || ch != h)
                // Out of the limits, with nothing to change here (a window
                // of fixed size): only the native window goes back.
                kit::display()->ResizeWindow(fNativeId, px(cw), px(ch));
            // The hook is told the size the window has kept, not the one asked for.
            w = cw;
            h = ch;
        }
        FrameResized(w, h);
        return;
    }
    case B_WINDOW_MOVED: {
        if (handler != this && handler != NULL)
            break;
        kit::GeometryInput in;
        if (!kit::read_moved(*message, &in))
            return;
        // After MoveTo(10, 0) and MoveTo(20, 0) two messages wait. The first reports 10 to the
        // hook but must not set fPosition back from 20.
        if (in.native)
            fPosition = in.where;
        FrameMoved(in.where);
        return;
    }
    case B_WINDOW_ACTIVATED: {
        if (handler != this && handler != NULL)
            break;
        bool active = false;
        if (!kit::read_activated(*message, &active))
            return;
        // A repeated report ends here, so the hooks hear of real changes alone.
        if (active == fActive)
            return;
        fActive = active;
        WindowActivated(active);
        // The window is told first, then each view before its children, hidden ones included. A
        // std::function is used because the lambda calls itself, and the index loop copes with a
        // hook that adds children.
        std::function<void(BView*)> tell = [&](BView* v) {
            for (size_t i = 0; i < v->fChildren.size(); i++) {
                v->fChildren[i]->WindowActivated(active);
                tell(v->fChildren[i]);
            }
        };
        tell(fTopView);
        return;
    }
    case B_MINIMIZE: {
        bool minimize = false, native = false;
        if (!kit::read_minimized(*message, &minimize, &native))
            return;
        if (native)
            fMinimized = minimize; // already done; the hook only hears of it
        // For a request that is not native this call does the work, so an override of Minimize can
        // refuse or replace it.
        Minimize(minimize);
        return;
    }
    // Clearing the flag lets the next invalidation post a message again; the region is left for
    // the pass that follows.
    case kit::kMsgUpdate:
        // Drawn by DispatchFinished, right after this or, in a burst,
        // after the burst's last message.
        fUpdatePending = false;
        return;
    case kit::kMsgSync: {
        // Draws at once, without the delay that DispatchFinished allows during a burst, because
        // the sender may be waiting for the result.
        _Update();
        void* more = NULL;
        // Written before the semaphore is released: the pointer leads into the sender's memory,
        // which may be gone as soon as the sender goes on.
        if (message->FindPointer("more", &more) == B_OK && more != NULL)
            *(bool*)more = IsMessageWaiting() || fUpdatePending;
        int32 sem;
        if (message->FindInt32("sem", &sem) == B_OK)
            release_sem(sem);
        return;
    }
    }
    BLooper::DispatchMessage(message, handler);
}
