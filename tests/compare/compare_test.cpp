// The frame comparison: the plain loop against the numbers it must give,
// then every fast version against the plain loop, bit for bit.
#include "DeltaCompare.h"
#include "DeltaCompareFormat.h"
#include "FrameMaker.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace
{

// Checks the comparison of two frames, its result being a summed change, a value derived from it
// and a half-size picture of palette indices. Small tests first pin down the helpers for gain,
// threshold and selection. Known cases with hand-worked numbers then anchor the plain loop, which
// in turn serves as the oracle for the instruction-set versions, for packed references and for
// comparing in bands as rows arrive. Floats are compared by their bits and output buffers start as
// differing garbage, so a rounding difference or an unwritten byte fails a test. The selection
// below has its right edge before its left one, which selects the whole frame.
const DeltaSelection kWhole = {0, 0, -1, -1};

// Holds the reverse of the fire palette, from palette index back to level. Each test builds its
// own copy, so one may alter entries without affecting the others.
struct Fire {
    uint8 level[256];
    Fire() { FillFireLevel(level); }
};

// A picture of tests/data decoded into frame as the program decodes
// (32-bit, blue first); false when it is missing or of another size.
bool LoadPhoto(const char* name, TestFrame* frame)
{
    // The whole file is read into memory first, because the decoder is given a memory source. That
    // source only points at the bytes, so the vector has to outlive the decompressor.
    std::string path = std::string(QV_TEST_DATA) + "/" + name;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), (unsigned long)bytes.size());
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    if (ok) {
        // This has to come after the header is read, which sets the default output colour space,
        // and before decompression starts, which fixes it. BGRX gives four bytes a pixel with blue
        // first, the layout that TestFrame::Set writes.
        cinfo.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&cinfo);
        // The output size is known once decompression has started. Checking it before the loop
        // matters because each scanline is written straight into a row of the frame, and a larger
        // picture would run past the buffer.
        ok = (int32)cinfo.output_width == frame->frame.width &&
             (int32)cinfo.output_height == frame->frame.height;
        while (ok && cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = frame->Row((int32)cinfo.output_scanline);
            ok = jpeg_read_scanlines(&cinfo, &row, 1) == 1;
        }
        // Finishing is valid only after every scanline has been read; libjpeg treats an earlier
        // call as an error. A picture of the wrong size therefore skips it and goes directly to
        // the destroy call, which releases everything in either case.
        if (ok)
            jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

// Gives the bit pattern of a float, so that two values count as equal only when they are
// identical, with no tolerance. Copying the bytes avoids reading the float through a pointer of
// another type.
uint32 Bits(float f)
{
    uint32 u;
    memcpy(&u, &f, 4);
    return u;
}

// The change value as defined: S / 768 / area, to the power of the
// single-precision 0.65, in double precision, stored as float.
float Expected(uint64 sum, int64 area)
{
    return (float)std::pow((double)sum / 768.0 / (double)area, 0.64999997615814208984375);
}

// Every instruction set this machine has, the plain loop included or not.
std::vector<DeltaCompareIsa> Isas(bool withScalar)
{
    std::vector<DeltaCompareIsa> v;
    // Walks the enumerators as consecutive integers, so it relies on the plain loop coming before
    // SSE2 and AVX2 being last. Versions this machine can't run are left out, which means a test
    // covers only what the processor supports.
    for (int isa = withScalar ? kDeltaIsaScalar : kDeltaIsaSse2; isa <= kDeltaIsaAvx2; isa++) {
        if (DeltaCompareIsaSupported((DeltaCompareIsa)isa))
            v.push_back((DeltaCompareIsa)isa);
    }
    return v;
}

TEST(FirePalette, DuplicateIndexMapsToTheHigherLevel)
{
    Fire fire;
    EXPECT_EQ(fire.level[157], 12);
    for (int l = 0; l < kFireLevels; l++) {
        // Palette entries 11 and 12 are both 157, and the reverse table can give only one level
        // for that index. It gives 12, so level 11 is the one that doesn't survive the round trip.
        if (l != 11) {
            EXPECT_EQ(fire.level[gFirePalette[l]], l) << "level " << l;
        }
    }
    EXPECT_EQ(gFirePalette[0], 0) << "level 0 must be the cleared background";
}

