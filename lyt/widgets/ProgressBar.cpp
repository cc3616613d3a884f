/*
 * Keeps a fraction and paints it as whole pixel columns. SetProgress and Draw both get their
 * column count from FilledColumns, so the partial repaint after a change matches what a full Draw
 * would paint. ClipToBar keeps the fills off the frame lines at the sides; it and the direct
 * painting in SetProgress do nothing while the view is in no window.
 */
#include "LytProgressBar.h"

#include <cmath>

#include <Region.h>

namespace lyt
{

rgb_color makergb(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    rgb_color c;
    c.red = red;
    c.green = green;
    c.blue = blue;
    c.alpha = alpha;
    return c;
}

// The tints are computed from fPanelColor, so that member must stay declared before them.
ProgressBar::ProgressBar()
    : BView(BRect(0, 0, 0, 0), NULL, 0, B_WILL_DRAW | B_FULL_UPDATE_ON_RESIZE), Object(this),
      fPanelColor(ui_color(B_PANEL_BACKGROUND_COLOR)),
      fLightColor(tint_color(fPanelColor, B_LIGHTEN_MAX_TINT)),
      fShadowColor(tint_color(fPanelColor, B_DARKEN_2_TINT)), fBlackColor(makergb(0, 0, 0, 255)),
      fEmptyColor(tint_color(fPanelColor, B_DARKEN_4_TINT)),
      fProgressColor(makergb(152, 152, 255, 255)), fProgress(0.0f)
{
    // Draw paints every pixel; erasing first would only flicker.
    SetViewColor(B_TRANSPARENT_COLOR);
}

ProgressBar::~ProgressBar() {}

MinMax2 ProgressBar::GetMinMaxSize()
{
    return MinMax2(0, 10000, 0, 10000);
}

void ProgressBar::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
}

int ProgressBar::FilledColumns(float f) const
{
    // 0.49, not 0.5: a column fills only once it is clearly more than half.
    float w = Bounds().right - 2;
    // With right = 102, w is 100: a fraction of 0.25 gives 25.49, hence 25 columns, which Draw
    // paints at x 2 to 26.
    return int(std::floor(w * f + 0.49f));
}

void ProgressBar::ClipToBar(bool on)
{
    if (Window() == nullptr)
        return;
    if (on) {
        BRect b = Bounds();
        BRegion region(BRect(2, 1, b.right - 1, b.bottom - 1));
        ConstrainClippingRegion(&region);
    } else {
        ConstrainClippingRegion(nullptr);
    }
}

void ProgressBar::Draw(BRect updateRect)
{
    BRect b = Bounds();
    float R = b.right;
    float B = b.bottom;
    // The outer frame lines lie outside the clip that the previous Draw left set.
    ClipToBar(false);
    BeginLineArray(6);
    AddLine(BPoint(0, 0), BPoint(R - 1, 0), fShadowColor);
    AddLine(BPoint(R, 0), BPoint(R, B), fLightColor);
    AddLine(BPoint(R - 1, B), BPoint(0, B), fLightColor);
    AddLine(BPoint(0, B), BPoint(0, 0), fShadowColor);
    AddLine(BPoint(1, 1), BPoint(R - 1, 1), fBlackColor);
    AddLine(BPoint(1, 2), BPoint(1, B - 1), fBlackColor);
    EndLineArray();

    ClipToBar(true);
    float v = float(FilledColumns(fProgress));
    SetHighColor(fProgressColor);
    FillRect(BRect(2, 2, v + 1, B - 1), B_SOLID_HIGH);
    SetHighColor(fEmptyColor);
    FillRect(BRect(v + 2, 2, R - 1, B - 1), B_SOLID_HIGH);
}

void ProgressBar::SetProgress(float progress)
{
    if (!(progress >= 0)) // also a NaN
        progress = 0;
    if (progress > 1)
        progress = 1;
    int oldColumns = FilledColumns(fProgress);
    int newColumns = FilledColumns(progress);
    fProgress = progress;
    // The fraction is stored by now; without a window, a later Draw shows it.
    if (oldColumns == newColumns || Window() == nullptr)
        return;

    float B = Bounds().bottom;
    ClipToBar(true);
    if (newColumns > oldColumns) {
        SetHighColor(fProgressColor);
        // Growing from 25 to 30 columns fills x 26 to 31, starting on the last column already
        // filled. From 0 it would start at x 1, the black frame line, which the clip protects.
        FillRect(BRect(float(oldColumns) + 1, 2, float(newColumns) + 1, B - 1), B_SOLID_HIGH);
    } else {
        SetHighColor(fEmptyColor);
        FillRect(BRect(float(newColumns) + 2, 2, float(oldColumns) + 1, B - 1), B_SOLID_HIGH);
    }
    ClipToBar(false);
}

void ProgressBar::SetProgressColor(const rgb_color& color)
{
    fProgressColor = color;
    Invalidate();
}

} // namespace lyt
