// lyt::BStringView: the kit's string view as a layout object, either of
// its text's width (fixed) or stretching. Clicks pass through it to the
// parent view, as through the containers.
#pragma once

#include <StringView.h>

#include "LytCore.h"

namespace lyt
{

class BStringView : public PassesClicks<::BStringView>, public Object
{
public:
    BStringView(const char* text, bool fixed, uint32 flags);
    ~BStringView() override;
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;

protected:
    bool fFixed;
};

} // namespace lyt