TEST(DeltaGain, FromScale)
{
    // The gain is 21 / 3 / scale with the fraction dropped: 0.75 gives 9.33 and so 9, 1/256 gives
    // 1792, and 8 gives 0.875 and so 0. Zero, negative and NaN scales, as well as tiny ones, all
    // end at the largest gain.
    struct {
        float scale;
        int32 gain;
    } cases[] = {
        {1.0f, 7},
        {0.5f, 14},
        {0.75f, 9},
        {0.875f, 8},
        {1.0f / 256, 1792},
        {8.0f, 0},
        {1e-30f, kMaxDeltaGain},
        {0.0f, kMaxDeltaGain},
        {-1.0f, kMaxDeltaGain},
        {std::numeric_limits<float>::quiet_NaN(), kMaxDeltaGain},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(DeltaGain(c.scale), c.gain) << "scale " << c.scale;
}

TEST(DeltaGain, EverySliderScaleAgreesWithSinglePrecision)
{
    // The scale comes from a slider as k / 256; either precision must give
    // the same gain there, so the choice of double cannot show.
    for (int k = 1; k < 256; k++) {
        // The factor is exactly 1/256, so the product is exact for every k and only the division
        // that follows can round.
        float s = (float)k * 0.00390625f;
        // Being volatile, the value has to be loaded at run time, which keeps the compiler from
        // working out the quotient in advance.
        volatile float one = 1.0f;
        float f = (one / s) * 21.0f / 3.0f;
        EXPECT_EQ(DeltaGain(s), (int32)f) << "k " << k;
    }
}

TEST(IsAlarm, StrictlyAboveTheThreshold)
{
    EXPECT_FALSE(IsAlarm(0.5f, 0.5f));
    // The next float above 0.5 is the smallest value that may raise the alarm, which together with
    // the equal case above fixes the comparison as strictly greater.
    EXPECT_TRUE(IsAlarm(std::nextafter(0.5f, 1.0f), 0.5f));
    EXPECT_FALSE(IsAlarm(0.4f, 0.5f));
    EXPECT_FALSE(IsAlarm(0.0f, 0.0f));
    // A comparison with NaN is false, so a value that isn't a number raises no alarm.
    EXPECT_FALSE(IsAlarm(std::numeric_limits<float>::quiet_NaN(), 0.5f));
}

TEST(DeltaSelectionFromView, CarriesTheRectangleOver)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The view's extents are one less than its pixel count, so 319 stands for 320 pixels and a
    // 640-wide frame doubles the coordinates: 10 becomes 20 and 29 becomes 58. At half size 11
    // becomes 5.5 and is cut to 5. Inverted rectangles, NaN and a view without a size select the
    // whole frame, while huge coordinates are limited to 2^30 either way.
    struct {
        const char* what;
        float l, t, r, b, vw, vh;
        int32 w, h;
        DeltaSelection want;
    } cases[] = {
        {"view of the frame's size", 10, 20, 29, 49, 319, 239, 320, 240, {10, 20, 29, 49}},
        {"frame twice the view", 10, 20, 29, 49, 319, 239, 640, 480, {20, 40, 58, 98}},
        {"frame half the view", 11, 21, 29, 49, 319, 239, 160, 120, {5, 10, 14, 24}},
        {"fractional view extent", 10, 20, 29, 49, 318.5f, 238.2f, 320, 240, {10, 20, 29, 49}},
        {"one pixel", 7, 9, 7, 9, 319, 239, 320, 240, {7, 9, 7, 9}},
        {"default (0, 0, -1, -1)", 0, 0, -1, -1, 319, 239, 320, 240, {0, 0, 319, 239}},
        {"right before left", 30, 20, 29, 49, 319, 239, 320, 240, {0, 0, 319, 239}},
        {"NaN", nan, 20, 29, 49, 319, 239, 320, 240, {0, 0, 319, 239}},
        {"truncated toward zero", -10.5f, -20.5f, 5, 5, 319, 239, 320, 240, {-10, -20, 5, 5}},
        {"view without a size", 10, 20, 29, 49, -1, -1, 320, 240, {0, 0, 319, 239}},
        {"huge", -1e30f, 0, 1e30f, 5, 319, 239, 320, 240, {-(1 << 30), 0, 1 << 30, 5}},
    };
    for (auto& c : cases) {
        DeltaSelection s = DeltaSelectionFromView(c.l, c.t, c.r, c.b, c.vw, c.vh, c.w, c.h);
        EXPECT_EQ(s.x0, c.want.x0) << c.what;
        EXPECT_EQ(s.y0, c.want.y0) << c.what;
        EXPECT_EQ(s.x1, c.want.x1) << c.what;
        EXPECT_EQ(s.y1, c.want.y1) << c.what;
    }
}

// Frames whose result is known by hand: the new frame is one colour with
// one pixel (px, py) of another (px < 0: none); the reference is black or
// one colour. Level of d at gain g: (d * g) >> 8, at most 21.
struct KnownCase {
    // Also becomes the name of the test, with other characters turned into underscores, so each
    // text must remain unique after that change.
    const char* what;
    int32 w, h;
    uint8 nr, ng, nb;
    int32 px, py;
    uint8 pr, pg, pb;
    // When set, the comparison gets a null reference and the reference colour below has no effect.
    bool blackRef;
    uint8 rr, rg, rb;
    DeltaSelection sel;
    // With gain 7 a difference of 37 gives 259 >> 8 = 1 and 36 gives 252 >> 8 = 0. The full 765
    // gives 5355 >> 8 = 20, and at gain 8 it gives 6120 >> 8 = 23, which is held to 21. A negative
    // gain yields level 0.
    int32 gain;
    // The absolute red, green and blue differences added up over the selected pixels that lie
    // inside the frame.
    uint64 sum;
    // Counts the pixels of the selection itself, including those outside the frame. The selection
    // from (2, 2) to (5, 5) on a 4 x 4 frame has area 16 although only 4 pixels add to the sum,
    // and one wholly outside still has area 4 with sum 0.
    int64 area;
    uint8 cornerIndex; // difference pixel (0, 0)
    uint8 spotIndex;   // difference pixel of (px, py)
};

