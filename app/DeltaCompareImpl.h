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

bool delta_have_sse2();
bool delta_have_avx2();
// True when the table gives every palette index its usual level; the fast
// versions rely on it.
bool delta_standard_fire_level(const uint8 fireLevel[256]);
bool delta_compare_fast(DeltaCompareIsa isa, const DeltaFrame& current, const DeltaFrame* reference,
                        const DeltaImage& delta, const DeltaSelection& selection, int32 gain,
                        DeltaResult* result);

#endif // DELTA_COMPARE_IMPL_H
