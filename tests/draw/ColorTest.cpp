/*
 * Checks the colour and bitmap layer from the bottom up: tint arithmetic, the 256-entry system
 * palette, the memory layout of BBitmap, conversion between palette and 32-bit pixels, and PNG
 * files. The palette tests come first in importance, because converting a bitmap to 32 bits and
 * back gives the same indices only if no two opaque entries share a colour. The PNG test leaves
 * its files in the build directory.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <PngWriter.h>

namespace
{

// Plain unweighted sum from 0 to 765, enough to order the colours of a ramp; alpha is left out.
int brightness(rgb_color c)
{
    return c.red + c.green + c.blue;
}

// The position is the fire level and the value its palette index, so level 10 is index 42. The
// indices jump about, and only the colours behind them form a ramp.
const int kFire[22] = {0,   51,  50,  49, 48,  47,  46,  45,  44,  43,  42,
                       157, 157, 125, 93, 249, 250, 251, 252, 253, 254, 31};

} // namespace

TEST(Tint, PanelColourTints)
{
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    ASSERT_EQ(make_color(216, 216, 216), panel);
    struct Case {
        float tint;
        uint8 value;
    } cases[] = {
        {B_LIGHTEN_MAX_TINT, 255}, {B_LIGHTEN_2_TINT, 240}, {B_LIGHTEN_1_TINT, 232},
        {B_NO_TINT, 216},          {B_DARKEN_1_TINT, 184},  {B_DARKEN_2_TINT, 152},
        {B_DARKEN_3_TINT, 128},    {B_DARKEN_4_TINT, 96},   {B_DARKEN_MAX_TINT, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make_color(c.value, c.value, c.value), tint_color(panel, c.tint))
            << "tint " << c.tint;
}

TEST(Tint, WorksPerChannelAndKeepsAlpha)
{
    rgb_color c = make_color(0, 100, 255, 77);
    // A tint above 1 scales each channel by 2 - tint, here 0.5: 100 becomes 50 and 255 becomes
    // 127.5, rounded to 128.
    EXPECT_EQ(make_color(0, 50, 128, 77), tint_color(c, 1.5f));
    // A tint below 1 moves each channel towards 255, here by half the distance: 0 gives 127.5,
    // rounded to 128, and 100 gives 177.5, rounded to 178.
    EXPECT_EQ(make_color(128, 178, 255, 77), tint_color(c, 0.5f));
}

TEST(SystemColors, FixedIndicesAndGreyRamp)
{
    const color_map* map = system_colors();
    EXPECT_EQ(make_color(0, 0, 0), map->color_list[0]);
    rgb_color mid = map->color_list[16], light = map->color_list[24], top = map->color_list[31];
    EXPECT_NEAR(128, mid.red, 12);
    EXPECT_GT(light.red, mid.red + 40);
    EXPECT_GE(top.red, 240);
    // Starts at 1 because each grey is compared with the one before; the rise must be strict, so
    // no two steps of the ramp are equal.
    for (int i = 1; i < 32; i++) {
        rgb_color c = map->color_list[i];
        EXPECT_TRUE(c.red == c.green && c.green == c.blue) << i;
        EXPECT_GT(c.red, map->color_list[i - 1].red) << i;
    }
    EXPECT_EQ(B_TRANSPARENT_COLOR, map->color_list[B_TRANSPARENT_MAGIC_CMAP8]);
}

TEST(SystemColors, FireRampRunsFromBlackThroughRedAndYellowToWhite)
{
    const color_map* map = system_colors();
    for (int level = 1; level < 22; level++) {
        // A shared index would compare a colour with itself and fail the strict brightness check
        // below.
        if (kFire[level] == kFire[level - 1])
            continue; // levels 11 and 12 share one index
        rgb_color prev = map->color_list[kFire[level - 1]];
        rgb_color c = map->color_list[kFire[level]];
        EXPECT_GT(brightness(c), brightness(prev)) << "level " << level;
        // Red at least green and green at least blue keeps each step between black, red, yellow
        // and white, with no green or blue cast.
        EXPECT_GE(c.red, c.green) << "level " << level;
        EXPECT_GE(c.green, c.blue) << "level " << level;
    }
    EXPECT_GT(map->color_list[51].red, 30);                // level 1 is visibly red
    EXPECT_EQ(make_color(255, 0, 0), map->color_list[42]); // level 10: full red
    rgb_color orange = map->color_list[157];
    EXPECT_TRUE(orange.green > 60 && orange.green < 200);      // orange in the middle
    EXPECT_EQ(make_color(255, 255, 255), map->color_list[31]); // white at the top
}

TEST(SystemColors, OpaqueEntriesAreDistinctAndFoundAgain)
{
    const color_map* map = system_colors();
    std::set<uint32> seen;
    // Stops before 255, the transparent entry, which is looked up separately after the loop.
    for (int i = 0; i < 255; i++) {
        rgb_color c = map->color_list[i];
        EXPECT_EQ(255, c.alpha) << i;
        // The three channels are packed into one 24-bit key; insert reports false if an earlier
        // index already had that colour. With a duplicate, the lookup below could not return both
        // indices.
        EXPECT_TRUE(seen.insert(c.red << 16 | c.green << 8 | c.blue).second) << "duplicate " << i;
        EXPECT_EQ(i, index_for_color(c)) << "index " << i;
    }
    EXPECT_EQ(B_TRANSPARENT_MAGIC_CMAP8, index_for_color(B_TRANSPARENT_COLOR));
    // A colour that is not exactly black still lands on index 0, its near neighbour.
    EXPECT_EQ(0, index_for_color(3, 2, 1));
}

TEST(Bitmap, RowLayoutPerColourSpace)
{
    // Rows are padded to a multiple of 4 bytes. Right edge 4 means 5 pixels, so B_CMAP8 needs 5
    // bytes and takes 8; 3 pixels of B_RGB24 need 9 and take 12.
    struct Case {
        color_space space;
        float right;
        int32 bytesPerRow;
    } cases[] = {
        {B_RGB32, 4, 20}, {B_RGBA32, 0, 4}, {B_CMAP8, 4, 8},
        {B_CMAP8, 7, 8},  {B_GRAY8, 0, 4},  {B_RGB24, 2, 12},
    };
    for (const Case& c : cases) {
        BBitmap b(BRect(0, 0, c.right, 2), c.space);
        ASSERT_TRUE(b.IsValid());
        EXPECT_EQ(c.bytesPerRow, b.BytesPerRow()) << c.space << " " << c.right;
        // Top 0 and bottom 2 make three rows, and the length includes their padding.
        EXPECT_EQ(c.bytesPerRow * 3, b.BitsLength());
        EXPECT_EQ(c.space, b.ColorSpace());
        const uint8* bits = (const uint8*)b.Bits();
        for (int32 i = 0; i < b.BitsLength(); i++)
            ASSERT_EQ(0, bits[i]);
    }
    // Bounds start at the origin; the size counts both edges.
    BBitmap moved(BRect(10, 20, 12.5f, 21), B_RGB32);
    // The width of 2.5 is rounded up to 3, which gives four columns.
    EXPECT_EQ(BRect(0, 0, 3, 1), moved.Bounds());
}

TEST(Bitmap, UnusableSizesGiveInvalidBitmaps)
{
    // An empty rectangle, a negative width, an excessive width, an area of 32768 x 32768 pixels,
    // whose 4 GiB would overflow an int32 length, and a NaN edge, for which every ordered
    // comparison is false.
    BRect bad[] = {BRect(), BRect(0, 0, -1, 10), BRect(0, 0, 100000, 1), BRect(0, 0, 32767, 32767),
                   BRect(0, 0, NAN, 4)};
    for (BRect r : bad) {
        BBitmap b(r, B_RGB32);
        EXPECT_FALSE(b.IsValid());
        EXPECT_NE(B_OK, b.InitCheck());
        EXPECT_EQ(nullptr, b.Bits());
        EXPECT_EQ(0, b.BitsLength());
    }
    BBitmap none(BRect(0, 0, 3, 3), B_NO_COLOR_SPACE);
    EXPECT_FALSE(none.IsValid());
}

TEST(Bitmap, ImportBitsConvertsThroughTheColourMap)
{
    BBitmap src(BRect(0, 0, 2, 0), B_CMAP8);
    uint8 idx[3] = {0, 16, 157};
    src.SetBits(idx, 3, 0, B_CMAP8);
    BBitmap dst(BRect(0, 0, 2, 0), B_RGB32);
    ASSERT_EQ(B_OK, dst.ImportBits(&src));
    const uint32* p = (const uint32*)dst.Bits();
    for (int i = 0; i < 3; i++) {
        rgb_color c = system_colors()->color_list[idx[i]];
        // Palette pixels carry no alpha of their own, so the converted words must come out opaque.
        EXPECT_EQ(0xff000000u | c.red << 16 | c.green << 8 | c.blue, p[i]);
    }
    BBitmap back(BRect(0, 0, 2, 0), B_CMAP8);
    ASSERT_EQ(B_OK, back.ImportBits(&dst));
    // Only three bytes are compared; the fourth in the row is padding.
    EXPECT_EQ(0, memcmp(back.Bits(), idx, 3));
    BBitmap other(BRect(0, 0, 3, 0), B_RGB32);
    EXPECT_NE(B_OK, other.ImportBits(&src)); // sizes differ
}

TEST(Png, WritesAndReadsBackExactly)
{
    uint32 px[6] = {0xff102030, 0xffffffff, 0xff000000, 0xff0000ff, 0xff00ff00, 0xffff0000};
    std::string path = std::string(QV_BUILD_DIR) + "/draw-png-roundtrip.png";
    // Rows padded to 16 bytes: the padding must not reach the file.
    uint32 padded[8] = {px[0], px[1], px[2], 0xdeadbeef, px[3], px[4], px[5], 0xdeadbeef};
    ASSERT_EQ(B_OK, WritePngFile(path.c_str(), padded, 3, 2, 16));
    std::vector<uint32> back;
    int32 w = 0, h = 0;
    ASSERT_EQ(B_OK, ReadPngFile(path.c_str(), &back, &w, &h));
    ASSERT_EQ(3, w);
    ASSERT_EQ(2, h);
    // The pixels read back are packed without padding, so back[3] is the first pixel of the second
    // row.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(px[i], back[i]) << i;
    EXPECT_NE(B_OK, ReadPngFile("/nonexistent/x.png", &back, &w, &h));
    // A cut-off file fails cleanly.
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    std::vector<char> bytes(4096);
    size_t n = fread(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    std::string cut = std::string(QV_BUILD_DIR) + "/draw-png-cut.png";
    f = fopen(cut.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The closing IEND chunk takes 12 bytes, so dropping 20 also cuts into the chunk before it.
    fwrite(bytes.data(), 1, n - 20, f);
    fclose(f);
    EXPECT_NE(B_OK, ReadPngFile(cut.c_str(), &back, &w, &h));
    EXPECT_NE(B_OK, ReadPngFile("/etc/hostname", &back, &w, &h));
}
