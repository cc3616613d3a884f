// The frame comparison: tables, argument checks, the plain pixel loop and
// the choice of the fast version.
#include "DeltaCompare.h"
#include "DeltaCompareImpl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Indexed by level, giving the palette index to draw. The values do not rise with the level, so
// two pixels can't be compared by index; FillFireLevel builds the reverse table for that.
const uint8 gFirePalette[22] = {0,   51,  50,  49, 48,  47,  46,  45,  44,  43,  42,
                                157, 157, 125, 93, 249, 250, 251, 252, 253, 254, 31};

void FillFireLevel(uint8 fireLevel[256])
{
    // Clearing first is what gives unlisted indices level 0.
    memset(fireLevel, 0, 256);
    // Runs upward so that the later of two equal entries wins: index 157 is set to 11, then to 12.
    for (int32 i = 0; i < kFireLevels; i++)
        fireLevel[gFirePalette[i]] = (uint8)i;
}

// Selection coordinates are kept within this bound so that the area always
// fits a 64-bit integer; no real selection comes near it.
static const double kCoordLimit = 1 << 30;

// Drops the fraction towards zero, so -0.5 becomes 0. The limits are tested before the cast,
// because converting a double outside the int32 range is undefined.
static int32 TruncCoord(double value)
{
    // Negated so that a NaN is caught here too and becomes the lower limit.
    if (!(value > -kCoordLimit))
        return -(int32)kCoordLimit;
    if (!(value < kCoordLimit))
        return (int32)kCoordLimit;
    return (int32)value;
}

DeltaSelection DeltaSelectionFromView(float left, float top, float right, float bottom,
                                      float viewWidth, float viewHeight, int32 frameWidth,
                                      int32 frameHeight)
{
    DeltaSelection whole = {0, 0, frameWidth - 1, frameHeight - 1};
    // Written so that a NaN fails every test.
    if (!(right >= left) || !(bottom >= top))
        return whole;
    // The extent is right - left, one less than the number of pixels: 319 stands for a view 320
    // wide.
    double vw = std::ceil((double)viewWidth) + 1.0;
    double vh = std::ceil((double)viewHeight) + 1.0;
    if (!(vw > 0.0) || !(vh > 0.0) || std::isinf(vw) || std::isinf(vh))
        return whole;
    DeltaSelection s;
    // In a 640 wide frame shown in a 320 wide view, left 10 gives 640 * 10 / 320 = 20 and right 19
    // gives 38. Nothing is clipped to the frame here; the pixel loop does that.
    s.x0 = TruncCoord((double)frameWidth * left / vw);
    s.x1 = TruncCoord((double)frameWidth * right / vw);
    s.y0 = TruncCoord((double)frameHeight * top / vh);
    s.y1 = TruncCoord((double)frameHeight * bottom / vh);
    return s;
}

int32 DeltaGain(float scalevalue)
{
    if (!(scalevalue > 0.0f))
        return kMaxDeltaGain;
    // A scale of 0.5 gives 14 and any scale above 7 gives 0. The float is widened before dividing,
    // so 0.1f, which is slightly more than 0.1, gives 69 and not 70.
    double gain = (1.0 / (double)scalevalue) * 21.0 / 3.0;
    // At the cap a difference of 1 already gives 5376 >> 8 = 21, the top level. The test also
    // keeps the cast below within int32.
    if (!(gain < (double)kMaxDeltaGain))
        return kMaxDeltaGain;
    return (int32)gain;
}

