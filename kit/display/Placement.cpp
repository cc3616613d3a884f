/*
 * Picks a window position by gathering candidate spots beside the existing windows, sorting them
 * by row, and taking the first that fits the work area and overlaps nothing. If none passes, it
 * falls back to an offset that grows with the number of windows.
 */
#include "Placement.h"

#include <algorithm>

namespace kit
{

namespace
{

// The first window goes where the program's windows always went.
const int32 kFirstX = 10, kFirstY = 40;
const int32 kGap = 8;
const int32 kCascade = 32;

// Touching edges do not count: an area from x 10, 300 wide, leaves x 310 free.
bool overlaps(const ScreenArea& a, int32 x, int32 y, int32 w, int32 h)
{
    return x < a.x + a.width && a.x < x + w && y < a.y + a.height && a.y < y + h;
}

} // namespace

void free_place(const std::vector<ScreenArea>& others, const ScreenArea& work, int32 width,
                int32 height, int32* x, int32* y)
{
    // The margin shrinks to 0 when the window is nearly as wide as the work area or wider.
    int32 left = work.x + std::min(kFirstX, std::max<int32>(0, work.width - width));
    int32 top = work.y + std::min(kFirstY, std::max<int32>(0, work.height - height));
    struct Spot {
        int32 x, y;
    };
    std::vector<Spot> spots{{left, top}};
    for (const ScreenArea& o : others) {
        // With one 300x200 window at (10, 40) in a 1000x800 area at the origin, a second of that
        // size gets (318, 40).
        spots.push_back({o.x + o.width + kGap, o.y});
        spots.push_back({o.x, o.y + o.height + kGap});
        spots.push_back({left, o.y + o.height + kGap});
        spots.push_back({o.x + o.width + kGap, top});
    }
    // Top rows first, then from the left.
    std::sort(spots.begin(), spots.end(),
              [](const Spot& a, const Spot& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    for (const Spot& s : spots) {
        if (s.x < work.x || s.y < work.y || s.x + width > work.x + work.width ||
            s.y + height > work.y + work.height)
            continue;
        bool free = true;
        for (const ScreenArea& o : others)
            free = free && !overlaps(o, s.x, s.y, width, height);
        if (free) {
            *x = s.x;
            *y = s.y;
            return;
        }
    }
    // No room: a step down and right for each window already there, kept
    // on the screen.
    int32 n = (int32)others.size();
    // At least 1, since it is a divisor below; an oversized window then stays at `left`. With room
    // 390, 13 windows give 416 % 390 = 26.
    int32 roomX = std::max<int32>(1, work.width - width - (left - work.x));
    int32 roomY = std::max<int32>(1, work.height - height - (top - work.y));
    *x = left + (n * kCascade) % roomX;
    *y = top + (n * kCascade) % roomY;
}

} // namespace kit
