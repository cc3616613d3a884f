/*
 * Turns each frame into a change value, a difference image of half its width and height, and an
 * alarm decision, by one of two routes. When streaming, Prepare stores the settings, DecodeBegins
 * starts a comparison against the reference, RowsDecoded feeds it and CalcDeltaBitmap finishes it.
 * When no matching stream is running, CalcDeltaBitmap compares the whole frame itself. Both routes
 * end in _Decide, which may replace the reference and so must run after the comparison has
 * finished reading it.
 */
#include "FrameComparer.h"

#include <cstring>
#include <utility>

#include "DeltaCompareFormat.h"

FrameComparer::FrameComparer()
{
    FillFireLevel(fFireLevel);
}

vesk::AutoPtr<BBitmap> FrameComparer::_FreeDelta(int32 w, int32 h, bool clear)
{
    // A count of 1 means only this member holds the bitmap, so drawing into it cannot disturb a
    // caller or a running stream.
    auto fits = [&](const vesk::AutoPtr<BBitmap>& b) {
        return b && b->IsValid() && b.RefCount() == 1 && b->PixelWidth() == w &&
               b->PixelHeight() == h;
    };
    // Take turns: the one handed out last is likely still on screen.
    if (!fits(fSpareDelta))
        fSpareDelta = new BBitmap(BRect(0, 0, w - 1, h - 1), B_BITMAP_NO_CLEAR, B_CMAP8);
    std::swap(fDeltaBitmap, fSpareDelta);
    if (clear && fDeltaBitmap->IsValid())
        memset(fDeltaBitmap->Bits(), 0, fDeltaBitmap->BitsLength());
    return fDeltaBitmap;
}

bool FrameComparer::_HaveReference(int32 w, int32 h) const
{
    return !fReference.Empty() && fReference.Width() == w && fReference.Height() == h;
}

void FrameComparer::_TakeReference(const vesk::AutoPtr<BBitmap>& frame)
{
    // Short of memory there is no reference: the next frame becomes it.
    DeltaFrame f = {frame->Bits(), frame->PixelWidth(), frame->PixelHeight(), frame->BytesPerRow()};
    fReference.Take(f);
}

namespace
{

// A selection without a size is measured against the frame itself. A width of 640 is passed as
// 639, the coordinate of the last pixel.
DeltaSelection AreaFor(const FrameSelection& selection, int32 W, int32 H)
{
    const BRect& s = selection.rect;
    return DeltaSelectionFromView(s.left, s.top, s.right, s.bottom,
                                  (float)(selection.width > 0 ? selection.width : W) - 1,
                                  (float)(selection.height > 0 ? selection.height : H) - 1, W, H);
}

bool SameSelection(const FrameSelection& a, const FrameSelection& b)
{
    return a.rect == b.rect && a.width == b.width && a.height == b.height;
}

} // namespace

void FrameComparer::Prepare(const FrameSelection& selection, float scalevalue)
{
    fStream.Abandon();
    fStreamBits = nullptr;
    fStreamDelta = NULL;
    fStreamSelection = selection;
    fStreamScale = scalevalue;
    fPrepared = true;
}

void FrameComparer::DecodeBegins(BBitmap* bitmap)
{
    if (!fPrepared)
        return;
    // One Prepare serves one decode: a later decode without its own Prepare starts no stream.
    fPrepared = false;
    int32 W = bitmap->PixelWidth(), H = bitmap->PixelHeight();
    // Without a reference of this size the frame becomes the reference:
    // nothing to compare while decoding.
    if (!IsDeltaColorSpace(bitmap->ColorSpace()) || !_HaveReference(W, H))
        return;
    // Halves are rounded down: 641 x 481 gives 320 x 240. A width of 1 gives 0, so there is no
    // image to draw, but the comparison is still started for its value.
    bool haveDelta = W / 2 > 0 && H / 2 > 0;
    vesk::AutoPtr<BBitmap> delta;
    if (haveDelta) {
        delta = _FreeDelta(W / 2, H / 2, false);
        haveDelta = delta->IsValid();
        if (!haveDelta)
            return;
    }
    DeltaFrame cur = {bitmap->Bits(), W, H, bitmap->BytesPerRow()};
    DeltaFrame ref = fReference.Frame();
    DeltaImage img = {haveDelta ? (uint8*)delta->Bits() : NULL, haveDelta ? W / 2 : 0,
                      haveDelta ? H / 2 : 0, haveDelta ? delta->BytesPerRow() : 0};
    // When this fails fStreamBits stays null, so RowsDecoded does nothing and CalcDeltaBitmap
    // compares the finished frame in one go.
    if (!fStream.Start(DeltaCompareBestIsa(), cur, &ref, img, AreaFor(fStreamSelection, W, H),
                       DeltaGain(fStreamScale), fFireLevel))
        return;
    // The pixel address marks the stream as active and later tells CalcDeltaBitmap whether it was
    // given the same bitmap.
    fStreamBits = bitmap->Bits();
    // Holding the image raises its count, so _FreeDelta cannot hand it out while the stream writes
    // to it.
    fStreamDelta = delta;
}

