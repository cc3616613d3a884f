/*
 * Turns the text's preferred size into a layout range whose height is fixed and whose width
 * depends on fFixed.
 */
#include "LytBStringView.h"

namespace lyt
{

BStringView::BStringView(const char* text, bool fixed, uint32 flags)
    : PassesClicks<::BStringView>(BRect(0, 0, 0, 0), NULL, text, 0, flags), Object(this),
      fFixed(fixed)
{
}

BStringView::~BStringView() {}

MinMax2 BStringView::GetMinMaxSize()
{
    float w = 0;
    float h = 0;
    GetPreferredSize(&w, &h);
    if (fFixed)
        return MinMax2(w + 1, w + 1, h + 1, h + 1);
    // With a minimum of 0, a long text never widens the window.
    return MinMax2(0, 10000, h + 1, h + 1);
}

void BStringView::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
}

} // namespace lyt
