#include "WindowSize.h"

#include <algorithm>
#include <cmath>

namespace window_size {

BPoint Fit(BPoint wanted, BPoint minimum, BRect workArea)
{
    float roomW = workArea.IsValid() ? workArea.Width() + 1 - kFrameAllowanceWidth : wanted.x;
    float roomH = workArea.IsValid() ? workArea.Height() + 1 - kFrameAllowanceHeight : wanted.y;
    float w = std::min(wanted.x, roomW), h = std::min(wanted.y, roomH);
    return BPoint(std::floor(std::max(w, minimum.x)), std::floor(std::max(h, minimum.y)));
}

} // namespace window_size
