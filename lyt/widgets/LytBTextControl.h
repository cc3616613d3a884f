// lyt::BTextControl: the kit's text control, without a label, as a layout
// object from 32 pixels wide upwards at its preferred height.
#pragma once

#include <TextControl.h>

#include "LytCore.h"

namespace lyt
{

class BTextControl : public ::BTextControl, public Object
{
public:
    BTextControl(const char* text, BMessage* message, uint32 flags);
    ~BTextControl() override;
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
};

} // namespace lyt
