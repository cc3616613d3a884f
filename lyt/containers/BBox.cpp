/*
 * Makes the kit's box a layout group around one child. GetFrameSize works out the border
 * thicknesses and the label's room from the text label or label view; GetMinMaxSize adds them to
 * the child's range, and SetSize takes them off the given frame to place the child. Both must use
 * the same figures, or the child would get less room than was asked for.
 */
#include "LytBBox.h"

#include <cmath>

#include "LytUtils.h"

namespace lyt
{

BBox::BBox(const char* label, border_style border)
    : PassesClicks<::BBox>(BRect(0, 0, 0, 0), "bbox", 0,
                           B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, border),
      Group(this)
{
    if (label != NULL)
        SetLabel(label);
}

BBox::~BBox() {}

void BBox::GetFrameSize(BRect* border, BPoint* labelSize)
{
    border->left = border->right = border->bottom = 2;
    if (Label() != NULL) {
        font_height fh;
        GetFontHeight(&fh);
        // The whole line the label is drawn in, descenders included: a
        // child placed higher would paint over the label's lowest rows.
        float lh = std::ceil(fh.ascent + fh.descent + fh.leading);
        border->top = lh;
        *labelSize = BPoint(std::ceil(StringWidth(Label())) + 17, lh);
    } else if (BView* view = LabelView()) {
        BRect b = view->Bounds();
        float w = b.right - b.left + 1;
        float h = b.bottom - b.top + 1;
        border->top = std::ceil(h) - 3;
        *labelSize = BPoint(std::ceil(w) + 17, std::ceil(h));
    } else {
        border->top = 2;
        *labelSize = BPoint(0, 0);
    }
}

MinMax2 BBox::GetMinMaxSize()
{
    BRect border;
    BPoint labelSize;
    GetFrameSize(&border, &labelSize);
    float bw = border.left + border.right;
    float bh = border.top + border.bottom;
    MinMax2 r(bw, bw, bh, bh);
    if (CountChildInfos() > 0) {
        MinMax2 c = ChildRange(ChildInfoAt(0));
        r.horz.min += c.horz.min;
        r.horz.max += c.horz.max;
        r.vert.min += c.vert.min;
        r.vert.max += c.vert.max;
    }
    // The label needs its room even when the child is small.
    float w = labelSize.x + border.left + border.right;
    // A label view can be taller than the top border: at 20 pixels high it gives a border of 17,
    // so the floor is 20 + 2 = 22.
    float h = (labelSize.y > border.top ? labelSize.y : border.top) + border.bottom;
    if (r.horz.min < w)
        r.horz.min = w;
    // The maximum rises too, or a small child's limit could end up below the label's minimum.
    if (r.horz.max < w)
        r.horz.max = w;
    if (r.vert.min < h)
        r.vert.min = h;
    if (r.vert.max < h)
        r.vert.max = h;
    return r;
}

void BBox::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
    if (CountChildInfos() == 0)
        return;
    BRect border;
    BPoint labelSize;
    GetFrameSize(&border, &labelSize);
    childinfo* child = ChildInfoAt(0);
    // The cell is in the box's own coordinates: for a frame 200 pixels wide, right - left is 199
    // and the cell runs from 2 to 197.
    BRect cell(border.left, border.top, (frame.right - frame.left) - border.right,
               (frame.bottom - frame.top) - border.bottom);
    PlaceChild(child, cell, ChildRange(child));
}

} // namespace lyt
