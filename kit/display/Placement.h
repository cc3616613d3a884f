// Where a new window goes when nobody chose its place and no window manager
// places it: the first free spot of the work area, so that two new windows
// (of this program or another) never cover each other; cascaded from the
// top-left when the screen has no such spot.
#pragma once

#include <vector>

#include "DisplayBackend.h"

namespace kit
{

// The content's left-top for a window of width x height among `others`
// (the shown windows' rectangles) in `work`.
void free_place(const std::vector<ScreenArea>& others, const ScreenArea& work, int32 width,
                int32 height, int32* x, int32* y);

} // namespace kit
