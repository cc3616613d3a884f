// The one look of the kit's controls: bevels and faces made from the panel
// colour with tint_color, the keyboard-navigation colour for focus, the
// menu colours for menus. Every control draws through these helpers so
// that they all match.
#pragma once

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BView;

namespace kit
{
namespace look
{

rgb_color Panel();
rgb_color Text(bool enabled);
// Border of a control's frame.
rgb_color Border(bool enabled);
rgb_color Focus();

// A line of a frame or bevel, in pixels: 1, or 2 on a 2x screen (the kit's
// scale factor); every frame below is drawn in rings of it.
int32 Thickness();

// The height of a line of the view's font, and the baseline that centres
// such a line in a rectangle.
float LineHeight(const BView* view);
float CenteredBaseline(const BView* view, BRect rect);

// A push button's frame and face; the face is what remains inside, which
// the caller may fill with its content.
void DrawButton(BView* view, BRect frame, bool pressed, bool isDefault, bool enabled);
// The sunken frame of a text field (two rings); focus turns its inner
// line into the focus colour.
void DrawTextFieldFrame(BView* view, BRect frame, bool enabled, bool focused);
// A check box's box; frame is the box itself.
void DrawCheckBox(BView* view, BRect frame, bool on, bool pressed, bool enabled);
// A check mark for menus, in the given colour.
void DrawCheckMark(BView* view, BRect frame, rgb_color color);
// A small triangle pointing down (a pop-up) or right (a submenu), or up.
void DrawArrow(BView* view, BRect frame, int direction, rgb_color color);
enum { kArrowDown = 0, kArrowRight = 1, kArrowUp = 2 };
// The focus mark of a control with a label: a line under the label.
void DrawFocusLine(BView* view, float left, float right, float baseline);
// A text in the view's font, greyed when disabled.
void DrawLabel(BView* view, const char* text, BPoint baseline, bool enabled);
// A text cut at the end with "…" so that it fits into width.
void TruncateEnd(const BView* view, const char* text, float width, char* out, int32 outSize);

} // namespace look
} // namespace kit
