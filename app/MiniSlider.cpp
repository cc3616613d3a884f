/*
 * Turns mouse positions and keys into a value between fMin and fMax, and sends the control's
 * message for each step or drag. Changes go through SetValue, which clamps; the input methods then
 * call Invoke themselves, so a value set by the program sends nothing. PosToVal and Draw map
 * between height and value in opposite directions. Beside this, changes of hover, tracking and
 * focus end in _UpdateShown, which passes the value's text to the functions given to
 * SetValueShower.
 */
#include "MiniSlider.h"

#include <cmath>
#include <cstring>

#include <algorithm>

#include <Font.h>
#include <Window.h>

// Arrow heads, 7 rows of 6 palette indices; the tip is on row 3.
const uint8 gRightArrowGfx[42] = {
    0x1f, 0x1f, 0x1f, 0x00, 0x00, 0x00, //
    0x1f, 0x18, 0x18, 0x1f, 0x00, 0x00, //
    0x1f, 0x18, 0x18, 0x18, 0x1f, 0x00, //
    0x1f, 0x18, 0x18, 0x18, 0x18, 0x10, //
    0x1f, 0x18, 0x18, 0x18, 0x10, 0x00, //
    0x1f, 0x18, 0x18, 0x10, 0x00, 0x00, //
    0x1f, 0x10, 0x10, 0x00, 0x00, 0x00, //
};

const uint8 gLeftArrowGfx[42] = {
    0x00, 0x00, 0x00, 0x1f, 0x1f, 0x1f, //
    0x00, 0x00, 0x1f, 0x18, 0x18, 0x10, //
    0x00, 0x1f, 0x18, 0x18, 0x18, 0x10, //
    0x1f, 0x18, 0x18, 0x18, 0x18, 0x10, //
    0x00, 0x10, 0x18, 0x18, 0x18, 0x10, //
    0x00, 0x00, 0x10, 0x18, 0x18, 0x10, //
    0x00, 0x00, 0x00, 0x10, 0x10, 0x10, //
};

MiniSlider::MiniSlider(BMessage* message, look_t look, long min, long max)
    : BControl(BRect(0, 0, 0, 0), "MiniSlider", NULL, message, 0,
               B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE),
      lyt::Object(this), fLook(look), fArrow(new BBitmap(BRect(0, 0, 5, 6), B_CMAP8)),
      fTracking(false), fMin((int32)min), fMax((int32)max)
{
    const uint8* gfx = look == RIGHT_ARROW ? gRightArrowGfx : gLeftArrowGfx;
    // Copied row by row, since a bitmap row can be longer than its 6 pixels.
    for (int row = 0; row < 7; row++)
        memcpy((uint8*)fArrow->Bits() + row * fArrow->BytesPerRow(), gfx + row * 6, 6);
    SetValue((int32)((min + max) / 2));
}

MiniSlider::~MiniSlider() { delete fArrow; }

lyt::MinMax2 MiniSlider::GetMinMaxSize()
{
    if (fLook == LEFT_ARROW || fLook == RIGHT_ARROW) {
        float w = kit::scaled(6);
        return lyt::MinMax2(w, w, 0, 10000);
    }
    return lyt::MinMax2(0, 10000, 0, 10000);
}

void MiniSlider::SetValue(int32 value)
{
    if (value < fMin)
        value = fMin;
    if (value > fMax)
        value = fMax;
    BControl::SetValue(value);
    if (fShown)
        _UpdateShown();
}

void MiniSlider::SetValueShower(std::function<void(const char*)> show,
                                std::function<BString(int32)> format)
{
    fShow = show;
    fFormat = format;
    _UpdateShown();
}

void MiniSlider::_UpdateShown()
{
    bool shown = fHovered || fTracking || IsFocus();
    // The NULL goes out once, on the change from shown to hidden; fShown still holds the former
    // state here and is updated last.
    if (fShow && fFormat && shown)
        fShow(fFormat(Value()).String());
    else if (fShow && fShown)
        fShow(NULL);
    fShown = shown && fShow && fFormat;
}

void MiniSlider::_Step(int32 delta)
{
    // SetValue clamps, so delta may overshoot; the message goes out even at the end of the range,
    // where the value stays.
    SetValue(Value() + delta);
    Invoke();
}

