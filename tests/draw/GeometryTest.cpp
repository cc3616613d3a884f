/*
 * Checks the rectangle, point and region arithmetic that drawing and clipping build on. Rectangles
 * include their right and bottom edges, so one from 0 to 3 covers four pixels, and touching
 * corners share a pixel. Region tests list the rectangles a region holds and expect one fixed form
 * for a given set of pixels. The last test applies random operations to a region and to a plain
 * grid of cells side by side, and compares the two after each step.
 */
#include <random>

#include <gtest/gtest.h>

#include <Rect.h>
#include <Region.h>

namespace
{

// Keeps the region's own order, so comparing the result checks the order of the rectangles as well
// as their edges. Regions hold whole pixel edges, so the casts lose nothing.
std::vector<std::vector<int>> rects_of(const BRegion& r)
{
    std::vector<std::vector<int>> out;
    for (int32 i = 0; i < r.CountRects(); i++) {
        BRect b = r.RectAt(i);
        out.push_back({(int)b.left, (int)b.top, (int)b.right, (int)b.bottom});
    }
    return out;
}

} // namespace

TEST(Rect, InclusiveEdgesAndSizes)
{
    BRect r(0, 0, 3, 3);
    // Width is right minus left, one less than the number of pixel columns.
    EXPECT_EQ(3.0f, r.Width());
    EXPECT_EQ(3.0f, r.Height());
    EXPECT_EQ(3, r.IntegerWidth());
    EXPECT_EQ(2, BRect(0, 0, 1.2f, 0).IntegerWidth()); // ceil
    EXPECT_TRUE(r.Contains(BPoint(3, 3)));
    EXPECT_TRUE(r.Contains(BPoint(0, 0)));
    EXPECT_FALSE(r.Contains(BPoint(3.01f, 1)));
    EXPECT_TRUE(r.Contains(BRect(0, 0, 3, 3)));
    EXPECT_FALSE(r.Contains(BRect(1, 1, 4, 2)));
    EXPECT_FALSE(r.Contains(BRect())); // an empty rect is contained nowhere

    EXPECT_TRUE(BRect(0, 0, 0, 0).IsValid()); // one pixel
    EXPECT_FALSE(BRect().IsValid());
    EXPECT_FALSE(BRect(0, 0, -1, 5).IsValid());
}

TEST(Rect, IntersectionAndUnion)
{
    // Shared edges count: the rectangles share the pixel (1, 1).
    EXPECT_TRUE(BRect(0, 0, 1, 1).Intersects(BRect(1, 1, 2, 2)));
    EXPECT_FALSE(BRect(0, 0, 1, 1).Intersects(BRect(2, 0, 3, 1)));
    EXPECT_FALSE(BRect().Intersects(BRect(-5, -5, 5, 5)));
    EXPECT_EQ(BRect(1, 1, 1, 1), BRect(0, 0, 1, 1) & BRect(1, 1, 2, 2));
    EXPECT_FALSE((BRect(0, 0, 1, 1) & BRect(5, 5, 6, 6)).IsValid());
    // The union takes the smallest left and top and the largest right and bottom, gap included:
    // top comes from the second rectangle and left from the first.
    EXPECT_EQ(BRect(0, -2, 6, 6), BRect(0, 0, 1, 1) | BRect(5, -2, 6, 6));
}

TEST(Rect, InsetAndOffsetVariants)
{
    BRect r(10, 20, 30, 40);
    EXPECT_EQ(BRect(12, 21, 28, 39), r.InsetByCopy(2, 1));
    EXPECT_EQ(BRect(10, 20, 30, 40), r); // the copy left it alone
    EXPECT_EQ(BRect(8, 20, 32, 40), r.InsetByCopy(-2, 0));
    EXPECT_EQ(BRect(0, 0, 20, 20), r.OffsetToCopy(0, 0));
    EXPECT_EQ(BRect(9, 22, 29, 42), r.OffsetByCopy(BPoint(-1, 2)));
    // The BySelf forms change the rectangle and return it, so they can be chained: the offset
    // gives (11, 21, 31, 41), then the inset gives (12, 22, 30, 40).
    r.OffsetBySelf(1, 1).InsetBySelf(1, 1);
    EXPECT_EQ(BRect(12, 22, 30, 40), r);
    // Moves the corner and keeps the size: 18 wide and high, so the far corner lands at 5 + 18 =
    // 23.
    r.OffsetTo(BPoint(5, 5));
    EXPECT_EQ(BPoint(5, 5), r.LeftTop());
    EXPECT_EQ(BPoint(23, 23), r.RightBottom());
    EXPECT_EQ(BPoint(5, 23), r.LeftBottom());
    EXPECT_EQ(BPoint(23, 5), r.RightTop());
}

