#include "LytBTextControl.h"

namespace lyt
{

BTextControl::BTextControl(const char* text, BMessage* message, uint32 flags)
    : ::BTextControl(BRect(0, 0, 0, 0), NULL, NULL, text, message, 0, flags), Object(this)
{
    // No label: the text field starts at the control's left edge.
    SetDivider(-3.0f);
}

BTextControl::~BTextControl() {}

MinMax2 BTextControl::GetMinMaxSize()
{
    float w = 0;
    float h = 0;
    GetPreferredSize(&w, &h);
    return MinMax2(32, 10000, h + 1, h + 1);
}

void BTextControl::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
}

} // namespace lyt
