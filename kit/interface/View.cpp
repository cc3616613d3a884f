/*
 * Keeps the tree of views inside a window and turns their drawing calls into painting on the
 * window's surface. A view does little until _Attach() gives it a window; from then on, changes of
 * frame, scrolling, visibility or children tell the window that the tree changed and mark the
 * affected area for repainting. A drawing call passes through _PrepareClip(), which starts from
 * the cached _VisibleRegion() and cuts it further, then through a SurfacePainter that holds the
 * surface's lock for that one call. Coordinates are local to each view; _WindowOffset() is the
 * single link between them and the window's pixels.
 */
#include "View.h"

#include <Diagnostics.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Message.h>
#include <Painter.h>

#include "DisplayBackend.h"
#include "Window.h"
#include "WindowPrivate.h"

namespace
{

// Halves go upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3. Regions are shifted by whole pixels, so the offset has to become an integer first.
int32 round_px(float v)
{
    return (int32)std::floor(v + 0.5f);
}

// Holds the surface's leaf lock and a painter on it for one drawing call.
class SurfacePainter
{
public:
    // Members are built in the order of their declaration, so the lock is held before Bits() and
    // the sizes are read. Keep fGuard ahead of fPainter. The mutex is not recursive: while one of
    // these objects lives, no other BView drawing method may be called on the same surface, or the
    // thread would block on itself.
    SurfacePainter(kit::WindowSurface* surface, const BRegion& clip, BPoint origin)
        : fSurface(surface), fGuard(surface->lock),
          fPainter(surface->Bits(), surface->width, surface->height, surface->BytesPerRow())
    {
        fPainter.SetClipping(&clip);
        fPainter.SetOrigin(origin);
    }
    ~SurfacePainter()
    {
        // Everything drawn lies inside the clipping: mark its box changed.
        clipping_rect r = fPainter.Clipping().FrameInt();
        // Still under the lock, since fGuard is released only after this body has run. The box
        // covers the whole clipping, not just the pixels touched, so a small line in a large view
        // marks the view's whole visible box.
        fSurface->MarkDirty(r.left, r.top, r.right, r.bottom);
    }
    Painter* operator->() { return &fPainter; }

private:
    kit::WindowSurface* fSurface;
    std::lock_guard<std::mutex> fGuard;
    Painter fPainter;
};

} // namespace

// Copies *be_plain_font, so that font must exist before a view is created. Each edge is rounded by
// itself, which can change the width: left 0.3 and right 100.8 become 0 and 101.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fFlags(flags), fResizingMode(resizingMode),
      fViewColor(make_color(255, 255, 255)), fHighColor(make_color(0, 0, 0)),
      fLowColor(make_color(255, 255, 255)), fFont(*be_plain_font), fDrawingMode(B_OP_COPY)
{
    // Frames are kept on whole pixels, as the platform rounds them.
    fFrame = BRect(std::round(frame.left), std::round(frame.top), std::round(frame.right),
                   std::round(frame.bottom));
}

// A view owns its children and deletes them. The subclass part is already gone here, so the detach
// hooks of this view resolve to the empty ones below, while its children still get their own
// overrides.
BView::~BView()
{
    if (fParent != NULL)
        RemoveSelf();
    else if (fWindow != NULL)
        _Detach();
    // The parent link is cut before each delete. Otherwise the child's destructor would call
    // RemoveSelf() and erase itself from fChildren while this loop is walking it.
    for (BView* child : fChildren) {
        child->fParent = NULL;
        delete child;
    }
    fChildren.clear();
}

// Hooks: the defaults do nothing unless noted.
void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyUp(const char*, int32) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::Pulse() {}
void BView::WindowActivated(bool) {}

// Default route of a key the view did not use: Tab moves the focus, Enter goes to the default
// button, and other keys climb from parent to parent until the window gets the original message. A
// subclass that swallows keys without calling this stops that route.
void BView::KeyDown(const char* bytes, int32 numBytes)
{
    if (fWindow == NULL)
        return;
    BMessage* message = fWindow->CurrentMessage();
    if (numBytes == 1 && bytes[0] == B_TAB) {
        int32 mods = 0;
        if (message != NULL)
            message->FindInt32("modifiers", &mods);
        fWindow->_Navigate((mods & B_SHIFT_KEY) != 0);
        return;
    }
    // The test against this keeps the default button from sending Enter to itself without end when
    // its own KeyDown() falls back to this one.
    if (numBytes == 1 && bytes[0] == B_ENTER && fWindow->_DefaultButtonView() != NULL &&
        fWindow->_DefaultButtonView() != this) {
        fWindow->_DefaultButtonView()->KeyDown(bytes, numBytes);
        return;
    }
    // The climb stops below the window's top view, which is internal and also hidden by Parent().
    if (fParent != NULL && fParent != fWindow->fTopView) {
        fParent->KeyDown(bytes, numBytes);
        return;
    }
    // The key reaches the window itself.
    if (message != NULL)
        fWindow->MessageReceived(message);
}

