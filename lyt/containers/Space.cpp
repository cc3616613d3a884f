/*
 * Empty views that take part in layout through a stored size range; the two subclasses pin one
 * axis of it to 0.
 */
#include "LytSpace.h"

namespace lyt
{

Space::Space() : BView(BRect(0, 0, 0, 0), "space", 0, 0), Object(this), fMinMax(0, 10000, 0, 10000)
{
}

Space::~Space() {}

void Space::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
}

void Space::AttachedToWindow()
{
    if (BView* parent = Parent())
        SetViewColor(parent->ViewColor());
}

HSpace::HSpace()
{
    fMinMax = MinMax2(0, 10000, 0, 0);
}

VSpace::VSpace()
{
    fMinMax = MinMax2(0, 0, 0, 10000);
}

} // namespace lyt
