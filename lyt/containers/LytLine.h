// Two-pixel separator lines, across a row (B_HORIZONTAL: a line that runs
// left to right) or a column. Style 1 looks raised, any other a groove.
#pragma once

#include <InterfaceDefs.h>
#include <View.h>

#include "LytCore.h"

namespace lyt
{

class Line : public PassesClicks<BView>, public Object
{
public:
    enum style : int { GROOVE = 0, RAISED = 1 }; // any other value: a groove
    Line(orientation direction, style s);
    ~Line() override;
    MinMax2 GetMinMaxSize() override;
    void Draw(BRect updateRect) override;

protected:
    orientation fOrientation;
    style fStyle;
    rgb_color fLightColor;
    rgb_color fDarkColor;
};

class HLine : public Line
{
public:
    explicit HLine(style s) : Line(B_HORIZONTAL, s) {}
};

class VLine : public Line
{
public:
    explicit VLine(style s) : Line(B_VERTICAL, s) {}
};

} // namespace lyt
