// BRegion: a set of pixels, held as non-overlapping rectangles with integral
// coordinates and inclusive edges. Rectangles given to it are first rounded
// to the pixels they cover (see Rect.h). The rectangles are kept in a
// canonical form: horizontal bands from top to bottom, each band's rectangles
// from left to right, neighbouring bands with equal spans merged, so two
// regions with the same pixels have the same rectangles.
#pragma once

#include <vector>

#include <Rect.h>

// An integer rectangle with inclusive edges.
struct clipping_rect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

class BRegion
{
public:
    BRegion();
    BRegion(const BRegion& other);
    explicit BRegion(BRect rect);
    ~BRegion();

    BRegion& operator=(const BRegion& other);
    bool operator==(const BRegion& other) const;
    bool operator!=(const BRegion& other) const { return !(*this == other); }

    void Set(BRect rect);
    void Set(clipping_rect rect);
    void MakeEmpty();

    void Include(BRect rect);
    void Include(clipping_rect rect);
    void Include(const BRegion* region);
    void Exclude(BRect rect);
    void Exclude(clipping_rect rect);
    void Exclude(const BRegion* region);
    void IntersectWith(const BRegion* region);
    void OffsetBy(int32 dx, int32 dy);
    void OffsetBy(BPoint d) { OffsetBy((int32)d.x, (int32)d.y); }

    bool Contains(BPoint point) const;
    bool Contains(int32 x, int32 y) const;
    bool Intersects(BRect rect) const;
    bool Intersects(clipping_rect rect) const;

    // The bounding rectangle; invalid when the region is empty.
    BRect Frame() const;
    clipping_rect FrameInt() const;
    int32 CountRects() const { return (int32)fRects.size(); }
    // Invalid BRect() when index is out of range.
    BRect RectAt(int32 index) const;
    clipping_rect RectAtInt(int32 index) const;
    const std::vector<clipping_rect>& Rects() const { return fRects; }

    void PrintToStream() const;

private:
    enum class Op { Union, Intersect, Difference };
    void Combine(const std::vector<clipping_rect>& other, Op op);

    std::vector<clipping_rect> fRects;
};

// The pixel rectangle covered by rect (round to nearest on each edge).
clipping_rect to_clipping_rect(BRect rect);
BRect to_rect(clipping_rect rect);
