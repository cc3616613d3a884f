// The arithmetic shared by the containers: dividing a length among
// children (Spread), adding up ranges placed side by side (SpreadCalcSize)
// and placing an object inside a larger cell (AlignRect).
#pragma once

#include <Rect.h>

#include "LytMinMax.h"

namespace lyt
{

// Fills size[0..count-1] so that each lies in min..max where the room
// allows; weight may be null (every weight 1.0). Rounding remainders are
// carried from child to child, so whole-number inputs give whole-number
// sizes that add up to totsize (unless every child ends at its maximum).
void Spread(const float* min, const float* max, float* size, const float* weight, int count,
            float totsize);

// The range of count children placed one after another: the sums of the
// ceilings of their minima and of their maxima.
MinMax1 SpreadCalcSize(const float* min, const float* max, int count);

// The rectangle an object with the given range occupies in cell. The
// horizontal code is align & 0xF (1 left, 2 centre, 3 right), the vertical
// one align & 0xF0 (0x10 top, 0x20 middle, 0x30 bottom); only the
// maximum of the range matters.
BRect AlignRect(const BRect& cell, const MinMax2& range, int align);

} // namespace lyt

// Diagnostics of Spread (not part of the library's interface).
void __AssertSpreadValues(const char* expr, const char* message, const char* file, int line,
                          const float* min, const float* max, const float* size,
                          const float* weight, int count, float totsize);
void DumpSpreadValues(const float* min, const float* max, const float* size, const float* weight,
                      int count, float totsize);
