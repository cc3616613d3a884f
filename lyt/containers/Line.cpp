/*
 * Draws a separator with a light and a dark edge, tinted from the panel colour. The size range
 * fixes the thickness and leaves the length free, so a container can stretch the view only along
 * its direction, and Draw gives each edge half of that thickness.
 */
#include "LytLine.h"

#include <Font.h>

namespace lyt
{

Line::Line(orientation direction, style s)
    : PassesClicks<BView>(BRect(0, 0, 0, 0), NULL, 0, B_WILL_DRAW), Object(this),
      fOrientation(direction), fStyle(s)
{
    // Both tints are taken once, so a later change of panel colour does not reach an existing
    // line.
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    fLightColor = tint_color(panel, B_LIGHTEN_MAX_TINT);
    fDarkColor = tint_color(panel, B_DARKEN_3_TINT);
}

Line::~Line() {}

MinMax2 Line::GetMinMaxSize()
{
    float thickness = 2 * kit::scaled(1);
    MinMax2 range;
    Along(range, fOrientation == B_HORIZONTAL) = MinMax1(0, 10000);
    Across(range, fOrientation == B_HORIZONTAL) = MinMax1(thickness, thickness);
    return range;
}

void Line::Draw(BRect updateRect)
{
    BRect r = Bounds();
    bool raised = int(fStyle) == 1;
    bool row = fOrientation == B_HORIZONTAL;
    // Two lines along the first edge (top or left) and the second (bottom or
    // right), each as thick as the scale factor makes a pixel.
    const int t = (int)kit::scaled(1);
    // Each pass adds one line per edge, hence 2 * t. In a row with t = 2 these lie at top, bottom,
    // top + 1 and bottom - 1.
    BeginLineArray(2 * t);
    for (int i = 0; i < t; i++) {
        if (row) {
            AddLine(BPoint(r.left, r.top + i), BPoint(r.right, r.top + i),
                    raised ? fLightColor : fDarkColor);
            AddLine(BPoint(r.left, r.bottom - i), BPoint(r.right, r.bottom - i),
                    raised ? fDarkColor : fLightColor);
        } else {
            AddLine(BPoint(r.left + i, r.top), BPoint(r.left + i, r.bottom),
                    raised ? fLightColor : fDarkColor);
            AddLine(BPoint(r.right - i, r.top), BPoint(r.right - i, r.bottom),
                    raised ? fDarkColor : fLightColor);
        }
    }
    EndLineArray();
}

} // namespace lyt
