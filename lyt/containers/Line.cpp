#include "LytLine.h"

#include <Font.h>

namespace lyt
{

HLine::HLine(style s) : BView(BRect(0, 0, 0, 0), NULL, 0, B_WILL_DRAW), Object(this), fStyle(s)
{
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    fLightColor = tint_color(panel, B_LIGHTEN_MAX_TINT);
    fDarkColor = tint_color(panel, B_DARKEN_3_TINT);
}

HLine::~HLine() {}

MinMax2 HLine::GetMinMaxSize()
{
    float h = 2 * kit::scaled(1);
    return MinMax2(0, 10000, h, h);
}

void HLine::Draw(BRect updateRect)
{
    BRect r = Bounds();
    bool raised = int(fStyle) == 1;
    // Two lines, each as thick as the scale factor makes a pixel.
    const int t = (int)kit::scaled(1);
    BeginLineArray(2 * t);
    for (int i = 0; i < t; i++) {
        AddLine(BPoint(r.left, r.top + i), BPoint(r.right, r.top + i),
                raised ? fLightColor : fDarkColor);
        AddLine(BPoint(r.left, r.bottom - i), BPoint(r.right, r.bottom - i),
                raised ? fDarkColor : fLightColor);
    }
    EndLineArray();
}

void HLine::MouseDown(BPoint where)
{
    PassMouseDownToParent(this, where);
}
void HLine::MouseUp(BPoint where)
{
    PassMouseUpToParent(this, where);
}

VLine::VLine(style s) : BView(BRect(0, 0, 0, 0), NULL, 0, B_WILL_DRAW), Object(this), fStyle(s)
{
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    fLightColor = tint_color(panel, B_LIGHTEN_MAX_TINT);
    fDarkColor = tint_color(panel, B_DARKEN_3_TINT);
}

VLine::~VLine() {}

MinMax2 VLine::GetMinMaxSize()
{
    float w = 2 * kit::scaled(1);
    return MinMax2(w, w, 0, 10000);
}

void VLine::Draw(BRect updateRect)
{
    BRect r = Bounds();
    bool raised = int(fStyle) == 1;
    const int t = (int)kit::scaled(1);
    BeginLineArray(2 * t);
    for (int i = 0; i < t; i++) {
        AddLine(BPoint(r.left + i, r.top), BPoint(r.left + i, r.bottom),
                raised ? fLightColor : fDarkColor);
        AddLine(BPoint(r.right - i, r.top), BPoint(r.right - i, r.bottom),
                raised ? fDarkColor : fLightColor);
    }
    EndLineArray();
}

void VLine::MouseDown(BPoint where)
{
    PassMouseDownToParent(this, where);
}
void VLine::MouseUp(BPoint where)
{
    PassMouseUpToParent(this, where);
}

} // namespace lyt
