// The main window's content size: the layout that shows the frame at its own
// size, or the size the user chose, kept between the layout's minimum and
// the screen's work area (less room for a window manager's frame).
#pragma once

#include <Point.h>
#include <Rect.h>

namespace window_size {

// Room left around the content for a window manager's borders and title
// bar: the window's content is never planned larger than the work area less
// this, so the whole window fits.
const float kFrameAllowanceWidth = 16;
const float kFrameAllowanceHeight = 48;

// Sizes are pixel counts (width, height). The minimum wins over the work
// area: a layout that cannot be smaller is not cut.
BPoint Fit(BPoint wanted, BPoint minimum, BRect workArea);

// The largest content size planned inside the work area (pixels); an
// invalid area leaves no limit (a huge size).
BPoint Room(BRect workArea);

} // namespace window_size
