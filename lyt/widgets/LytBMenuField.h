// lyt::BMenuField: the kit's menu field, without a label, as a layout
// object of its preferred size. Choosing an item of another width resizes
// the field; the window then lays out again around the new size.
#pragma once

#include <MenuField.h>

#include "LytCore.h"

namespace lyt
{

class BMenuField : public ::BMenuField, public Object
{
public:
    BMenuField(BMenu* menu, uint32 flags);
    ~BMenuField() override;
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void FrameResized(float width, float height) override;
};

} // namespace lyt
