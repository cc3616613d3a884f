// The comparer: owns the reference frame, the difference image and the
// fire levels, and turns each new frame into a change value, an alarm
// decision and a difference image. Used by the watcher's thread only; the
// bitmaps it hands out are not written again while anyone else holds them.
#pragma once

#include <Bitmap.h>
#include <FrameDecoder.h>
#include <Rect.h>

#include "AlarmGate.h"
#include "AutoPtr.h"
#include "DeltaCompare.h"

// What one comparison gives the window.
struct CompareResult {
    bool compared = false;  // false: the frame could not be compared (no graph value)
    bool reference = false; // the frame became the reference without a comparison
    float value = 0;        // the graph value (0 for a new reference)
    bool alarm = false;
    // What the quiet time and the upper limit made of the value.
    AlarmDecision decision = AlarmDecision::kNone;
    vesk::AutoPtr<BBitmap> delta; // the difference image (may be empty for tiny frames)
};

// The selection as the window holds it: a rectangle in the pixels of the
// frame it was drawn on, and that frame's size. An invalid rectangle is
// the whole frame.
struct FrameSelection {
    BRect rect = BRect(0, 0, -1, -1);
    int32 width = 0;
    int32 height = 0;
};

class FrameComparer : public kit::DecodeListener
{
public:
    FrameComparer();

    // The next frame becomes the reference without an alarm (a start, a
    // new camera).
    void Reset()
    {
        fReference.Clear();
        fGate.Reset();
    }

    // Compares frame with the reference inside selection. A first frame (after
    // Reset, or of another size than the reference) becomes the reference:
    // value 0, no alarm, a cleared difference image. An alarm makes frame the
    // reference. The reference is a copy: frame is not held. False when frame
    // is not a 32-bit frame.
    bool CalcDeltaBitmap(const vesk::AutoPtr<BBitmap>& frame, const FrameSelection& selection,
                         float scalevalue, float refvalue, CompareResult* result);
    // The same with the quiet time and the upper limit (AlarmGate) at time
    // now: a whole-scene change also makes frame the reference.
    bool CalcDeltaBitmap(const vesk::AutoPtr<BBitmap>& frame, const FrameSelection& selection,
                         float scalevalue, const AlarmLimits& limits, bigtime_t now,
                         CompareResult* result);

    // The reference, as the comparison reads it (empty before the first frame).
    const DeltaReference& Reference() const { return fReference; }

    // Comparing while the frame is decoded: Prepare before the decode,
    // with what CalcDeltaBitmap will be given; as the decoder's listener
    // the comparer then compares each band of rows as soon as it is
    // written, and CalcDeltaBitmap only finishes the work.
    void Prepare(const FrameSelection& selection, float scalevalue);
    void DecodeBegins(BBitmap* bitmap) override;
    void RowsDecoded(int32 rows) override;

private:
    // A difference image of w x h that nobody else holds; cleared when
    // asked (the comparison itself writes every byte).
    vesk::AutoPtr<BBitmap> _FreeDelta(int32 w, int32 h, bool clear);
    bool _HaveReference(int32 w, int32 h) const;
    void _TakeReference(const vesk::AutoPtr<BBitmap>& frame);
    void _Decide(const vesk::AutoPtr<BBitmap>& frame, bigtime_t now, const AlarmLimits& limits,
                 CompareResult* result);

    DeltaReference fReference;
    // The window shows one difference image while the next is drawn: two
    // are kept and reused in turn.
    vesk::AutoPtr<BBitmap> fDeltaBitmap;
    vesk::AutoPtr<BBitmap> fSpareDelta;
    uint8 fFireLevel[256];

    // The comparison under way during a decode, and what it was begun with.
    DeltaStream fStream;
    const void* fStreamBits = nullptr;
    FrameSelection fStreamSelection;
    float fStreamScale = 0;
    vesk::AutoPtr<BBitmap> fStreamDelta;
    bool fPrepared = false;
    AlarmGate fGate;
};
