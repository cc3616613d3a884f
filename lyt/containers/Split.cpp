/*
 * Divides a container's area among its children in two steps. Measuring goes up: GetMinMaxSize
 * asks for the children's ranges, adds them along the divided axis and intersects them across it.
 * Placing goes down: SetSize moves the container's own view, measures the children again, lets
 * Spread turn ranges and length into sizes, and hands out cells in the container's own
 * coordinates. The grid does this on both axes, after _Lines has reduced its cells to one range
 * per row and column.
 */
#include "LytSplit.h"

#include <alloca.h>
#include <cfloat>

#include "LytUtils.h"

// Work arrays live on the stack, sized by the child count: every layout
// pass runs through here for every container.
#define LYT_STACK_ARRAY(type, n)                                                                   \
    static_cast<type*>(alloca(sizeof(type) * size_t((n) > 0 ? (n) : 1)))

namespace lyt
{

// Starting value when looking for the smallest maximum; a grid row or column without children
// keeps it.
static const float kLargest = FLT_MAX;

Split::Split(orientation direction)
    : PassesClicks<BView>(BRect(0, 0, 0, 0), "group", 0, B_WILL_DRAW), Group(this),
      fOrientation(direction)
{
    fUseInner = false;
}

Split::~Split() {}

MinMax2 Split::GetMinMaxSize()
{
    bool row = fOrientation == B_HORIZONTAL;
    int n = CountChildInfos();
    float* mn = LYT_STACK_ARRAY(float, n);
    float* mx = LYT_STACK_ARRAY(float, n);
    // Across: the tightest of the children. A column never reports more
    // than the leaf "unlimited" width.
    MinMax1 across(0, row ? kLargest : 10000.0f);
    for (int i = 0; i < n; i++) {
        MinMax2 r = ChildRange(ChildInfoAt(i));
        if (Across(r, row).min > across.min)
            across.min = Across(r, row).min;
        if (Across(r, row).max < across.max)
            across.max = Across(r, row).max;
        mn[i] = Along(r, row).min;
        mx[i] = Along(r, row).max;
    }
    // Children can disagree: ranges 20..30 and 50..100 give min 50 and max 30. The minimum wins,
    // so both become 50 and the smaller child is aligned inside the larger cell.
    if (across.max < across.min)
        across.max = across.min;
    MinMax2 result;
    Along(result, row) = SpreadCalcSize(mn, mx, n);
    Across(result, row) = across;
    return result;
}

void Split::SetSize(const BRect& frame)
{
    // The base returns early for an unchanged frame, but the children are still placed again,
    // since their ranges may have changed.
    Object::SetSize(frame);
    bool row = fOrientation == B_HORIZONTAL;
    int n = CountChildInfos();
    float* mn = LYT_STACK_ARRAY(float, n);
    float* mx = LYT_STACK_ARRAY(float, n);
    float* w = LYT_STACK_ARRAY(float, n);
    float* size = LYT_STACK_ARRAY(float, n);
    for (int i = 0; i < n; i++) {
        childinfo* c = ChildInfoAt(i);
        MinMax2 r = ChildRange(c);
        mn[i] = Along(r, row).min;
        mx[i] = Along(r, row).max;
        w[i] = c->weight;
        size[i] = 0;
    }
    // Edges are inclusive: a frame from 0 to 99 holds 100 pixels, hence the + 1.
    Spread(mn, mx, size, w, n, row ? frame.right - frame.left + 1 : frame.bottom - frame.top + 1);
    BRect cell =
        row ? BRect(0, 0, 0, frame.bottom - frame.top) : BRect(0, 0, frame.right - frame.left, 0);
    // Both pointers refer into cell, so writing through them slides it along the divided axis
    // while the other two edges stay put. Sizes 30 and 50 give 0..29, then 30..79.
    float* start = row ? &cell.left : &cell.top;
    float* end = row ? &cell.right : &cell.bottom;
    for (int i = 0; i < n; i++) {
        childinfo* c = ChildInfoAt(i);
        // Measured again because mn and mx hold only the divided axis, while alignment needs both.
        MinMax2 r = ChildRange(c);
        *end = *start + size[i] - 1;
        PlaceChild(c, cell, r);
        *start = *end + 1;
    }
}

void Split::AttachedToWindow()
{
    SetViewColor(GetColor());
}

GridSplit::GridSplit(int columns, int rows)
    : PassesClicks<BView>(BRect(0, 0, 0, 0), "group", 0, B_WILL_DRAW), Group(this),
      fColumns(columns > 0 ? columns : 0), fRows(rows > 0 ? rows : 0)
{
    fUseInner = false;
}

GridSplit::~GridSplit() {}

// A row takes the largest minimum height and the smallest maximum height of its cells, a column
// the same by width. If these cross, the minimum wins.
void GridSplit::_Lines(MinMax2* ranges, float* rmin, float* rmax, float* cmin, float* cmax)
{
    int n = CountChildInfos();
    for (int k = 0; k < _UsedCells(); k++)
        ranges[k] = ChildRange(ChildInfoAt(k));

    for (int row = 0; row < fRows; row++) {
        float lo = 0;
        float hi = kLargest;
        for (int col = 0; col < fColumns; col++) {
            int k = row * fColumns + col;
            // Children fill the cells in row order, so once k reaches n the rest of the row is
            // empty too. With 3 columns and 4 children, row 1 uses k = 3 and stops at k = 4.
            if (k >= n)
                break;
            if (ranges[k].vert.min > lo)
                lo = ranges[k].vert.min;
            if (ranges[k].vert.max < hi)
                hi = ranges[k].vert.max;
        }
        rmin[row] = lo;
        rmax[row] = hi < lo ? lo : hi;
    }
    for (int col = 0; col < fColumns; col++) {
        float lo = 0;
        float hi = kLargest;
        for (int row = 0; row < fRows; row++) {
            int k = row * fColumns + col;
            if (k >= n)
                break;
            if (ranges[k].horz.min > lo)
                lo = ranges[k].horz.min;
            if (ranges[k].horz.max < hi)
                hi = ranges[k].horz.max;
        }
        cmin[col] = lo;
        cmax[col] = hi < lo ? lo : hi;
    }
}

MinMax2 GridSplit::GetMinMaxSize()
{
    // The arrays vanish when this function returns, so _Lines may fill them but must not keep
    // them.
    MinMax2* ranges = LYT_STACK_ARRAY(MinMax2, _UsedCells());
    float* rmin = LYT_STACK_ARRAY(float, fRows);
    float* rmax = LYT_STACK_ARRAY(float, fRows);
    float* cmin = LYT_STACK_ARRAY(float, fColumns);
    float* cmax = LYT_STACK_ARRAY(float, fColumns);
    _Lines(ranges, rmin, rmax, cmin, cmax);
    return MinMax2(SpreadCalcSize(cmin, cmax, fColumns), SpreadCalcSize(rmin, rmax, fRows));
}

void GridSplit::SetSize(const BRect& frame)
{
    Object::SetSize(frame);
    int n = CountChildInfos();
    MinMax2* ranges = LYT_STACK_ARRAY(MinMax2, _UsedCells());
    float* rmin = LYT_STACK_ARRAY(float, fRows);
    float* rmax = LYT_STACK_ARRAY(float, fRows);
    float* rsize = LYT_STACK_ARRAY(float, fRows);
    float* cmin = LYT_STACK_ARRAY(float, fColumns);
    float* cmax = LYT_STACK_ARRAY(float, fColumns);
    float* csize = LYT_STACK_ARRAY(float, fColumns);
    for (int i = 0; i < fRows; i++)
        rsize[i] = 0;
    for (int i = 0; i < fColumns; i++)
        csize[i] = 0;
    _Lines(ranges, rmin, rmax, cmin, cmax);
    // The grid's rows and columns share alike; the records' weights are
    // not used here.
    Spread(rmin, rmax, rsize, nullptr, fRows, frame.bottom - frame.top + 1);
    Spread(cmin, cmax, csize, nullptr, fColumns, frame.right - frame.left + 1);

    float top = 0;
    for (int row = 0; row < fRows; row++) {
        float bottom = top + rsize[row] - 1;
        float left = 0;
        for (int col = 0; col < fColumns; col++) {
            float right = left + csize[col] - 1;
            int k = row * fColumns + col;
            // The ranges from _Lines are reused here, so placing measures nothing again. An empty
            // cell still moves left on by its column's width.
            if (k < n)
                PlaceChild(ChildInfoAt(k), BRect(left, top, right, bottom), ranges[k]);
            left = right + 1;
        }
        top = bottom + 1;
    }
}

void GridSplit::AttachedToWindow()
{
    SetViewColor(GetColor());
}

} // namespace lyt
