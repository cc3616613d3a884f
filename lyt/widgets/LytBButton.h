// lyt::BButton: the kit's push button as a layout object. It may grow to
// twice its preferred width and keeps its preferred height; a Shift-click
// goes to the parent view.
#pragma once

#include <Button.h>

#include "LytCore.h"

namespace lyt
{

class BButton : public ::BButton, public Object
{
public:
    BButton(const char* label, BMessage* message, uint32 flags);
    ~BButton() override;
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
};

} // namespace lyt
