/*
 * Measures the check box through the kit at each size query, and hands a press either to the
 * parent view or to the kit's own handling.
 */
#include "LytBCheckBox.h"

namespace lyt
{

BCheckBox::BCheckBox(const char* label, BMessage* message, uint32 flags)
    : ::BCheckBox(BRect(0, 0, 0, 0), NULL, label, message, 0, flags), Object(this)
{
}

BCheckBox::~BCheckBox() {}

MinMax2 BCheckBox::GetMinMaxSize()
{
    float w = 0;
    float h = 0;
    GetPreferredSize(&w, &h);
    // The kit reports widths, one less than the pixel count: 17 becomes 18.
    return MinMax2(w + 1, w + 1, h + 1, h + 1);
}

void BCheckBox::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
}

void BCheckBox::MouseDown(BPoint where)
{
    if (SendMouseEventToParent())
        PassMouseDownToParent(this, where);
    else
        ::BCheckBox::MouseDown(where);
}

void BCheckBox::MouseUp(BPoint where)
{
    ::BCheckBox::MouseUp(where);
}

} // namespace lyt
