/*
 * Draws the parts of controls from system colours that are asked for at each call, so a changed
 * colour shows at the next redraw. Frames are built from the outside in: the helpers ring and
 * frame shrink the rectangle they get by reference, and what is left becomes the face. Nothing is
 * stored here, but the drawing helpers leave the view's high colour changed, so a caller sets its
 * own before drawing on. Rectangles include their right and bottom pixels, which explains the + 1
 * and - 1 in the sums.
 */
#include "ControlLook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <Font.h>
#include <View.h>

namespace kit
{
namespace look
{

rgb_color Panel()
{
    return ui_color(B_PANEL_BACKGROUND_COLOR);
}

rgb_color Text(bool enabled)
{
    rgb_color text = ui_color(B_CONTROL_TEXT_COLOR);
    if (enabled)
        return text;
    return tint_color(Panel(), B_DISABLED_LABEL_TINT);
}

rgb_color Border(bool enabled)
{
    return tint_color(Panel(), enabled ? B_DARKEN_3_TINT : B_DARKEN_1_TINT);
}

rgb_color Focus()
{
    return ui_color(B_KEYBOARD_NAVIGATION_COLOR);
}

int32 Thickness()
{
    // The lower bound keeps the rings from vanishing when the scaled value is cut to 0.
    return std::max<int32>(1, (int32)kit::scaled(1));
}

float LineHeight(const BView* view)
{
    font_height fh;
    view->GetFontHeight(&fh);
    return std::ceil(fh.ascent + fh.descent + fh.leading);
}

float CenteredBaseline(const BView* view, BRect rect)
{
    font_height fh;
    view->GetFontHeight(&fh);
    // Leading is left out, as it would push the text off centre. For a rectangle from 0 to 19 with
    // ascent 11 and descent 3, the text is 14 high, its top is 3 and the baseline 13.
    float textHeight = std::ceil(fh.ascent + fh.descent);
    float top = rect.top + std::floor((rect.Height() + 1 - textHeight) / 2);
    return top + std::ceil(fh.ascent) - 1;
}

namespace
{

void line(BView* view, float x0, float y0, float x1, float y1, rgb_color c)
{
    view->SetHighColor(c);
    view->StrokeLine(BPoint(x0, y0), BPoint(x1, y1));
}

// Lighter at the top and left, darker at the bottom and right: Thickness()
// rings, r shrinking by each.
void frame(BView* view, BRect& r, rgb_color topLeft, rgb_color bottomRight)
{
    for (int32 i = 0; i < Thickness(); i++) {
        // The four strokes share no pixel: the topLeft colour owns the bottom left and top right
        // corners, and bottomRight starts one pixel further in.
        line(view, r.left, r.bottom, r.left, r.top, topLeft);
        line(view, r.left + 1, r.top, r.right, r.top, topLeft);
        line(view, r.right, r.top + 1, r.right, r.bottom, bottomRight);
        line(view, r.right - 1, r.bottom, r.left + 1, r.bottom, bottomRight);
        r.InsetBy(1, 1);
    }
}

// A ring of one colour, Thickness() pixels; r shrinks by it.
void ring(BView* view, BRect& r, rgb_color c)
{
    view->SetHighColor(c);
    for (int32 i = 0; i < Thickness(); i++) {
        view->StrokeRect(r);
        r.InsetBy(1, 1);
    }
}

// A vertical blend from top to bottom, one line per row.
void gradient(BView* view, BRect r, rgb_color top, rgb_color bottom)
{
    int32 rows = (int32)(r.bottom - r.top) + 1;
    for (int32 i = 0; i < rows; i++) {
        // Dividing by rows - 1 makes the last row exactly the bottom colour, and a single row must
        // not divide by zero. Over 5 rows from red 200 to 240, row 1 has f = 0.25 and red 210.
        float f = rows > 1 ? (float)i / (rows - 1) : 0;
        rgb_color c = make_color((uint8)std::lround(top.red + (bottom.red - top.red) * f),
                                 (uint8)std::lround(top.green + (bottom.green - top.green) * f),
                                 (uint8)std::lround(top.blue + (bottom.blue - top.blue) * f));
        line(view, r.left, r.top + i, r.right, r.top + i, c);
    }
}

} // namespace

void DrawButton(BView* view, BRect r, bool pressed, bool isDefault, bool enabled)
{
    const int32 t = Thickness();
    rgb_color base = Panel();
    rgb_color border = Border(enabled);
    if (isDefault && enabled) {
        // A heavier ring says which button Enter presses.
        ring(view, r, tint_color(base, B_DARKEN_4_TINT));
        border = tint_color(base, B_DARKEN_4_TINT);
    }
    // ring shrinks r, but the corner squares below need the border's outer edge.
    BRect outer = r;
    ring(view, r, border);
    // Soften the corners.
    view->SetHighColor(tint_color(base, enabled ? B_DARKEN_1_TINT : 1.05f));
    // The squares are painted over the border, so they must come after it. An enabled default
    // button keeps its full corners.
    if (!isDefault || !enabled) {
        view->FillRect(BRect(outer.left, outer.top, outer.left + t - 1, outer.top + t - 1));
        view->FillRect(BRect(outer.right - t + 1, outer.top, outer.right, outer.top + t - 1));
        view->FillRect(BRect(outer.left, outer.bottom - t + 1, outer.left + t - 1, outer.bottom));
        view->FillRect(BRect(outer.right - t + 1, outer.bottom - t + 1, outer.right, outer.bottom));
    }
    // Pressed wins over disabled. The dark edge moves to the top left, which makes the face look
    // sunken.
    if (pressed) {
        frame(view, r, tint_color(base, B_DARKEN_2_TINT), tint_color(base, B_DARKEN_1_TINT));
        gradient(view, r, tint_color(base, B_DARKEN_1_TINT), tint_color(base, 1.08f));
    } else if (enabled) {
        frame(view, r, tint_color(base, B_LIGHTEN_MAX_TINT), tint_color(base, B_DARKEN_1_TINT));
        gradient(view, r, tint_color(base, B_LIGHTEN_2_TINT), tint_color(base, 1.02f));
    } else {
        frame(view, r, tint_color(base, B_LIGHTEN_1_TINT), tint_color(base, 1.05f));
        view->SetHighColor(tint_color(base, 0.8f));
        view->FillRect(r);
    }
}

void DrawTextFieldFrame(BView* view, BRect r, bool enabled, bool focused)
{
    rgb_color base = Panel();
    // This goes first and shrinks r, so the ring that carries the focus colour lands inside the
    // bevel.
    frame(view, r, tint_color(base, B_DARKEN_1_TINT), tint_color(base, B_LIGHTEN_MAX_TINT));
    ring(view, r, focused && enabled ? Focus() : Border(enabled));
}

void DrawCheckBox(BView* view, BRect r, bool on, bool pressed, bool enabled)
{
    const int32 t = Thickness();
    rgb_color base = Panel();
    ring(view, r, Border(enabled));
    rgb_color face = enabled ? ui_color(B_CONTROL_BACKGROUND_COLOR) : tint_color(base, 0.8f);
    if (pressed)
        face = tint_color(base, B_DARKEN_1_TINT);
    view->SetHighColor(face);
    view->FillRect(r);
    if (enabled) {
        // A touch of depth: the box is sunken.
        rgb_color shade = tint_color(face, 1.1f);
        // Painted over the face, so it has to follow the fill; the mark comes last, on top of
        // both.
        view->SetHighColor(shade);
        view->FillRect(BRect(r.left, r.top, r.right, r.top + t - 1));
        view->FillRect(BRect(r.left, r.top + t, r.left + t - 1, r.bottom));
    }
    if (on) {
        rgb_color mark =
            enabled ? ui_color(B_CONTROL_MARK_COLOR) : tint_color(base, B_DISABLED_LABEL_TINT);
        DrawCheckMark(view, r.InsetByCopy(t, t), mark);
    }
}

void DrawCheckMark(BView* view, BRect r, rgb_color color)
{
    // A tick in two strokes, two pixels thick (at a scale of 1). The
    // strokes hang below their points, by more rows at a larger scale:
    // the points leave room for those, so that the tick stays inside r.
    const int32 t = Thickness();
    float w = r.Width(), h = r.Height() - 3 * (t - 1);
    // With r 10 wide and 10 high and t = 1, the points are a (0,5), b (3,8) and c (9,1), relative
    // to the top left of r.
    BPoint a(r.left + std::floor(w * 0.08f), r.top + std::floor(h * 0.52f));
    BPoint b(r.left + std::floor(w * 0.38f), r.top + std::floor(h * 0.84f));
    BPoint c(r.left + std::floor(w * 0.92f), r.top + std::floor(h * 0.12f));
    view->SetHighColor(color);
    for (int d = 0; d < 2 * t; d++) {
        view->StrokeLine(a + BPoint(0, d), b + BPoint(0, d));
        view->StrokeLine(b + BPoint(0, d), c + BPoint(0, d));
    }
    // The short stroke gets t more rows than the long one. At t = 1 its lowest row is b + 2, which
    // is row 10 in the example above and still inside r.
    for (int d = 2 * t; d < 3 * t; d++)
        view->StrokeLine(a + BPoint(0, d), b + BPoint(0, d));
}

void DrawArrow(BView* view, BRect r, int direction, rgb_color color)
{
    view->SetHighColor(color);
    if (direction == kArrowRight) {
        // Column i reaches half - 1 - i pixels above and below the centre, so the last column is a
        // one-pixel tip. In an area of 8 by 9 pixels half is 4 and the columns are 7, 5, 3 and 1
        // high.
        int32 half = (int32)std::floor(std::min(r.Width() + 1, (r.Height() + 1) / 2) / 1);
        half = std::min<int32>(half, (int32)((r.Height() + 1) / 2));
        float cy = std::floor((r.top + r.bottom) / 2);
        for (int32 i = 0; i < half; i++)
            view->StrokeLine(BPoint(r.left + i, cy - (half - 1 - i)),
                             BPoint(r.left + i, cy + (half - 1 - i)));
        return;
    }
    int32 width = (int32)(r.Width() + 1);
    // An odd width lets the rows end in a single pixel: 8 pixels become 7, drawn as rows of 7, 5,
    // 3 and 1. The height of r only centres the triangle and does not limit it.
    if (width % 2 == 0)
        width--;
    int32 rows = (width + 1) / 2;
    float top = std::floor((r.top + r.bottom) / 2 - rows / 2.0f + 0.5f);
    for (int32 i = 0; i < rows; i++) {
        // Only the vertical order differs between down and up; a direction other than down or
        // right is drawn as up.
        int32 row = direction == kArrowDown ? i : rows - 1 - i;
        view->StrokeLine(BPoint(r.left + i, top + row), BPoint(r.left + width - 1 - i, top + row));
    }
}

void DrawFocusLine(BView* view, float left, float right, float baseline)
{
    const int32 t = Thickness();
    view->SetHighColor(Focus());
    // At t = 1 this is one row, two below the baseline; at t = 2 it is the rows 4 and 5 below it.
    view->FillRect(BRect(left, baseline + 2 * t, right, baseline + 3 * t - 1));
}

void DrawLabel(BView* view, const char* text, BPoint baseline, bool enabled)
{
    if (text == NULL || text[0] == '\0')
        return;
    view->SetHighColor(Text(enabled));
    view->DrawString(text, baseline);
}

void TruncateEnd(const BView* view, const char* text, float width, char* out, int32 outSize)
{
    if (outSize <= 0)
        return;
    out[0] = '\0';
    if (text == NULL)
        return;
    int32 length = (int32)strlen(text);
    if (view->StringWidth(text) <= width) {
        strncpy(out, text, outSize - 1);
        out[outSize - 1] = '\0';
        return;
    }
    const char* ellipsis = "\xE2\x80\xA6";
    float room = width - view->StringWidth(ellipsis);
    // Drop whole UTF-8 characters from the end until the rest fits.
    int32 keep = length;
    // The 4 stands for the three bytes of the ellipsis and the terminator: an outSize of 16 allows
    // 12 bytes of text. When not even one character fits, the ellipsis stands alone, even if it is
    // wider than width.
    while (keep > 0 && (view->StringWidth(text, keep) > room || keep + 4 > outSize)) {
        keep--;
        // text[keep] is the first byte dropped. While it is a continuation byte the cut lies
        // inside a character, so it moves back to the lead byte: "a" followed by a two-byte
        // character goes from 3 to 1.
        while (keep > 0 && ((uint8)text[keep] & 0xC0) == 0x80)
            keep--;
    }
    std::string s(text, keep);
    s += ellipsis;
    strncpy(out, s.c_str(), outSize - 1);
    out[outSize - 1] = '\0';
}

} // namespace look
} // namespace kit