void MiniSlider::KeyDown(const char* bytes, int32 numBytes)
{
    // About 64 steps over the range with the arrows, 8 with the page keys.
    int32 range = fMax - fMin;
    // A range of 255 gives steps of 3 and 31; for a small range the least step is 1, or the keys
    // would do nothing.
    int32 small = std::max<int32>(1, range / 64), large = std::max<int32>(1, range / 8);
    if (numBytes == 1) {
        switch ((uint8)bytes[0]) {
        case B_UP_ARROW:
        case B_RIGHT_ARROW:
            _Step(small);
            return;
        case B_DOWN_ARROW:
        case B_LEFT_ARROW:
            _Step(-small);
            return;
        case B_PAGE_UP:
            _Step(large);
            return;
        case B_PAGE_DOWN:
            _Step(-large);
            return;
        case B_HOME:
            _Step(fMax - Value());
            return;
        case B_END:
            _Step(fMin - Value());
            return;
        }
    }
    BControl::KeyDown(bytes, numBytes);
}

void MiniSlider::MakeFocus(bool focus)
{
    // The base class goes first, because _UpdateShown asks IsFocus().
    BControl::MakeFocus(focus);
    _UpdateShown();
}

void MiniSlider::AttachedToWindow()
{
    SetViewColor(0, 0, 0, 255);
    BControl::AttachedToWindow();
}

void MiniSlider::Draw(BRect)
{
    BRect b = Bounds();
    int32 top = (int32)b.top, bottom = (int32)b.bottom;
    int32 h = bottom - top + 1;
    float f = (float)(Value() - fMin) / (float)(fMax - fMin);
    // p is the row the tip points at: with h = 100, a quarter of the range gives 75, and at a
    // scale of 1 the arrow starts 3 rows higher, at 72.
    int32 p = (int32)std::floor((1 - f) * h + 0.5);
    // The arrow at the scale factor, each of its pixels a square block.
    const int32 aw = (int32)kit::scaled(6), ah = (int32)kit::scaled(7);
    const int32 arrowTop = p - ah / 2;
    DrawBitmap(fArrow, fArrow->Bounds(), BRect(b.left, arrowTop, b.left + aw - 1, arrowTop + ah - 1));
    // With the keyboard the strip turns the navigation colour, darkened so
    // the arrow stays clear.
    if (IsFocus() && Window() != NULL && Window()->IsActive())
        SetHighColor(tint_color(ui_color(B_KEYBOARD_NAVIGATION_COLOR), B_DARKEN_4_TINT));
    else
        SetHighColor(0, 0, 0, 255);
    if (arrowTop - 1 >= top)
        FillRect(BRect(b.left, b.top, b.right, arrowTop - 1), B_SOLID_HIGH);
    if (arrowTop + ah <= bottom)
        FillRect(BRect(b.left, arrowTop + ah, b.right, b.bottom), B_SOLID_HIGH);
}

long MiniSlider::PosToVal(BPoint where) const
{
    BRect b = Bounds();
    int32 h = (int32)b.bottom - (int32)b.top + 1;
    // Half a pixel is taken off so that y = 0.5 gives fMax; with h = 100 and a range of 0 to 200,
    // y = 50.5 gives 100. Positions outside the view give values outside the range, which SetValue
    // clamps.
    return fMin + (long)((1 - (where.y - 0.5) / h) * (fMax - fMin));
}

void MiniSlider::MouseDown(BPoint where)
{
    SetValue((int32)PosToVal(where));
    Invoke();
    fTracking = true;
    _UpdateShown();
    // With this mask the moves and the release arrive even when the pointer has left the narrow
    // strip.
    SetMouseEventMask(B_POINTER_EVENTS,
                      B_LOCK_WINDOW_FOCUS | B_SUSPEND_VIEW_FOCUS | B_NO_POINTER_HISTORY);
}

void MiniSlider::MouseMoved(BPoint where, uint32 transit, const BMessage*)
{
    bool hovered = transit == B_ENTERED_VIEW || transit == B_INSIDE_VIEW;
    if (hovered != fHovered) {
        fHovered = hovered;
        _UpdateShown();
    }
    if (!fTracking)
        return;
    SetValue((int32)PosToVal(where));
    Invoke();
}

void MiniSlider::MouseUp(BPoint where)
{
    if (!fTracking)
        return;
    SetValue((int32)PosToVal(where));
    Invoke();
    // Cleared first, or _UpdateShown would keep the text up.
    fTracking = false;
    _UpdateShown();
}
