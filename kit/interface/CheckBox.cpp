/*
 * Toggles a value by mouse or by Space and draws the box with its label. A press starts tracking,
 * moves only update the pressed look, and the release decides: the value is flipped first and the
 * control invoked after, so the message carries the new state. Draw and GetPreferredSize take the
 * box from the same font metrics and have to stay in step.
 */
#include "CheckBox.h"

#include <cmath>

#include <Window.h>

#include <Font.h>

#include "ControlLook.h"

namespace
{
// The box's side follows the font; the label keeps this distance.
float box_side(const BView* view)
{
    font_height fh;
    view->GetFontHeight(&fh);
    // An ascent of 11 and a descent of 3 give floor(12.5) = 12; small fonts stop at 9.
    return std::max(9.0f, std::floor(fh.ascent + fh.descent * 0.5f));
}
const float kGap = 5;
} // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() {}

void BCheckBox::SetFont(const BFont* font, uint32 mask)
{
    BControl::SetFont(font, mask);
    Invalidate();
}

void BCheckBox::Draw(BRect)
{
    BRect r = Bounds();
    float side = box_side(this);
    float baseline = kit::look::CenteredBaseline(this, r);
    font_height fh;
    GetFontHeight(&fh);
    // The box sits on the text's line, its bottom near the baseline.
    float boxTop = std::floor(baseline - side + 1 + std::floor(fh.descent / 2));
    boxTop = std::max(r.top, boxTop);
    BRect box(r.left + 1, boxTop, r.left + side, boxTop + side - 1);
    kit::look::DrawCheckBox(this, box, Value() != 0, IsTracking() && fInside, IsEnabled());
    const char* label = Label();
    if (label == NULL)
        return;
    float x = box.right + kit::scaled(kGap);
    kit::look::DrawLabel(this, label, BPoint(x, baseline), IsEnabled());
    if (ShowsFocus())
        kit::look::DrawFocusLine(this, x, x + StringWidth(label) - 1, baseline);
}

void BCheckBox::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    SetTracking(true);
    fInside = true;
    Invalidate();
    // Moves and the release must arrive from outside the view too, or tracking would not end.
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BCheckBox::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!IsTracking())
        return;
    bool inside = Bounds().Contains(where);
    if (inside != fInside) {
        fInside = inside;
        Invalidate();
    }
}

void BCheckBox::MouseUp(BPoint where)
{
    if (!IsTracking())
        return;
    // Tracking ends before the enabled test, so a box disabled during the press loses its pressed
    // look without toggling.
    SetTracking(false);
    fInside = false;
    Invalidate();
    if (Bounds().Contains(where) && IsEnabled()) {
        SetValue(Value() != 0 ? B_CONTROL_OFF : B_CONTROL_ON);
        Invoke();
    }
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && bytes[0] == B_SPACE) {
        // Space is consumed even while disabled and does not reach the base class.
        if (IsEnabled()) {
            SetValue(Value() != 0 ? B_CONTROL_OFF : B_CONTROL_ON);
            Invoke();
        }
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::GetPreferredSize(float* width, float* height)
{
    float side = box_side(this);
    float labelWidth = Label() != NULL ? std::ceil(StringWidth(Label())) : 0;
    // Counted in pixels; a BRect's width is one less, hence the - 1 below. With a side of 12, a
    // gap of 5, a label of 41 and a margin of 2 this is 61, reported as 60.
    float w = 1 + side + (Label() != NULL ? kit::scaled(kGap) + labelWidth : 0) + kit::scaled(2);
    // Room for the focus line under the label.
    float h = std::max(side + 2, kit::look::LineHeight(this) + kit::scaled(4));
    if (width != NULL)
        *width = w - 1;
    if (height != NULL)
        *height = h - 1;
}
