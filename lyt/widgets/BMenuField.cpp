/*
 * Reports the kit's preferred size as a fixed one, and turns each reported change of the field's
 * frame into a new layout pass.
 */
#include "LytBMenuField.h"

namespace lyt
{

// B_FRAME_EVENTS is added whatever the caller passes: without it the kit would not call
// FrameResized, and the layout would keep the old width.
BMenuField::BMenuField(BMenu* menu, uint32 flags)
    : ::BMenuField(BRect(0, 0, 0, 0), NULL, NULL, menu, false, 0, flags | B_FRAME_EVENTS),
      Object(this)
{
    SetDivider(0);
}

BMenuField::~BMenuField() {}

MinMax2 BMenuField::GetMinMaxSize()
{
    float w = 0;
    float h = 0;
    GetPreferredSize(&w, &h);
    return MinMax2(w + 1, w + 1, h + 1, h + 1);
}

void BMenuField::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
}

void BMenuField::MouseDown(BPoint where)
{
    if (SendMouseEventToParent())
        PassMouseDownToParent(this, where);
    else
        ::BMenuField::MouseDown(where);
}

void BMenuField::MouseUp(BPoint where)
{
    ::BMenuField::MouseUp(where);
}

// The field resized itself to a new item's label: lay the window out again.
void BMenuField::FrameResized(float width, float height)
{
    ReLayout();
}

} // namespace lyt
