// BView: a rectangle of a window that draws itself and takes input. Views form
// a tree; a parent owns its children. Drawing goes straight into the window's
// backing store, clipped to the part of the view that is visible.
#pragma once

#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>
#include <Region.h>

class BBitmap;
class BMessage;
class BWindow;

// View flags.
enum {
    B_FULL_UPDATE_ON_RESIZE = 0x80000000u,
    B_WILL_DRAW = 0x20000000u,
    B_PULSE_NEEDED = 0x10000000u,
    B_NAVIGABLE_JUMP = 0x08000000u,
    B_FRAME_EVENTS = 0x04000000u,
    B_NAVIGABLE = 0x02000000u,
    B_SUBPIXEL_PRECISE = 0x01000000u,
    B_DRAW_ON_CHILDREN = 0x00800000u,
    B_INPUT_METHOD_AWARE = 0x00400000u,
};

// Resizing modes: four 4-bit fields (left, top, right, bottom edge), each
// saying which edge of the parent that edge follows.
enum {
    _VIEW_TOP_ = 1,
    _VIEW_LEFT_ = 2,
    _VIEW_BOTTOM_ = 3,
    _VIEW_RIGHT_ = 4,
    _VIEW_CENTER_ = 5,
};

inline constexpr uint32 _rule_(uint32 left, uint32 top, uint32 right, uint32 bottom)
{
    return (left << 12) | (top << 8) | (right << 4) | bottom;
}

#define B_FOLLOW_NONE 0u
#define B_FOLLOW_ALL_SIDES _rule_(_VIEW_LEFT_, _VIEW_TOP_, _VIEW_RIGHT_, _VIEW_BOTTOM_)
#define B_FOLLOW_ALL B_FOLLOW_ALL_SIDES
#define B_FOLLOW_LEFT _rule_(_VIEW_LEFT_, 0, _VIEW_LEFT_, 0)
#define B_FOLLOW_RIGHT _rule_(_VIEW_RIGHT_, 0, _VIEW_RIGHT_, 0)
#define B_FOLLOW_LEFT_RIGHT _rule_(_VIEW_LEFT_, 0, _VIEW_RIGHT_, 0)
#define B_FOLLOW_H_CENTER _rule_(_VIEW_CENTER_, 0, _VIEW_CENTER_, 0)
#define B_FOLLOW_TOP _rule_(0, _VIEW_TOP_, 0, _VIEW_TOP_)
#define B_FOLLOW_BOTTOM _rule_(0, _VIEW_BOTTOM_, 0, _VIEW_BOTTOM_)
#define B_FOLLOW_TOP_BOTTOM _rule_(0, _VIEW_TOP_, 0, _VIEW_BOTTOM_)
#define B_FOLLOW_V_CENTER _rule_(0, _VIEW_CENTER_, 0, _VIEW_CENTER_)

// Transit codes of MouseMoved.
enum {
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW,
    B_EXITED_VIEW,
    B_OUTSIDE_VIEW,
};

// SetMouseEventMask / SetEventMask.
enum {
    B_POINTER_EVENTS = 0x00000001,
    B_KEYBOARD_EVENTS = 0x00000002,
};
enum {
    B_LOCK_WINDOW_FOCUS = 0x00000001,
    B_SUSPEND_VIEW_FOCUS = 0x00000002,
    B_NO_POINTER_HISTORY = 0x00000004,
    B_FULL_POINTER_HISTORY = 0x00000008,
};

// SetViewBitmap / DrawBitmap options.
enum {
    B_TILE_BITMAP_X = 0x00000001,
    B_TILE_BITMAP_Y = 0x00000002,
    B_TILE_BITMAP = 0x00000003,
};

namespace kit
{
class ViewAccess;
}

class BView : public BHandler
{
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    virtual ~BView();

