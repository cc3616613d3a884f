/*
 * Asks the kit's menu bar for its preferred size, keeps only the height and lets the width run
 * from 1 to 10000 pixels.
 */
#include "LytBMenuBar.h"

namespace lyt
{

BMenuBar::BMenuBar(const char* name, menu_layout layout)
    : ::BMenuBar(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT_RIGHT, layout, true), Object(this)
{
}

BMenuBar::~BMenuBar() {}

MinMax2 BMenuBar::GetMinMaxSize()
{
    float w = 0;
    float h = 0;
    GetPreferredSize(&w, &h);
    return MinMax2(1, 10000, h + 1, h + 1);
}

void BMenuBar::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
}

} // namespace lyt
