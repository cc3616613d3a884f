// Two-pixel separator lines. Style 1 looks raised, any other a groove.
#pragma once

#include <View.h>

#include "LytCore.h"

namespace lyt
{

class HLine : public BView, public Object
{
public:
    enum style : int { GROOVE = 0, RAISED = 1 }; // any other value: a groove
    explicit HLine(style s);
    ~HLine() override;
    MinMax2 GetMinMaxSize() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;

protected:
    style fStyle;
    rgb_color fLightColor;
    rgb_color fDarkColor;
};

class VLine : public BView, public Object
{
public:
    enum style : int { GROOVE = 0, RAISED = 1 }; // any other value: a groove
    explicit VLine(style s);
    ~VLine() override;
    MinMax2 GetMinMaxSize() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;

protected:
    style fStyle;
    rgb_color fLightColor;
    rgb_color fDarkColor;
};

} // namespace lyt