// Checks the descriptions and turns them into the job that both the plain and the fast loops work
// from. On false the job may be half filled, so callers must drop it.
bool delta_prepare(const DeltaFrame& current, const DeltaFrame* reference, const DeltaImage& delta,
                   const DeltaSelection& selection, DeltaJob* job)
{
    const int32 w = current.width;
    const int32 h = current.height;
    if (current.bits == NULL || current.bytesPerPixel != 4 || w <= 0 || h <= 0 ||
        current.bytesPerRow < 0 || (int64)current.bytesPerRow < (int64)w * 4)
        return false;
    // A pixel size other than 3 or 4 is refused outright, while a wrong frame size further down
    // only makes the reference black.
    if (reference != NULL && reference->bytesPerPixel != 4 && reference->bytesPerPixel != 3)
        return false;
    job->w = w;
    job->h = h;
    // Halving rounds down: a frame 641 wide has a difference image 320 wide.
    job->dw = w / 2;
    job->dh = h / 2;
    if (job->dw > 0 && job->dh > 0) {
        if (delta.bits == NULL || delta.width != job->dw || delta.height != job->dh ||
            delta.bytesPerRow < delta.width)
            return false;
    }
    job->cur = (const uint8*)current.bits;
    job->curBpr = current.bytesPerRow;
    // A null ref is how the loops know that the reference is black.
    job->ref = NULL;
    job->refBpr = 0;
    job->refBpp = 4;
    // Anything that is not a frame of the same size counts as black, as the
    // black frame that replaces it would.
    if (reference != NULL && reference->bits != NULL && reference->width == w &&
        reference->height == h && reference->bytesPerRow >= 0 &&
        (int64)reference->bytesPerRow >= (int64)w * reference->bytesPerPixel) {
        job->ref = (const uint8*)reference->bits;
        job->refBpr = reference->bytesPerRow;
        job->refBpp = reference->bytesPerPixel;
    }
    job->delta = delta.bits;
    job->deltaBpr = delta.bytesPerRow;

    DeltaSelection s = selection;
    // Tested before the clamping below, which keeps the order of the ends. The area is therefore
    // at least 1 and delta_finish never divides by zero.
    if (s.x1 < s.x0 || s.y1 < s.y0) {
        s.x0 = 0;
        s.y0 = 0;
        s.x1 = w - 1;
        s.y1 = h - 1;
    }
    const int32 lim = (int32)kCoordLimit;
    s.x0 = s.x0 < -lim ? -lim : (s.x0 > lim ? lim : s.x0);
    s.x1 = s.x1 < -lim ? -lim : (s.x1 > lim ? lim : s.x1);
    s.y0 = s.y0 < -lim ? -lim : (s.y0 > lim ? lim : s.y0);
    s.y1 = s.y1 < -lim ? -lim : (s.y1 > lim ? lim : s.y1);
    job->sel = s;
    // Widened before subtracting, as the ends can lie 2^31 apart. The largest area is (2^31 + 1)
    // squared, which still fits int64.
    job->area = ((int64)s.x1 - s.x0 + 1) * ((int64)s.y1 - s.y0 + 1);
    return true;
}

void delta_finish(const DeltaJob& job, uint64 sum, DeltaResult* result)
{
    result->sum = sum;
    result->area = job.area;
    // The exponent is 0.65 rounded to float and then widened, not the double 0.65; changing the
    // literal would shift the computed values slightly.
    const double exponent = (double)0.65f;
    // A pixel differs by at most 3 * 255 = 765, so dividing by 768 keeps the mean below 1. A
    // difference of 192 everywhere gives 0.25 to the power 0.65, about 0.406.
    result->value = (float)std::pow((double)sum / 768.0 / (double)job.area, exponent);
}

static inline uint32 ReadPixel(const uint8* row, int32 x)
{
    // Copied with memcpy because a row need not be aligned for a 32-bit read.
    uint32 p;
    memcpy(&p, row + (size_t)x * 4, 4);
    return p;
}

static inline int32 Channel(uint32 pixel, int shift)
{
    return (int32)((pixel >> shift) & 0xff);
}

// Compares frame rows from up to, but not including, to and returns the sum of those rows alone,
// so that bands can be added up. Pixels of the difference image are only ever raised, so it must
// be cleared before the first band; a band may then end between two frame rows that share a
// difference row.
uint64 delta_scalar_rows(const DeltaJob& job, int32 gain, const uint8 fireLevel[256], int32 from,
                         int32 to)
{
    const int32 W = job.w, H = job.h, dW = job.dw, dH = job.dh;
    const bool drawDelta = dW > 0 && dH > 0;
    const int32 x0 = job.sel.x0, x1 = job.sel.x1, y0 = job.sel.y0, y1 = job.sel.y1;
    uint64 S = 0;
    for (int32 y = from; y < to; y++) {
        const uint8* nrow = job.cur + (size_t)y * job.curBpr;
        const uint8* rrow = job.ref != NULL ? job.ref + (size_t)y * job.refBpr : NULL;
        // With 5 frame rows and 2 difference rows, rows 0 to 2 go to row 0 and rows 3 and 4 to row
        // 1. The product is taken in 64 bits so that it cannot overflow.
        uint8* prow = drawDelta ? job.delta + (size_t)((int64)y * dH / H) * job.deltaBpr : NULL;
        int64 xdw = 0; // x * dW, carried along the row
        for (int32 x = 0; x < W; x++, xdw += dW) {
            uint32 n = ReadPixel(nrow, x);
            uint32 r = rrow != NULL ? delta_ref_pixel(rrow, x, job.refBpp) : 0;
            int32 d = std::abs(Channel(n, 16) - Channel(r, 16)) +
                      std::abs(Channel(n, 8) - Channel(r, 8)) +
                      std::abs(Channel(n, 0) - Channel(r, 0));
            // 64 bits: d times any int32 gain fits; a negative gain gives no level.
            int64 level = ((int64)d * gain) >> 8;
            // With gain 14 a difference of 300 gives 4200 >> 8 = 16, drawn as index 250; 765 gives
            // 41 and is cut to 21.
            if (level > 21)
                level = 21;
            if (prow != NULL) {
                uint8* p = prow + xdw / W;
                // Each difference pixel keeps the highest level of the frame pixels that fall on
                // it. The table recovers the level already drawn, and as that is never negative, a
                // negative level is never used as an index.
                if (level > fireLevel[*p])
                    *p = gFirePalette[level];
            }
            // Only pixels inside the frame get here, which clips the selection. The sum takes the
            // raw difference, so the gain changes the picture but not the value.
            if (x0 <= x && x <= x1 && y0 <= y && y <= y1)
                S += (uint64)d;
        }
    }
    return S;
}