// Receives the frame changes that _SetFrame() posted from another thread. The hooks get the frame
// as it is now, so after several quick changes they report the latest size or position, not the
// one at the time of posting.
void BView::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case B_VIEW_RESIZED:
        FrameResized(fFrame.Width(), fFrame.Height());
        return;
    case B_VIEW_MOVED:
        FrameMoved(fFrame.LeftTop());
        return;
    }
    BHandler::MessageReceived(message);
}

void BView::GetPreferredSize(float* width, float* height)
{
    if (width != NULL)
        *width = fFrame.Width();
    if (height != NULL)
        *height = fFrame.Height();
}

// Calls the virtual GetPreferredSize(), so an override must fill in both values; they have no
// starting value here.
void BView::ResizeToPreferred()
{
    float w, h;
    GetPreferredSize(&w, &h);
    ResizeTo(w, h);
}

void BView::SetFlags(uint32 flags)
{
    fFlags = flags;
}
void BView::SetResizingMode(uint32 mode)
{
    fResizingMode = mode;
}

// ---- the tree -------------------------------------------------------------

void BView::AddChild(BView* child, BView* before)
{
    if (child == NULL || child == this)
        return;
    // A top view has no parent but is still in use by its window, hence the second test.
    if (child->fParent != NULL || (child->fWindow != NULL && child->fWindow->fTopView == child)) {
        Diagnose("BView::AddChild(): the view already has a parent\n");
        return;
    }
    // Without a match for before, the child goes to the end of the list.
    auto at = fChildren.end();
    if (before != NULL) {
        for (auto it = fChildren.begin(); it != fChildren.end(); ++it)
            if (*it == before)
                at = it;
    }
    fChildren.insert(at, child);
    child->fParent = this;
    // If this view has no window yet, the child is attached later, when _Attach() reaches it
    // through this view. Otherwise the whole new branch gets AttachedToWindow() first, and only
    // then AllAttached(), so the latter can count on every view of the branch being attached.
    if (fWindow != NULL) {
        fWindow->_TreeChanged();
        child->_Attach(fWindow);
        child->_AllAttachedTree();
        child->_InvalidateVisible();
    }
}

// Gives the child back to the caller, who then owns it; nothing is deleted. False means that it
// was not a child of this view.
bool BView::RemoveChild(BView* child)
{
    if (child == NULL || child->fParent != this)
        return false;
    if (fWindow != NULL) {
        // Must come before the detach and before fParent is cleared: the area is worked out from
        // the window and the chain of parents.
        child->_InvalidateVisible();
        child->_Detach();
        fWindow->_TreeChanged();
    }
    for (auto it = fChildren.begin(); it != fChildren.end(); ++it) {
        if (*it == child) {
            fChildren.erase(it);
            break;
        }
    }
    child->fParent = NULL;
    return true;
}

bool BView::RemoveSelf()
{
    if (fParent == NULL)
        return false;
    return fParent->RemoveChild(this);
}

BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || index >= (int32)fChildren.size())
        return NULL;
    return fChildren[index];
}

BView* BView::NextSibling() const
{
    if (fParent == NULL)
        return NULL;
    const auto& c = fParent->fChildren;
    // Comparing i + 1 with the size avoids an unsigned wrap on an empty list, and lets the last
    // child fall through to NULL.
    for (size_t i = 0; i + 1 < c.size(); i++)
        if (c[i] == this)
            return c[i + 1];
    return NULL;
}

BView* BView::PreviousSibling() const
{
    if (fParent == NULL)
        return NULL;
    const auto& c = fParent->fChildren;
    for (size_t i = 1; i < c.size(); i++)
        if (c[i] == this)
            return c[i - 1];
    return NULL;
}

// Views placed directly in the window report no parent, although fParent points to the top view.
// Code in this class that needs the real chain uses fParent.
BView* BView::Parent() const
{
    if (fParent != NULL && fWindow != NULL && fParent == fWindow->fTopView)
        return NULL;
    return fParent;
}

// Searches depth first: a child's whole branch is searched before its next sibling. The view
// itself is not tested, and the first match wins when names repeat.
BView* BView::FindView(const char* name) const
{
    if (name == NULL)
        return NULL;
    for (BView* child : fChildren) {
        if (strcmp(child->Name(), name) == 0)
            return child;
        if (BView* found = child->FindView(name))
            return found;
    }
    return NULL;
}

// Goes from parent to children, so a view's AttachedToWindow() runs before those of its children.
// The early return makes a second visit harmless.
void BView::_Attach(BWindow* window)
{
    if (fWindow == window)
        return;
    fWindow = window;
    // Forgets the generation remembered from a former window, whose count has nothing to do with
    // the new one.
    fVisibleGeneration = 0;
    window->AddHandler(this);
    // Unhandled messages travel along the parents and end at the window, skipping the top view.
    SetNextHandler(fParent != NULL && fParent != window->fTopView ? (BHandler*)fParent
                                                                  : (BHandler*)window);
    // The hook may add children, which changes fChildren. That is why the loop goes by index and
    // reads the size anew each time; an iterator could become invalid.
    AttachedToWindow();
    // Children added by AttachedToWindow are attached already.
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->_Attach(window);
}