TEST(Rect, PrintsInThePlatformFormat)
{
    // Capturing has to start before the print; fetching the text ends it. The rectangle is invalid
    // on purpose and must still print its raw edges.
    testing::internal::CaptureStdout();
    BRect(0, 1.5f, -1, 100).PrintToStream();
    EXPECT_EQ("BRect(l:0.0, t:1.5, r:-1.0, b:100.0)\n", testing::internal::GetCapturedStdout());
}

TEST(Point, ArithmeticAndConstrain)
{
    BPoint p(3, 4);
    EXPECT_EQ(BPoint(4, 6), p + BPoint(1, 2));
    EXPECT_EQ(BPoint(2, 2), p - BPoint(1, 2));
    EXPECT_NE(p, BPoint(3, 5));
    // Only a coordinate outside the rectangle moves, and it moves to the nearest edge: x goes from
    // 3 to 2, y stays 4.
    p.ConstrainTo(BRect(0, 0, 2, 10));
    EXPECT_EQ(BPoint(2, 4), p);
    p.Set(-1, 20);
    p.ConstrainTo(BRect(0, 0, 2, 10));
    EXPECT_EQ(BPoint(0, 10), p);
}

TEST(Region, IncludeKeepsBandsCanonical)
{
    BRegion r;
    r.Include(BRect(0, 0, 9, 9));
    r.Include(BRect(5, 5, 14, 14));
    // The overlap is cut into three bands: rows 0 to 4 hold only the first square, 5 to 9 both,
    // joined from 0 to 14, and 10 to 14 only the second. The extra parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 9, 4}, {0, 5, 14, 9}, {5, 10, 14, 14}}),
              rects_of(r));
    EXPECT_EQ(BRect(0, 0, 14, 14), r.Frame());

    // Touching rectangles merge into one.
    BRegion s(BRect(0, 0, 4, 4));
    s.Include(BRect(5, 0, 9, 4));
    s.Include(BRect(0, 5, 9, 7));
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 9, 7}}), rects_of(s));

    BRegion t;
    t.Include(&s);
    EXPECT_EQ(s, t);
}

TEST(Region, ExcludeCutsAHole)
{
    BRegion r(BRect(0, 0, 9, 9));
    r.Exclude(BRect(3, 3, 5, 6));
    // The hole leaves four pieces: the full band above, the parts left and right of it, and the
    // full band below.
    EXPECT_EQ(
        (std::vector<std::vector<int>>{{0, 0, 9, 2}, {0, 3, 2, 6}, {6, 3, 9, 6}, {0, 7, 9, 9}}),
        rects_of(r));
    EXPECT_FALSE(r.Contains(BPoint(4, 4)));
    EXPECT_TRUE(r.Contains(BPoint(2, 4)));
    EXPECT_TRUE(r.Contains(BPoint(6, 6)));
    EXPECT_FALSE(r.Intersects(BRect(3, 3, 5, 6)));
    // One column wider than the hole, so it reaches the pixels at x = 6.
    EXPECT_TRUE(r.Intersects(BRect(3, 3, 6, 6)));

    BRegion hole(BRect(3, 3, 5, 6));
    r.Include(&hole);
    // Filling the hole must join the four pieces back into a single rectangle, or this comparison
    // fails.
    EXPECT_EQ(BRegion(BRect(0, 0, 9, 9)), r);

    r.Exclude(&r); // removing itself leaves nothing, safely
    EXPECT_EQ(0, r.CountRects());
    EXPECT_FALSE(r.Frame().IsValid());
}

TEST(Region, IntersectWith)
{
    BRegion a(BRect(0, 0, 9, 9));
    a.Exclude(BRect(0, 0, 4, 4)); // an L
    BRegion b(BRect(3, 3, 12, 6));
    a.IntersectWith(&b);
    // In rows 3 and 4 the L starts at column 5; in rows 5 and 6 it is full width, so b's left edge
    // at 3 decides. Bands are listed from top to bottom, whatever their left edges.
    EXPECT_EQ((std::vector<std::vector<int>>{{5, 3, 9, 4}, {3, 5, 9, 6}}), rects_of(a));

    BRegion empty;
    a.IntersectWith(&empty);
    EXPECT_EQ(0, a.CountRects());
}

