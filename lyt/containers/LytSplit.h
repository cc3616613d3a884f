// Rows, columns and grids: containers that divide their area among their
// children with lyt::Spread. A split adds no insets around itself
// (fUseInner is false); its children get theirs.
#pragma once

#include <InterfaceDefs.h>
#include <View.h>

#include "LytGroup.h"

namespace lyt
{

// Children side by side, left to right (B_HORIZONTAL), or one below the
// other, top to bottom (B_VERTICAL).
class Split : public PassesClicks<BView>, public Group
{
public:
    explicit Split(orientation direction);
    ~Split() override;
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
    void AttachedToWindow() override;
    orientation Orientation() const { return fOrientation; }

private:
    orientation fOrientation;
};

class HSplit : public Split
{
public:
    HSplit() : Split(B_HORIZONTAL) {}
};

class VSplit : public Split
{
public:
    VSplit() : Split(B_VERTICAL) {}
};

// Cells in row order: child k sits in row k / columns, column k % columns.
// Cells without a child constrain nothing and stay empty; children beyond
// columns x rows are neither measured nor placed.
class GridSplit : public PassesClicks<BView>, public Group
{
public:
    GridSplit(int columns, int rows);
    ~GridSplit() override;
    MinMax2 GetMinMaxSize() override;
    void SetSize(const BRect& frame) override;
    void AttachedToWindow() override;

protected:
    int fColumns;
    int fRows;

private:
    int _UsedCells() const
    {
        int cells = fColumns * fRows;
        return CountChildInfos() < cells ? CountChildInfos() : cells;
    }
    // Row and column ranges into rmin/rmax (fRows) and cmin/cmax (fColumns).
    void _Lines(MinMax2* ranges, float* rmin, float* rmax, float* cmin, float* cmax);
};

} // namespace lyt
