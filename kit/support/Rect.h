// BRect: a rectangle with inclusive edges. BRect(0, 0, 3, 3) covers 4 x 4
// pixels, yet its Width() is 3: widths are right - left, as everywhere in the
// kit. A rectangle with right < left or bottom < top is invalid (empty).
//
// Pixel coverage: a rectangle covers pixel column i when
// round(left) <= i <= round(right), where round(v) = floor(v + 0.5); rows
// likewise. The drawing code applies this one rule everywhere.
#pragma once

#include <cmath>

#include <Point.h>

class BRect
{
public:
    float left;
    float top;
    float right;
    float bottom;

    // The default rectangle is invalid, as on the platform.
    constexpr BRect() : left(0.0f), top(0.0f), right(-1.0f), bottom(-1.0f) {}
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
    {
    }
    // A square of side - 1 in platform width, at the origin.
    constexpr explicit BRect(float side) : left(0.0f), top(0.0f), right(side), bottom(side) {}

    void Set(float l, float t, float r, float b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    int32 IntegerWidth() const { return (int32)std::ceil(right - left); }
    int32 IntegerHeight() const { return (int32)std::ceil(bottom - top); }
    BPoint Size() const { return BPoint(Width(), Height()); }

    bool IsValid() const { return left <= right && top <= bottom; }

    BPoint LeftTop() const { return BPoint(left, top); }
    BPoint RightBottom() const { return BPoint(right, bottom); }
    BPoint LeftBottom() const { return BPoint(left, bottom); }
    BPoint RightTop() const { return BPoint(right, top); }
    void SetLeftTop(BPoint p)
    {
        left = p.x;
        top = p.y;
    }
    void SetRightBottom(BPoint p)
    {
        right = p.x;
        bottom = p.y;
    }
    void SetLeftBottom(BPoint p)
    {
        left = p.x;
        bottom = p.y;
    }
    void SetRightTop(BPoint p)
    {
        right = p.x;
        top = p.y;
    }

    bool Contains(BPoint p) const
    {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    // True when r lies wholly inside; an invalid r is contained nowhere.
    bool Contains(BRect r) const
    {
        return r.IsValid() && r.left >= left && r.right <= right && r.top >= top &&
               r.bottom <= bottom;
    }
    bool Intersects(BRect r) const
    {
        return IsValid() && r.IsValid() && r.left <= right && r.right >= left && r.top <= bottom &&
               r.bottom >= top;
    }

    // Intersection; invalid when the two do not meet.
    BRect operator&(BRect r) const
    {
        return BRect(std::fmax(left, r.left), std::fmax(top, r.top), std::fmin(right, r.right),
                     std::fmin(bottom, r.bottom));
    }
    // The smallest rectangle holding both.
    BRect operator|(BRect r) const
    {
        return BRect(std::fmin(left, r.left), std::fmin(top, r.top), std::fmax(right, r.right),
                     std::fmax(bottom, r.bottom));
    }

    void InsetBy(float dx, float dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    void InsetBy(BPoint d) { InsetBy(d.x, d.y); }
    BRect& InsetBySelf(float dx, float dy)
    {
        InsetBy(dx, dy);
        return *this;
    }
    BRect& InsetBySelf(BPoint d) { return InsetBySelf(d.x, d.y); }
    BRect InsetByCopy(float dx, float dy) const
    {
        BRect r(*this);
        r.InsetBy(dx, dy);
        return r;
    }
    BRect InsetByCopy(BPoint d) const { return InsetByCopy(d.x, d.y); }

    void OffsetBy(float dx, float dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetBy(BPoint d) { OffsetBy(d.x, d.y); }
    BRect& OffsetBySelf(float dx, float dy)
    {
        OffsetBy(dx, dy);
        return *this;
    }
    BRect& OffsetBySelf(BPoint d) { return OffsetBySelf(d.x, d.y); }
    BRect OffsetByCopy(float dx, float dy) const
    {
        BRect r(*this);
        r.OffsetBy(dx, dy);
        return r;
    }
    BRect OffsetByCopy(BPoint d) const { return OffsetByCopy(d.x, d.y); }

    void OffsetTo(float x, float y)
    {
        right += x - left;
        bottom += y - top;
        left = x;
        top = y;
    }
    void OffsetTo(BPoint p) { OffsetTo(p.x, p.y); }
    BRect& OffsetToSelf(float x, float y)
    {
        OffsetTo(x, y);
        return *this;
    }
    BRect& OffsetToSelf(BPoint p) { return OffsetToSelf(p.x, p.y); }
    BRect OffsetToCopy(float x, float y) const
    {
        BRect r(*this);
        r.OffsetTo(x, y);
        return r;
    }
    BRect OffsetToCopy(BPoint p) const { return OffsetToCopy(p.x, p.y); }

    bool operator==(BRect r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(BRect r) const { return !(*this == r); }

    // Prints "BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n" to standard output.
    void PrintToStream() const;
};