// Children come first here, the reverse of _Attach(), so a view's AllAttached() runs after those
// of its whole branch.
void BView::_AllAttachedTree()
{
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->_AllAttachedTree();
    AllAttached();
}

// DetachedFromWindow() runs before the children are detached and AllDetached() after them. fWindow
// is cleared only after both, so the hooks can still reach the window, and the window can drop its
// references to the view. An unfinished line array is thrown away.
void BView::_Detach()
{
    if (fWindow == NULL)
        return;
    DetachedFromWindow();
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->_Detach();
    AllDetached();
    fWindow->_ViewRemoved(this);
    fWindow->RemoveHandler(this);
    fWindow = NULL;
    fInLineArray = false;
    fLines.clear();
}

// ---- geometry -------------------------------------------------------------

BRect BView::Frame() const
{
    return fFrame;
}

// The scroll position is the origin of the view's own coordinates. With a width of 100 and a
// scroll of 30, x runs from 30 to 130.
BRect BView::Bounds() const
{
    return BRect(fScroll.x, fScroll.y, fScroll.x + fFrame.Width(), fScroll.y + fFrame.Height());
}

void BView::MoveBy(float dx, float dy)
{
    MoveTo(fFrame.left + dx, fFrame.top + dy);
}

void BView::MoveTo(BPoint where)
{
    where.x = std::round(where.x);
    where.y = std::round(where.y);
    if (where == fFrame.LeftTop())
        return;
    _SetFrame(BRect(where.x, where.y, where.x + fFrame.Width(), where.y + fFrame.Height()));
}

void BView::ResizeBy(float dw, float dh)
{
    ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

void BView::ResizeTo(float width, float height)
{
    width = std::round(width);
    height = std::round(height);
    if (width == fFrame.Width() && height == fFrame.Height())
        return;
    _SetFrame(BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height));
}

// Common end of all moves and resizes. The children follow before this view's own hooks run, so
// FrameResized() finds them already laid out.
void BView::_SetFrame(BRect frame)
{
    BRect old = fFrame;
    bool attached = fWindow != NULL && !IsHidden();
    // Called once with the old frame and once with the new one, so both the area left behind and
    // the area now covered are repainted.
    if (attached)
        _InvalidateVisible();
    fFrame = frame;
    if (fWindow != NULL)
        fWindow->_TreeChanged();
    if (attached)
        _InvalidateVisible();

    float dw = frame.Width() - old.Width(), dh = frame.Height() - old.Height();
    if (dw != 0 || dh != 0) {
        for (size_t i = 0; i < fChildren.size(); i++)
            fChildren[i]->_ParentResized(dw, dh);
    }
    bool moved = frame.LeftTop() != old.LeftTop();
    bool resized = dw != 0 || dh != 0;
    // The hooks are only for views that asked for them with B_FRAME_EVENTS; the frame and the
    // children have been updated by now in either case.
    if ((fFlags & B_FRAME_EVENTS) == 0 || fWindow == NULL)
        return;
    // The hooks run in the window's thread; a change made from another
    // thread (holding the lock) reaches them through the queue.
    bool inWindowThread = fWindow->Thread() < 0 || fWindow->Thread() == find_thread(NULL);
    if (moved) {
        if (inWindowThread)
            FrameMoved(frame.LeftTop());
        else
            fWindow->PostMessage(B_VIEW_MOVED, this);
    }
    if (resized) {
        if (inWindowThread)
            FrameResized(frame.Width(), frame.Height());
        else
            fWindow->PostMessage(B_VIEW_RESIZED, this);
    }
}

void BView::_ParentResized(float dw, float dh)
{
    uint32 mode = fResizingMode;
    // The resizing mode packs four rules of four bits each: left, top, right and bottom, from high
    // to low. Each names the parent's edge or centre that this edge follows.
    uint32 l = (mode >> 12) & 0xf, t = (mode >> 8) & 0xf, r = (mode >> 4) & 0xf, b = mode & 0xf;
    // Tells how far an edge moves when the parent grows by d: all of d if it follows the far side,
    // half if it follows the centre, otherwise nothing. With left tied left and right tied right,
    // 10 more pixels of parent give shifts of 0 and 10, so the view grows by 10. Half of 5 is
    // floored to 2 and half of -5 to -3, which keeps frames on whole pixels.
    auto shift = [](uint32 rule, float d, uint32 farRule) -> float {
        if (rule == farRule)
            return d;
        if (rule == _VIEW_CENTER_)
            return std::floor(d / 2);
        return 0;
    };
    BRect f = fFrame;
    f.left += shift(l, dw, _VIEW_RIGHT_);
    f.right += shift(r, dw, _VIEW_RIGHT_);
    f.top += shift(t, dh, _VIEW_BOTTOM_);
    f.bottom += shift(b, dh, _VIEW_BOTTOM_);
    // A parent that shrinks a lot could turn the rectangle inside out; the near edge is kept and
    // the width or height ends at 0.
    if (f.right < f.left)
        f.right = f.left;
    if (f.bottom < f.top)
        f.bottom = f.top;
    if (f != fFrame)
        _SetFrame(f);
}

