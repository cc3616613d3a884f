/*
 * Does set arithmetic on pixels held as a sorted list of rectangles. Float rectangles pass through
 * round_coord once, and from there on the work is in integers. Include, Exclude and IntersectWith
 * settle the easy cases themselves and leave the rest to Combine, which rebuilds the whole list
 * band by band with the help of spans_in_band. Because Combine's output is canonical, operator==
 * can compare the lists entry by entry, and code that changes fRects directly has to keep that
 * form.
 */
#include <Region.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// Half-open spans [a, b) keep the band arithmetic free of +1s.
struct Span {
    // b is the first column after the span: the inclusive columns 5 to 9 are [5, 10), and two
    // spans touch when one's b equals the other's a.
    int32 a, b;
};

// Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2. The limits of +-1e9 leave
// room for the + 1 that turns an inclusive edge into an exclusive one.
int32 round_coord(float v)
{
    // In double, because the float sum of 0.49999997 and 0.5 would already round to 1.
    double r = std::floor((double)v + 0.5);
    // Written as a negation so that NaN, which fails every comparison, also ends here and never
    // reaches the cast.
    if (!(r >= -1e9))
        return -1000000000;
    if (r > 1e9)
        return 1000000000;
    return (int32)r;
}

// The spans of rects (canonical: non-overlapping) that cross row band [y0, y1).
void spans_in_band(const std::vector<clipping_rect>& rects, int32 y0, std::vector<Span>& out)
{
    out.clear();
    // Testing the band's first row is enough: Combine cuts at every top and bottom edge, so no
    // rectangle starts or ends inside a band.
    for (const clipping_rect& r : rects)
        if (r.top <= y0 && r.bottom >= y0)
            out.push_back({r.left, r.right + 1});
    std::sort(out.begin(), out.end(), [](const Span& p, const Span& q) { return p.a < q.a; });
    // Merge touching spans so the band's spans are canonical.
    size_t n = 0;
    // Compacts in place; n never passes i, so no span is overwritten before it is read. [0, 10)
    // and [10, 20) become [0, 20).
    for (size_t i = 0; i < out.size(); i++) {
        if (n > 0 && out[i].a <= out[n - 1].b)
            out[n - 1].b = std::max(out[n - 1].b, out[i].b);
        else
            out[n++] = out[i];
    }
    out.resize(n);
}

} // namespace

// Each edge is rounded by itself: (0.4, 0.6, 9.5, 9.4) becomes (0, 1, 10, 9).
clipping_rect to_clipping_rect(BRect rect)
{
    clipping_rect r = {round_coord(rect.left), round_coord(rect.top), round_coord(rect.right),
                       round_coord(rect.bottom)};
    return r;
}

// Exact up to 16777216 (2^24); beyond that a float cannot hold every integer.
BRect to_rect(clipping_rect r)
{
    return BRect((float)r.left, (float)r.top, (float)r.right, (float)r.bottom);
}

BRegion::BRegion() {}
BRegion::BRegion(const BRegion& other) : fRects(other.fRects) {}
BRegion::BRegion(BRect rect)
{
    Set(rect);
}
BRegion::~BRegion() {}

BRegion& BRegion::operator=(const BRegion& other)
{
    fRects = other.fRects;
    return *this;
}

// Comparing in order is enough, since equal pixel sets have equal lists.
bool BRegion::operator==(const BRegion& other) const
{
    if (fRects.size() != other.fRects.size())
        return false;
    for (size_t i = 0; i < fRects.size(); i++) {
        const clipping_rect& a = fRects[i];
        const clipping_rect& b = other.fRects[i];
        if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
            return false;
    }
    return true;
}

void BRegion::Set(BRect rect)
{
    Set(to_clipping_rect(rect));
}

// An inverted rectangle holds no pixels and leaves the region empty, which IntersectWith relies
// on.
void BRegion::Set(clipping_rect rect)
{
    fRects.clear();
    if (rect.left <= rect.right && rect.top <= rect.bottom)
        fRects.push_back(rect);
}

void BRegion::MakeEmpty()
{
    fRects.clear();
}

void BRegion::Include(BRect rect)
{
    Include(to_clipping_rect(rect));
}

// An invalid rectangle adds nothing. Into an empty region a single rectangle goes as it is, being
// canonical already.
void BRegion::Include(clipping_rect rect)
{
    if (rect.left > rect.right || rect.top > rect.bottom)
        return;
    if (fRects.empty()) {
        fRects.push_back(rect);
        return;
    }
    Combine(std::vector<clipping_rect>(1, rect), Op::Union);
}

