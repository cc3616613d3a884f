// Split, grid, frame and space containers laid out without a window: the
// view tree alone carries the insets (the defaults of 4 at the top).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "LytFrame.h"
#include "LytSpace.h"
#include "LytSplit.h"
#include "LytTestObjects.h"

using lyt::MinMax2;
using lyttest::FrameIs;
using lyttest::Leaf;

namespace
{

void ExpectRange(const MinMax2& r, float hmin, float hmax, float vmin, float vmax)
{
    EXPECT_EQ(r.horz.min, hmin);
    EXPECT_EQ(r.horz.max, hmax);
    EXPECT_EQ(r.vert.min, vmin);
    EXPECT_EQ(r.vert.max, vmax);
}

void ExpectFrame(BView* v, float l, float t, float r, float b)
{
    EXPECT_TRUE(FrameIs(v, l, t, r, b))
        << "frame (" << v->Frame().left << ", " << v->Frame().top << ", " << v->Frame().right
        << ", " << v->Frame().bottom << ") expected (" << l << ", " << t << ", " << r << ", " << b
        << ")";
}

TEST(HSplit, TwoFreeChildrenWithDefaultInsets)
{
    lyt::HSplit split;
    Leaf* a = new Leaf;
    Leaf* b = new Leaf;
    split.AddObject(a, 0, 1.0f);
    split.AddObject(b, 0, 1.0f);
    ExpectRange(split.GetMinMaxSize(), 16, 20016, 8, 10008);
    split.SetSize(BRect(0, 0, 199, 99));
    ExpectFrame(&split, 0, 0, 199, 99);
    ExpectFrame(a, 4, 4, 95, 95);
    ExpectFrame(b, 104, 4, 195, 95);
}

TEST(VSplit, TwoFreeChildrenCrossAxisStartsAt10000)
{
    lyt::VSplit split;
    Leaf* a = new Leaf;
    Leaf* b = new Leaf;
    split.AddObject(a);
    split.AddObject(b);
    ExpectRange(split.GetMinMaxSize(), 8, 10000, 16, 20016);
    split.SetSize(BRect(10, 20, 109, 219));
    ExpectFrame(&split, 10, 20, 109, 219);
    // Cells are in the split's own coordinates.
    ExpectFrame(a, 4, 4, 95, 95);
    ExpectFrame(b, 4, 104, 95, 195);
}

TEST(Split, EmptySplits)
{
    lyt::HSplit h;
    ExpectRange(h.GetMinMaxSize(), 0, 0, 0, FLT_MAX);
    lyt::VSplit v;
    ExpectRange(v.GetMinMaxSize(), 0, 10000, 0, 0);
    // An empty grid's rows and columns are unbounded: the sums overflow.
    lyt::GridSplit g(2, 3);
    ExpectRange(g.GetMinMaxSize(), 0, INFINITY, 0, INFINITY);
    // Laying out empty containers places nothing and prints nothing.
    testing::internal::CaptureStderr();
    h.SetSize(BRect(0, 0, 49, 49));
    v.SetSize(BRect(0, 0, 49, 49));
    g.SetSize(BRect(0, 0, 49, 49));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(HSplit, CrossAxisRangeAndCentring)
{
    lyt::HSplit split;
    Leaf* a = new Leaf(MinMax2(10, 20, 5, 12)); // 20 high with insets
    Leaf* b = new Leaf(MinMax2(0, 10000, 9, 10000));
    split.AddObject(a);
    split.AddObject(b);
    ExpectRange(split.GetMinMaxSize(), 18 + 8, 28 + 10008, 17, 20);
    split.SetSize(BRect(0, 0, 99, 49));
    // Centred in 50 rows: with its insets a covers 15..34, itself 19..30.
    EXPECT_EQ(a->Frame().top, 19);
    EXPECT_EQ(a->Frame().bottom, 30);
    EXPECT_EQ(b->Frame().top, 4);
    EXPECT_EQ(b->Frame().bottom, 45);
}

TEST(HSplit, InvertedCrossRangeIsRaised)
{
    lyt::HSplit split;
    split.AddObject(new Leaf(MinMax2(0, 10, 30, 40)));
    split.AddObject(new Leaf(MinMax2(0, 10, 0, 10)));
    MinMax2 r = split.GetMinMaxSize();
    EXPECT_EQ(r.vert.min, 38);
    EXPECT_EQ(r.vert.max, 38);
}

TEST(HSplit, SpaceTakesTheFreeWidthAndLeftoverStaysRight)
{
    lyt::HSplit split;
    split.SetInner(0);
    Leaf* fixed1 = new Leaf(MinMax2(30, 30, 0, 10000));
    lyt::Space* space = new lyt::Space;
    Leaf* fixed2 = new Leaf(MinMax2(40, 40, 0, 10000));
    split.AddObject(fixed1);
    split.AddObject(space);
    split.AddObject(fixed2);
    split.SetSize(BRect(0, 0, 299, 19));
    ExpectFrame(fixed1, 0, 0, 29, 19);
    ExpectFrame(space, 30, 0, 259, 19);
    ExpectFrame(fixed2, 260, 0, 299, 19);

    // Everyone at the maximum: the rest of the row stays empty at the end.
    lyt::HSplit row;
    row.SetInner(0);
    Leaf* c = new Leaf(MinMax2(0, 50, 0, 10000));
    Leaf* d = new Leaf(MinMax2(0, 60, 0, 10000));
    row.AddObject(c);
    row.AddObject(d);
    row.SetSize(BRect(0, 0, 199, 9));
    ExpectFrame(c, 0, 0, 49, 9);
    ExpectFrame(d, 50, 0, 109, 9);
}

TEST(HSplit, WeightsAndForcedWidth)
{
    lyt::HSplit split;
    split.SetInner(0);
    Leaf* a = new Leaf;
    Leaf* b = new Leaf;
    Leaf* c = new Leaf;
    c->ForceWidth(64);
    split.AddObject(a, 0, 1.0f);
    split.AddObject(b, 0, 3.0f);
    split.AddObject(c, 0, 1.0f);
    // The container applies the forced width; the object itself does not.
    ExpectRange(c->GetMinMaxSize(), 0, 10000, 0, 10000);
    ExpectRange(split.GetMinMaxSize(), 64, 20064, 0, 10000);
    split.SetSize(BRect(0, 0, 263, 9));
    ExpectFrame(a, 0, 0, 49, 9);
    ExpectFrame(b, 50, 0, 199, 9);
    ExpectFrame(c, 200, 0, 263, 9);
}

TEST(Split, InsetsOfContainerReachChildrenNotItself)
{
    lyt::VSplit outer;
    outer.SetInner(10); // would be the HSplit's insets, were it to use any
    lyt::HSplit* inner = new lyt::HSplit;
    inner->SetInner(3);
    Leaf* leaf = new Leaf(MinMax2(20, 20, 20, 20));
    leaf->SetInnerLeft(1);
    inner->AddObject(leaf);
    outer.AddObject(inner);
    // The split adds no insets around itself (fUseInner false); the leaf
    // has its own left inset and inherits the others from the HSplit.
    EXPECT_FALSE(inner->fUseInner);
    EXPECT_EQ(leaf->GetInnerLeft(), 1);
    EXPECT_EQ(leaf->GetInnerTop(), 3);
    ExpectRange(outer.GetMinMaxSize(), 24, 24, 26, 26);
    outer.SetSize(BRect(0, 0, 23, 25));
    ExpectFrame(inner, 0, 0, 23, 25);
    ExpectFrame(leaf, 1, 3, 20, 22);
}

class InspectHSplit : public lyt::HSplit
{
public:
    using lyt::Group::ChildInfoAt;
};

TEST(Group, AlignmentResolvedWhenAdded)
{
    InspectHSplit split;
    split.AddObject(new Leaf, 0x01, 1.0f);
    split.AddObject(new Leaf, 0, 0.5f);
    split.SetDefaultAlign(0x13);
    split.AddObject(new Leaf, 0, 1.0f);
    split.AddObject(new Leaf, 0x20, 0.0f);
    EXPECT_EQ(split.ChildInfoAt(0)->align, 0x21);
    EXPECT_EQ(split.ChildInfoAt(1)->align, 0x22) << "added before SetDefaultAlign";
    EXPECT_EQ(split.ChildInfoAt(1)->weight, 0.5f);
    EXPECT_EQ(split.ChildInfoAt(2)->align, 0x13);
    EXPECT_EQ(split.ChildInfoAt(3)->align, 0x23);
    EXPECT_EQ(split.CountChildren(), 4) << "views added to the group's view";
}

TEST(Group, UseInnerCopiedWhenAdded)
{
    InspectHSplit split;
    Leaf* leaf = new Leaf(MinMax2(10, 10, 10, 10));
    split.AddObject(leaf);
    leaf->fUseInner = false; // too late: the record keeps the copy
    EXPECT_TRUE(split.ChildInfoAt(0)->useInner);
    ExpectRange(split.GetMinMaxSize(), 18, 18, 18, 18);
}

TEST(VSplit, HorizontalCodesPlaceNarrowChildren)
{
    lyt::VSplit split;
    split.SetInner(0);
    Leaf* a = new Leaf(MinMax2(0, 10, 0, 10000));
    Leaf* b = new Leaf(MinMax2(0, 10, 0, 10000));
    Leaf* c = new Leaf(MinMax2(0, 10, 0, 10000));
    split.AddObject(a, 0x01, 1.0f);
    split.AddObject(b, 0, 1.0f);
    split.AddObject(c, 0x03, 1.0f);
    split.SetSize(BRect(0, 0, 29, 29));
    ExpectFrame(a, 0, 0, 9, 9);
    ExpectFrame(b, 10, 10, 19, 19);
    ExpectFrame(c, 20, 20, 29, 29);
}

TEST(GridSplit, CellsInRowOrderAndRaisedRows)
{
    lyt::GridSplit grid(2, 3);
    grid.SetInner(0);
    Leaf* cells[6];
    for (int i = 0; i < 6; i++) {
        cells[i] = new Leaf(MinMax2(0, 10000, 0, 10000));
        grid.AddObject(cells[i]);
    }
    // Row 0 holds ranges 10..30 and 40..50: the row becomes 40..40.
    cells[0]->fRange = MinMax2(0, 10000, 10, 30);
    cells[1]->fRange = MinMax2(0, 10000, 40, 50);
    // Column 0 is fixed at 25 by the cell in row 2.
    cells[4]->fRange = MinMax2(25, 25, 0, 10000);
    MinMax2 r = grid.GetMinMaxSize();
    EXPECT_EQ(r.horz.min, 25);
    EXPECT_EQ(r.horz.max, 25 + 10000);
    EXPECT_EQ(r.vert.min, 40);
    EXPECT_EQ(r.vert.max, 40 + 10000 + 10000);

    grid.SetSize(BRect(0, 0, 124, 139));
    // Rows: 40 fixed, the other two share 100; columns: 25 fixed, 100 left.
    ExpectFrame(cells[0], 0, 5, 24, 34); // max 30 < 40: centred 5 down
    ExpectFrame(cells[1], 25, 0, 124, 39);
    ExpectFrame(cells[2], 0, 40, 24, 89);
    ExpectFrame(cells[3], 25, 40, 124, 89);
    ExpectFrame(cells[4], 0, 90, 24, 139);
    ExpectFrame(cells[5], 25, 90, 124, 139);
}

TEST(GridSplit, MissingAndExtraCells)
{
    lyt::GridSplit grid(2, 2);
    grid.SetInner(0);
    Leaf* a = new Leaf(MinMax2(10, 10, 10, 10));
    Leaf* b = new Leaf(MinMax2(20, 20, 20, 20));
    Leaf* c = new Leaf(MinMax2(30, 30, 30, 30));
    grid.AddObject(a);
    grid.AddObject(b);
    grid.AddObject(c);
    // The missing cell (row 1, column 1) constrains nothing.
    MinMax2 r = grid.GetMinMaxSize();
    EXPECT_EQ(r.horz.min, 30 + 20);
    EXPECT_EQ(r.vert.min, 20 + 30);
    grid.SetSize(BRect(0, 0, 49, 49));
    ExpectFrame(c, 0, 20, 29, 49);

    lyt::GridSplit one(1, 1);
    Leaf* first = new Leaf(MinMax2(5, 5, 5, 5));
    Leaf* extra = new Leaf(MinMax2(500, 500, 500, 500));
    one.SetInner(0);
    one.AddObject(first);
    one.AddObject(extra);
    r = one.GetMinMaxSize();
    EXPECT_EQ(r.horz.max, 5) << "children beyond the cells are not measured";
    one.SetSize(BRect(0, 0, 4, 4));
    EXPECT_EQ(extra->fSetSizeCalls, 0);

    // No columns at all: nothing measured, nothing placed, no crash.
    lyt::GridSplit none(0, 3);
    Leaf* orphan = new Leaf;
    none.AddObject(orphan);
    ExpectRange(none.GetMinMaxSize(), 0, 0, 0, INFINITY);
    none.SetSize(BRect(0, 0, 9, 9));
    EXPECT_EQ(orphan->fSetSizeCalls, 0);
}

TEST(Frame, Style2AroundFixedChild)
{
    lyt::Frame frame(lyt::Frame::SUNKEN_WELL);
    Leaf* child = new Leaf(MinMax2(100, 100, 50, 50));
    child->SetInner(7); // ignored by the frame
    frame.AddObject(child);
    EXPECT_TRUE(frame.fUseInner);
    ExpectRange(frame.GetMinMaxSize(), 104, 104, 54, 54);
    frame.SetSize(BRect(0, 0, 103, 53));
    ExpectFrame(child, 2, 2, 101, 51);
}

TEST(Frame, BorderByStyleAndOnlyFirstChild)
{
    struct {
        int style;
        float border;
    } table[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {7, 5}, {-1, 5}};
    for (auto& row : table) {
        lyt::Frame f(static_cast<lyt::Frame::style>(row.style));
        EXPECT_EQ(f.GetBorderSize(), row.border) << "style " << row.style;
        ExpectRange(f.GetMinMaxSize(), 2 * row.border, 2 * row.border, 2 * row.border,
                    2 * row.border);
    }

    lyt::Frame f(lyt::Frame::RAISED);
    Leaf* first = new Leaf(MinMax2(10, 20, 10, 20));
    Leaf* second = new Leaf(MinMax2(300, 300, 300, 300));
    first->ForceHeight(15);
    f.AddObject(first);
    f.AddObject(second);
    ExpectRange(f.GetMinMaxSize(), 12, 22, 17, 17);
    f.SetSize(BRect(5, 5, 40, 40));
    // No alignment: the child fills the inside even beyond its maximum.
    ExpectFrame(first, 1, 1, 34, 34);
    EXPECT_EQ(second->fSetSizeCalls, 0);
}

TEST(Object, SetSizeMovesWithoutResize)
{
    Leaf leaf;
    leaf.SetSize(BRect(10, 10, 59, 29));
    ExpectFrame(&leaf, 10, 10, 59, 29);
    leaf.SetSize(BRect(0, 5, 49, 24));
    ExpectFrame(&leaf, 0, 5, 49, 24);
    EXPECT_EQ(leaf.Bounds().Width(), 49);
    EXPECT_EQ(leaf.Bounds().Height(), 19);
}

TEST(Object, ReLayoutOutsideAWindowOnlyReports)
{
    lyt::HSplit split;
    Leaf* leaf = new Leaf;
    split.AddObject(leaf);
    split.SetSize(BRect(0, 0, 99, 99));
    BRect before = leaf->Frame();
    testing::internal::CaptureStderr();
    leaf->ReLayout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ReLayoutParent: could not find parent\n");
    EXPECT_EQ(leaf->Frame(), before);
    EXPECT_EQ(leaf->fSetSizeCalls, 1);
}

TEST(Object, ParentSettingsSkipPlainViews)
{
    lyt::VSplit outer;
    outer.SetInnerTop(9);
    BView* plain = new BView(BRect(0, 0, 10, 10), "plain", 0, 0);
    outer.AddChild(plain);
    Leaf* leaf = new Leaf;
    plain->AddChild(leaf);
    EXPECT_EQ(leaf->GetParentSettings(), static_cast<const lyt::Settings*>(&outer));
    EXPECT_EQ(leaf->GetInnerTop(), 9);
    EXPECT_EQ(outer.GetParentSettings(), nullptr);
}

TEST(Containers, ClicksOnTheFreeAreaTravelToTheParent)
{
    lyttest::ClickRecorder parent;
    lyt::HSplit* split = new lyt::HSplit;
    lyt::Frame* frame = new lyt::Frame(lyt::Frame::RAISED);
    split->AddObject(frame);
    parent.AddChild(split);
    split->SetSize(BRect(10, 20, 109, 119));
    frame->SetSize(BRect(4, 4, 50, 50));
    // Through the frame and the split, converted at each step.
    frame->MouseDown(BPoint(1, 2));
    split->MouseUp(BPoint(3, 3));
    ASSERT_EQ(parent.fDowns.size(), 1u);
    EXPECT_EQ(parent.fDowns[0], BPoint(15, 26));
    ASSERT_EQ(parent.fUps.size(), 1u);
    EXPECT_EQ(parent.fUps[0], BPoint(13, 23));

    // Without a parent nothing happens (and nothing crashes).
    lyt::VSplit alone;
    alone.MouseDown(BPoint(1, 1));
}

} // namespace