void BView::ScrollBy(float dx, float dy)
{
    ScrollTo(fScroll.x + dx, fScroll.y + dy);
}

// No limits are applied to the position; the caller keeps it in range. Child frames stay unchanged
// and yet move on the screen, because _WindowOffset() subtracts this scroll for them too. The
// whole view is repainted.
void BView::ScrollTo(BPoint where)
{
    if (where == fScroll)
        return;
    fScroll = where;
    if (fWindow != NULL) {
        fWindow->_TreeChanged();
        _InvalidateVisible();
    }
}

// For a frame at x 10 and a scroll of 30, the view's x 40 becomes 40 - 30 + 10 = 20 in the parent.
BPoint BView::ConvertToParent(BPoint p) const
{
    return BPoint(p.x - fScroll.x + fFrame.left, p.y - fScroll.y + fFrame.top);
}
void BView::ConvertToParent(BPoint* p) const
{
    *p = ConvertToParent(*p);
}
BPoint BView::ConvertFromParent(BPoint p) const
{
    return BPoint(p.x + fScroll.x - fFrame.left, p.y + fScroll.y - fFrame.top);
}
void BView::ConvertFromParent(BPoint* p) const
{
    *p = ConvertFromParent(*p);
}
BRect BView::ConvertToParent(BRect r) const
{
    // Converting is a pure shift, so moving two opposite corners is enough and the size stays the
    // same.
    return BRect(ConvertToParent(r.LeftTop()), ConvertToParent(r.RightBottom()));
}
void BView::ConvertToParent(BRect* r) const
{
    *r = ConvertToParent(*r);
}
BRect BView::ConvertFromParent(BRect r) const
{
    return BRect(ConvertFromParent(r.LeftTop()), ConvertFromParent(r.RightBottom()));
}
void BView::ConvertFromParent(BRect* r) const
{
    *r = ConvertFromParent(*r);
}

// The amount to add to a point of this view to get window coordinates. A view at x 10 scrolled by
// 30, in a parent at x 5 that is not scrolled, gives 10 - 30 + 5 = -15, so its x 40 lies at 25 in
// the window.
BPoint BView::_WindowOffset() const
{
    BPoint offset;
    for (const BView* v = this; v != NULL; v = v->fParent)
        offset += v->fFrame.LeftTop() - v->fScroll;
    return offset;
}

// Goes through window coordinates to the screen. Without a window the result stays relative to the
// root of the view's tree. ConvertFromScreen() takes the same two steps in reverse order.
BPoint BView::ConvertToScreen(BPoint p) const
{
    p += _WindowOffset();
    if (fWindow != NULL)
        p = fWindow->ConvertToScreen(p);
    return p;
}
void BView::ConvertToScreen(BPoint* p) const
{
    *p = ConvertToScreen(*p);
}
BPoint BView::ConvertFromScreen(BPoint p) const
{
    if (fWindow != NULL)
        p = fWindow->ConvertFromScreen(p);
    return p - _WindowOffset();
}
void BView::ConvertFromScreen(BPoint* p) const
{
    *p = ConvertFromScreen(*p);
}
BRect BView::ConvertToScreen(BRect r) const
{
    return BRect(ConvertToScreen(r.LeftTop()), ConvertToScreen(r.RightBottom()));
}
void BView::ConvertToScreen(BRect* r) const
{
    *r = ConvertToScreen(*r);
}
BRect BView::ConvertFromScreen(BRect r) const
{
    return BRect(ConvertFromScreen(r.LeftTop()), ConvertFromScreen(r.RightBottom()));
}
void BView::ConvertFromScreen(BRect* r) const
{
    *r = ConvertFromScreen(*r);
}

bool BView::IsHidden() const
{
    for (const BView* v = this; v != NULL; v = v->fParent)
        if (v->fHidden > 0)
            return true;
    return fWindow != NULL && fWindow->IsHidden();
}

// Looks only at the views below looking, and neither at looking itself nor at the window. With
// NULL the whole chain is checked, which is how clipping and Invalidate() leave the window's own
// state out.
bool BView::IsHidden(const BView* looking) const
{
    for (const BView* v = this; v != NULL && v != looking; v = v->fParent)
        if (v->fHidden > 0)
            return true;
    return false;
}

