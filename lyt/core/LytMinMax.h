// Size ranges of the layout library, in pixel counts held in floats.
// 10000.0 stands for an unlimited size in leaf objects.
#pragma once

namespace lyt
{

class MinMax1
{
public:
    MinMax1() : min(0), max(0) {}
    MinMax1(float mn, float mx) : min(mn), max(mx) {}
    void SetTo(float mn, float mx)
    {
        min = mn;
        max = mx;
    }

    float min;
    float max;
};

class MinMax2
{
public:
    MinMax2() {}
    MinMax2(const MinMax1& h, const MinMax1& v) : horz(h), vert(v) {}
    MinMax2(float hmin, float hmax, float vmin, float vmax) : horz(hmin, hmax), vert(vmin, vmax) {}
    void SetTo(const MinMax1& h, const MinMax1& v)
    {
        horz = h;
        vert = v;
    }
    void PrintToStream() const;

    MinMax1 horz;
    MinMax1 vert;
};

// One axis of a two-axis range: a row (horizontal) runs along horz and
// across vert, a column the other way round.
inline MinMax1& Along(MinMax2& range, bool horizontal)
{
    return horizontal ? range.horz : range.vert;
}
inline MinMax1& Across(MinMax2& range, bool horizontal)
{
    return horizontal ? range.vert : range.horz;
}

} // namespace lyt