TEST(Region, RoundsFloatRectsToPixels)
{
    // Each edge goes to the nearest pixel: 0.4 -> 0, 2.5 -> 3, 0.6 -> 1.
    BRegion r(BRect(0.4f, 0.6f, 2.5f, 2.4f));
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 1, 3, 2}}), rects_of(r));
    // The left edge rounds to 1 and the right to 0, so no pixel is left.
    EXPECT_EQ(0, BRegion(BRect(0.6f, 0, 0.4f, 5)).CountRects());
    r.OffsetBy(10, -1);
    EXPECT_EQ(BRect(10, 0, 13, 1), r.Frame());
    // There is only one rectangle, so index 1 is past the end and gives an invalid one.
    EXPECT_FALSE(r.RectAt(1).IsValid());
}

// Random Include/Exclude/IntersectWith against a plain pixel set: the
// region must hold exactly the same pixels, in non-overlapping rectangles,
// and equal sets must give equal rectangles.
TEST(Region, MatchesAPixelModel)
{
    const int N = 24;
    // The fixed seed makes each run take the same steps, so a reported round and step can be
    // reached again.
    std::mt19937 rng(7);
    auto rnd_rect = [&](std::vector<bool>& cells) {
        int l = rng() % N - 2, t = rng() % N - 2;
        // The far edges lie from one less than the near edge to eight more, so some rectangles are
        // empty, and some reach past the grid. The cells are clamped to the grid, while the
        // returned rectangle is not.
        int r = l + (int)(rng() % 10) - 1, b = t + (int)(rng() % 10) - 1;
        cells.assign(N * N, false);
        for (int y = std::max(t, 0); y <= std::min(b, N - 1); y++)
            for (int x = std::max(l, 0); x <= std::min(r, N - 1); x++)
                cells[y * N + x] = true;
        return BRect(l, t, r, b);
    };
    BRegion bounds(BRect(0, 0, N - 1, N - 1));
    for (int round = 0; round < 40; round++) {
        BRegion region;
        std::vector<bool> model(N * N, false), cells;
        for (int step = 0; step < 12; step++) {
            BRect r = rnd_rect(cells);
            int op = rng() % 3;
            if (op == 0) {
                region.Include(r);
                for (int i = 0; i < N * N; i++)
                    model[i] = model[i] || cells[i];
            } else if (op == 1) {
                region.Exclude(r);
                for (int i = 0; i < N * N; i++)
                    model[i] = model[i] && !cells[i];
            } else {
                BRegion other(r);
                // Adding a shifted copy usually gives a shape of several rectangles, so the
                // intersection is tried with more than a plain box.
                other.Include(BRect(r.left + 3, r.top - 2, r.right + 3, r.bottom - 2));
                region.IntersectWith(&other);
                for (int y = 0; y < N; y++)
                    for (int x = 0; x < N; x++)
                        model[y * N + x] = model[y * N + x] && other.Contains(x, y);
            }
            // The model has no cells outside the grid, so the region is trimmed to it; otherwise
            // the comparison with the rebuilt region could fail on pixels the model cannot hold.
            region.IntersectWith(&bounds);
            for (int y = 0; y < N; y++)
                for (int x = 0; x < N; x++)
                    ASSERT_EQ(model[y * N + x], region.Contains(x, y))
                        << "round " << round << " step " << step << " at " << x << "," << y;
            // Compares each pair once. Contains cannot reveal an overlap, since a pixel held twice
            // still reads as inside.
            for (int32 i = 0; i < region.CountRects(); i++)
                for (int32 j = i + 1; j < region.CountRects(); j++)
                    ASSERT_FALSE(region.RectAt(i).Intersects(region.RectAt(j)));
            // Rebuilding the set pixel by pixel gives the same canonical rects.
            BRegion rebuilt;
            for (int y = 0; y < N; y++)
                for (int x = 0; x < N; x++)
                    if (model[y * N + x])
                        rebuilt.Include(BRect(x, y, x, y));
            ASSERT_EQ(rebuilt, region);
        }
    }
}