// Hide() and Show() are counted: after two calls of Hide() the view reappears only with the second
// Show(). Only the step between 0 and 1 repaints, and surplus calls of Show() are ignored.
void BView::Show()
{
    if (fHidden <= 0)
        return;
    fHidden--;
    if (fHidden == 0 && fWindow != NULL) {
        fWindow->_TreeChanged();
        _InvalidateVisible();
    }
}

void BView::Hide()
{
    if (fHidden == 0 && fWindow != NULL) {
        _InvalidateVisible();
        fWindow->_TreeChanged();
    }
    fHidden++;
}

bool BView::IsFocus() const
{
    return fWindow != NULL && fWindow->fFocus == this;
}

void BView::MakeFocus(bool focus)
{
    if (fWindow == NULL)
        return;
    if (focus) {
        if (fWindow->fFocus == this)
            return;
        BView* old = fWindow->fFocus;
        // Set before the old view is told. Its MakeFocus(false) then finds that it no longer has
        // the focus, and so does not clear the new one.
        fWindow->fFocus = this;
        if (old != NULL)
            old->MakeFocus(false);
    } else if (fWindow->fFocus == this) {
        fWindow->fFocus = NULL;
    }
}

// ---- drawing state --------------------------------------------------------

void BView::SetViewColor(rgb_color color)
{
    fViewColor = color;
}
void BView::SetHighColor(rgb_color color)
{
    fHighColor = color;
}
void BView::SetLowColor(rgb_color color)
{
    fLowColor = color;
}
void BView::SetDrawingMode(drawing_mode mode)
{
    fDrawingMode = mode;
}
void BView::SetPenSize(float size)
{
    fPenSize = size;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (font == NULL)
        return;
    if (mask == B_FONT_ALL) {
        fFont = *font;
        return;
    }
    // The family and style are taken by copying the whole font, so the size has to be saved and
    // put back. It changes only if B_FONT_SIZE is set as well.
    if (mask & B_FONT_FAMILY_AND_STYLE) {
        float size = fFont.Size();
        fFont = *font;
        fFont.SetSize(size);
    }
    if (mask & B_FONT_SIZE)
        fFont.SetSize(font->Size());
}

void BView::SetFontSize(float size)
{
    fFont.SetSize(size);
}
void BView::GetFont(BFont* font) const
{
    *font = fFont;
}
void BView::GetFontHeight(font_height* height) const
{
    fFont.GetHeight(height);
}
float BView::StringWidth(const char* string) const
{
    return string != NULL ? fFont.StringWidth(string) : 0;
}
float BView::StringWidth(const char* string, int32 length) const
{
    return string != NULL ? fFont.StringWidth(string, length) : 0;
}

void BView::SetViewBitmap(const BBitmap* bitmap, BRect srcRect, BRect dstRect, uint32 followFlags,
                          uint32 options)
{
    // Only the pointer is kept, so the bitmap must stay alive until it is replaced or cleared. An
    // invalid bitmap counts as none.
    fViewBitmap = bitmap != NULL && bitmap->IsValid() ? bitmap : NULL;
    fViewBitmapSrc = srcRect;
    fViewBitmapDst = dstRect;
    fViewBitmapOptions = options;
    if (fWindow != NULL)
        _InvalidateVisible();
}

void BView::SetViewBitmap(const BBitmap* bitmap, uint32 followFlags, uint32 options)
{
    // Checked here because the bitmap's bounds are read below.
    if (bitmap == NULL) {
        ClearViewBitmap();
        return;
    }
    SetViewBitmap(bitmap, bitmap->Bounds(), bitmap->Bounds(), followFlags, options);
}

void BView::ClearViewBitmap()
{
    fViewBitmap = NULL;
    if (fWindow != NULL)
        _InvalidateVisible();
}

// The region is copied and is in the view's coordinates. NULL lifts the limit, while an empty
// region blocks all drawing; fHasUserClip tells the two apart.
void BView::ConstrainClippingRegion(BRegion* region)
{
    if (region == NULL) {
        fHasUserClip = false;
        fUserClip.MakeEmpty();
        return;
    }
    fHasUserClip = true;
    fUserClip = *region;
}

void BView::GetClippingRegion(BRegion* region) const
{
    if (region == NULL)
        return;
    BRegion clip;
    // The cast is needed because asking for the clip may refresh the cached visible region. The
    // result comes in window coordinates and is shifted back to the view's below.
    if (!const_cast<BView*>(this)->_PrepareClip(&clip)) {
        region->MakeEmpty();
        return;
    }
    BPoint o = _WindowOffset();
    clip.OffsetBy(-round_px(o.x), -round_px(o.y));
    *region = clip;
}

// ---- clipping -------------------------------------------------------------