    // Hooks.
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    virtual void Draw(BRect updateRect);
    virtual void DrawAfterChildren(BRect updateRect);
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    // Default: Tab moves the focus, Enter goes to the window's default
    // button, anything else goes on to the parent and finally to the
    // window's MessageReceived.
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void Pulse();
    virtual void WindowActivated(bool active);
    virtual void MakeFocus(bool focus = true);
    virtual void MessageReceived(BMessage* message);
    virtual void GetPreferredSize(float* width, float* height);
    virtual void ResizeToPreferred();
    virtual void SetFlags(uint32 flags);
    virtual void SetResizingMode(uint32 mode);
    virtual void Show();
    virtual void Hide();
    virtual void SetViewColor(rgb_color color);
    virtual void SetHighColor(rgb_color color);
    virtual void SetLowColor(rgb_color color);
    virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    virtual void SetDrawingMode(drawing_mode mode);
    virtual void SetPenSize(float size);
    virtual void ScrollTo(BPoint where);

    // The tree.
    void AddChild(BView* child, BView* before = NULL);
    bool RemoveChild(BView* child);
    bool RemoveSelf();
    int32 CountChildren() const { return (int32)fChildren.size(); }
    BView* ChildAt(int32 index) const;
    BView* NextSibling() const;
    BView* PreviousSibling() const;
    // NULL for a view added directly to a window.
    BView* Parent() const;
    BWindow* Window() const { return fWindow; }
    BView* FindView(const char* name) const;

    // Geometry: the frame is in the parent's coordinates, the bounds in the
    // view's own; both keep the platform's width (right - left).
    BRect Frame() const;
    BRect Bounds() const;
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void ResizeBy(float dw, float dh);
    void ResizeTo(float width, float height);
    void ScrollBy(float dx, float dy);
    void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }

    void ConvertToParent(BPoint* point) const;
    BPoint ConvertToParent(BPoint point) const;
    void ConvertFromParent(BPoint* point) const;
    BPoint ConvertFromParent(BPoint point) const;
    void ConvertToParent(BRect* rect) const;
    BRect ConvertToParent(BRect rect) const;
    void ConvertFromParent(BRect* rect) const;
    BRect ConvertFromParent(BRect rect) const;
    void ConvertToScreen(BPoint* point) const;
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const;
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertToScreen(BRect* rect) const;
    BRect ConvertToScreen(BRect rect) const;
    void ConvertFromScreen(BRect* rect) const;
    BRect ConvertFromScreen(BRect rect) const;

    uint32 Flags() const { return fFlags; }
    uint32 ResizingMode() const { return fResizingMode; }
    bool IsHidden() const;
    bool IsHidden(const BView* looking) const;
    bool IsFocus() const;

    // Drawing state.
    rgb_color ViewColor() const { return fViewColor; }
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
    {
        SetViewColor(make_color(r, g, b, a));
    }
    void SetViewBitmap(const BBitmap* bitmap, BRect srcRect, BRect dstRect,
                       uint32 followFlags = B_FOLLOW_TOP | B_FOLLOW_LEFT,
                       uint32 options = B_TILE_BITMAP);
    void SetViewBitmap(const BBitmap* bitmap, uint32 followFlags = B_FOLLOW_TOP | B_FOLLOW_LEFT,
                       uint32 options = B_TILE_BITMAP);
    void ClearViewBitmap();
    rgb_color HighColor() const { return fHighColor; }
    rgb_color LowColor() const { return fLowColor; }
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
    {
        SetHighColor(make_color(r, g, b, a));
    }
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
    {
        SetLowColor(make_color(r, g, b, a));
    }
    void GetFont(BFont* font) const;
    void GetFontHeight(font_height* height) const;
    void SetFontSize(float size);
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    drawing_mode DrawingMode() const { return fDrawingMode; }
    float PenSize() const { return fPenSize; }
    void MovePenTo(BPoint where) { fPen = where; }
    void MovePenTo(float x, float y) { fPen = BPoint(x, y); }
    void MovePenBy(float dx, float dy) { fPen += BPoint(dx, dy); }
    BPoint PenLocation() const { return fPen; }

    // Saves and restores the drawing state: colours, font, drawing mode,
    // pen and clipping.
    void PushState();
    void PopState();

    // Clipping: region in view coordinates, NULL lifts it.
    void ConstrainClippingRegion(BRegion* region);
    void GetClippingRegion(BRegion* region) const;

    // Drawing, immediate into the backing store.
    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
    void FillRegion(BRegion* region, pattern p = B_SOLID_HIGH);
    // Shapes other than rectangles and lines take the low colour for
    // B_SOLID_LOW and the high colour for every other pattern.
    void FillEllipse(BRect rect, pattern p = B_SOLID_HIGH);
    void FillEllipse(BPoint center, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void StrokeEllipse(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void FillTriangle(BPoint a, BPoint b, BPoint c, pattern p = B_SOLID_HIGH);
    void StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern p = B_SOLID_HIGH);
    void InvertRect(BRect rect);
    void StrokeLine(BPoint toPoint, pattern p = B_SOLID_HIGH);
    void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
    void BeginLineArray(int32 count);
    void AddLine(BPoint start, BPoint end, rgb_color color);
    void EndLineArray();
    void DrawString(const char* string, BPoint location);
    void DrawString(const char* string);
    void DrawString(const char* string, int32 length, BPoint location);
    void DrawString(const char* string, int32 length);
    void DrawBitmap(const BBitmap* bitmap);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap, BRect dstRect);
    void DrawBitmap(const BBitmap* bitmap, BRect srcRect, BRect dstRect);
    void DrawBitmapAsync(const BBitmap* bitmap);
    void DrawBitmapAsync(const BBitmap* bitmap, BPoint where);
    void DrawBitmapAsync(const BBitmap* bitmap, BRect dstRect);
    void DrawBitmapAsync(const BBitmap* bitmap, BRect srcRect, BRect dstRect);
    // Copies a part of the view's own picture; the source is read as it was
    // before the copy, also where the two overlap.
    void CopyBits(BRect src, BRect dst);

    void Invalidate();
    void Invalidate(BRect rect);
    void Invalidate(const BRegion* region);
    void Flush() const;
    void Sync() const;

    // Input.
    status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
    status_t SetEventMask(uint32 mask, uint32 options = 0);
    uint32 EventMask() const { return fEventMask; }
    void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