// GoogleTest finds this through the namespace of the argument, so it must stay in the same
// namespace as the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const KnownCase& c, std::ostream* os)
{
    *os << c.what;
}

class KnownCases : public ::testing::TestWithParam<KnownCase>
{
};

// Runs each case through the plain loop, checks it against the hand-worked numbers, and then
// requires the shipped version to produce the same sum, value and picture.
TEST_P(KnownCases, ScalarAndShipped)
{
    const KnownCase& c = GetParam();
    Fire fire;
    // Only the current frame has row padding, so the two strides differ and code that used one for
    // both would read the wrong pixels. The alpha values 17, 200 and 99 differ too, so counting
    // alpha would spoil the sums.
    TestFrame cur(c.w, c.h, 8), ref(c.w, c.h);
    cur.Fill(c.nr, c.ng, c.nb, 17);
    if (c.px >= 0)
        cur.Set(c.px, c.py, c.pr, c.pg, c.pb, 200);
    ref.Fill(c.rr, c.rg, c.rb, 99);
    TestDelta delta(c.w, c.h);
    DeltaResult res;
    ASSERT_TRUE(DeltaCompareScalar(cur.frame, c.blackRef ? nullptr : &ref.frame, delta.image, c.sel,
                                   c.gain, fire.level, &res));
    EXPECT_EQ(res.sum, c.sum);
    EXPECT_EQ(res.area, c.area);
    EXPECT_EQ(Bits(res.value), Bits(Expected(c.sum, c.area)))
        << res.value << " vs " << Expected(c.sum, c.area);
    // A frame less than 2 pixels wide or high has no difference pixels to look at, though its sum
    // and value were still checked above.
    if (delta.image.width > 0 && delta.image.height > 0) {
        EXPECT_EQ(delta.At(0, 0), c.cornerIndex);
        if (c.px >= 0) {
            // Maps a frame pixel to its difference pixel by integer division. With 5 pixels onto 2
            // columns, pixel 2 gives 2 * 2 / 5 = 0 and pixel 3 gives 3 * 2 / 5 = 1, so the blocks
            // are uneven at odd sizes.
            EXPECT_EQ(delta.At(c.px * delta.image.width / c.w, c.py * delta.image.height / c.h),
                      c.spotIndex);
        }
        // The bytes between the end of a row and its stride must come out as 0. The buffer began
        // as garbage, so this holds only if the comparison writes them.
        for (size_t i = 0; i < delta.mem.size(); i++) {
            if (i % delta.image.bytesPerRow >= (size_t)delta.image.width) {
                ASSERT_EQ(delta.mem[i], 0) << "padding byte " << i;
            }
        }
    }
    // The shipped version agrees on these as well.
    TestDelta fast(c.w, c.h, 0x5a);
    DeltaResult fres;
    ASSERT_TRUE(DeltaCompare(cur.frame, c.blackRef ? nullptr : &ref.frame, fast.image, c.sel,
                             c.gain, fire.level, &fres));
    EXPECT_EQ(fres.sum, res.sum);
    EXPECT_EQ(Bits(fres.value), Bits(res.value));
    EXPECT_EQ(fast.mem, delta.mem);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Frames, KnownCases,
    ::testing::Values(
        // First frame against black: v measures the brightness.
        KnownCase{"first frame, bright", 8, 6, 100, 90, 80, -1, 0, 0, 0, 0, true, 0, 0, 0, kWhole,
            7, 48 * 270, 48, 45, 0},
        KnownCase{"identical frames", 8, 6, 33, 44, 55, 3, 3, 33, 44, 55, false, 33, 44, 55, kWhole,
            7, 0, 48, 0, 0},
        KnownCase{"alpha alone changed", 4, 4, 1, 2, 3, -1, 0, 0, 0, 0, false, 1, 2, 3, kWhole, 14,
            0, 16, 0, 0},
        KnownCase{"black to white", 4, 4, 255, 255, 255, -1, 0, 0, 0, 0, true, 0, 0, 0, kWhole, 7,
            16 * 765, 16, 254, 254},
        KnownCase{"one-pixel selection", 6, 6, 0, 0, 0, 2, 3, 200, 10, 30, true, 0, 0, 0,
            {2, 3, 2, 3}, 7, 240, 1, 0, 46},
        KnownCase{"d 37 is level 1", 4, 4, 0, 0, 0, 2, 2, 20, 10, 7, true, 0, 0, 0, kWhole, 7, 37,
            16, 0, 51},
        KnownCase{"d 36 is level 0", 4, 4, 0, 0, 0, 2, 2, 20, 10, 6, true, 0, 0, 0, kWhole, 7, 36,
            16, 0, 0},
        KnownCase{"d 765 at gain 7 is level 20", 4, 4, 0, 0, 0, 1, 1, 255, 255, 255, true, 0, 0, 0,
            kWhole, 7, 765, 16, 254, 254},
        KnownCase{"d 765 at gain 8 is level 21", 4, 4, 0, 0, 0, 1, 1, 255, 255, 255, true, 0, 0, 0,
            kWhole, 8, 765, 16, 31, 31},
        KnownCase{"gain 14", 4, 4, 0, 0, 0, 3, 3, 100, 0, 0, true, 0, 0, 0, kWhole, 14, 100, 16, 0,
            47},
        KnownCase{"gain 9", 4, 4, 0, 0, 0, 3, 3, 100, 0, 0, true, 0, 0, 0, kWhole, 9, 100, 16, 0,
            49},
        // Channel differences are absolute: the reference is the brighter.
        KnownCase{"reference brighter", 4, 4, 10, 10, 10, -1, 0, 0, 0, 0, false, 50, 20, 10, kWhole,
            7, 16 * 50, 16, 51, 0},
        KnownCase{"selection partly outside", 4, 4, 255, 255, 255, -1, 0, 0, 0, 0, true, 0, 0, 0,
            {2, 2, 5, 5}, 7, 4 * 765, 16, 254, 254},
        KnownCase{"selection wholly outside", 4, 4, 255, 255, 255, -1, 0, 0, 0, 0, true, 0, 0, 0,
            {10, 10, 11, 11}, 7, 0, 4, 254, 254},
        // Odd width: pixel 2 of 5 still belongs to difference column 0.
        KnownCase{"odd width, third pixel", 5, 4, 0, 0, 0, 2, 0, 255, 255, 255, true, 0, 0, 0,
            kWhole, 7, 765, 20, 254, 254},
        KnownCase{"odd width, fourth pixel", 5, 4, 0, 0, 0, 3, 0, 255, 255, 255, true, 0, 0, 0,
            kWhole, 7, 765, 20, 0, 254},
        KnownCase{"odd height, third row", 4, 5, 0, 0, 0, 0, 2, 255, 255, 255, true, 0, 0, 0,
            kWhole, 7, 765, 20, 254, 254},
        KnownCase{"one pixel wide", 1, 5, 9, 9, 9, -1, 0, 0, 0, 0, true, 0, 0, 0, kWhole, 7, 5 * 27,
            5, 0, 0},
        KnownCase{"one pixel frame", 1, 1, 255, 0, 0, -1, 0, 0, 0, 0, true, 0, 0, 0, kWhole, 7, 255,
            1, 0, 0},
        KnownCase{"huge gain", 4, 4, 0, 0, 0, 1, 1, 1, 0, 0, true, 0, 0, 0, kWhole, 1 << 30, 1, 16,
            31, 31},
        KnownCase{"negative gain", 4, 4, 0, 0, 0, 1, 1, 255, 255, 255, true, 0, 0, 0, kWhole, -7,
            765, 16, 0, 0}),
    [](const ::testing::TestParamInfo<KnownCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name. The cast in
        // the loop is needed because isalnum is undefined for negative char values.
        std::string s = info.param.what;
        for (char& ch : s)
            ch = isalnum((unsigned char)ch) ? ch : '_';
        return s;
    });