const BRegion& BView::_VisibleRegion()
{
    if (fWindow == NULL) {
        fVisible.MakeEmpty();
        return fVisible;
    }
    // The region is worked out again only when the window's generation has moved on. The early
    // returns below are remembered too, as an empty region.
    if (fVisibleGeneration == fWindow->fClipGeneration)
        return fVisible;
    fVisibleGeneration = fWindow->fClipGeneration;
    fVisible.MakeEmpty();
    fClippedFrame = BRect();
    if (IsHidden(NULL))
        return fVisible;
    // The frame, cut by the frame of every ancestor, in window coordinates.
    BPoint offset = _WindowOffset();
    BRect r = Bounds().OffsetByCopy(offset);
    for (const BView* v = fParent; v != NULL; v = v->fParent)
        r = r & v->Bounds().OffsetByCopy(v->_WindowOffset());
    if (!r.IsValid())
        return fVisible;
    fVisible.Set(r);
    // Set before the children are cut out, so it stays the plain box of the view inside its
    // ancestors.
    fClippedFrame = to_rect(to_clipping_rect(r));
    // Children cover their parent.
    if ((fFlags & B_DRAW_ON_CHILDREN) == 0) {
        for (BView* child : fChildren) {
            if (child->fHidden > 0)
                continue;
            // A child's frame is in this view's coordinates, so this view's offset places it in
            // the window. Children with a transparent view colour are cut out as well;
            // B_DRAW_ON_CHILDREN is the way to draw over them.
            fVisible.Exclude(child->fFrame.OffsetByCopy(offset));
        }
    }
    return fVisible;
}

// Builds the clip for one drawing call, in window coordinates: the visible region, cut by the
// user's clip and, while the window updates this view, by the update area. False means that
// nothing can be drawn, and callers then skip the surface altogether.
bool BView::_PrepareClip(BRegion* clip)
{
    if (fWindow == NULL || fWindow->fSurface == nullptr)
        return false;
    *clip = _VisibleRegion();
    if (clip->CountRects() == 0)
        return false;
    if (fHasUserClip) {
        BRegion user(fUserClip);
        BPoint o = _WindowOffset();
        user.OffsetBy(round_px(o.x), round_px(o.y));
        clip->IntersectWith(&user);
    }
    if (fWindow->fUpdatingView == this && fWindow->fUpdateClip != NULL)
        clip->IntersectWith(fWindow->fUpdateClip);
    return clip->CountRects() > 0;
}

// Marks the view's whole box within its ancestors, children included. Unlike Invalidate() it does
// not ask whether the view is hidden.
void BView::_InvalidateVisible()
{
    if (fWindow == NULL)
        return;
    BRect r = Bounds().OffsetByCopy(_WindowOffset());
    for (const BView* v = fParent; v != NULL; v = v->fParent)
        r = r & v->Bounds().OffsetByCopy(v->_WindowOffset());
    if (r.IsValid())
        fWindow->_InvalidateWindowRect(r);
}

// ---- drawing --------------------------------------------------------------

#define BEGIN_DRAW                                                                                 \
    BRegion clip_;                                                                                 \
    if (!_PrepareClip(&clip_))                                                                     \
        return;                                                                                    \
    SurfacePainter painter(fWindow->fSurface.get(), clip_, _WindowOffset());                       \
    painter->SetDrawingMode(fDrawingMode);                                                         \
    painter->SetHighColor(fHighColor);                                                             \
    painter->SetLowColor(fLowColor);                                                               \
    painter->SetPenSize(fPenSize);

// BEGIN_DRAW returns from the calling method when nothing is visible, so whatever must happen
// regardless has to stand before it. It also declares the clip before the painter, which therefore
// goes first. The two solid patterns become plain colours; others are painted as patterns with the
// high and low colours.
void BView::FillRect(BRect rect, pattern p)
{
    BEGIN_DRAW
    if (p == B_SOLID_HIGH)
        painter->FillRect(rect, fHighColor);
    else if (p == B_SOLID_LOW)
        painter->FillRect(rect, fLowColor);
    else
        painter->FillRect(rect, p);
}

void BView::StrokeRect(BRect rect, pattern p)
{
    BEGIN_DRAW
    if (p == B_SOLID_HIGH)
        painter->StrokeRect(rect, fHighColor);
    else if (p == B_SOLID_LOW)
        painter->StrokeRect(rect, fLowColor);
    else
        painter->StrokeRect(rect, p);
}

void BView::FillRegion(BRegion* region, pattern p)
{
    if (region == NULL)
        return;
    // The lock is taken and the clip built once for the whole region, not once per rectangle.
    BEGIN_DRAW
    for (int32 i = 0; i < region->CountRects(); i++) {
        BRect r = region->RectAt(i);
        if (p == B_SOLID_HIGH)
            painter->FillRect(r, fHighColor);
        else if (p == B_SOLID_LOW)
            painter->FillRect(r, fLowColor);
        else
            painter->FillRect(r, p);
    }
}

// The start is passed by value, so the other overload can move fPen to the end point without
// losing it.
void BView::StrokeLine(BPoint toPoint, pattern p)
{
    StrokeLine(fPen, toPoint, p);
}

