// Which frames the comparison takes, in the kit's colour spaces. Apart from
// DeltaCompare.h so that the pixel loop itself needs no interface kit.
#ifndef DELTA_COMPARE_FORMAT_H
#define DELTA_COMPARE_FORMAT_H

#include <GraphicsDefs.h>

// B_RGB32 and B_RGBA32 only. Any other frame (8, 15, 16 or 24 bits) is
// refused: the caller returns false and adds no graph value.
inline bool IsDeltaColorSpace(color_space space)
{
    return space == B_RGB32 || space == B_RGBA32;
}

#endif // DELTA_COMPARE_FORMAT_H
