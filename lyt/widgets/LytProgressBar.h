// A horizontal bar that shows a fraction 0..1 as a filled part on the left
// of a sunken well. A value change repaints only the columns that change.
#pragma once

#include <View.h>

#include "LytCore.h"

namespace lyt
{

class ProgressBar : public BView, public Object
{
public:
    ProgressBar();
    ~ProgressBar() override;

    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
    void Draw(BRect updateRect) override;

    // Clamped to 0..1; draws the changed columns at once when in a window.
    void SetProgress(float progress);
    float GetProgress() const { return fProgress; }
    // Takes effect at the next update (the whole view is invalidated).
    void SetProgressColor(const rgb_color& color);

protected:
    void ClipToBar(bool on);
    // Filled columns for fraction f at the current width.
    int FilledColumns(float f) const;

    rgb_color fPanelColor;
    rgb_color fLightColor;
    rgb_color fShadowColor;
    rgb_color fBlackColor;
    rgb_color fEmptyColor;
    rgb_color fProgressColor;
    float fProgress;
};

rgb_color makergb(uint8 red, uint8 green, uint8 blue, uint8 alpha);

} // namespace lyt