private:
    friend class BWindow;
    friend class kit::ViewAccess;

    BView(const BView&) = delete;
    BView& operator=(const BView&) = delete;

    void _Attach(BWindow* window);
    void _AllAttachedTree();
    void _Detach();
    void _SetFrame(BRect frame);
    void _ParentResized(float dw, float dh);
    BPoint _WindowOffset() const;     // view coords + offset = window coords
    const BRegion& _VisibleRegion();  // in window coordinates
    bool _PrepareClip(BRegion* clip); // false when nothing can be drawn
    void _InvalidateVisible();
    void _EraseBackground(const BRegion& clip);

    BRect fFrame;   // in parent coordinates, platform widths
    BPoint fScroll; // left-top of the bounds
    BView* fParent = NULL;
    BWindow* fWindow = NULL;
    std::vector<BView*> fChildren;
    uint32 fFlags;
    uint32 fResizingMode;
    int32 fHidden = 0; // Hide() count

    rgb_color fViewColor;
    rgb_color fHighColor;
    rgb_color fLowColor;
    BFont fFont;
    drawing_mode fDrawingMode;
    float fPenSize = 1.0f;
    BPoint fPen;

    const BBitmap* fViewBitmap = NULL;
    BRect fViewBitmapSrc;
    BRect fViewBitmapDst;
    uint32 fViewBitmapOptions = 0;

    bool fHasUserClip = false;
    BRegion fUserClip; // view coordinates

    BRegion fVisible; // cached visible region in window coordinates
    // The frame cut by every ancestor's (window coordinates), cached with
    // fVisible: the children's visible regions lie inside it.
    BRect fClippedFrame;
    uint32 fVisibleGeneration = 0;

    struct Line {
        BPoint a, b;
        rgb_color color;
    };
    std::vector<Line> fLines;
    bool fInLineArray = false;

    struct State {
        rgb_color high, low;
        BFont font;
        drawing_mode mode;
        float penSize;
        BPoint pen;
        bool hasClip;
        BRegion clip;
    };
    std::vector<State> fStates;

    uint32 fEventMask = 0;
    uint32 fEventOptions = 0;
};
