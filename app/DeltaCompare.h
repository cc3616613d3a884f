/*
 * The frame comparison behind FrameComparer::CalcDeltaBitmap, as a function of
 * plain data so that it can be tested and measured without a window.
 *
 * Frames are 32-bit pixels (B_RGB32 / B_RGBA32): one little-endian word,
 * blue in the low byte, then green, red and an ignored alpha byte. The
 * difference image is 8-bit palette indices at half the frame's size.
 *
 * FrameComparer::CalcDeltaBitmap (app/FrameComparer.cpp) is its one caller
 * in the program: it owns the reference and the difference image and calls
 * DeltaCompare in the watcher's thread.
 */
#ifndef DELTA_COMPARE_H
#define DELTA_COMPARE_H

#include <SupportDefs.h>

// Palette index of each difference level 0 to 21 (the fire ramp of the
// system colour map). Levels 11 and 12 share index 157.
extern const uint8 gFirePalette[22];
enum { kFireLevels = 22 };

// Fills the table from palette index to difference level. An index listed
// twice maps to the higher level; indices not in the palette map to 0.
void FillFireLevel(uint8 fireLevel[256]);

// A 32-bit frame: rows start bytesPerRow bytes apart. A reference may also
// be packed, 3 bytes a pixel (blue, green, red, no alpha): a quarter less
// to read for every frame compared with it (see DeltaReference).
struct DeltaFrame {
    const void* bits;
    int32 width;
    int32 height;
    int32 bytesPerRow;
    int32 bytesPerPixel = 4; // 4; or 3 for a reference
};

// The 8-bit difference image; every byte of its rows, padding included, is
// written.
struct DeltaImage {
    uint8* bits;
    int32 width;
    int32 height;
    int32 bytesPerRow;
};

// The counted area in frame pixels, inclusive. It may reach beyond the
// frame: such pixels count in the area but add nothing to the sum.
struct DeltaSelection {
    int32 x0;
    int32 y0;
    int32 x1;
    int32 y1;
};

struct DeltaResult {
    uint64 sum;  // sum of the channel differences inside the selection
    int64 area;  // pixels of the selection, also those beyond the frame
    float value; // the change value plotted and compared with the threshold
};

// The selection rectangle of the view (bitmap pixel coordinates), carried
// over to a frame of frameWidth x frameHeight. viewWidth and viewHeight are
// the view's bounds extents (right - left, bottom - top). An invalid
// rectangle (right < left or bottom < top, or not a number) gives the whole
// frame, so does a view without a size.
DeltaSelection DeltaSelectionFromView(float left, float top, float right, float bottom,
                                      float viewWidth, float viewHeight, int32 frameWidth,
                                      int32 frameHeight);

// The gain of the difference image for a graph scale: trunc(7 / scale).
// A scale that is not a positive number (0, negative, NaN) has no sensible
// gain; it gets the highest one, the limit of a vanishing scale, where every
// changed pixel shows at the top level. Gains at or above kMaxDeltaGain all
// give the same picture, so the gain is capped there.
enum { kMaxDeltaGain = 21 * 256 };
int32 DeltaGain(float scalevalue);

// True when the change value raises the alarm: strictly above the threshold.
inline bool IsAlarm(float value, float refvalue)
{
    return refvalue < value;
}

// The comparison. reference may be null, or of another size than current:
// it then counts as black. current has 4 bytes a pixel, reference 4 or 3.
// The difference image must be current's width/2 by height/2; when either
// is 0 (a frame narrower or lower than 2 pixels) it is not touched and may
// be null, and the value is still computed. A selection with x1 < x0 or
// y1 < y0 means the whole frame. Returns false, writing nothing, when a
// description is unusable (null bits, negative size, rows shorter than the
// width, a difference image of the wrong size).
bool DeltaCompare(const DeltaFrame& current, const DeltaFrame* reference, const DeltaImage& delta,
                  const DeltaSelection& selection, int32 gain, const uint8 fireLevel[256],
                  DeltaResult* result);

// The same comparison written pixel by pixel, as plainly as possible: the
// reference that the fast versions are tested against.
bool DeltaCompareScalar(const DeltaFrame& current, const DeltaFrame* reference,
                        const DeltaImage& delta, const DeltaSelection& selection, int32 gain,
                        const uint8 fireLevel[256], DeltaResult* result);

// The instruction sets of the fast version. DeltaCompare picks the widest
// the processor has; tests and benchmarks may ask for one.
enum DeltaCompareIsa { kDeltaIsaScalar = 0, kDeltaIsaSse2, kDeltaIsaAvx2 };
bool DeltaCompareIsaSupported(DeltaCompareIsa isa);
DeltaCompareIsa DeltaCompareBestIsa();
bool DeltaCompareWith(DeltaCompareIsa isa, const DeltaFrame& current, const DeltaFrame* reference,
                      const DeltaImage& delta, const DeltaSelection& selection, int32 gain,
                      const uint8 fireLevel[256], DeltaResult* result);

// The same comparison band by band, while the frame is still being
// written (by the decoder): each band is compared while it is in the cache.
// Start checks the descriptions (false as DeltaCompare would); RowsDone(n)
// says that rows 0 to n - 1 of current are final; Finish does the rest and
// gives the result, bit for bit that of DeltaCompare. The difference image
// is written as the bands come, so nobody may show it before Finish.
class DeltaStream
{
public:
    DeltaStream();
    ~DeltaStream();
    DeltaStream(const DeltaStream&) = delete;
    DeltaStream& operator=(const DeltaStream&) = delete;

    bool Start(DeltaCompareIsa isa, const DeltaFrame& current, const DeltaFrame* reference,
               const DeltaImage& delta, const DeltaSelection& selection, int32 gain,
               const uint8 fireLevel[256]);
    void RowsDone(int32 rows);
    bool Finish(DeltaResult* result);
    // Drops a comparison begun (a decode that failed half-way).
    void Abandon();
    bool Running() const { return fState != NULL; }

private:
    struct State;
    State* fState;
};

// A copy of a frame kept as the reference, in the layout the comparison
// reads cheapest: packed to 3 bytes a pixel where the fast version reads
// that (AVX2), else 4. Being a copy, the frame it was made from is free
// for the next decode. Its memory is kept while the size stays.
class DeltaReference
{
public:
    DeltaReference() = default;
    ~DeltaReference();
    DeltaReference(const DeltaReference&) = delete;
    DeltaReference& operator=(const DeltaReference&) = delete;

    // Copies a 32-bit frame in with bytesPerPixel 3 or 4 (0: the best for
    // this processor). False, and empty, when the description is unusable
    // or memory is short.
    bool Take(const DeltaFrame& frame, int32 bytesPerPixel = 0);
    // Empty again; the memory stays for the next Take of the same size.
    void Clear() { fValid = false; }
    bool Empty() const { return !fValid; }
    int32 Width() const { return fValid ? fWidth : 0; }
    int32 Height() const { return fValid ? fHeight : 0; }
    // The copy, for DeltaCompare and DeltaStream; valid until the next Take.
    DeltaFrame Frame() const;

    // What Take(frame, 0) packs to here.
    static int32 BestBytesPerPixel();

private:
    uint8* fBits = nullptr;
    size_t fLength = 0;
    int32 fWidth = 0, fHeight = 0, fBytesPerRow = 0, fBytesPerPixel = 4;
    bool fValid = false;
};

#endif // DELTA_COMPARE_H