// clang-format on

TEST(DeltaCompare, AlarmAtStartNeedsABrightScene)
{
    // Against the black start frame with the default threshold 0.5, about
    // 264 a pixel is the line.
    Fire fire;
    // The sum 270 gives (270 / 768)^0.65, about 0.507, just above the threshold, while 263 gives
    // about 0.498 and stays below it. White reaches about 0.997, as 765 is slightly less than the
    // divisor 768.
    struct {
        uint8 r, g, b;
        bool alarm;
    } cases[] = {{100, 90, 80, true}, {88, 88, 87, false}, {255, 255, 255, true}, {0, 0, 0, false}};
    for (auto& c : cases) {
        TestFrame cur(16, 12);
        cur.Fill(c.r, c.g, c.b);
        TestDelta delta(16, 12);
        DeltaResult res;
        ASSERT_TRUE(DeltaCompare(cur.frame, nullptr, delta.image, kWhole, 7, fire.level, &res));
        EXPECT_EQ(IsAlarm(res.value, 0.5f), c.alarm) << (int)c.r << " gives " << res.value;
    }
}

TEST(DeltaCompare, HighestLevelOfTheBlockWins)
{
    // Four pixels on one difference pixel at levels 11, 3, 12 and 0 (gain
    // 7: d 410, 110, 439, 0): 157 stands for both 11 and 12.
    Fire fire;
    for (DeltaCompareIsa isa : Isas(true)) {
        TestFrame cur(2, 2);
        cur.Set(0, 0, 255, 155, 0);
        cur.Set(1, 0, 110, 0, 0);
        cur.Set(0, 1, 255, 184, 0);
        TestDelta delta(2, 2);
        DeltaResult res;
        ASSERT_TRUE(
            DeltaCompareWith(isa, cur.frame, nullptr, delta.image, kWhole, 7, fire.level, &res));
        EXPECT_EQ(delta.At(0, 0), 157) << "isa " << isa;
        // 250 * 7 >> 8 is 6, which is below the block's 12, so the last pixel of the block must
        // not overwrite the index already chosen.
        cur.Set(1, 1, 0, 0, 250); // level 6
        ASSERT_TRUE(
            DeltaCompareWith(isa, cur.frame, nullptr, delta.image, kWhole, 7, fire.level, &res));
        EXPECT_EQ(delta.At(0, 0), 157) << "isa " << isa;
        // Level 13 has index 125, which is smaller than 157. The winner therefore has to be chosen
        // by level, and taking the largest index would fail here.
        cur.Set(1, 1, 255, 255, 0); // d 510, level 13
        ASSERT_TRUE(
            DeltaCompareWith(isa, cur.frame, nullptr, delta.image, kWhole, 7, fire.level, &res));
        EXPECT_EQ(delta.At(0, 0), 125) << "isa " << isa;
    }
}

