// Shared inside the frame comparison: the checked arguments of one call and
// the fast versions. Not for callers; use DeltaCompare.h.
#ifndef DELTA_COMPARE_IMPL_H
#define DELTA_COMPARE_IMPL_H

#include "DeltaCompare.h"

struct DeltaJob {
    int32 w, h;   // frame size
    int32 dw, dh; // difference image size (w / 2, h / 2)
    const uint8* cur;
    int32 curBpr;
    const uint8* ref; // null: black
    int32 refBpr;
    int32 refBpp; // 4, or 3 for a packed reference (4 when there is none)
    uint8* delta;
    int32 deltaBpr;
    DeltaSelection sel; // valid (x0 <= x1, y0 <= y1), may reach beyond the frame
    int64 area;
};

// Checks the descriptions and fills job; false when they are unusable.
bool delta_prepare(const DeltaFrame& current, const DeltaFrame* reference, const DeltaImage& delta,
                   const DeltaSelection& selection, DeltaJob* job);
// Stores the sum, the area and the change value.
void delta_finish(const DeltaJob& job, uint64 sum, DeltaResult* result);

// A reference pixel as a 32-bit word (alpha 0 for a packed one).
inline uint32 delta_ref_pixel(const uint8* row, int32 x, int32 bpp)
{
    const uint8* p = row + (size_t)x * bpp;
    if (bpp == 3)
        return (uint32)p[0] | (uint32)p[1] << 8 | (uint32)p[2] << 16;
    uint32 v;
    __builtin_memcpy(&v, p, 4);
    return v;
}

bool delta_have_sse2();
bool delta_have_avx2();
// True when the table gives every palette index its usual level; the fast
// versions rely on it.
bool delta_standard_fire_level(const uint8 fireLevel[256]);

// The fast version, in units that can be done as soon as their frame rows
// are final: difference rows, or frame rows when there is no difference
// image.
struct DeltaFast {
    DeltaJob job;
    void* kernel;
    int32 chunkPixels, chunks;
    int32 g, dmax;
    int32 sx0, sx1, sy0, sy1; // the selection clipped to the frame
    int32 ox, oy;             // 1 for an odd width, height
    int32 refBpp;             // bytes a pixel of the rows refRow gives (the black row: 4)
    uint8* black;             // a black reference row when there is no reference
};
// False when the instruction set is missing or memory is short: then the
// plain loop does the work.
bool delta_fast_begin(DeltaCompareIsa isa, const DeltaJob& job, int32 gain, DeltaFast* fast);
void delta_fast_end(DeltaFast* fast);
int32 delta_fast_units(const DeltaFast& fast);
// How many units are done by the first `rows` frame rows.
int32 delta_fast_units_ready(const DeltaFast& fast, int32 rows);
// Does units [from, to); returns their sum.
uint64 delta_fast_rows(const DeltaFast& fast, int32 from, int32 to);
// The plain loop over frame rows [from, to); the difference image must have
// been cleared before the first.
uint64 delta_scalar_rows(const DeltaJob& job, int32 gain, const uint8 fireLevel[256], int32 from,
                         int32 to);

#endif // DELTA_COMPARE_IMPL_H
