#include "SelectionBitmapView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <Font.h>
#include <Window.h>

#include "PictureFit.h"

namespace {

enum { kLeft, kRight, kTop, kBottom };

// A coordinate limited to 0 … limit, 0 when the limit itself is not above 0.
inline float Limit(float v, float limit)
{
    if (limit <= 0 || v <= 0)
        return 0;
    return v > limit ? limit : v;
}

} // namespace

// --- SelectView ---------------------------------------------------------------

SelectionBitmapView::SelectView::SelectView()
    : BView(BRect(0, 0, 0, 0), "SelectView", 0, B_WILL_DRAW | B_PULSE_NEEDED), fPhase(0),
      fPattern(new BBitmap(BRect(0, 0, 3, 3), B_CMAP8))
{
    // The first phase's pattern, so the strips show ants before the first pulse.
    uint8* bits = (uint8*)fPattern->Bits();
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            bits[y * fPattern->BytesPerRow() + x] = ((x ^ y) & 2) ? 0 : 31;
}

SelectionBitmapView::SelectView::~SelectView() { delete fPattern; }

void SelectionBitmapView::SelectView::AttachedToWindow()
{
    SetViewBitmap(fPattern, B_FOLLOW_TOP | B_FOLLOW_LEFT, B_TILE_BITMAP);
}

void SelectionBitmapView::SelectView::MouseDown(BPoint where)
{
    if (BView* parent = Parent())
        parent->MouseDown(ConvertToParent(where));
}

void SelectionBitmapView::SelectView::MouseUp(BPoint where)
{
    if (BView* parent = Parent())
        parent->MouseUp(ConvertToParent(where));
}

void SelectionBitmapView::SelectView::MouseMoved(BPoint where, uint32 transit,
                                                 const BMessage* drag)
{
    if (BView* parent = Parent())
        parent->MouseMoved(ConvertToParent(where), transit, drag);
}

void SelectionBitmapView::SelectView::Pulse()
{
    if (Window() == NULL)
        return;
    fPhase++;
    uint8* bits = (uint8*)fPattern->Bits();
    int32 bpr = fPattern->BytesPerRow();
    for (int32 y = 0; y < 4; y++)
        for (int32 x = 0; x < 4; x++) {
            int32 v = (x ^ y) - fPhase;
            bits[y * bpr + x] = (v & 2) ? 0 : 31;
        }
    Invalidate();
}

// --- SelectionBitmapView -------------------------------------------------------

SelectionBitmapView::SelectionBitmapView(bool selectable)
    : BView(BRect(0, 0, 0, 0), "BitmapView", 0, B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_FRAME_EVENTS),
      lyt::Object(this), fZoomRect(0, 0, -1, -1), fSelectable(selectable), fTracking(false)
{
    SetViewColor(B_TRANSPARENT_COLOR);
    memset(fEdges, 0, sizeof(fEdges));
    if (fSelectable) {
        for (int i = 0; i < 4; i++) {
            fEdges[i] = new SelectView();
            AddChild(fEdges[i]);
        }
    }
    ClearSelectionRect();
    DrawSelection();
}

SelectionBitmapView::~SelectionBitmapView() = default;

lyt::MinMax2 SelectionBitmapView::GetMinMaxSize() { return lyt::MinMax2(0, 10000, 0, 10000); }

namespace {

// The rows in which two pictures of one size and layout differ, as
// [first, last]; false when they are alike.
bool ChangedRows(const BBitmap* a, const BBitmap* b, int32* first, int32* last)
{
    const int32 h = a->PixelHeight(), bpr = a->BytesPerRow();
    const size_t used = (size_t)a->PixelWidth() * (a->ColorSpace() == B_CMAP8 ? 1 : 4);
    auto row = [&](const BBitmap* m, int32 y) { return (const uint8*)m->Bits() + (size_t)y * bpr; };
    int32 f = 0;
    while (f < h && memcmp(row(a, f), row(b, f), used) == 0)
        f++;
    if (f == h)
        return false;
    int32 l = h - 1;
    while (l > f && memcmp(row(a, l), row(b, l), used) == 0)
        l--;
    *first = f;
    *last = l;
    return true;
}

// The view rows of dest (a picture of height rows scaled into it) that
// picture rows first ... last reach: the rows whose samples, with their
// filter's reach on either side, touch them. Generous by a few rows.
BRect ViewRowsShowing(int32 first, int32 last, int32 height, BRect dest)
{
    const double rows = dest.Height() + 1;
    const double perRow = height / rows; // picture rows per view row
    const double reach = std::ceil(perRow) * 2 + 2;
    double top = std::floor((first - reach) / perRow);
    double bottom = std::ceil((last + 1 + reach) / perRow);
    top = std::max(0.0, top);
    bottom = std::min(rows - 1, bottom);
    return BRect(dest.left, dest.top + top, dest.right, dest.top + bottom);
}

} // namespace

