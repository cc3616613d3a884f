/*
 * Draws a bevelled border around one child and lays that child out inside it. GetBorderSize gives
 * the thickness for the style; GetMinMaxSize adds it twice to the child's range and SetSize insets
 * the child by it. Draw paints the rings for styles 0 to 3 from colours the constructor derives
 * from the panel colour, so a change of thickness must be made in both GetBorderSize and Draw.
 */
#include "LytFrame.h"

#include <Font.h>

namespace lyt
{

Frame::Frame(style s)
    : PassesClicks<BView>(BRect(0, 0, 0, 0), "Frame", 0, B_WILL_DRAW | B_FULL_UPDATE_ON_RESIZE),
      Group(this), fStyle(s)
{
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    fColors[0] = tint_color(panel, B_LIGHTEN_MAX_TINT);
    fColors[1] = tint_color(panel, B_DARKEN_3_TINT);
    fColors[2] = tint_color(panel, B_LIGHTEN_MAX_TINT);
    fColors[3] = tint_color(panel, B_DARKEN_1_TINT);
    fColors[4] = tint_color(panel, B_NO_TINT);
    fColors[5] = tint_color(panel, B_DARKEN_4_TINT);
}

Frame::~Frame() {}

float Frame::GetBorderSize() const
{
    // Each line of the border is as thick as the scale factor makes a pixel.
    float t = kit::scaled(1);
    switch (int(fStyle)) {
    case 0:
    case 1:
        return t;
    case 2:
    case 3:
    case 4:
    case 5:
        return 2 * t;
    default:
        return kit::scaled(5);
    }
}

MinMax2 Frame::GetMinMaxSize()
{
    float b2 = 2 * GetBorderSize();
    MinMax2 r(b2, b2, b2, b2);
    // Only the first child counts; it gets no insets.
    if (CountChildInfos() > 0) {
        Object* child = ChildInfoAt(0)->object;
        MinMax2 c = child->ForcedClip(child->GetMinMaxSize());
        r.horz.min += c.horz.min;
        r.horz.max += c.horz.max;
        r.vert.min += c.vert.min;
        r.vert.max += c.vert.max;
    }
    return r;
}

void Frame::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
    if (CountChildInfos() > 0) {
        float b = GetBorderSize();
        ChildInfoAt(0)->object->SetSize(
            BRect(b, b, (frame.right - frame.left) - b, (frame.bottom - frame.top) - b));
    }
}

// The child covers the inside; only the border lines are drawn.
void Frame::AttachedToWindow()
{
    // With a transparent view colour the server does not fill the view before Draw, which avoids a
    // flash behind the child.
    SetViewColor(B_TRANSPARENT_COLOR);
}

void Frame::DrawBorder(const rgb_color& topLeft, const rgb_color& bottomRight, const BRect& r)
{
    // Each line starts or stops a pixel short so that no corner is drawn twice; the top right and
    // bottom left corners take the topLeft colour.
    AddLine(BPoint(r.left, r.bottom), BPoint(r.left, r.top), topLeft);
    AddLine(BPoint(r.left + 1, r.top), BPoint(r.right, r.top), topLeft);
    AddLine(BPoint(r.right, r.top + 1), BPoint(r.right, r.bottom), bottomRight);
    AddLine(BPoint(r.right - 1, r.bottom), BPoint(r.left + 1, r.bottom), bottomRight);
}

void Frame::Draw(BRect updateRect)
{
    BRect r = Bounds();
    const int t = (int)kit::scaled(1);
    // One ring (styles 0, 1) or two (2, 3) of lines, each t pixels thick.
    auto ring = [&](const rgb_color& topLeft, const rgb_color& bottomRight) {
        // r is captured by reference and stays inset, so a second ring starts inside the first:
        // with t = 2 they cover insets 0 and 1, then 2 and 3.
        for (int i = 0; i < t; i++) {
            DrawBorder(topLeft, bottomRight, r);
            r.InsetBy(1, 1);
        }
    };
    switch (int(fStyle)) {
    case 0:
        // DrawBorder adds four lines per pass, and the array must be opened with room for all
        // passes.
        BeginLineArray(4 * t);
        ring(fColors[1], fColors[0]);
        EndLineArray();
        break;
    case 1:
        BeginLineArray(4 * t);
        ring(fColors[0], fColors[1]);
        EndLineArray();
        break;
    case 2:
        BeginLineArray(8 * t);
        // Dark above and light below makes the border look sunken; style 3 swaps the pairs and
        // looks raised.
        ring(fColors[3], fColors[2]);
        ring(fColors[5], fColors[4]);
        EndLineArray();
        break;
    case 3:
        BeginLineArray(8 * t);
        ring(fColors[2], fColors[3]);
        ring(fColors[4], fColors[5]);
        EndLineArray();
        break;
    default:
        break;
    }
}

} // namespace lyt