void BRegion::Include(const BRegion* region)
{
    if (region == nullptr || region->fRects.empty())
        return;
    if (fRects.empty()) {
        fRects = region->fRects;
        return;
    }
    Combine(region->fRects, Op::Union);
}

void BRegion::Exclude(BRect rect)
{
    Exclude(to_clipping_rect(rect));
}

void BRegion::Exclude(clipping_rect rect)
{
    if (rect.left > rect.right || rect.top > rect.bottom || fRects.empty())
        return;
    Combine(std::vector<clipping_rect>(1, rect), Op::Difference);
}

void BRegion::Exclude(const BRegion* region)
{
    if (region == nullptr || region->fRects.empty() || fRects.empty())
        return;
    Combine(region->fRects, Op::Difference);
}

// A null region counts as empty here and so clears this one, whereas Include and Exclude ignore
// null.
void BRegion::IntersectWith(const BRegion* region)
{
    if (region == nullptr || region->fRects.empty()) {
        fRects.clear();
        return;
    }
    if (fRects.empty())
        return;
    if (fRects.size() == 1 && region->fRects.size() == 1) {
        // Two rectangles, the common case of a view's clip and an update.
        const clipping_rect &a = fRects[0], &b = region->fRects[0];
        // Rectangles that don't meet give an inverted result, which Set() turns into an empty
        // region: columns 0 to 9 and 20 to 29 give left 20, right 9.
        clipping_rect r = {std::max(a.left, b.left), std::max(a.top, b.top),
                           std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
        Set(r);
        return;
    }
    Combine(region->fRects, Op::Intersect);
}

// Cuts both sets into horizontal bands at every top and bottom edge, combines
// the spans of each band and merges equal neighbouring bands. Regions here
// hold a few dozen rectangles at most, so the simple quadratic walk is fine.
void BRegion::Combine(const std::vector<clipping_rect>& other, Op op)
{
    // Exclusive bottoms make neighbouring bands share an edge. Rows 0 to 9 and 5 to 14 give 0, 5,
    // 10, 15, hence the bands [0, 5), [5, 10) and [10, 15).
    std::vector<int32> ys;
    ys.reserve((fRects.size() + other.size()) * 2);
    for (const clipping_rect& r : fRects) {
        ys.push_back(r.top);
        ys.push_back(r.bottom + 1);
    }
    for (const clipping_rect& r : other) {
        ys.push_back(r.top);
        ys.push_back(r.bottom + 1);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<clipping_rect> result;
    std::vector<Span> sa, sb, out, prev;
    std::vector<int32> xs;
    // prevStart, prevBottom (inclusive) and prev describe the last band written to result, and
    // hold only while havePrev is true.
    size_t prevStart = 0; // first rect of the previous band in result
    int32 prevBottom = 0;
    bool havePrev = false;

    for (size_t i = 0; i + 1 < ys.size(); i++) {
        int32 y0 = ys[i], y1 = ys[i + 1];
        spans_in_band(fRects, y0, sa);
        spans_in_band(other, y0, sb);
        out.clear();
        // Sweep over span edges of both sides.
        size_t ia = 0, ib = 0;
        xs.clear();
        for (const Span& s : sa) {
            xs.push_back(s.a);
            xs.push_back(s.b);
        }
        for (const Span& s : sb) {
            xs.push_back(s.a);
            xs.push_back(s.b);
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        // Between two neighbouring edges nothing changes on either side, so testing the left end x
        // decides for the whole piece. Taking [4, 6) from [0, 10) gives the edges 0, 4, 6, 10 and
        // leaves [0, 4) and [6, 10).
        for (size_t k = 0; k + 1 < xs.size(); k++) {
            int32 x = xs[k];
            // x only grows, so both indices move forward and never need to start over.
            while (ia < sa.size() && sa[ia].b <= x)
                ia++;
            while (ib < sb.size() && sb[ib].b <= x)
                ib++;
            bool inA = ia < sa.size() && sa[ia].a <= x;
            bool inB = ib < sb.size() && sb[ib].a <= x;
            bool in = op == Op::Union       ? (inA || inB)
                      : op == Op::Intersect ? (inA && inB)
                                            : (inA && !inB);
            if (!in)
                continue;
            // Joins pieces that were cut only by an edge of the other side; without it equal
            // pixels could end up as different lists. A union of the spans above comes out as one
            // [0, 10).
            if (!out.empty() && out.back().b == x)
                out.back().b = xs[k + 1];
            else
                out.push_back({x, xs[k + 1]});
        }

        // Merge with the band above when it touches and has the same spans.
        bool same = havePrev && prevBottom == y0 - 1 && prev.size() == out.size();
        for (size_t k = 0; same && k < out.size(); k++)
            same = prev[k].a == out[k].a && prev[k].b == out[k].b;
        if (same && !out.empty()) {
            // The band above is still the tail of result, so growing it means lowering the bottom
            // of every rectangle from prevStart on.
            for (size_t k = prevStart; k < result.size(); k++)
                result[k].bottom = y1 - 1;
            prevBottom = y1 - 1;
            continue;
        }
        // An empty band writes nothing, and the next filled one starts new rectangles even if its
        // spans equal those above the gap.
        if (out.empty()) {
            havePrev = false;
            continue;
        }
        // Taken before the new rectangles are appended, so that it points at the first of them.
        prevStart = result.size();
        for (const Span& s : out)
            result.push_back({s.a, y0, s.b - 1, y1 - 1});
        prev = out;
        prevBottom = y1 - 1;
        havePrev = true;
    }
    // Both inputs are only read until here, so other may be this region's own list: excluding a
    // region from itself leaves it empty.
    fRects.swap(result);
}

void BRegion::OffsetBy(int32 dx, int32 dy)
{
    // Coordinates stay within +-1e9, as rounding keeps them, so nothing overflows.
    auto move = [](int32 v, int32 d) {
        // Added in 64 bits, since 1e9 + 2e9 would overflow an int32 before it could be clamped.
        int64 r = (int64)v + d;
        return (int32)std::max<int64>(-1000000000, std::min<int64>(1000000000, r));
    };
    for (clipping_rect& r : fRects) {
        r.left = move(r.left, dx);
        r.right = move(r.right, dx);
        r.top = move(r.top, dy);
        r.bottom = move(r.bottom, dy);
    }
}

// The point is rounded like a rectangle's edges: with columns 0 to 9, x = 9.4 is inside and 9.5,
// rounded to 10, is not.
bool BRegion::Contains(BPoint point) const
{
    return Contains(round_coord(point.x), round_coord(point.y));
}

bool BRegion::Contains(int32 x, int32 y) const
{
    for (const clipping_rect& r : fRects)
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
            return true;
    return false;
}

bool BRegion::Intersects(BRect rect) const
{
    return Intersects(to_clipping_rect(rect));
}

// Inclusive edges make one shared column or row enough: 0 to 9 meets 9 to 12, but not 10 to 12.
bool BRegion::Intersects(clipping_rect c) const
{
    if (c.left > c.right || c.top > c.bottom)
        return false;
    for (const clipping_rect& r : fRects)
        if (c.left <= r.right && c.right >= r.left && c.top <= r.bottom && c.bottom >= r.top)
            return true;
    return false;
}

// The inverted rectangle for an empty region can be handed back to Set() or Include() and still
// means no pixels.
clipping_rect BRegion::FrameInt() const
{
    if (fRects.empty())
        return clipping_rect{0, 0, -1, -1};
    clipping_rect f = fRects[0];
    // The order of the bands settles only the smallest top, so the other edges need the whole
    // list.
    for (const clipping_rect& r : fRects) {
        f.left = std::min(f.left, r.left);
        f.top = std::min(f.top, r.top);
        f.right = std::max(f.right, r.right);
        f.bottom = std::max(f.bottom, r.bottom);
    }
    return f;
}

BRect BRegion::Frame() const
{
    if (fRects.empty())
        return BRect();
    return to_rect(FrameInt());
}

BRect BRegion::RectAt(int32 index) const
{
    if (index < 0 || index >= (int32)fRects.size())
        return BRect();
    return to_rect(fRects[index]);
}

clipping_rect BRegion::RectAtInt(int32 index) const
{
    if (index < 0 || index >= (int32)fRects.size())
        return clipping_rect{0, 0, -1, -1};
    return fRects[index];
}

void BRegion::PrintToStream() const
{
    BRect f = Frame();
    printf("BRegion: %d rects, frame ", (int)fRects.size());
    f.PrintToStream();
    for (const clipping_rect& r : fRects)
        printf("  (%d, %d, %d, %d)\n", (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
}