void SelectionBitmapView::SetBitmap(vesk::AutoPtr<BBitmap> bitmap)
{
    vesk::AutoPtr<BBitmap> old = fBitmap;
    fBitmap = bitmap;
    ClampSelectionRect();
    if (!fBitmap)
        return;
    // A new picture of the same size in the same place: the bars stay as
    // they are, and only the view rows that show changed picture rows are
    // drawn (most of a difference image stays as it was).
    const BBitmap* a = old.Get();
    const BBitmap* b = fBitmap.Get();
    if (a != NULL && a != b && Window() != NULL && !fZoomRect.IsValid() && a->IsValid() &&
        b->IsValid() && a->ColorSpace() == b->ColorSpace() && a->PixelWidth() == b->PixelWidth() &&
        a->PixelHeight() == b->PixelHeight() && a->BytesPerRow() == b->BytesPerRow()) {
        PictureFit fit = _Fit();
        int32 first, last;
        if (!fit.IsEmpty() && ChangedRows(a, b, &first, &last)) {
            BRect dest = fit.Dest();
            if (dest.IntegerWidth() + 1 == b->PixelWidth() &&
                dest.IntegerHeight() + 1 == b->PixelHeight()) {
                BRect src(0, first, b->PixelWidth() - 1, last);
                DrawBitmap(b, src, src.OffsetByCopy(dest.left, dest.top));
            } else {
                // The whole picture's mapping, drawn only in those rows, so
                // they come out as a whole draw would make them.
                BRegion clip(ViewRowsShowing(first, last, b->PixelHeight(), dest));
                ConstrainClippingRegion(&clip);
                DrawBitmap(b, b->Bounds(), dest);
                ConstrainClippingRegion(NULL);
            }
            DrawSelection();
        }
        return;
    }
    Draw(Bounds());
}

void SelectionBitmapView::SetZoomRect(const BRect& rect)
{
    fZoomRect = rect;
    Draw(Bounds());
}

BRect SelectionBitmapView::GetSelectionRect() const
{
    if (fTracking)
        return BRect(0, 0, -1, -1);
    return MakeSelectionRect();
}

void SelectionBitmapView::SetSelectionRect(const BRect& rect)
{
    fSelStart = BPoint(rect.left, rect.top);
    fSelEnd = BPoint(rect.right + 1, rect.bottom + 1);
    DrawSelection();
}

void SelectionBitmapView::ClearSelectionRect()
{
    fSelStart = BPoint(0, 0);
    fSelEnd = BPoint(0, 0);
}

BRect SelectionBitmapView::MakeSelectionRect() const
{
    if (fSelStart.x == fSelEnd.x && fSelStart.y == fSelEnd.y)
        return BRect(0, 0, -1, -1);
    float x0 = fSelStart.x, y0 = fSelStart.y, x1 = fSelEnd.x, y1 = fSelEnd.y;
    return BRect(std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1) - 1,
                 std::fmax(y0, y1) - 1);
}

void SelectionBitmapView::ClampSelectionRect()
{
    if (!fBitmap) {
        ClearSelectionRect();
        return;
    }
    BRect b = fBitmap->Bounds();
    float maxX = b.Width() + 1 - 1, maxY = b.Height() + 1 - 1;
    fSelStart.x = Limit(fSelStart.x, maxX);
    fSelEnd.x = Limit(fSelEnd.x, maxX);
    fSelStart.y = Limit(fSelStart.y, maxY);
    fSelEnd.y = Limit(fSelEnd.y, maxY);
}