// Expects a parameter named p. Patterns other than B_SOLID_LOW give the solid high colour.
#define SHAPE_COLOR (p == B_SOLID_LOW ? fLowColor : fHighColor)

void BView::FillEllipse(BRect rect, pattern p)
{
    BEGIN_DRAW
    painter->FillEllipse(rect, SHAPE_COLOR);
}

// A centre of (50, 50) with radii of 20 and 10 gives the box from (30, 40) to (70, 60).
void BView::FillEllipse(BPoint c, float xRadius, float yRadius, pattern p)
{
    FillEllipse(BRect(c.x - xRadius, c.y - yRadius, c.x + xRadius, c.y + yRadius), p);
}

void BView::StrokeEllipse(BRect rect, pattern p)
{
    BEGIN_DRAW
    painter->StrokeEllipse(rect, SHAPE_COLOR);
}

void BView::StrokeEllipse(BPoint c, float xRadius, float yRadius, pattern p)
{
    StrokeEllipse(BRect(c.x - xRadius, c.y - yRadius, c.x + xRadius, c.y + yRadius), p);
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
    BEGIN_DRAW
    painter->FillRoundRect(rect, xRadius, yRadius, SHAPE_COLOR);
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p)
{
    BEGIN_DRAW
    painter->StrokeRoundRect(rect, xRadius, yRadius, SHAPE_COLOR);
}

void BView::FillTriangle(BPoint a, BPoint b, BPoint c, pattern p)
{
    BEGIN_DRAW
    painter->FillTriangle(a, b, c, SHAPE_COLOR);
}

void BView::StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern p)
{
    BEGIN_DRAW
    rgb_color color = SHAPE_COLOR;
    // Drawn through the painter, not through this class's StrokeLine(), which would try to take
    // the surface's lock again and would also move the pen.
    painter->StrokeLine(a, b, color);
    painter->StrokeLine(b, c, color);
    painter->StrokeLine(c, a, color);
}

void BView::InvertRect(BRect rect)
{
    BEGIN_DRAW
    painter->InvertRect(rect);
}

// The values must stand in the order of State's fields. The view colour, the scroll position and
// an open line array are not part of the saved state.
void BView::PushState()
{
    fStates.push_back(
        State{fHighColor, fLowColor, fFont, fDrawingMode, fPenSize, fPen, fHasUserClip, fUserClip});
}

void BView::PopState()
{
    if (fStates.empty())
        return;
    // A reference into the stack, so the entry may be removed only after everything has been
    // copied out.
    State& st = fStates.back();
    fHighColor = st.high;
    fLowColor = st.low;
    fFont = st.font;
    fDrawingMode = st.mode;
    fPenSize = st.penSize;
    fPen = st.pen;
    fHasUserClip = st.hasClip;
    fUserClip = st.clip;
    fStates.pop_back();
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
    // Before BEGIN_DRAW, so the pen moves even if the line is not visible and the next line starts
    // at the right place.
    fPen = end;
    BEGIN_DRAW
    if (p == B_SOLID_HIGH)
        painter->StrokeLine(start, end, fHighColor);
    else if (p == B_SOLID_LOW)
        painter->StrokeLine(start, end, fLowColor);
    else
        painter->StrokeLine(start, end, p);
}

// The count only reserves room; more lines may be added. Lines left from an unfinished array are
// dropped.
void BView::BeginLineArray(int32 count)
{
    fLines.clear();
    if (count > 0)
        fLines.reserve(count);
    fInLineArray = true;
}

void BView::AddLine(BPoint start, BPoint end, rgb_color color)
{
    if (!fInLineArray)
        return;
    fLines.push_back(Line{start, end, color});
}

void BView::EndLineArray()
{
    if (!fInLineArray)
        return;
    // The array is closed and emptied before the clip is tested, so the lines do not linger when
    // the view cannot draw. All of them are painted under one lock, and the pen stays where it
    // was.
    fInLineArray = false;
    std::vector<Line> lines;
    lines.swap(fLines);
    BEGIN_DRAW
    for (const Line& l : lines)
        painter->StrokeLine(l.a, l.b, l.color);
}

void BView::DrawString(const char* string, BPoint location)
{
    DrawString(string, -1, location);
}

void BView::DrawString(const char* string)
{
    DrawString(string, -1, fPen);
}

void BView::DrawString(const char* string, int32 length)
{
    DrawString(string, length, fPen);
}

