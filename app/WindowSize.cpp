/*
 * Caps a wanted size at the work area's room, then raises it to the minimum and drops fractions.
 */
#include "WindowSize.h"

#include <algorithm>
#include <cmath>

namespace window_size {

BPoint Room(BRect workArea)
{
    if (!workArea.IsValid())
        return BPoint(1e9f, 1e9f);
    // BRect edges are inclusive, hence + 1: 0 to 1919 is 1920 pixels, leaving 1904.
    return BPoint(workArea.Width() + 1 - kFrameAllowanceWidth,
                  workArea.Height() + 1 - kFrameAllowanceHeight);
}

BPoint Fit(BPoint wanted, BPoint minimum, BRect workArea)
{
    BPoint room = Room(workArea);
    float w = std::min(wanted.x, room.x), h = std::min(wanted.y, room.y);
    return BPoint(std::floor(std::max(w, minimum.x)), std::floor(std::max(h, minimum.y)));
}

} // namespace window_size