void FrameComparer::RowsDecoded(int32 rows)
{
    if (fStreamBits != nullptr)
        fStream.RowsDone(rows);
}

bool FrameComparer::CalcDeltaBitmap(const vesk::AutoPtr<BBitmap>& frame,
                                    const FrameSelection& selection, float scalevalue,
                                    float refvalue, CompareResult* result)
{
    // Only the threshold is set; the other limits keep the AlarmLimits defaults.
    AlarmLimits limits;
    limits.threshold = refvalue;
    return CalcDeltaBitmap(frame, selection, scalevalue, limits, system_time(), result);
}

bool FrameComparer::CalcDeltaBitmap(const vesk::AutoPtr<BBitmap>& frame,
                                    const FrameSelection& selection, float scalevalue,
                                    const AlarmLimits& limits, bigtime_t now, CompareResult* result)
{
    *result = CompareResult();
    fPrepared = false;
    if (!frame || !frame->IsValid() || !IsDeltaColorSpace(frame->ColorSpace())) {
        fStream.Abandon();
        fStreamBits = nullptr;
        fStreamDelta = NULL;
        return false;
    }
    int32 W = frame->PixelWidth();
    int32 H = frame->PixelHeight();

    // Begun during the decode with the same reference and settings: finish it.
    if (fStreamBits == frame->Bits() && fStream.Running() &&
        SameSelection(selection, fStreamSelection) && scalevalue == fStreamScale) {
        vesk::AutoPtr<BBitmap> delta = fStreamDelta;
        fStreamBits = nullptr;
        fStreamDelta = NULL;
        DeltaResult r;
        if (!fStream.Finish(&r))
            return false;
        result->compared = true;
        result->delta = delta;
        result->value = r.value;
        _Decide(frame, now, limits, result);
        return true;
    }
    fStream.Abandon();
    fStreamBits = nullptr;
    fStreamDelta = NULL;

    const bool refOk = _HaveReference(W, H);
    // A frame narrower or lower than 2 pixels has an empty difference image.
    bool haveDelta = W / 2 > 0 && H / 2 > 0;
    vesk::AutoPtr<BBitmap> delta;
    if (haveDelta) {
        // Without a reference no comparison will write the image, so pixels left from earlier use
        // must be cleared here.
        delta = _FreeDelta(W / 2, H / 2, !refOk);
        haveDelta = delta->IsValid();
    }
    result->delta = delta;
    result->compared = true;

    if (!refOk) {
        // Nothing to compare with: comparing with black would raise an
        // alarm on every bright first frame.
        _TakeReference(frame);
        result->reference = true;
        return true;
    }

    DeltaFrame cur = {frame->Bits(), W, H, frame->BytesPerRow()};
    DeltaFrame ref = fReference.Frame();
    DeltaImage img = {haveDelta ? (uint8*)delta->Bits() : NULL, haveDelta ? W / 2 : 0,
                      haveDelta ? H / 2 : 0, haveDelta ? delta->BytesPerRow() : 0};
    DeltaSelection area = AreaFor(selection, W, H);
    DeltaResult r;
    if (!DeltaCompare(cur, &ref, img, area, DeltaGain(scalevalue), fFireLevel, &r)) {
        result->compared = false;
        result->delta = NULL;
        return false;
    }
    result->value = r.value;
    _Decide(frame, now, limits, result);
    return true;
}

void FrameComparer::_Decide(const vesk::AutoPtr<BBitmap>& frame, bigtime_t now,
                            const AlarmLimits& limits, CompareResult* result)
{
    // The gate is asked only about compared frames; one that became the reference without a
    // comparison does not reach it.
    result->decision = fGate.Decide(result->value, now, limits);
    result->alarm = result->decision == AlarmDecision::kAlarm;
    // The frame of an alarm, or of a whole-scene change (lights switched
    // on), is what later frames are compared with.
    if (TakesReference(result->decision))
        _TakeReference(frame);
}