static void ClearDelta(const DeltaJob& job)
{
    if (job.dw > 0 && job.dh > 0) {
        for (int32 y = 0; y < job.dh; y++)
            memset(job.delta + (size_t)y * job.deltaBpr, 0, (size_t)job.deltaBpr);
    }
}

bool DeltaCompareScalar(const DeltaFrame& current, const DeltaFrame* reference,
                        const DeltaImage& delta, const DeltaSelection& selection, int32 gain,
                        const uint8 fireLevel[256], DeltaResult* result)
{
    DeltaJob job;
    if (!delta_prepare(current, reference, delta, selection, &job))
        return false;
    ClearDelta(job);
    delta_finish(job, delta_scalar_rows(job, gain, fireLevel, 0, job.h), result);
    return true;
}

// --- DeltaStream -----------------------------------------------------------------

struct DeltaStream::State {
    // Holds plain pointers to the frames and the difference image, which must stay valid until
    // Finish or Abandon.
    DeltaJob job;
    bool fast = false;
    DeltaFast f;
    int32 gain = 0;
    // A copy, so the caller's table is not needed after Start.
    uint8 fireLevel[256];
    int32 done = 0;  // units done: difference rows or frame rows (fast), frame rows (plain)
    int32 units = 0; // all of them
    uint64 sum = 0;
};

DeltaStream::DeltaStream() : fState(NULL) {}

DeltaStream::~DeltaStream()
{
    Abandon();
}

void DeltaStream::Abandon()
{
    // The fast state lives inside State, so it has to be ended before the delete.
    if (fState != NULL && fState->fast)
        delta_fast_end(&fState->f);
    delete fState;
    fState = NULL;
}

bool DeltaStream::Start(DeltaCompareIsa isa, const DeltaFrame& current, const DeltaFrame* reference,
                        const DeltaImage& delta, const DeltaSelection& selection, int32 gain,
                        const uint8 fireLevel[256])
{
    // Any earlier comparison is dropped first, so the stream is not running after a failed Start
    // either.
    Abandon();
    if (!DeltaCompareIsaSupported(isa))
        return false;
    State* s = new State;
    if (!delta_prepare(current, reference, delta, selection, &s->job)) {
        delete s;
        return false;
    }
    s->gain = gain;
    memcpy(s->fireLevel, fireLevel, sizeof(s->fireLevel));
    // The fast version needs a table that delta_standard_fire_level accepts and a successful
    // begin; otherwise the plain loop does the work, and Start still succeeds.
    s->fast = isa != kDeltaIsaScalar && delta_standard_fire_level(fireLevel) &&
              delta_fast_begin(isa, s->job, gain, &s->f);
    if (s->fast) {
        s->units = delta_fast_units(s->f);
    } else {
        ClearDelta(s->job);
        s->units = s->job.h;
    }
    fState = s;
    return true;
}

// Takes the total number of finished rows, not the number added: calls with 16 and then 32 compare
// rows 0 to 15 and then 16 to 31 in the plain version.
void DeltaStream::RowsDone(int32 rows)
{
    State* s = fState;
    if (s == NULL)
        return;
    if (rows > s->job.h)
        rows = s->job.h;
    // The fast version counts in its own units, which need not be frame rows, so the rows are
    // converted before being compared with done.
    int32 ready = s->fast ? delta_fast_units_ready(s->f, rows) : rows;
    // A repeated or smaller count does nothing, so no row is summed twice.
    if (ready <= s->done)
        return;
    s->sum += s->fast ? delta_fast_rows(s->f, s->done, ready)
                      : delta_scalar_rows(s->job, s->gain, s->fireLevel, s->done, ready);
    s->done = ready;
}