TEST(DeltaCompare, TakesOnly32BitFrames)
{
    struct {
        color_space space;
        bool taken;
    } cases[] = {
        {B_RGB32, true},  {B_RGBA32, true},          {B_CMAP8, false},  {B_GRAY8, false},
        {B_RGB16, false}, {B_RGB15, false},          {B_RGBA15, false}, {B_RGB24, false},
        {B_GRAY1, false}, {B_NO_COLOR_SPACE, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(IsDeltaColorSpace(c.space), c.taken) << "space " << (int)c.space;
}

TEST(DeltaCompare, RefusesUnusableDescriptions)
{
    Fire fire;
    TestFrame cur(8, 6), ref(8, 6);
    cur.Noise(1);
    TestDelta delta(8, 6, 0x77);
    // The altered images below with a non-null pointer share this one buffer, so a single copy is
    // enough to detect a write made through whichever description is refused.
    const std::vector<uint8> untouched = delta.mem;
    DeltaFrame eightBit = cur.frame; // a B_CMAP8 frame: one byte a pixel
    // Eight pixels at four bytes need 32 bytes a row, so a stride of 8 can't hold them.
    eightBit.bytesPerRow = 8;
    DeltaFrame nullBits = cur.frame;
    nullBits.bits = nullptr;
    DeltaFrame negative = cur.frame;
    negative.height = -6;
    DeltaFrame empty = cur.frame;
    empty.width = 0;
    DeltaImage wrongSize = delta.image;
    // An 8-pixel frame has a difference image 4 wide, so 3 doesn't match it. The case after it
    // keeps the width of 4 but gives rows of only 2 bytes.
    wrongSize.width = 3;
    DeltaImage shortRows = delta.image;
    shortRows.bytesPerRow = 2;
    DeltaImage noBits = delta.image;
    noBits.bits = nullptr;
    struct {
        const char* what;
        DeltaFrame frame;
        DeltaImage image;
    } cases[] = {
        {"8-bit frame", eightBit, delta.image},
        {"no bits", nullBits, delta.image},
        {"negative height", negative, delta.image},
        {"zero width", empty, delta.image},
        {"difference image of another size", cur.frame, wrongSize},
        {"difference rows too short", cur.frame, shortRows},
        {"difference image without bits", cur.frame, noBits},
    };
    for (DeltaCompareIsa isa : Isas(true)) {
        for (auto& c : cases) {
            // Arbitrary values that must survive the call: a refusal has to happen before the
            // result or the image is touched.
            DeltaResult res = {12345, 678, 9.0f};
            EXPECT_FALSE(
                DeltaCompareWith(isa, c.frame, &ref.frame, c.image, kWhole, 7, fire.level, &res))
                << c.what;
            EXPECT_EQ(res.sum, 12345u) << c.what;
            EXPECT_EQ(res.value, 9.0f) << c.what;
            EXPECT_EQ(delta.mem, untouched) << c.what;
        }
    }
}

TEST(DeltaCompare, ReferenceOfAnotherSizeCountsAsBlack)
{
    Fire fire;
    // The second frame is 2 pixels wider and is filled with noise, so reading it in spite of its
    // size would change the result.
    TestFrame cur(10, 8), other(12, 8), black(10, 8);
    cur.Photo(3);
    other.Noise(4);
    DeltaFrame noBits = black.frame;
    noBits.bits = nullptr;
    for (DeltaCompareIsa isa : Isas(true)) {
        TestDelta want(10, 8), got(10, 8), none(10, 8), nobits(10, 8);
        DeltaResult rw, rg, rn, rb;
        ASSERT_TRUE(
            DeltaCompareWith(isa, cur.frame, &black.frame, want.image, kWhole, 7, fire.level, &rw));
        ASSERT_TRUE(
            DeltaCompareWith(isa, cur.frame, &other.frame, got.image, kWhole, 7, fire.level, &rg));
        ASSERT_TRUE(
            DeltaCompareWith(isa, cur.frame, nullptr, none.image, kWhole, 7, fire.level, &rn));
        ASSERT_TRUE(
            DeltaCompareWith(isa, cur.frame, &noBits, nobits.image, kWhole, 7, fire.level, &rb));
        // Keeps the equalities below from passing merely because every sum is zero.
        EXPECT_GT(rw.sum, 0u);
        EXPECT_EQ(rg.sum, rw.sum);
        EXPECT_EQ(rn.sum, rw.sum);
        EXPECT_EQ(rb.sum, rw.sum);
        EXPECT_EQ(got.mem, want.mem);
        EXPECT_EQ(none.mem, want.mem);
        EXPECT_EQ(nobits.mem, want.mem);
    }
}

TEST(DeltaCompare, NarrowFramesStillGiveAValue)
{
    // A frame narrower or lower than 2 pixels has no difference image; the
    // caller may pass none at all.
    Fire fire;
    for (DeltaCompareIsa isa : Isas(true)) {
        // A missing image is accepted here because half of 1 is 0 in at least one direction. The
        // sum must still cover each pixel, with white against black giving 765 apiece.
        for (auto size : {std::pair<int, int>{1, 9}, {9, 1}, {1, 1}}) {
            TestFrame cur(size.first, size.second);
            cur.Fill(255, 255, 255);
            DeltaImage none = {nullptr, 0, 0, 0};
            DeltaResult res;
            ASSERT_TRUE(
                DeltaCompareWith(isa, cur.frame, nullptr, none, kWhole, 7, fire.level, &res));
            EXPECT_EQ(res.sum, 765u * size.first * size.second);
            EXPECT_EQ(Bits(res.value), Bits(Expected(res.sum, (int64)size.first * size.second)));
        }
    }
}

TEST(DeltaCompare, OtherFireTablesAreHonoured)
{
    // The fast versions assume the usual table; any other must still give
    // what the plain loop gives.
    Fire fire;
    // Index 157 normally reads as level 12 and 254 as level 20, so after these two changes the
    // table no longer agrees with the palette.
    fire.level[157] = 11;
    fire.level[254] = 2;
    TestFrame cur(40, 10), ref(40, 10);
    cur.Noise(8);
    ref.Noise(9);
    TestDelta want(40, 10), got(40, 10);
    DeltaResult rw, rg;
    ASSERT_TRUE(DeltaCompareScalar(cur.frame, &ref.frame, want.image, kWhole, 8, fire.level, &rw));
    ASSERT_TRUE(DeltaCompare(cur.frame, &ref.frame, got.image, kWhole, 8, fire.level, &rg));
    EXPECT_EQ(got.mem, want.mem);
    EXPECT_EQ(rg.sum, rw.sum);
}

// The kept reference holds the frame's pixels (alpha dropped when packed),
// whatever the frame's row padding, and is refused for what it cannot hold.
TEST(DeltaReference, CopiesTheFrame)
{
    TestFrame frame(37, 5, 12);
    frame.Noise(21);
    // Three bytes a pixel means packed, four keeps the frame's own layout, and 0 leaves the choice
    // to the reference, which must then match its own stated best.
    for (int32 bpp : {3, 4, 0}) {
        DeltaReference ref;
        ASSERT_TRUE(ref.Take(frame.frame, bpp));
        DeltaFrame f = ref.Frame();
        const int32 want = bpp == 0 ? DeltaReference::BestBytesPerPixel() : bpp;
        ASSERT_EQ(f.bytesPerPixel, want);
        ASSERT_EQ(f.width, 37);
        ASSERT_EQ(f.height, 5);
        for (int32 y = 0; y < 5; y++) {
            for (int32 x = 0; x < 37; x++) {
                const uint8* a = frame.Row(y) + x * 4;
                // The copy is addressed by its own stride and pixel size. Neither has to match the
                // frame's, which has 12 bytes of padding a row here.
                const uint8* b = (const uint8*)f.bits + (size_t)y * f.bytesPerRow + x * want;
                ASSERT_EQ(memcmp(a, b, (size_t)(want == 3 ? 3 : 4)), 0) << x << "," << y;
            }
        }
        ref.Clear();
        EXPECT_TRUE(ref.Empty());
        EXPECT_EQ(ref.Frame().bits, nullptr);
    }
    DeltaReference ref;
    DeltaFrame packedAsCurrent = frame.frame;
    packedAsCurrent.bytesPerPixel = 3;
    // A pixel size of 2 is refused, and so is a source that is itself packed. The reference must
    // still be empty after both failures.
    EXPECT_FALSE(ref.Take(frame.frame, 2));
    EXPECT_FALSE(ref.Take(packedAsCurrent, 3));
    EXPECT_TRUE(ref.Empty());
    // A packed frame is a reference only.
    Fire fire;
    TestDelta delta(37, 5);
    DeltaResult r;
    EXPECT_FALSE(
        DeltaCompare(packedAsCurrent, &frame.frame, delta.image, kWhole, 7, fire.level, &r));
}

// Every fast version against the plain loop.
struct FastCase {
    int32 w, h, pad;
    int scene; // 0 noise, 1 photo-like pair, 2 black reference, 3 reference of another
               // size, 4 two frames of a real photograph (480 x 320)
};

void PrintTo(const FastCase& c, std::ostream* os)
{
    *os << c.w << "x" << c.h << " pad " << c.pad << " scene " << c.scene;
}

class FastMatchesScalar : public ::testing::TestWithParam<FastCase>
{
};

// Compares each supported version with the plain loop over all combinations of reference form,
// selection and gain, thinned out for large frames. Each combination then runs again as a stream
// fed in bands, which must give the same sum, value and bytes as the comparison in one go.
TEST_P(FastMatchesScalar, BitForBit)
{
    const FastCase& c = GetParam();
    Fire fire;
    // The reference has twice the padding of the current frame, so the strides differ whenever
    // there is padding at all.
    TestFrame cur(c.w, c.h, c.pad), ref(c.w, c.h, c.pad * 2), other(c.w + 2, c.h);
    const DeltaFrame* refp = &ref.frame;
    switch (c.scene) {
    case 0:
        cur.Noise(c.w * 131 + c.h);
        ref.Noise(c.w * 7 + c.h * 3);
        break;
    case 1:
        cur.Photo(11, 0, false);
        ref.Photo(12, 2, true);
        break;
    case 2:
        cur.Photo(13);
        refp = nullptr;
        break;
    case 3:
        cur.Noise(5);
        refp = &other.frame;
        break;
    case 4:
        // The decoder only accepts a picture of exactly the frame's size, so this scene works only
        // with cases of 480 x 320.
        ASSERT_TRUE(LoadPhoto("coffee-b.jpg", &cur));
        ASSERT_TRUE(LoadPhoto("coffee-a.jpg", &ref));
        break;
    }
    const int32 W = c.w, H = c.h;
    // Right and bottom edges are inclusive, so H - 1 is the last row and H lies one beyond it. On
    // tiny frames some entries turn inverted or fall outside, such as x from 0 to -1 when W is 1;
    // there too the versions only have to agree with the plain loop.
    const DeltaSelection selections[] = {
        kWhole,
        {W / 4, H / 3, W - 2, H - 1},
        {-3, -2, W / 2, H / 2},        // partly outside, top left
        {W / 3, H / 2, W + 40, H + 7}, // partly outside, bottom right
        {W / 2, H / 2, W / 2, H / 2},  // one pixel
        {W + 1, 0, W + 5, H},          // beside the frame
        {-5, 0, -1, H},                // beside it on the left
        {1, 0, 1, H - 1},              // one column
        {0, H - 1, W - 1, H - 1},      // one row
        {31, 0, 32, H},                // across a chunk boundary
    };
    // Beyond the usual values these include 0, a negative gain and one far above the largest that
    // DeltaGain returns, so handling at both ends of the range has to match as well.
    const int32 gains[] = {7, 14, 9, 8, 1, 0, 255, 1792, kMaxDeltaGain, 1 << 30, -3};
    // The reference also packed, as the comparer keeps it for the AVX2
    // version; the plain loop on the frame itself is the oracle for both.
    DeltaReference packed;
    std::vector<std::pair<const char*, const DeltaFrame*>> refs = {{"frame", refp}};
    // Declared outside the block because the list of references keeps its address. Both it and the
    // packed copy it describes have to last until the loops end.
    DeltaFrame packedFrame;
    // Only a reference of the frame's own size is packed, since a missing one or one of another
    // size counts as black.
    if (refp != nullptr && refp->width == W && refp->height == H) {
        ASSERT_TRUE(packed.Take(*refp, 3));
        packedFrame = packed.Frame();
        ASSERT_EQ(packedFrame.bytesPerPixel, 3);
        refs.push_back({"packed", &packedFrame});
    }
    for (DeltaCompareIsa isa : Isas(true))
        for (const auto& refCase : refs) {
            // The plain loop on the frame itself is the oracle.
            if (isa == kDeltaIsaScalar && refCase.second == refp)
                continue;
            const DeltaFrame* refUsed = refCase.second;
            SCOPED_TRACE(::testing::Message() << "reference " << refCase.first);
            for (size_t s = 0; s < sizeof(selections) / sizeof(selections[0]); s++) {
                for (int32 gain : gains) {
                    // On large frames pair selections and gains up unevenly
                    // rather than trying every pair.
                    if (W * H > 5000 && (s + (size_t)gain) % 3 != 0 && gain != 7)
                        continue;
                    // The two buffers start with different garbage, so a byte that one version
                    // leaves unwritten shows up as a mismatch instead of passing by chance.
                    TestDelta want(W, H, 0xcd), got(W, H, 0x3c);
                    DeltaResult rw, rg;
                    ASSERT_TRUE(DeltaCompareScalar(cur.frame, refp, want.image, selections[s], gain,
                                                   fire.level, &rw));
                    ASSERT_TRUE(DeltaCompareWith(isa, cur.frame, refUsed, got.image, selections[s],
                                                 gain, fire.level, &rg));
                    SCOPED_TRACE(::testing::Message()
                                 << "isa " << isa << " selection " << s << " gain " << gain);
                    EXPECT_EQ(rg.sum, rw.sum);
                    EXPECT_EQ(rg.area, rw.area);
                    EXPECT_EQ(Bits(rg.value), Bits(rw.value));
                    ASSERT_EQ(got.mem, want.mem);

                    // Band by band, as the decoder hands the rows over: the
                    // same bytes, whatever the bands' heights.
                    const int32 bands[] = {1, 2, 3, 16};
                    for (int32 band : bands) {
                        if (W * H > 5000 && band != 3)
                            continue;
                        TestDelta banded(W, H, 0x5a);
                        // Rows not yet decoded hold anything: they must not be read.
                        TestFrame staged(W, H, c.pad);
                        // If the stream read a row before it was announced, this noise would enter
                        // the sum or the picture in place of the real pixels.
                        staged.Noise(999);
                        int32 copied = 0;
                        // Copies rows up to the given count and remembers how far it got, so each
                        // row is copied once. Row padding isn't copied, which leaves noise out of
                        // it but also keeps it different from the source where that matters
                        // little.
                        auto decode = [&](int32 to) {
                            for (; copied < to; copied++)
                                memcpy(staged.Row(copied), cur.Row(copied), (size_t)W * 4);
                        };
                        DeltaStream stream;
                        ASSERT_TRUE(stream.Start(isa, staged.frame, refUsed, banded.image,
                                                 selections[s], gain, fire.level));
                        // RowsDone takes the number of rows ready from the top, not the height of
                        // the band, and the rows must be in place before the call. With 7 rows in
                        // bands of 3 it is told 3 and then 6.
                        for (int32 y = band; y < H; y += band) {
                            decode(y);
                            stream.RowsDone(y);
                        }
                        // The last rows are never announced, so Finish has to deal with whatever
                        // remains. When the band is at least as high as the frame, the loop above
                        // doesn't run and Finish does all the work.
                        decode(H);
                        DeltaResult rb;
                        ASSERT_TRUE(stream.Finish(&rb));
                        SCOPED_TRACE(::testing::Message() << "bands of " << band);
                        EXPECT_EQ(rb.sum, rw.sum);
                        EXPECT_EQ(Bits(rb.value), Bits(rw.value));
                        ASSERT_EQ(banded.mem, want.mem);
                    }
                }
            }
        }
}

// Many widths lie just below, at or just above multiples of 32, to exercise both full chunks and
// leftovers. The 1023-wide case has 3 bytes of padding and so 4095 bytes a row, which makes the
// alignment change from row to row.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FastMatchesScalar,
    ::testing::Values(FastCase{1, 1, 0, 0}, FastCase{2, 2, 0, 0}, FastCase{3, 3, 4, 0},
                      FastCase{5, 4, 0, 0}, FastCase{4, 5, 12, 0}, FastCase{31, 17, 0, 0},
                      FastCase{32, 2, 0, 0}, FastCase{33, 9, 8, 0}, FastCase{64, 3, 0, 0},
                      FastCase{65, 7, 4, 0}, FastCase{97, 61, 20, 0}, FastCase{127, 2, 0, 0},
                      FastCase{1, 40, 0, 0}, FastCase{40, 1, 0, 0}, FastCase{2, 33, 0, 0},
                      FastCase{160, 120, 0, 1}, FastCase{333, 211, 36, 1}, FastCase{640, 480, 0, 1},
                      FastCase{161, 99, 4, 2}, FastCase{96, 64, 0, 2}, FastCase{50, 30, 0, 3},
                      FastCase{1023, 5, 3, 0}, FastCase{480, 320, 0, 4}, FastCase{480, 320, 12, 4}),
    [](const ::testing::TestParamInfo<FastCase>& info) {
        // Size, padding and scene all go into the name because GoogleTest needs unique names, and
        // the two photograph cases differ in padding alone.
        return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) + "_pad" +
               std::to_string(info.param.pad) + "_scene" + std::to_string(info.param.scene);
    });

} // namespace
