#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DrawTestUtil.h"
#include "PainterRows.h"

namespace
{

const uint32 W = rgb(255, 255, 255);
const uint32 K = rgb(0, 0, 0);
const uint32 R = rgb(255, 0, 0);
const uint32 B = rgb(0, 0, 255);
const std::map<char, uint32> kLegend = {{'.', W}, {'#', K}, {'r', R}, {'b', B}};

rgb_color black()
{
    return make_color(0, 0, 0);
}
rgb_color red()
{
    return make_color(255, 0, 0);
}

// Every pixel of bm from a small linear congruential generator, or-ed with
// `set` (0xff000000 for opaque pixels).
void FillNoise(BBitmap* bm, uint32 seed, uint32 set = 0)
{
    for (int32 y = 0; y <= (int32)bm->Bounds().bottom; y++)
        for (int32 x = 0; x <= (int32)bm->Bounds().right; x++)
            ((uint32*)((uint8*)bm->Bits() + (size_t)y * bm->BytesPerRow()))[x] =
                (seed = seed * 1664525u + 1013904223u) | set;
}

} // namespace

TEST(Painter, FillRectCoversInclusiveRoundedEdges)
{
    Canvas c(6, 4);
    c.painter.FillRect(BRect(1, 1, 3, 2), black());
    EXPECT_TRUE(PictureIs(c, {"......", ".###..", ".###..", "......"}, kLegend, "fill-inclusive"));

    // Edges round to the nearest pixel: 0.4 -> 0, 2.5 -> 3, 0.6 -> 1, 2.4 -> 2.
    Canvas f(6, 4);
    f.painter.FillRect(BRect(0.4f, 0.6f, 2.5f, 2.4f), black());
    EXPECT_TRUE(PictureIs(f, {"......", "####..", "####..", "......"}, kLegend, "fill-rounded"));

    // Invalid, outside and partly outside rectangles.
    Canvas o(6, 4);
    o.painter.FillRect(BRect(3, 3, 2, 2), black());
    o.painter.FillRect(BRect(7, 0, 9, 3), black());
    o.painter.FillRect(BRect(-5, -5, 0, 0), black());
    o.painter.FillRect(BRect(5, 3, 1e9f, 1e9f), red());
    EXPECT_TRUE(PictureIs(o, {"#.....", "......", "......", ".....r"}, kLegend, "fill-outside"));
}

TEST(Painter, FillRectIsClippedByTheRegionAndOffsetByTheOrigin)
{
    Canvas c(8, 5);
    BRegion clip(BRect(0, 0, 7, 1));
    clip.Include(BRect(0, 2, 2, 4)); // an L shape
    c.painter.SetClipping(&clip);
    c.painter.SetOrigin(BPoint(1, 1)); // a view whose left-top is at (1, 1)
    c.painter.FillRect(BRect(0, 0, 5, 3), black());
    EXPECT_TRUE(PictureIs(c, {"........", ".######.", ".##.....", ".##.....", ".##....."}, kLegend,
                          "fill-clipped"));
    EXPECT_EQ(2, c.painter.Clipping().CountRects());

    // The region never reaches beyond the buffer.
    BRegion huge(BRect(-100, -100, 100, 100));
    c.painter.SetClipping(&huge);
    EXPECT_EQ(BRect(0, 0, 7, 4), c.painter.Clipping().Frame());
}

TEST(Painter, StrokeRectTouchesEachOutlinePixelOnce)
{
    Canvas c(6, 5);
    c.painter.SetDrawingMode(B_OP_INVERT); // a pixel inverted twice would turn white again
    c.painter.StrokeRect(BRect(1, 0, 4, 3), black());
    c.painter.StrokeRect(BRect(0, 4, 2, 4), black()); // one pixel high
    EXPECT_TRUE(
        PictureIs(c, {".####.", ".#..#.", ".#..#.", ".####.", "###..."}, kLegend, "stroke-rect"));
}

// The kind of batch a strip chart draws: columns, single points, a diagonal.
TEST(Painter, LineArrayPixelsAreExact)
{
    Canvas c(8, 6);
    Painter& p = c.painter;
    p.StrokeLine(BPoint(0, 0), BPoint(0, 5), black());  // vertical, both ends in
    p.StrokeLine(BPoint(7, 5), BPoint(2, 5), black());  // horizontal, reversed
    p.StrokeLine(BPoint(2, 0), BPoint(2, 0), red());    // a point
    p.StrokeLine(BPoint(3, 0), BPoint(5, 2), red());    // 45 degrees
    p.StrokeLine(BPoint(7, -3), BPoint(7, 1), black()); // clipped at the top
    EXPECT_TRUE(PictureIs(c,
                          {"#.rr...#", "#...r..#", "#....r..", "#.......", "#.......", "#.######"},
                          kLegend, "line-array"));
}

