#include "LytBButton.h"

namespace lyt
{

BButton::BButton(const char* label, BMessage* message, uint32 flags)
    : ::BButton(BRect(0, 0, 0, 0), NULL, label, message, 0, flags), Object(this)
{
}

BButton::~BButton() {}

MinMax2 BButton::GetMinMaxSize()
{
    // Asked at every call: a new label or font counts at the next layout.
    float w = 0;
    float h = 0;
    GetPreferredSize(&w, &h);
    return MinMax2(w + 1, 2 * (w + 1), h + 1, h + 1);
}

void BButton::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
}

void BButton::MouseDown(BPoint where)
{
    if (SendMouseEventToParent())
        PassMouseDownToParent(this, where);
    else
        ::BButton::MouseDown(where);
}

void BButton::MouseUp(BPoint where)
{
    ::BButton::MouseUp(where);
}

} // namespace lyt
