#include "FrameComparer.h"

#include <cstring>
#include <utility>

#include "DeltaCompareFormat.h"

FrameComparer::FrameComparer()
{
    FillFireLevel(fFireLevel);
}

vesk::AutoPtr<BBitmap> FrameComparer::_FreeDelta(int32 w, int32 h)
{
    auto fits = [&](const vesk::AutoPtr<BBitmap>& b) {
        return b && b->IsValid() && b.RefCount() == 1 && b->PixelWidth() == w &&
               b->PixelHeight() == h;
    };
    // Take turns: the one handed out last is likely still on screen.
    if (!fits(fSpareDelta))
        fSpareDelta = new BBitmap(BRect(0, 0, w - 1, h - 1), B_BITMAP_NO_CLEAR, B_CMAP8);
    std::swap(fDeltaBitmap, fSpareDelta);
    if (fDeltaBitmap->IsValid())
        memset(fDeltaBitmap->Bits(), 0, fDeltaBitmap->BitsLength());
    return fDeltaBitmap;
}

bool FrameComparer::CalcDeltaBitmap(const vesk::AutoPtr<BBitmap>& frame,
                                    const FrameSelection& selection, float scalevalue,
                                    float refvalue, CompareResult* result)
{
    *result = CompareResult();
    if (!frame || !frame->IsValid() || !IsDeltaColorSpace(frame->ColorSpace()))
        return false;
    int32 W = frame->PixelWidth();
    int32 H = frame->PixelHeight();

    // A frame narrower or lower than 2 pixels has an empty difference image.
    bool haveDelta = W / 2 > 0 && H / 2 > 0;
    vesk::AutoPtr<BBitmap> delta;
    if (haveDelta) {
        delta = _FreeDelta(W / 2, H / 2);
        haveDelta = delta->IsValid();
    }
    result->delta = delta;
    result->compared = true;

    bool refOk = fRefBitmap && fRefBitmap->IsValid() && fRefBitmap->PixelWidth() == W &&
                 fRefBitmap->PixelHeight() == H && IsDeltaColorSpace(fRefBitmap->ColorSpace());
    if (!refOk) {
        // Nothing to compare with: comparing with black would raise an
        // alarm on every bright first frame.
        fRefBitmap = frame;
        result->reference = true;
        return true;
    }

    DeltaFrame cur = {frame->Bits(), W, H, frame->BytesPerRow()};
    DeltaFrame ref = {fRefBitmap->Bits(), W, H, fRefBitmap->BytesPerRow()};
    DeltaImage img = {haveDelta ? (uint8*)delta->Bits() : NULL, haveDelta ? W / 2 : 0,
                      haveDelta ? H / 2 : 0, haveDelta ? delta->BytesPerRow() : 0};
    const BRect& s = selection.rect;
    DeltaSelection area = DeltaSelectionFromView(
        s.left, s.top, s.right, s.bottom, (float)(selection.width > 0 ? selection.width : W) - 1,
        (float)(selection.height > 0 ? selection.height : H) - 1, W, H);
    DeltaResult r;
    if (!DeltaCompare(cur, &ref, img, area, DeltaGain(scalevalue), fFireLevel, &r)) {
        result->compared = false;
        return false;
    }
    result->value = r.value;
    result->alarm = IsAlarm(r.value, refvalue);
    // The frame of an alarm is what later frames are compared with.
    if (result->alarm)
        fRefBitmap = frame;
    return true;
}