TEST(Painter, ShallowLinesFollowBresenhamBothWays)
{
    const std::vector<std::string> want = {"##....", "..##..", "....##"};
    Canvas a(6, 3);
    a.painter.StrokeLine(BPoint(0, 0), BPoint(5, 2), black());
    EXPECT_TRUE(PictureIs(a, want, kLegend, "line-shallow"));
    Canvas b(6, 3);
    b.painter.StrokeLine(BPoint(5, 2), BPoint(0, 0), black());
    EXPECT_TRUE(PictureIs(b, want, kLegend, "line-shallow-reversed"));

    // Lines from far away still land on the right pixels, and cheaply.
    Canvas f(6, 3);
    f.painter.StrokeLine(BPoint(-2e9f, 1), BPoint(3, 1), black());
    f.painter.StrokeLine(BPoint(-1e8f, -1e8f), BPoint(1e8f, 1e8f), red());
    EXPECT_TRUE(PictureIs(f, {"r.....", "#r##..", "..r..."}, kLegend, "line-far"));
}

TEST(Painter, CopyBitsScrollsOnePixelLeft)
{
    Canvas c(5, 2);
    for (int32 x = 0; x < 5; x++)
        for (int32 y = 0; y < 2; y++)
            c.pixels[y * 5 + x] = rgb(x * 50, y * 100, 7);
    BRect bounds(0, 0, 4, 1);
    c.painter.CopyBits(bounds, bounds.OffsetByCopy(-1, 0));
    for (int32 y = 0; y < 2; y++) {
        for (int32 x = 0; x < 4; x++)
            EXPECT_EQ(rgb((x + 1) * 50, y * 100, 7), c.At(x, y)) << x << "," << y;
        EXPECT_EQ(rgb(200, y * 100, 7), c.At(4, y)); // the last column stays
    }
}

