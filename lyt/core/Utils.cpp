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

BRect AlignRect(const BRect& cell, const MinMax2& range, int align)
{
    float left = cell.left;
    float right = cell.right;
    float w = cell.right - cell.left + 1;
    if (range.horz.max < w) {
        float offset = 0;
        switch (align & 0xF) {
        case 2:
            offset = std::floor((w - range.horz.max) * 0.5f);
            break;
        case 3:
            offset = w - range.horz.max;
            break;
        default:
            break;
        }
        left = cell.left + offset;
        right = left + range.horz.max - 1;
    }

    float top = cell.top;
    float bottom = cell.bottom;
    float h = cell.bottom - cell.top + 1;
    if (range.vert.max < h) {
        float offset = 0;
        switch (align & 0xF0) {
        case 0x20:
            offset = std::floor((h - range.vert.max) * 0.5f);
            break;
        case 0x30:
            offset = h - range.vert.max;
            break;
        default:
            break;
        }
        top = cell.top + offset;
        bottom = top + range.vert.max - 1;
    }
    return BRect(left, top, right, bottom);
}

} // namespace lyt