bool DeltaStream::Finish(DeltaResult* result)
{
    if (fState == NULL)
        return false;
    State* s = fState;
    // Covers whatever RowsDone has not; DeltaCompareWith never calls it and has the whole frame
    // compared here.
    if (s->done < s->units) {
        s->sum += s->fast ? delta_fast_rows(s->f, s->done, s->units)
                          : delta_scalar_rows(s->job, s->gain, s->fireLevel, s->done, s->units);
        s->done = s->units;
    }
    delta_finish(s->job, s->sum, result);
    // Frees the state, so a second Finish returns false until the next Start.
    Abandon();
    return true;
}

bool DeltaCompareIsaSupported(DeltaCompareIsa isa)
{
    switch (isa) {
    case kDeltaIsaScalar:
        return true;
    case kDeltaIsaSse2:
        return delta_have_sse2();
    case kDeltaIsaAvx2:
        return delta_have_avx2();
    }
    return false;
}

DeltaCompareIsa DeltaCompareBestIsa()
{
    static const DeltaCompareIsa best =
        delta_have_avx2() ? kDeltaIsaAvx2 : (delta_have_sse2() ? kDeltaIsaSse2 : kDeltaIsaScalar);
    return best;
}

bool DeltaCompareWith(DeltaCompareIsa isa, const DeltaFrame& current, const DeltaFrame* reference,
                      const DeltaImage& delta, const DeltaSelection& selection, int32 gain,
                      const uint8 fireLevel[256], DeltaResult* result)
{
    DeltaStream stream;
    if (!stream.Start(isa, current, reference, delta, selection, gain, fireLevel))
        return false;
    return stream.Finish(result);
}

bool DeltaCompare(const DeltaFrame& current, const DeltaFrame* reference, const DeltaImage& delta,
                  const DeltaSelection& selection, int32 gain, const uint8 fireLevel[256],
                  DeltaResult* result)
{
    return DeltaCompareWith(DeltaCompareBestIsa(), current, reference, delta, selection, gain,
                            fireLevel, result);
}

// --- DeltaReference ----------------------------------------------------------

DeltaReference::~DeltaReference()
{
    free(fBits);
}

int32 DeltaReference::BestBytesPerPixel()
{
    // Only the AVX2 version reads packed pixels; the others would fall back
    // to the plain loop.
    return DeltaCompareBestIsa() == kDeltaIsaAvx2 ? 3 : 4;
}

bool DeltaReference::Take(const DeltaFrame& frame, int32 bytesPerPixel)
{
    // Cleared before any check, so every failure below leaves the reference empty.
    fValid = false;
    if (bytesPerPixel == 0)
        bytesPerPixel = BestBytesPerPixel();
    const int32 w = frame.width, h = frame.height;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || frame.bits == NULL ||
        frame.bytesPerPixel != 4 || w <= 0 || h <= 0 || frame.bytesPerRow < 0 ||
        (int64)frame.bytesPerRow < (int64)w * 4)
        return false;
    // Cannot overflow: the check above has bounded w * 4 by an int32 row length, and h is an int32
    // too.
    const int64 bpr = (int64)w * bytesPerPixel;
    const int64 length = bpr * h;
    if (length > (int64)INT32_MAX)
        return false;
    // Only the byte length counts: 640 x 480 and 480 x 640 share the same block.
    if ((size_t)length != fLength) {
        free(fBits);
        // Reset before malloc, so that a failed allocation leaves a null pointer with length 0 and
        // the next Take allocates again.
        fLength = 0;
        fBits = (uint8*)malloc((size_t)length);
        if (fBits == NULL)
            return false;
        fLength = (size_t)length;
    }
    for (int32 y = 0; y < h; y++) {
        const uint8* in = (const uint8*)frame.bits + (size_t)y * frame.bytesPerRow;
        // Rows are stored without padding, whatever the row length of the source.
        uint8* out = fBits + (size_t)y * bpr;
        if (bytesPerPixel == 4) {
            memcpy(out, in, (size_t)bpr);
            continue;
        }
        for (int32 x = 0; x < w; x++, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    fWidth = w;
    fHeight = h;
    fBytesPerRow = (int32)bpr;
    fBytesPerPixel = bytesPerPixel;
    fValid = true;
    return true;
}

DeltaFrame DeltaReference::Frame() const
{
    // When empty this is a null frame of size 0, which delta_prepare accepts and treats as black.
    // The pixels still belong to this object.
    DeltaFrame f = {fValid ? fBits : NULL, Width(), Height(), fValid ? fBytesPerRow : 0};
    f.bytesPerPixel = fBytesPerPixel;
    return f;
}
