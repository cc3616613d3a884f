// lyt::BMenuBar: the kit's menu bar as a layout object that stretches over
// any width at its preferred height.
#pragma once

#include <MenuBar.h>

#include "LytCore.h"

namespace lyt
{

class BMenuBar : public ::BMenuBar, public Object
{
public:
    BMenuBar(const char* name, menu_layout layout);
    ~BMenuBar() override;
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
};

} // namespace lyt
