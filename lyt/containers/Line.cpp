#include "LytLine.h"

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
    return MinMax2(0, 10000, 2, 2);
}

void HLine::Draw(BRect updateRect)
{
    BRect r = Bounds();
    bool raised = int(fStyle) == 1;
    BeginLineArray(2);
    AddLine(BPoint(r.left, r.top), BPoint(r.right, r.top), raised ? fLightColor : fDarkColor);
    AddLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom), raised ? fDarkColor : fLightColor);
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
    return MinMax2(2, 2, 0, 10000);
}

void VLine::Draw(BRect updateRect)
{
    BRect r = Bounds();
    bool raised = int(fStyle) == 1;
    BeginLineArray(2);
    AddLine(BPoint(r.left, r.top), BPoint(r.left, r.bottom), raised ? fLightColor : fDarkColor);
    AddLine(BPoint(r.right, r.top), BPoint(r.right, r.bottom), raised ? fDarkColor : fLightColor);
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
