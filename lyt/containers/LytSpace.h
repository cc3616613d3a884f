// Invisible fillers that take up free room.
#pragma once

#include <View.h>

#include "LytCore.h"

namespace lyt
{

class Space : public BView, public Object
{
public:
    Space();
    ~Space() override;
    MinMax2 GetMinMaxSize() override { return fMinMax; }
    // Counts from the next layout (ask for one with ReLayout()).
    void SetMinMaxSize(const MinMax2& r) { fMinMax = r; }
    void SetSize(const BRect& frame) override;
    // Shows the parent's background.
    void AttachedToWindow() override;

protected:
    MinMax2 fMinMax;
};

// A space that stretches only across (0..10000 wide, 0 high).
class HSpace : public Space
{
public:
    HSpace();
};

// A space that stretches only downward (0 wide, 0..10000 high).
class VSpace : public Space
{
public:
    VSpace();
};

} // namespace lyt
