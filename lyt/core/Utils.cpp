#include "LytUtils.h"

#include <alloca.h>
#include <cmath>
#include <cstdio>

// The source path and lines that Spread's diagnostics name; fixed so that
// the lines read the same wherever the library is built.
static const char kUtilsSource[] = "lyt/core/Utils.cpp";
static const int kRangeCheckLine = 102;
static const int kRoomCheckLine = 114;

void DumpSpreadValues(const float* min, const float* max, const float* size, const float* weight,
                      int count, float totsize)
{
    fprintf(stderr, "Count: %d TotalSize: %f\n", count, totsize);
    for (int i = 0; i < count; i++)
        fprintf(stderr, "%d: %f %f %f %f\n", i, min[i], max[i], size[i], weight ? weight[i] : 1.0f);
}

void __AssertSpreadValues(const char* expr, const char* message, const char* file, int line,
                          const float* min, const float* max, const float* size,
                          const float* weight, int count, float totsize)
{
    fprintf(stderr, "lyt::Spread assertion: %s:%d: %s (%s)\n", file, line, expr, message);
    DumpSpreadValues(min, max, size, weight, count, totsize);
}

namespace lyt
{

void Spread(const float* min, const float* max, float* size, const float* weight, int count,
            float totsize)
{
    float minsum = 0;
    float wsum = 0;
    for (int i = 0; i < count; i++) {
        if (!(max[i] >= min[i]))
            __AssertSpreadValues("min[i]<=max[i]", "max should be larger than min", kUtilsSource,
                                 kRangeCheckLine, min, max, size, weight, count, totsize);
        minsum += min[i];
        wsum += weight ? weight[i] : 1.0f;
    }

    double extra = float(totsize - minsum);
    if (!(minsum <= totsize))
        __AssertSpreadValues("minsize<=totsize", "Not enough room in the container", kUtilsSource,
                             kRoomCheckLine, min, max, size, weight, count, totsize);
    if (count <= 0)
        return;

    // One mark per child on the stack; a layout pass runs this for every
    // container, so nothing goes to the heap.
    bool* fixedMark = static_cast<bool*>(alloca(size_t(count) * sizeof(bool)));
    for (int i = 0; i < count; i++)
        fixedMark[i] = false;
    int fixed = 0;

    bool again = true;
    while (again) {
        again = false;
        float carry = 0;
        for (int i = 0; i < count; i++) {
            if (fixedMark[i])
                continue;
            double share;
            if (weight) {
                // Once every child of positive weight is fixed, the shares of
                // the rest are undefined; they keep their minimum then.
                share = wsum > 0 ? double(weight[i]) / double(wsum) : 0.0;
            } else {
                share = 1.0 / double(count - fixed);
            }
            double t = double(carry) + share * extra;
            double r = std::floor(t + 0.5);
            carry = float(t - r);
            size[i] = float(r + double(min[i]));
            if (size[i] > max[i]) {
                size[i] = max[i];
                fixedMark[i] = true;
                fixed++;
                if (weight)
                    wsum -= weight[i];
                extra -= double(max[i]) - double(min[i]);
                again = true;
                break;
            }
        }
    }
}

MinMax1 SpreadCalcSize(const float* min, const float* max, int count)
{
    float mn = 0;
    float mx = 0;
    for (int i = 0; i < count; i++) {
        mn += std::ceil(min[i]);
        mx += std::ceil(max[i]);
    }
    return MinMax1(mn, mx);
}

namespace
{

// Narrows the span lo..hi (pixels, inclusive) to max pixels when it is
// longer: code 2 centres them, 3 puts them at the end, any other at the
// start.
void AlignSpan(float* lo, float* hi, float max, int code)
{
    float length = *hi - *lo + 1;
    if (max >= length)
        return;
    float offset = 0;
    if (code == 2)
        offset = std::floor((length - max) * 0.5f);
    else if (code == 3)
        offset = length - max;
    *lo += offset;
    *hi = *lo + max - 1;
}

} // namespace

BRect AlignRect(const BRect& cell, const MinMax2& range, int align)
{
    BRect r = cell;
    AlignSpan(&r.left, &r.right, range.horz.max, align & 0xF);
    AlignSpan(&r.top, &r.bottom, range.vert.max, (align & 0xF0) >> 4);
    return r;
}

} // namespace lyt