// Moves by every direction over a picture of distinct pixels, with one
// clipping rectangle and with two, against a copy made aside; the source
// reaches past the canvas on some of them.
TEST(Painter, CopyBitsMovesOverlappingPartsInEveryDirection)
{
    const int cw = 9, ch = 7;
    for (int dy = -2; dy <= 2; dy += 2) {
        for (int dx = -3; dx <= 3; dx += 3) {
            for (bool split : {false, true}) {
                SCOPED_TRACE(testing::Message() << dx << "," << dy << (split ? " split" : ""));
                Canvas c(cw, ch);
                for (int i = 0; i < cw * ch; i++)
                    c.pixels[i] = rgb(i, 255 - i, 9);
                std::vector<uint32> before(c.pixels.begin(), c.pixels.end());
                BRegion clip(BRect(1, 0, cw - 1, ch - 2));
                if (split)
                    clip.Exclude(BRect(4, 2, 5, 3));
                c.painter.SetClipping(&clip);
                BRect src(1, 1, 7, 5);
                c.painter.CopyBits(src, src.OffsetByCopy(dx, dy));
                for (int y = 0; y < ch; y++) {
                    for (int x = 0; x < cw; x++) {
                        int sx = x - dx, sy = y - dy;
                        bool moved = clip.Contains(BPoint(x, y)) && sx >= 1 && sx <= 7 &&
                                     sy >= 1 && sy <= 5;
                        uint32 want = moved ? before[sy * cw + sx] : before[y * cw + x];
                        ASSERT_EQ(want, c.At(x, y)) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(Painter, CopyBitsOverlappingRightAndDownWithClipping)
{
    Canvas c(4, 4);
    for (int32 i = 0; i < 16; i++)
        c.pixels[i] = rgb(i * 10, 0, 0);
    BRegion clip(BRect(0, 0, 3, 3));
    clip.Exclude(BRect(3, 3, 3, 3));
    c.painter.SetClipping(&clip);
    c.painter.CopyBits(BRect(0, 0, 2, 2), BRect(1, 1, 3, 3));
    for (int32 y = 0; y < 4; y++)
        for (int32 x = 0; x < 4; x++) {
            bool moved = x >= 1 && y >= 1 && !(x == 3 && y == 3);
            int32 from = moved ? (y - 1) * 4 + (x - 1) : y * 4 + x;
            EXPECT_EQ(rgb(from * 10, 0, 0), c.At(x, y)) << x << "," << y;
        }
}

TEST(Painter, ScaledBitmapIsBilinear)
{
    // 2 x 2 -> 4 x 4: destination pixel centres fall on source positions
    // -0.25, 0.25, 0.75, 1.25 (edges clamped), so weights are 0, 1/4, 3/4, 1.
    BBitmap bm(BRect(0, 0, 1, 1), B_RGB32);
    uint32* px = (uint32*)bm.Bits();
    uint8 reds[4] = {0, 128, 64, 192};
    for (int i = 0; i < 4; i++)
        px[i] = (uint32)reds[i] << 16 | (uint32)(255 - reds[i]) << 8 | 0x33; // alpha 0
    Canvas c(6, 6, rgb(1, 2, 3));
    c.painter.DrawBitmap(&bm, bm.Bounds(), BRect(1, 1, 4, 4));
    const uint8 want[4][4] = {
        {0, 32, 96, 128}, {16, 48, 112, 144}, {48, 80, 144, 176}, {64, 96, 160, 192}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(rgb(want[y][x], 255 - want[y][x], 0x33), c.At(x + 1, y + 1)) << x << "," << y;
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(rgb(1, 2, 3), c.At(i, 0));
        EXPECT_EQ(rgb(1, 2, 3), c.At(5, i));
    }

    // Clipped drawing gives the same pixels where it draws.
    Canvas d(6, 6, rgb(1, 2, 3));
    BRegion clip(BRect(3, 0, 5, 2));
    d.painter.SetClipping(&clip);
    d.painter.DrawBitmap(&bm, bm.Bounds(), BRect(1, 1, 4, 4));
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++)
            EXPECT_EQ(clip.Contains(x, y) ? c.At(x, y) : rgb(1, 2, 3), d.At(x, y));
}

TEST(Painter, ScaledAlphaBitmapBlendsByInterpolatedAlpha)
{
    BBitmap bm(BRect(0, 0, 1, 1), B_RGBA32);
    uint32* px = (uint32*)bm.Bits();
    px[0] = px[2] = 0x00ffffff; // white, transparent
    px[1] = px[3] = 0xffffffff; // white, opaque
    Canvas c(4, 2, K);
    c.painter.SetDrawingMode(B_OP_ALPHA);
    c.painter.DrawBitmap(&bm, bm.Bounds(), BRect(0, 0, 3, 1));
    const uint8 want[4] = {0, 64, 191, 255}; // 255 x 0, 1/4, 3/4, 1 over black
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(rgb(want[x], want[x], want[x]), c.At(x, y)) << x << "," << y;
}

// The scaled draw on each instruction set against its plain version, bit
// for bit: enlargements, the reductions a window fit makes (1 : 1 to 2 : 1,
// and beyond with the block averages), a zoomed part, clipping that splits
// rows, widths around the kernels' steps (4 and 8) and alpha blending.
TEST(Painter, ScaledDrawMatchesThePlainKernelsOnEveryInstructionSet)
{
    struct Case {
        int32 sw, sh;     // bitmap
        BRect src, dst;   // as DrawBitmap takes them
        bool split;       // a clip with a hole through the middle
        color_space space;
    };
    const Case cases[] = {
        {13, 7, BRect(0, 0, 12, 6), BRect(1, 2, 50, 32), false, B_RGB32},
        {97, 61, BRect(0, 0, 96, 60), BRect(0, 0, 62, 39), false, B_RGB32},
        {100, 50, BRect(0, 0, 99, 49), BRect(3, 1, 101, 49), true, B_RGB32},
        {192, 108, BRect(0, 0, 191, 107), BRect(0, 0, 122, 68), true, B_RGB32},
        // 2 : 1 block averages, then the filter (1080p into 640 x 480).
        {192, 108, BRect(0, 0, 191, 107), BRect(0, 0, 63, 47), true, B_RGB32},
        {301, 200, BRect(0, 0, 300, 199), BRect(2, 2, 71, 46), false, B_RGB32},
        // Just under 2 : 1, no block averages: eight outputs span 16 pixels or 17.
        {199, 12, BRect(0, 0, 198, 11), BRect(0, 0, 99, 8), false, B_RGB32},
        {127, 9, BRect(0, 0, 126, 8), BRect(1, 0, 65, 6), false, B_RGB32},
        {64, 48, BRect(10.5, 7, 41, 30.5), BRect(0, 0, 79, 59), true, B_RGB32},
        {40, 30, BRect(0, 0, 39, 29), BRect(0, 0, 27, 20), false, B_RGBA32},
        {9, 9, BRect(0, 0, 8, 8), BRect(0, 0, 16, 16), true, B_RGBA32},
    };
    uint32 seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const Case& k : cases) {
        BBitmap bm(BRect(0, 0, k.sw - 1, k.sh - 1), k.space);
        for (int32 y = 0; y < k.sh; y++)
            for (int32 x = 0; x < k.sw; x++)
                ((uint32*)((uint8*)bm.Bits() + (size_t)y * bm.BytesPerRow()))[x] = next();
        for (int32 extra = 0; extra < 10; extra++) {
            // The destination's width runs through every remainder of the steps.
            BRect dst = k.dst;
            dst.right += extra;
            auto draw = [&](painter_rows::Isa isa) {
                painter_rows::use_isa(isa);
                EXPECT_EQ(isa, painter_rows::current_isa());
                Canvas c(130, 100, rgb(9, 8, 7));
                BRegion clip(BRect(0, 0, 129, 99));
                if (k.split)
                    clip.Exclude(BRect(20, 5, 30, 40));
                c.painter.SetClipping(&clip);
                if (k.space == B_RGBA32)
                    c.painter.SetDrawingMode(B_OP_ALPHA);
                c.painter.DrawBitmap(&bm, k.src, dst);
                return c.pixels;
            };
            const painter_rows::Isa best = painter_rows::current_isa();
            const std::vector<uint32> plain = draw(painter_rows::kPlain);
            for (painter_rows::Isa isa : {painter_rows::kSsse3, painter_rows::kAvx2}) {
                if (!painter_rows::isa_supported(isa))
                    continue;
                SCOPED_TRACE(testing::Message() << "isa " << isa << ", " << k.sw << "x" << k.sh
                                                << " into width " << dst.Width() + 1);
                const std::vector<uint32> fast = draw(isa);
                for (size_t i = 0; i < plain.size(); i++)
                    ASSERT_EQ(plain[i], fast[i]) << "at " << i % 130 << "," << i / 130;
            }
            painter_rows::use_isa(best);
        }
    }
}

// The scaled draw stays within two steps of a channel of the exact bilinear
// value, on every instruction set, reducing and enlarging: a wrong tap,
// weight or row is off by far more on a random picture.
TEST(Painter, ScaledDrawIsNearTheExactBilinearValue)
{
    const int32 sw = 41, sh = 29;
    BBitmap bm(BRect(0, 0, sw - 1, sh - 1), B_RGB32);
    FillNoise(&bm, 99, 0xff000000u);
    auto channel = [&](int32 x, int32 y, int shift) {
        x = std::max(0, std::min(sw - 1, x));
        y = std::max(0, std::min(sh - 1, y));
        const uint32* row = (const uint32*)((const uint8*)bm.Bits() + (size_t)y * bm.BytesPerRow());
        return (double)((row[x] >> shift) & 0xff);
    };
    const painter_rows::Isa best = painter_rows::current_isa();
    // 0.65, 0.99 and 1.6.
    for (BRect dst : {BRect(0, 0, 26, 18), BRect(0, 0, 40, 28), BRect(0, 0, 65, 46)}) {
        const int32 dw = (int32)dst.Width() + 1, dh = (int32)dst.Height() + 1;
        for (painter_rows::Isa isa :
             {painter_rows::kPlain, painter_rows::kSsse3, painter_rows::kAvx2}) {
            if (!painter_rows::isa_supported(isa))
                continue;
            painter_rows::use_isa(isa);
            Canvas c(dw, dh);
            c.painter.DrawBitmap(&bm, bm.Bounds(), dst);
            for (int32 y = 0; y < dh; y++)
                for (int32 x = 0; x < dw; x++) {
                    double fx = std::max(0.0, (x + 0.5) * sw / dw - 0.5);
                    double fy = std::max(0.0, (y + 0.5) * sh / dh - 0.5);
                    int32 x0 = (int32)fx, y0 = (int32)fy;
                    double ax = fx - x0, ay = fy - y0;
                    for (int shift = 0; shift < 24; shift += 8) {
                        double v =
                            (channel(x0, y0, shift) * (1 - ax) + channel(x0 + 1, y0, shift) * ax) *
                                (1 - ay) +
                            (channel(x0, y0 + 1, shift) * (1 - ax) +
                             channel(x0 + 1, y0 + 1, shift) * ax) *
                                ay;
                        double got = (c.At(x, y) >> shift) & 0xff;
                        ASSERT_LE(std::abs(got - v), 2.0)
                            << "isa " << isa << " into " << dw << "x" << dh << " at " << x << ","
                            << y << " channel " << shift / 8;
                    }
                }
        }
    }
    painter_rows::use_isa(best);
}

TEST(Painter, HalvingAveragesPairs)
{
    BBitmap bm(BRect(0, 0, 3, 1), B_RGB32);
    uint32* px = (uint32*)bm.Bits();
    uint8 v[8] = {0, 100, 200, 40, 20, 120, 220, 60};
    for (int i = 0; i < 8; i++)
        px[i] = 0xff000000u | (uint32)v[i] << 16;
    Canvas c(2, 1);
    c.painter.DrawBitmap(&bm, bm.Bounds(), BRect(0, 0, 1, 0));
    EXPECT_EQ(rgb(60, 0, 0), c.At(0, 0));  // (0 + 100 + 20 + 120) / 4
    EXPECT_EQ(rgb(130, 0, 0), c.At(1, 0)); // (200 + 40 + 220 + 60) / 4
}

// Exactly 2 : 1 each way, wide enough for the one-pass loop and its tail:
// each pixel is the average of its rows' averages, rounding up each time.
TEST(Painter, HalvingBothWaysAveragesEachBlockOfFour)
{
    const int32 w = 74, h = 6;
    BBitmap bm(BRect(0, 0, w - 1, h - 1), B_RGB32);
    FillNoise(&bm, 77);
    auto at = [&](int32 x, int32 y) {
        return ((const uint32*)((const uint8*)bm.Bits() + (size_t)y * bm.BytesPerRow()))[x];
    };
    auto avg = [](uint32 a, uint32 b) {
        uint32 r = 0;
        for (int shift = 0; shift < 32; shift += 8)
            r |= ((((a >> shift) & 0xff) + ((b >> shift) & 0xff) + 1) / 2) << shift;
        return r;
    };
    Canvas c(w / 2, h / 2);
    c.painter.DrawBitmap(&bm, bm.Bounds(), BRect(0, 0, w / 2 - 1, h / 2 - 1));
    for (int32 y = 0; y < h / 2; y++)
        for (int32 x = 0; x < w / 2; x++) {
            uint32 want = avg(avg(at(2 * x, 2 * y), at(2 * x, 2 * y + 1)),
                              avg(at(2 * x + 1, 2 * y), at(2 * x + 1, 2 * y + 1)));
            ASSERT_EQ(want | 0xff000000u, c.At(x, y)) << x << "," << y;
        }
}

// Strong reductions average whole blocks, so no source column is skipped:
// 3 : 1 gives the mean of each third, and fine stripes turn an even grey.
TEST(Painter, ReductionAveragesEverySourcePixel)
{
    BBitmap ramp(BRect(0, 0, 5, 0), B_RGB32);
    BBitmap stripes(BRect(0, 0, 5, 5), B_RGB32);
    for (int i = 0; i < 6; i++)
        ((uint32*)ramp.Bits())[i] = (uint32)(i * 8) << 16;
    for (int i = 0; i < 36; i++)
        ((uint32*)stripes.Bits())[i] = (i % 2) ? 0xffffffffu : 0xff000000u;
    Canvas c(2, 3);
    c.painter.DrawBitmap(&ramp, ramp.Bounds(), BRect(0, 0, 1, 0));
    EXPECT_EQ(rgb(8, 0, 0), c.At(0, 0));  // (0 + 8 + 16) / 3
    EXPECT_EQ(rgb(32, 0, 0), c.At(1, 0)); // (24 + 32 + 40) / 3
    c.painter.DrawBitmap(&stripes, stripes.Bounds(), BRect(0, 1, 1, 2));
    for (int y = 1; y < 3; y++)
        for (int x = 0; x < 2; x++)
            EXPECT_EQ(rgb(128, 128, 128), c.At(x, y)) << x << "," << y;
}

TEST(Painter, SourceRectPicksThePart)
{
    BBitmap bm(BRect(0, 0, 3, 3), B_RGB32);
    uint32* px = (uint32*)bm.Bits();
    for (int i = 0; i < 16; i++)
        px[i] = (uint32)(i * 16) << 16;
    Canvas c(2, 2);
    c.painter.DrawBitmap(&bm, BRect(2, 1, 3, 2), BRect(0, 0, 1, 1)); // same size: a copy
    EXPECT_EQ(rgb(6 * 16, 0, 0), c.At(0, 0));
    EXPECT_EQ(rgb(7 * 16, 0, 0), c.At(1, 0));
    EXPECT_EQ(rgb(10 * 16, 0, 0), c.At(0, 1));
    EXPECT_EQ(rgb(11 * 16, 0, 0), c.At(1, 1));

    // A source reaching past the bitmap: only the bitmap's part is drawn,
    // in its place.
    Canvas o(4, 1, B);
    o.painter.DrawBitmap(&bm, BRect(2, 0, 5, 0), BRect(0, 0, 3, 0));
    EXPECT_EQ(rgb(2 * 16, 0, 0), o.At(0, 0));
    EXPECT_EQ(rgb(3 * 16, 0, 0), o.At(1, 0));
    EXPECT_EQ(B, o.At(2, 0));
    EXPECT_EQ(B, o.At(3, 0));
}

// Zoom rectangles far outside the bitmap and destinations of a billion
// pixels: the cut to the bitmap's part is done without overflow (the
// sanitizer build checks), and a zoomed corner still lands in its place.
TEST(Painter, AbsurdSourcesAndDestinationsStayInTheBuffer)
{
    BBitmap bm(BRect(0, 0, 3, 3), B_RGB32);
    uint32* px = (uint32*)bm.Bits();
    for (int i = 0; i < 16; i++)
        px[i] = R;
    Canvas c(4, 4, B);
    c.painter.DrawBitmap(&bm, BRect(-1e9, 0, -2e8, 3), BRect(-1e9, 0, 1e9, 3));
    c.painter.DrawBitmap(&bm, BRect(0, 0, 1e9, 3), BRect(-1e9, -1e9, 1e9, 1e9));
    c.painter.DrawBitmap(&bm, BRect(-3e9, -3e9, 3e9, 3e9), BRect(0, 0, 3, 3));
    EXPECT_EQ(B, c.At(0, 0)); // the bitmap's part of those sources is far off
    // The bitmap's last pixel, shown a billion times its size from (0, 0).
    c.painter.DrawBitmap(&bm, BRect(3, 3, 4, 4), BRect(0, 0, 2e9, 2e9));
    EXPECT_EQ(R, c.At(0, 0));
    EXPECT_EQ(R, c.At(3, 3));
}

// Unscaled copies go through wide loops with a tail: widths around the
// loop's step, an offset into the canvas and a clip that cuts the rows.
TEST(Painter, UnscaledCopiesEveryPixelOfEveryWidth)
{
    const color_map* map = system_colors();
    for (int width : {1, 3, 4, 7, 8, 9, 13, 16, 37}) {
        SCOPED_TRACE(width);
        BBitmap rgb32(BRect(0, 0, width - 1, 1), B_RGB32);
        BBitmap cmap(BRect(0, 0, width - 1, 1), B_CMAP8);
        for (int y = 0; y < 2; y++) {
            uint32* row = (uint32*)((uint8*)rgb32.Bits() + y * rgb32.BytesPerRow());
            uint8* idx = (uint8*)cmap.Bits() + y * cmap.BytesPerRow();
            for (int x = 0; x < width; x++) {
                row[x] = 0x00010203u * (uint32)(x + 1) + (uint32)y * 0x400000u; // alpha 0
                idx[x] = (uint8)((x * 7 + y * 3) % 255);
            }
        }
        const int cw = width + 4;
        Canvas c(cw, 4, B), m(cw, 4, B);
        BRegion clip(BRect(0, 0, cw - 2, 3)); // the last column of the canvas is off
        c.painter.SetClipping(&clip);
        m.painter.SetClipping(&clip);
        c.painter.DrawBitmap(&rgb32, BPoint(2, 1));
        m.painter.DrawBitmap(&cmap, BPoint(2, 1));
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < cw; x++) {
                int bx = x - 2, by = y - 1;
                bool inside = bx >= 0 && bx < width && by >= 0 && by < 2 && x <= cw - 2;
                uint32 want32 = B, wantIdx = B;
                if (inside) {
                    want32 = ((const uint32*)((const uint8*)rgb32.Bits() +
                                              by * rgb32.BytesPerRow()))[bx] |
                             0xff000000u;
                    uint8 i = ((const uint8*)cmap.Bits() + by * cmap.BytesPerRow())[bx];
                    wantIdx = word(map->color_list[i]);
                }
                ASSERT_EQ(want32, c.At(x, y)) << "rgb32 at " << x << "," << y;
                ASSERT_EQ(wantIdx, m.At(x, y)) << "cmap8 at " << x << "," << y;
            }
        }
    }
}

TEST(Painter, Cmap8ScalesByNearestThroughTheColourMap)
{
    BBitmap bm(BRect(0, 0, 2, 1), B_CMAP8); // rows padded to 4 bytes
    ASSERT_EQ(4, bm.BytesPerRow());
    uint8* bits = (uint8*)bm.Bits();
    const uint8 idx[2][3] = {{0, 31, 42}, {157, 16, 0}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            bits[y * 4 + x] = idx[y][x];
    bits[3] = 99; // padding must never show
    Canvas c(5, 4);
    c.painter.DrawBitmap(&bm, bm.Bounds(), BRect(0, 0, 4, 3));
    const color_map* map = system_colors();
    const int cols[5] = {0, 0, 1, 2, 2}; // (2x + 1) * 3 / 10
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(word(map->color_list[idx[y / 2][cols[x]]]), c.At(x, y)) << x << "," << y;
}

// The difference image drawn scaled: runs of one index (filled 16 pixels at
// a time by the fast versions) broken by single pixels at every place in
// and around a step of 16, at reductions from 2 : 1 to near 1 and an
// enlargement, on every instruction set against the plain row.
TEST(Painter, Cmap8ScaledMatchesThePlainRowOnEveryInstructionSet)
{
    const int32 w = 150, h = 40;
    BBitmap bm(BRect(0, 0, w - 1, h - 1), B_CMAP8);
    for (int32 y = 0; y < h; y++) {
        uint8* row = (uint8*)bm.Bits() + (size_t)y * bm.BytesPerRow();
        memset(row, y % 5 == 4 ? 7 : 0, (size_t)bm.BytesPerRow());
        if (y % 5 < 3)
            row[(y * 3) % w] = (uint8)(40 + y); // one pixel breaking the run
        if (y % 5 != 4)
            for (int32 x = 60; x < 90; x++)
                row[x] = (uint8)(x & 1 ? 42 : 41);
    }
    const painter_rows::Isa best = painter_rows::current_isa();
    for (int32 dw : {75, 76, 97, 98, 140, 147, 149, 220}) {
        const int32 dh = dw * h / w + 1;
        auto draw = [&](painter_rows::Isa isa) {
            painter_rows::use_isa(isa);
            Canvas c(230, 70, rgb(9, 8, 7));
            BRegion clip(BRect(0, 0, 229, 69));
            clip.Exclude(BRect(30, 5, 33, 20)); // rows split in two
            c.painter.SetClipping(&clip);
            c.painter.DrawBitmap(&bm, bm.Bounds(), BRect(1, 1, dw, dh));
            return c.pixels;
        };
        const std::vector<uint32> plain = draw(painter_rows::kPlain);
        EXPECT_EQ(word(system_colors()->color_list[42]), plain[(size_t)2 * 230 + 1 + 75 * dw / w])
            << "a pixel of the stripes, into width " << dw;
        for (painter_rows::Isa isa : {painter_rows::kSsse3, painter_rows::kAvx2}) {
            if (!painter_rows::isa_supported(isa))
                continue;
            const std::vector<uint32> fast = draw(isa);
            for (size_t i = 0; i < plain.size(); i++)
                ASSERT_EQ(plain[i], fast[i])
                    << "isa " << isa << " into width " << dw << " at " << i % 230 << "," << i / 230;
        }
    }
    painter_rows::use_isa(best);
}

TEST(Painter, TransparencyAndAlpha)
{
    BBitmap cm(BRect(0, 0, 1, 0), B_CMAP8);
    uint8* b = (uint8*)cm.Bits();
    b[0] = 0;
    b[1] = B_TRANSPARENT_MAGIC_CMAP8;
    Canvas c(2, 2, rgb(10, 20, 30));
    c.painter.SetDrawingMode(B_OP_OVER);
    c.painter.DrawBitmap(&cm, BPoint(0, 0));
    EXPECT_EQ(K, c.At(0, 0));
    EXPECT_EQ(rgb(10, 20, 30), c.At(1, 0)); // skipped

    BBitmap rgba(BRect(0, 0, 1, 0), B_RGBA32);
    uint32* p = (uint32*)rgba.Bits();
    p[0] = 0x80ffffff; // white, half covering
    p[1] = 0x00ffffff; // white, invisible
    c.painter.SetDrawingMode(B_OP_ALPHA);
    c.painter.DrawBitmap(&rgba, BPoint(0, 1));
    EXPECT_EQ(rgb(133, 138, 143), c.At(0, 1)); // 10 + (255 - 10) * 128 / 255 ...
    EXPECT_EQ(rgb(10, 20, 30), c.At(1, 1));
    c.painter.SetDrawingMode(B_OP_COPY); // copy ignores alpha and writes opaque pixels
    c.painter.DrawBitmap(&rgba, BPoint(0, 1));
    EXPECT_EQ(W, c.At(1, 1));

    c.painter.SetDrawingMode(B_OP_ALPHA);
    c.painter.FillRect(BRect(0, 0, 0, 0), make_color(255, 255, 255, 51));
    EXPECT_EQ(rgb(51, 51, 51), c.At(0, 0));
}

TEST(Painter, TiledCmap8BitmapIsAnchored)
{
    // The marching-ants pattern: light where bit 1 of (x ^ y) is clear.
    BBitmap tile(BRect(0, 0, 3, 3), B_CMAP8);
    uint8* bits = (uint8*)tile.Bits();
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            bits[y * tile.BytesPerRow() + x] = ((x ^ y) & 2) ? 0 : 31;
    const std::vector<std::string> at00 = {"..##..##..", "..##..##..", "##..##..##",
                                           "##..##..##", "..##..##..", "..##..##.."};
    Canvas c(10, 6, R);
    c.painter.TileBitmap(&tile, BRect(0, 0, 9, 5), BPoint(0, 0));
    EXPECT_TRUE(PictureIs(c, at00, kLegend, "tile-origin"));

    // An anchor above and left of the area: tiles still line up with it.
    Canvas n(10, 6, R);
    n.painter.TileBitmap(&tile, BRect(0, 0, 9, 5), BPoint(-1, -2));
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(at00[(y + 2) % 4][(x + 1) % 4] == '#' ? K : W, n.At(x, y)) << x << "," << y;

    // A view at (3, 1) of a window: its tiles start at its own left-top,
    // and only its area is covered.
    Canvas v(10, 6, R);
    v.painter.SetOrigin(BPoint(3, 1));
    v.painter.TileBitmap(&tile, BRect(0, 0, 4, 2), BPoint(0, 0));
    EXPECT_TRUE(PictureIs(
        v, {"rrrrrrrrrr", "rrr..##.rr", "rrr..##.rr", "rrr##..#rr", "rrrrrrrrrr", "rrrrrrrrrr"},
        kLegend, "tile-view"));
}

TEST(Painter, Ellipses)
{
    Canvas f(7, 7);
    f.painter.FillEllipse(BRect(1, 1, 5, 5), black());
    EXPECT_TRUE(
        PictureIs(f, {".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."},
                  kLegend, "fill-ellipse"));
    Canvas s(7, 7);
    s.painter.StrokeEllipse(BRect(1, 1, 5, 5), black());
    EXPECT_TRUE(
        PictureIs(s, {".......", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", "......."},
                  kLegend, "stroke-ellipse"));
}

TEST(Painter, RoundRectsAndTriangles)
{
    Canvas f(8, 6);
    f.painter.FillRoundRect(BRect(0, 0, 7, 5), 2, 2, black());
    EXPECT_TRUE(PictureIs(f,
                          {".######.", "########", "########", "########", "########", ".######."},
                          kLegend, "fill-round-rect"));
    Canvas s(8, 6);
    s.painter.StrokeRoundRect(BRect(0, 0, 7, 5), 2, 2, black());
    EXPECT_TRUE(PictureIs(s,
                          {".######.", "#......#", "#......#", "#......#", "#......#", ".######."},
                          kLegend, "stroke-round-rect"));
    Canvas t(6, 5);
    t.painter.FillTriangle(BPoint(0, 0), BPoint(4, 0), BPoint(0, 4), black());
    EXPECT_TRUE(
        PictureIs(t, {"#####.", "####..", "###...", "##....", "#....."}, kLegend, "triangle"));
}

TEST(Painter, WidePensAreCentredOnTheLine)
{
    Canvas l(6, 5);
    l.painter.SetPenSize(3);
    l.painter.StrokeLine(BPoint(1, 2), BPoint(4, 2), black());
    EXPECT_TRUE(
        PictureIs(l, {"......", "######", "######", "######", "......"}, kLegend, "pen-line"));
    Canvas r(8, 8);
    r.painter.SetPenSize(2);
    r.painter.StrokeRect(BRect(2, 2, 5, 5), black());
    EXPECT_TRUE(PictureIs(r,
                          {"........", "........", "..#####.", "..#####.", "..##.##.", "..#####.",
                           "..#####.", "........"},
                          kLegend, "pen-rect"));
    r.painter.SetPenSize(0); // never thinner than one pixel
    EXPECT_EQ(1.0f, r.painter.PenSize());
}

TEST(Painter, PatternsUseHighAndLowColours)
{
    Canvas c(4, 2, B);
    c.painter.SetHighColor(black());
    c.painter.SetLowColor(make_color(255, 255, 255));
    c.painter.FillRect(BRect(0, 0, 3, 0), B_MIXED_COLORS);
    c.painter.SetDrawingMode(B_OP_OVER); // low-colour pixels left alone
    c.painter.FillRect(BRect(0, 1, 3, 1), B_MIXED_COLORS);
    EXPECT_TRUE(PictureIs(c, {"#.#.", "b#b#"}, kLegend, "pattern"));
}

TEST(Painter, NoTargetOrNoBitmapDrawsNothingSafely)
{
    Painter p;
    BBitmap bm(BRect(0, 0, 3, 3), B_RGB32);
    p.FillRect(BRect(0, 0, 10, 10), black());
    p.StrokeLine(BPoint(0, 0), BPoint(10, 3), black());
    p.DrawBitmap(&bm, bm.Bounds(), BRect(0, 0, 20, 20));
    p.CopyBits(BRect(0, 0, 3, 3), BRect(1, 1, 4, 4));
    p.DrawString("x", BPoint(1, 10), *be_plain_font, black());
    BBitmap invalid(BRect(), B_RGB32);
    Canvas c(2, 2);
    c.painter.DrawBitmap(&invalid, BRect(0, 0, 1, 1), BRect(0, 0, 1, 1));
    c.painter.DrawBitmap(nullptr, BPoint(0, 0));
    c.painter.TileBitmap(&invalid, BRect(0, 0, 1, 1), BPoint(0, 0));
    EXPECT_TRUE(PictureIs(c, {"..", ".."}, kLegend, "no-target"));
}