void SelectionBitmapView::DrawSelection()
{
    BRect s = MakeSelectionRect();
    if (!s.IsValid() || fZoomRect.IsValid()) {
        if (fSelectable)
            for (int i = 0; i < 4; i++)
                fEdges[i]->MoveTo(100000, 10000);
        return;
    }
    if (!fBitmap || !fSelectable)
        return;
    PictureFit fit = _Fit();
    float xL = fit.ViewX(s.left);
    float xR = fit.ViewX(s.right + 1) - 1;
    float yT = fit.ViewY(s.top);
    float yB = fit.ViewY(s.bottom + 1) - 1;

    // On a scaled screen the outline is as thick as a scaled pixel: each
    // strip covers the whole side, overlapping at the corners.
    const float t = kit::scaled(1);
    if (t > 1) {
        fEdges[kLeft]->ResizeTo(t - 1, yB - yT);
        fEdges[kLeft]->MoveTo(xL, yT);
        fEdges[kRight]->ResizeTo(t - 1, yB - yT);
        fEdges[kRight]->MoveTo(xR - t + 1, yT);
        fEdges[kTop]->ResizeTo(xR - xL, t - 1);
        fEdges[kTop]->MoveTo(xL, yT);
        fEdges[kBottom]->ResizeTo(xR - xL, t - 1);
        fEdges[kBottom]->MoveTo(xL, yB - t + 1);
        return;
    }
    fEdges[kLeft]->ResizeTo(0, yB - yT - 1);
    fEdges[kLeft]->MoveTo(xL, yT + 1);
    fEdges[kRight]->ResizeTo(0, yB - yT - 1);
    fEdges[kRight]->MoveTo(xR, yT);
    fEdges[kTop]->ResizeTo(xR - xL - 1, 0);
    fEdges[kTop]->MoveTo(xL, yT);
    fEdges[kBottom]->ResizeTo(xR - xL - 1, 0);
    fEdges[kBottom]->MoveTo(xL + 1, yB);
}

PictureFit SelectionBitmapView::_Fit() const
{
    BRect bounds = Bounds();
    BRect src = fZoomRect.IsValid() || !fBitmap ? fZoomRect : fBitmap->Bounds();
    return PictureFit(src.Width() + 1, src.Height() + 1, bounds.Width() + 1, bounds.Height() + 1);
}

void SelectionBitmapView::Draw(BRect)
{
    SetHighColor(0, 0, 0, 255);
    if (!fBitmap) {
        FillRect(Bounds(), B_SOLID_HIGH);
    } else {
        // The whole picture (or the zoom rectangle) with its aspect kept;
        // only the bars are filled, so the picture never flickers black.
        BRect src = fZoomRect.IsValid() ? fZoomRect : fBitmap->Bounds();
        PictureFit fit = _Fit();
        BRect bars[4];
        for (int i = 0, n = fit.Bars(bars); i < n; i++)
            FillRect(bars[i], B_SOLID_HIGH);
        if (!fit.IsEmpty())
            DrawBitmap(fBitmap.Get(), src, fit.Dest());
    }
    DrawSelection();
}

BPoint SelectionBitmapView::_ToGrid(BPoint where) const { return _Fit().ToGrid(where); }

void SelectionBitmapView::MouseDown(BPoint where)
{
    if (!fSelectable || !fBitmap || fZoomRect.IsValid())
        return;
    fTracking = true;
    fSelStart = fSelEnd = _ToGrid(where);
    // A press on the letterbox starts at the picture's nearest edge.
    ClampSelectionRect();
    DrawSelection();
    SetMouseEventMask(B_POINTER_EVENTS,
                      B_LOCK_WINDOW_FOCUS | B_SUSPEND_VIEW_FOCUS | B_NO_POINTER_HISTORY);
}

void SelectionBitmapView::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fSelectable || !fTracking || !fBitmap)
        return;
    fSelEnd = _ToGrid(where);
    ClampSelectionRect();
    DrawSelection();
}

void SelectionBitmapView::MouseUp(BPoint) { fTracking = false; }

void SelectionBitmapView::FrameResized(float width, float height)
{
    printf("FRAME RESIZE: %fx%f\n", width, height);
}
