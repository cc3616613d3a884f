#include "MiniSlider.h"

#include <cmath>
#include <cstring>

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
               B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW),
      lyt::Object(this), fLook(look), fArrow(new BBitmap(BRect(0, 0, 5, 6), B_CMAP8)),
      fTracking(false), fMin((int32)min), fMax((int32)max)
{
    const uint8* gfx = look == RIGHT_ARROW ? gRightArrowGfx : gLeftArrowGfx;
    for (int row = 0; row < 7; row++)
        memcpy((uint8*)fArrow->Bits() + row * fArrow->BytesPerRow(), gfx + row * 6, 6);
    SetValue((int32)((min + max) / 2));
}

MiniSlider::~MiniSlider() { delete fArrow; }

lyt::MinMax2 MiniSlider::GetMinMaxSize()
{
    if (fLook == LEFT_ARROW || fLook == RIGHT_ARROW)
        return lyt::MinMax2(6, 6, 0, 10000);
    return lyt::MinMax2(0, 10000, 0, 10000);
}

void MiniSlider::SetValue(int32 value)
{
    if (value < fMin)
        value = fMin;
    if (value > fMax)
        value = fMax;
    BControl::SetValue(value);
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
    int32 p = (int32)std::floor((1 - f) * h + 0.5);
    DrawBitmap(fArrow, BPoint(b.left, p - 3));
    SetHighColor(0, 0, 0, 255);
    if (p - 4 >= top)
        FillRect(BRect(b.left, b.top, b.right, p - 4), B_SOLID_HIGH);
    if (p + 4 <= bottom)
        FillRect(BRect(b.left, p + 4, b.right, b.bottom), B_SOLID_HIGH);
}

long MiniSlider::PosToVal(BPoint where) const
{
    BRect b = Bounds();
    int32 h = (int32)b.bottom - (int32)b.top + 1;
    return fMin + (long)((1 - (where.y - 0.5) / h) * (fMax - fMin));
}

void MiniSlider::MouseDown(BPoint where)
{
    SetValue((int32)PosToVal(where));
    Invoke();
    fTracking = true;
    SetMouseEventMask(B_POINTER_EVENTS,
                      B_LOCK_WINDOW_FOCUS | B_SUSPEND_VIEW_FOCUS | B_NO_POINTER_HISTORY);
}

void MiniSlider::MouseMoved(BPoint where, uint32, const BMessage*)
{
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
    fTracking = false;
}
