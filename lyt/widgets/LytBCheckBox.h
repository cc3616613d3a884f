// lyt::BCheckBox: the kit's check box as a layout object of exactly its
// preferred size; a Shift-click goes to the parent view.
#pragma once

#include <CheckBox.h>

#include "LytCore.h"

namespace lyt
{

class BCheckBox : public ::BCheckBox, public Object
{
public:
    BCheckBox(const char* label, BMessage* message, uint32 flags);
    ~BCheckBox() override;
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
};

} // namespace lyt