void BView::DrawString(const char* string, int32 length, BPoint location)
{
    if (string == NULL)
        return;
    // A negative length means up to the terminating zero. The pen is moved even when nothing is
    // visible, so that strings drawn one after another join up: from x 10, a string 34 wide leaves
    // it at 44.
    float advance = length < 0 ? fFont.StringWidth(string) : fFont.StringWidth(string, length);
    fPen = BPoint(location.x + advance, location.y);
    BEGIN_DRAW
    painter->DrawString(string, location, fFont, fHighColor, length);
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
    DrawBitmap(bitmap, fPen);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    if (bitmap == NULL || !bitmap->IsValid())
        return;
    BEGIN_DRAW
    painter->DrawBitmap(bitmap, where);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect dstRect)
{
    if (bitmap == NULL || !bitmap->IsValid())
        return;
    DrawBitmap(bitmap, bitmap->Bounds(), dstRect);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect srcRect, BRect dstRect)
{
    if (bitmap == NULL || !bitmap->IsValid() || !srcRect.IsValid() || !dstRect.IsValid())
        return;
    BEGIN_DRAW
    painter->DrawBitmap(bitmap, srcRect, dstRect);
}

// The Async variants draw at once, exactly like the plain ones; the bitmap is no longer needed for
// the call once they return.
void BView::DrawBitmapAsync(const BBitmap* bitmap)
{
    DrawBitmap(bitmap);
}
void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where)
{
    DrawBitmap(bitmap, where);
}
void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect dstRect)
{
    DrawBitmap(bitmap, dstRect);
}
void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect srcRect, BRect dstRect)
{
    DrawBitmap(bitmap, srcRect, dstRect);
}

void BView::CopyBits(BRect src, BRect dst)
{
    if (!src.IsValid() || !dst.IsValid())
        return;
    BEGIN_DRAW
    painter->CopyBits(src, dst);
}

// Paints the view's background into the update clip: its view colour, then
// its view bitmap. Called by the window's update pass.
void BView::_EraseBackground(const BRegion& clip)
{
    BPoint offset = _WindowOffset();
    // Uses the clip it is given and skips _PrepareClip(), so a user clip does not hold back the
    // background. The window and its surface must exist. The mode is set to copy, whatever mode
    // the view has chosen for its own drawing.
    SurfacePainter painter(fWindow->fSurface.get(), clip, offset);
    painter->SetDrawingMode(B_OP_COPY);
    // With a transparent view colour, the pixels already on the surface stay as they are.
    if (fViewColor != B_TRANSPARENT_COLOR)
        painter->FillRect(Bounds(), fViewColor);
    if (fViewBitmap != NULL) {
        if (fViewBitmapOptions & B_TILE_BITMAP) {
            // The tiles are laid out from the target's corner in view coordinates, so the pattern
            // scrolls along with the content.
            painter->TileBitmap(fViewBitmap, Bounds(), fViewBitmapDst.LeftTop());
        } else {
            painter->DrawBitmap(fViewBitmap, fViewBitmapSrc, fViewBitmapDst);
        }
    }
}

void BView::Invalidate()
{
    Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
    if (fWindow == NULL || !rect.IsValid() || IsHidden(NULL))
        return;
    // Cut to the view's own bounds while still in its coordinates, then moved to the window's and
    // cut by each ancestor. A part scrolled out of sight thus causes no repainting.
    rect = rect & Bounds();
    if (!rect.IsValid())
        return;
    rect.OffsetBy(_WindowOffset());
    for (const BView* v = fParent; v != NULL; v = v->fParent)
        rect = rect & v->Bounds().OffsetByCopy(v->_WindowOffset());
    if (rect.IsValid())
        fWindow->_InvalidateWindowRect(rect);
}

void BView::Invalidate(const BRegion* region)
{
    if (region == NULL)
        return;
    for (int32 i = 0; i < region->CountRects(); i++)
        Invalidate(region->RectAt(i));
}

void BView::Flush() const
{
    if (fWindow != NULL)
        fWindow->Flush();
}

void BView::Sync() const
{
    if (fWindow != NULL)
        fWindow->Sync();
}

// ---- input ----------------------------------------------------------------

status_t BView::SetMouseEventMask(uint32 mask, uint32 options)
{
    if (fWindow == NULL)
        return B_ERROR;
    fEventMask = mask;
    fEventOptions = options;
    fWindow->_SetMouseEventMask(this, mask, options, true);
    return B_OK;
}

// Stores into the same two fields as SetMouseEventMask(), so the later call of either replaces the
// values; only the last argument to the window differs.
status_t BView::SetEventMask(uint32 mask, uint32 options)
{
    if (fWindow == NULL)
        return B_ERROR;
    fEventMask = mask;
    fEventOptions = options;
    fWindow->_SetMouseEventMask(this, mask, options, false);
    return B_OK;
}

// Either pointer may be NULL if the value is not wanted. Without a window the answer is the origin
// and no buttons.
void BView::GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue)
{
    if (fWindow == NULL) {
        if (location != NULL)
            *location = BPoint();
        if (buttons != NULL)
            *buttons = 0;
        return;
    }
    BPoint where;
    uint32 b;
    fWindow->_GetMouse(&where, &b, checkMessageQueue);
    // The window reports its own coordinates; taking off the offset gives the view's, scrolling
    // included.
    if (location != NULL)
        *location = where - _WindowOffset();
    if (buttons != NULL)
        *buttons = b;
}
