// Decoding through BTranslatorRoster::Default()->Translate, as the program
// does it, on images made by the test with libjpeg and libpng.

#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <png.h>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <TranslatorRoster.h>

#include "ImageDecoders.h"
#include "ImageFixtures.h"

namespace
{

// Runs an encoded image through the default roster and returns the bitmap, which the caller then
// owns. The status comes back through the pointer, and on failure the result is null, so callers
// check the status with ASSERT_EQ before they dereference the bitmap.
std::unique_ptr<BBitmap> decode(const Bytes& bytes, status_t* status)
{
    BMemoryIO input(static_cast<const void*>(bytes.data()), bytes.size());
    BBitmapStream stream;
    *status = BTranslatorRoster::Default()->Translate(&input, nullptr, nullptr, &stream,
                                                      B_TRANSLATOR_BITMAP);
    BBitmap* bitmap = nullptr;
    if (*status == B_OK) {
        // Detaching takes the bitmap from the stream, whose destructor would otherwise delete it
        // when this function returns.
        EXPECT_EQ(stream.DetachBitmap(&bitmap), B_OK);
    }
    return std::unique_ptr<BBitmap>(bitmap);
}

// Leaves a freed block of that size full of a pattern: the decoders' bitmaps
// are not cleared, so a pixel a decoder fails to write shows up as the
// pattern rather than as a lucky zero.
void scribble_heap(size_t bytes)
{
    void* block = malloc(bytes);
    memset(block, 0x5a, bytes);
    // The empty asm statement claims to read the block, so the compiler can't drop the memset as a
    // dead store before free. Without it the block could be freed with no pattern in it.
    asm volatile("" : : "r"(block) : "memory");
    free(block);
}

// Rows are found through BytesPerRow, as a row may be padded beyond width * 4. The bytes lie in
// memory as blue, green, red, alpha, which a little-endian machine reads as 0xAARRGGBB, the layout
// bgra() builds. The coordinates are not checked, so x and y must lie inside the bitmap.
uint32_t pixel(const BBitmap& bitmap, int x, int y)
{
    const uint8_t* row = static_cast<const uint8_t*>(bitmap.Bits()) + y * bitmap.BytesPerRow();
    uint32_t word;
    memcpy(&word, row + x * 4, 4);
    return word;
}

// The channels must be 0 to 255, as larger values would spill into their neighbours. They are cast
// to unsigned before the shift because 255 << 24 does not fit in an int. For example, bgra(200,
// 30, 40) gives 0xffc81e28.
uint32_t bgra(int r, int g, int b, int a = 255)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Within tol in each of red, green and blue; alpha is not compared.
::testing::AssertionResult near_rgb(uint32_t actual, uint32_t expected, int tol)
{
    // Shifts of 0, 8 and 16 pick blue, green and red; stopping before 24 leaves alpha out. The
    // channels are held as signed ints so that the difference may be negative, and a difference of
    // exactly tol still passes.
    for (int shift = 0; shift < 24; shift += 8) {
        int a = (actual >> shift) & 0xff, e = (expected >> shift) & 0xff;
        if (std::abs(a - e) > tol) {
            char text[80];
            snprintf(text, sizeof(text), "pixel %06x, expected %06x (+-%d)",
                     unsigned(actual & 0xffffff), unsigned(expected & 0xffffff), tol);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

void expect_size(const BBitmap& bitmap, int width, int height)
{
    // A BRect includes its right and bottom edges, so a picture 64 pixels wide has bounds from 0
    // to 63.
    EXPECT_EQ(bitmap.Bounds(), BRect(0, 0, width - 1, height - 1));
}

// Four flat quadrants; the decoded centre of each must come back close.
const int kQuadW = 32, kQuadH = 24;
// The order is top left, top right, bottom left, bottom right. The encoding and the checking side
// both rely on it, with index = row * 2 + column.
const int kQuadColors[4][3] = {{200, 30, 40}, {20, 180, 60}, {30, 50, 210}, {240, 230, 90}};

Bytes quadrant_jpeg(JpegKind kind)
{
    int w = kQuadW * 2, h = kQuadH * 2;
    // Grey has one component, baseline and progressive have three, and the remaining kinds take
    // four. A new JpegKind would be treated as four components unless it is added here.
    int components = kind == JpegKind::kGray                                         ? 1
                     : kind == JpegKind::kBaseline || kind == JpegKind::kProgressive ? 3
                                                                                     : 4;
    std::vector<uint8_t> pixels(size_t(w) * h * components);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // The integer divisions give 0 or 1 for the half the pixel is in. Pixel (40, 30) gives
            // (30 / 24) * 2 + 40 / 32 = 3, the bottom right colour.
            const int* c = kQuadColors[(y / kQuadH) * 2 + x / kQuadW];
            uint8_t* p = &pixels[(size_t(y) * w + x) * components];
            if (components == 1) {
                // Grey pictures carry just the red value of the quadrant's colour, so the test
                // expects c[0] in all three channels for them.
                p[0] = uint8_t(c[0]);
            } else {
                // CMYK as Adobe stores it: inverted inks, so with no black
                // ink (stored 255) the stored values are the RGB values.
                p[0] = uint8_t(c[0]), p[1] = uint8_t(c[1]), p[2] = uint8_t(c[2]);
                if (components == 4)
                    p[3] = 255;
            }
        }
    }
    return encode_jpeg(w, h, pixels.data(), kind);
}

struct JpegCase {
    const char* name;
    JpegKind kind;
};

// Googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of JpegCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const JpegCase& c, std::ostream* os)
{
    *os << c.name;
}

class JpegKinds : public ::testing::TestWithParam<JpegCase>
{
};

TEST_P(JpegKinds, DecodeToRGB32WithTheEncodedColours)
{
    JpegKind kind = GetParam().kind;
    status_t status;
    // This is the size of the decoded pixels: 64 x 48 at 4 bytes, or 12288 bytes.
    scribble_heap(size_t(kQuadW) * 2 * kQuadH * 2 * 4);
    auto bitmap = decode(quadrant_jpeg(kind), &status);
    ASSERT_EQ(status, B_OK);
    ASSERT_TRUE(bitmap->IsValid());
    EXPECT_EQ(bitmap->ColorSpace(), B_RGB32);
    expect_size(*bitmap, kQuadW * 2, kQuadH * 2);
    for (int q = 0; q < 4; q++) {
        const int* c = kQuadColors[q];
        uint32_t expected =
            kind == JpegKind::kGray ? bgra(c[0], c[0], c[0]) : bgra(c[0], c[1], c[2]);
        // Samples the centre of the quadrant, far from the colour edges where JPEG compression
        // blurs. Quadrant 3 gives x = 32 + 16 = 48 and y = 24 + 12 = 36. The tolerance of 8 leaves
        // room for the loss in compression and colour conversion.
        int x = (q % 2) * kQuadW + kQuadW / 2, y = (q / 2) * kQuadH + kQuadH / 2;
        EXPECT_TRUE(near_rgb(pixel(*bitmap, x, y), expected, 8)) << "quadrant " << q;
    }
}

INSTANTIATE_TEST_SUITE_P(Translate, JpegKinds,
                         ::testing::Values(JpegCase{"Baseline", JpegKind::kBaseline},
                                           JpegCase{"Progressive", JpegKind::kProgressive},
                                           JpegCase{"Gray", JpegKind::kGray},
                                           JpegCase{"CmykAdobe", JpegKind::kCmykAdobe},
                                           JpegCase{"Ycck", JpegKind::kYcck}),
                         [](const ::testing::TestParamInfo<JpegCase>& info) {
                             // Googletest builds the test name from this, so the names must be
                             // unique within the list and hold only letters, digits and
                             // underscores.
                             return info.param.name;
                         });

TEST(TranslateJpeg, CmykBlackInkDarkens)
{
    // Stored inverted: ink k = 50% gives half the brightness of the paper.
    std::vector<uint8_t> cmyk(16 * 16 * 4);
    for (size_t i = 0; i < cmyk.size(); i += 4) {
        // With the three colour inks stored as 255, meaning no ink, only the black value counts:
        // 255 * 128 / 255 = 128 in red, green and blue.
        cmyk[i] = 255, cmyk[i + 1] = 255, cmyk[i + 2] = 255, cmyk[i + 3] = 128;
    }
    status_t status;
    auto bitmap = decode(encode_jpeg(16, 16, cmyk.data(), JpegKind::kCmykAdobe), &status);
    ASSERT_EQ(status, B_OK);
    EXPECT_TRUE(near_rgb(pixel(*bitmap, 8, 8), bgra(128, 128, 128), 3));
}

TEST(TranslateJpeg, PhotosMatchLibjpegExactly)
{
    // Odd widths, heights that are no multiple of the decoder's batch of
    // rows, 4:2:0 and progressive: every row must hold exactly what
    // libjpeg decodes for it.
    const int sizes[][2] = {{61, 37}, {1, 1}, {333, 17}};
    for (const auto& size : sizes) {
        for (JpegKind kind : {JpegKind::kBaseline, JpegKind::kProgressive}) {
            std::vector<uint8_t> rgb = photo_pixels(size[0], size[1]);
            Bytes jpeg = encode_jpeg(size[0], size[1], rgb.data(), kind, 85);
            int w = 0, h = 0;
            // The reference decode also supplies the width and height used below. Its rows are w *
            // 4 bytes with no padding between them.
            std::vector<uint8_t> expected = reference_decode_jpeg(jpeg, &w, &h);
            status_t status;
            scribble_heap(size_t(w) * h * 4);
            auto bitmap = decode(jpeg, &status);
            ASSERT_EQ(status, B_OK);
            expect_size(*bitmap, w, h);
            for (int y = 0; y < h; y++) {
                const uint8_t* row =
                    static_cast<const uint8_t*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
                // The comparison goes row by row because the bitmap's rows may be padded while the
                // reference's are not. It covers all four bytes of a pixel, so the unused fourth
                // byte has to match the reference too.
                ASSERT_EQ(memcmp(row, &expected[size_t(y) * w * 4], size_t(w) * 4), 0)
                    << w << "x" << h << " row " << y;
            }
        }
    }
}

// PNG: every colour type and depth, with exact expected pixels.
struct PngCase {
    const char* name;
    PngShape shape;
    // B_RGBA32 is expected where the PNG has an alpha channel or a tRNS chunk, and B_RGB32 for the
    // others.
    color_space space;
    // Must hold width * height entries, since the test indexes it with y * width + x and makes no
    // check of its length.
    std::vector<uint32_t> expected; // row by row
    // Zero for depths up to 8 bits, whose conversion is exact. The 16-bit cases use 1, so that
    // either rounding or dropping the low byte passes.
    int tolerance;
};

void PrintTo(const PngCase& c, std::ostream* os)
{
    *os << c.name;
}

// The rows are given as PNG stores them: samples below 8 bits packed from the high bit down, and
// 16-bit samples with the high byte first. An empty palette or trns stands for a picture without
// that chunk.
PngShape shape(int w, int h, int type, int depth, std::vector<uint8_t> rows,
             std::vector<uint8_t> palette = {}, std::vector<uint8_t> trns = {},
             bool interlaced = false)
{
    PngShape s;
    s.width = w;
    s.height = h;
    s.colorType = type;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    s.palette = std::move(palette);
    s.trns = std::move(trns);
    s.interlaced = interlaced;
    return s;
}

std::vector<PngCase> png_cases()
{
    std::vector<PngCase> cases;
    cases.push_back({"Gray8",
                     shape(3, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 100, 255, 7, 8, 9}),
                     B_RGB32,
                     {bgra(0, 0, 0), bgra(100, 100, 100), bgra(255, 255, 255), bgra(7, 7, 7),
                      bgra(8, 8, 8), bgra(9, 9, 9)},
                     0});
    // Two pixels of 4 bits in a byte: 0x0f, 0xa5 = 0, 15, 10, 5.
    cases.push_back({"Gray4",
                     shape(4, 1, PNG_COLOR_TYPE_GRAY, 4, {0x0f, 0xa5}),
                     B_RGB32,
                     {bgra(0, 0, 0), bgra(255, 255, 255), bgra(170, 170, 170), bgra(85, 85, 85)},
                     0});
    // 0xa0 is 10100000 in binary. The first three bits, 1, 0, 1, are the pixels white, black,
    // white, and the other five only fill up the byte.
    cases.push_back({"Gray1",
                     shape(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xa0}),
                     B_RGB32,
                     {bgra(255, 255, 255), bgra(0, 0, 0), bgra(255, 255, 255)},
                     0});
    // The second pixel has grey 200 and alpha 10 and must keep 200 in its colour channels: the
    // decoded colours are not multiplied by alpha.
    cases.push_back({"GrayAlpha8",
                     shape(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 255, 200, 10}),
                     B_RGBA32,
                     {bgra(50, 50, 50, 255), bgra(200, 200, 200, 10)},
                     0});
    cases.push_back({"Gray16",
                     shape(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xff, 0xff}),
                     B_RGB32,
                     {bgra(0x12, 0x12, 0x12), bgra(255, 255, 255)},
                     1});
    // The tRNS value 0x8000 names the one grey level that is transparent. The first sample equals
    // it and gets alpha 0 but keeps its colour; the second, 0x4000, stays opaque.
    cases.push_back(
        {"Gray16ColourKey",
         shape(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0x00, 0x40, 0x00}, {}, {0x80, 0x00}),
         B_RGBA32,
         {bgra(0x80, 0x80, 0x80, 0), bgra(0x40, 0x40, 0x40, 255)},
         1});
    // A palette entry takes three bytes, so index 2 starts at byte 6 and gives 70, 80, 90. The
    // indices are out of order so that a decoder ignoring them would be caught.
    cases.push_back(
        {"Palette8",
         shape(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0, 1}, {10, 20, 30, 40, 50, 60, 70, 80, 90}),
         B_RGB32,
         {bgra(70, 80, 90), bgra(10, 20, 30), bgra(40, 50, 60)},
         0});
    // 2-bit indices 1, 3, 0, 2; the tRNS covers the first two entries only.
    cases.push_back(
        {"Palette2Trns",
         shape(4, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x72}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
              {0, 128}),
         B_RGBA32,
         {bgra(4, 5, 6, 128), bgra(10, 11, 12, 255), bgra(1, 2, 3, 0), bgra(7, 8, 9, 255)},
         0});
    cases.push_back({"Rgb8",
                     shape(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 250, 128, 0}),
                     B_RGB32,
                     {bgra(1, 2, 3), bgra(250, 128, 0)},
                     0});
    cases.push_back({"Rgba8",
                     shape(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 200, 100, 50, 255}),
                     B_RGBA32,
                     {bgra(1, 2, 3, 4), bgra(200, 100, 50, 255)},
                     0});
    // Four samples of two bytes: 0xffff becomes 255, 0x8080 becomes 128, 0x0001 becomes 0 and
    // 0x7fff becomes 127.
    cases.push_back(
        {"Rgba16",
         shape(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xff, 0xff, 0x80, 0x80, 0x00, 0x01, 0x7f, 0xff}),
         B_RGBA32,
         {bgra(255, 128, 0, 127)},
         1});
    // Adam7 on an odd size: every pass must reach its own pixels.
    {
        // Adam7 repeats in tiles of 8 x 8, and neither 13 nor 11 is a multiple of 8, so the passes
        // end in partial tiles.
        const int w = 13, h = 11;
        std::vector<uint8_t> rows;
        std::vector<uint32_t> expected;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                // The largest values are 12 * 19 = 228, 10 * 23 = 230 and 12 * 10 = 120, so
                // nothing wraps in a byte. Red depends on x alone and green on y alone, so a pixel
                // written to the wrong place shows a wrong colour.
                uint8_t r = uint8_t(x * 19), g = uint8_t(y * 23), b = uint8_t(x * y);
                rows.insert(rows.end(), {r, g, b});
                expected.push_back(bgra(r, g, b));
            }
        }
        cases.push_back({"Rgb8Interlaced", shape(w, h, PNG_COLOR_TYPE_RGB, 8, rows, {}, {}, true),
                         B_RGB32, expected, 0});
    }
    return cases;
}

class PngKinds : public ::testing::TestWithParam<PngCase>
{
};

TEST_P(PngKinds, DecodeToExactPixels)
{
    const PngCase& c = GetParam();
    Bytes png = encode_png(c.shape);
    ASSERT_FALSE(png.empty());
    status_t status;
    scribble_heap(size_t(c.shape.width) * c.shape.height * 4);
    auto bitmap = decode(png, &status);
    ASSERT_EQ(status, B_OK);
    ASSERT_TRUE(bitmap->IsValid());
    EXPECT_EQ(bitmap->ColorSpace(), c.space);
    expect_size(*bitmap, c.shape.width, c.shape.height);
    for (int y = 0; y < c.shape.height; y++) {
        for (int x = 0; x < c.shape.width; x++) {
            uint32_t actual = pixel(*bitmap, x, y);
            uint32_t expected = c.expected[size_t(y) * c.shape.width + x];
            EXPECT_TRUE(near_rgb(actual, expected, c.tolerance)) << x << "," << y;
            // near_rgb leaves alpha out, so it is compared here, and only for B_RGBA32, because
            // the fourth byte of a B_RGB32 pixel carries no meaning.
            if (c.space == B_RGBA32) {
                EXPECT_NEAR(int(actual >> 24), int(expected >> 24), c.tolerance)
                    << "alpha at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Translate, PngKinds, ::testing::ValuesIn(png_cases()),
                         [](const ::testing::TestParamInfo<PngCase>& info) {
                             return info.param.name;
                         });

// Damaged input: each must fail with its status, and nothing may leak or
// crash (the sanitizer build runs these too).
Bytes small_jpeg(JpegKind kind = JpegKind::kBaseline)
{
    std::vector<uint8_t> rgb = photo_pixels(40, 30);
    return encode_jpeg(40, 30, rgb.data(), kind);
}

// The sample bytes are i * 7, wrapping at 256. ReadsFromTheSourcePosition depends on this pattern:
// pixel (1, 0) is made of bytes 3, 4 and 5, so it is 21, 28, 35.
Bytes small_png()
{
    std::vector<uint8_t> rows(size_t(20) * 10 * 3);
    for (size_t i = 0; i < rows.size(); i++)
        rows[i] = uint8_t(i * 7);
    return encode_png(shape(20, 10, PNG_COLOR_TYPE_RGB, 8, rows));
}

// Works on its own copy, so the caller's image stays whole. The length must not exceed the size,
// or resize would append zeros instead of cutting.
Bytes cut(Bytes bytes, size_t length)
{
    bytes.resize(length);
    return bytes;
}

Bytes with_byte(Bytes bytes, size_t at, uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

struct DamagedCase {
    const char* name;
    Bytes bytes;
    status_t expected;
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<DamagedCase> damaged_cases()
{
    Bytes jpeg = small_jpeg();
    Bytes progressive = small_jpeg(JpegKind::kProgressive);
    Bytes png = small_png();
    // The offsets are those of a chunk's length field. Four bytes of length and four of type come
    // first, so the data starts at offset + 8, and a 4-byte CRC follows the data.
    size_t idat = find_png_chunk(png, "IDAT");
    size_t iend = find_png_chunk(png, "IEND");
    Bytes badZlib = with_byte(png, idat + 8, 0xff); // not a deflate header
    // The checksum is made right again, so that the decode has to fail on the zlib header and not
    // already on the CRC.
    fix_png_crc(badZlib, idat);
    // Input without a known signature gives B_NO_TRANSLATOR; once the first bytes say JPEG or PNG,
    // damage gives B_BAD_DATA. PngCutInHeader ends after the width: 8 bytes of signature, 8 of
    // length and type, 4 of data. PngHeaderCrc changes byte 8 + 8 + 13 = 29, the first of the IHDR
    // checksum. PngImageDataCrc alters a data byte and leaves the old checksum. PngWithoutIend
    // still has its image data complete.
    std::vector<DamagedCase> cases = {
        {"Empty", {}, B_NO_TRANSLATOR},
        {"Text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, B_NO_TRANSLATOR},
        {"GifSignature", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, B_NO_TRANSLATOR},
        {"JpegSoiOnly", {0xff, 0xd8, 0xff}, B_BAD_DATA},
        {"JpegGarbageAfterSoi", {0xff, 0xd8, 0xff, 0x00, 0x13, 0x37, 0x42, 0x42}, B_BAD_DATA},
        {"JpegCutInHeader", cut(jpeg, 120), B_BAD_DATA},
        {"JpegCutInHalf", cut(jpeg, jpeg.size() / 2), B_BAD_DATA},
        // An unfinished download, even one that lacks only its end marker,
        // is not a frame.
        {"JpegWithoutEoi", cut(jpeg, jpeg.size() - 2), B_BAD_DATA},
        {"ProgressiveCutInHalf", cut(progressive, progressive.size() / 2), B_BAD_DATA},
        {"PngSignatureOnly", cut(png, 8), B_BAD_DATA},
        {"PngCutInHeader", cut(png, 20), B_BAD_DATA},
        {"PngCutInImageData", cut(png, idat + 20), B_BAD_DATA},
        {"PngWithoutIend", cut(png, iend), B_BAD_DATA},
        {"PngImageDataCrc", with_byte(png, idat + 12, png[idat + 12] ^ 0x55), B_BAD_DATA},
        {"PngHeaderCrc", with_byte(png, 8 + 8 + 13, png[8 + 8 + 13] ^ 1), B_BAD_DATA},
        {"PngBadDeflateStream", badZlib, B_BAD_DATA},
    };
    return cases;
}

class Damaged : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(Damaged, FailsCleanly)
{
    status_t status;
    auto bitmap = decode(GetParam().bytes, &status);
    EXPECT_EQ(status, GetParam().expected) << status_text(status);
    EXPECT_EQ(bitmap, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Translate, Damaged, ::testing::ValuesIn(damaged_cases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                             return info.param.name;
                         });

// Where libjpeg would fill in grey and carry on, the decode fails: a
// marker in the middle of the picture data means bytes are missing.
TEST(TranslateJpeg, LostPictureDataFailsButStrayBytesBetweenMarkersDoNot)
{
    Bytes jpeg = small_jpeg();
    size_t middle = jpeg.size() / 2 + 40;
    Bytes damaged = jpeg;
    // Within coded data a plain 0xff byte is followed by 0x00, so 0xff followed by 0xd3 is read as
    // a marker and not as picture data.
    damaged[middle] = 0xff;
    damaged[middle + 1] = 0xd3; // a restart marker the file never declared
    status_t status;
    EXPECT_EQ(decode(damaged, &status), nullptr);
    EXPECT_EQ(status, B_BAD_DATA);

    // Some cameras pad between header segments; the picture is whole.
    Bytes padded = jpeg;
    // Two bytes of start marker, two of APP0 marker, then the segment length, which is stored high
    // byte first and counts its own two bytes. A length of 16 gives 20. The check below confirms
    // that another marker starts there.
    size_t afterApp0 = 2 + 2 + (size_t(jpeg[4]) << 8 | jpeg[5]);
    ASSERT_EQ(jpeg[afterApp0], 0xff);
    padded.insert(padded.begin() + afterApp0, {0x00, 0x00, 0x00});
    auto bitmap = decode(padded, &status);
    ASSERT_EQ(status, B_OK);
    int w = 0, h = 0;
    // The reference is made from the unpadded file, so the padding must not change a single pixel.
    std::vector<uint8_t> expected = reference_decode_jpeg(jpeg, &w, &h);
    for (int y = 0; y < h; y++) {
        const uint8_t* row =
            static_cast<const uint8_t*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
        ASSERT_EQ(memcmp(row, &expected[size_t(y) * w * 4], size_t(w) * 4), 0) << "row " << y;
    }
}

TEST(TranslatePng, AncillaryChunkWithBrokenChecksumFails)
{
    Bytes png = encode_png(shape(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}));
    // A tIME chunk after IHDR, first with a right checksum, then a wrong one.
    Bytes chunk = {0, 0, 0, 7, 't', 'I', 'M', 'E', 0x07, 0xea, 12, 22, 6, 30, 0, 0, 0, 0, 0};
    // The signature takes 8 bytes, and IHDR takes 12 for length, type and checksum plus 13 of
    // data, so the new chunk goes in at byte 33.
    size_t afterHeader = 8 + 12 + 13;
    Bytes good = png;
    good.insert(good.begin() + afterHeader, chunk.begin(), chunk.end());
    fix_png_crc(good, afterHeader);
    Bytes bad = good;
    // Past the 8 bytes of length and type and the 7 of data lies the first checksum byte. Just
    // that byte differs between the good and the bad file.
    bad[afterHeader + 8 + 7] ^= 0xff;

    status_t status;
    EXPECT_NE(decode(good, &status), nullptr);
    EXPECT_EQ(status, B_OK);
    EXPECT_EQ(decode(bad, &status), nullptr);
    EXPECT_EQ(status, B_BAD_DATA);
}

// Absurd sizes: refused from the header, before any pixel memory.
class CountingTarget : public kit::translation::DecodeTarget
{
public:
    // Records the call and gives no memory. A decode that gets this far ends with B_NO_MEMORY,
    // while one refused for its size leaves allocated false.
    uint8_t* Allocate(uint32_t, uint32_t, bool, size_t*) override
    {
        allocated = true;
        return nullptr;
    }
    bool allocated = false;
};

Bytes jpeg_claiming(uint16_t width, uint16_t height)
{
    Bytes jpeg = small_jpeg();
    size_t sof = find_jpeg_sof(jpeg);
    EXPECT_NE(sof, 0u);
    // The frame header stores the height before the width, both high byte first, so 7681 is
    // written as 0x1e, 0x01. The picture data remains that of the 40 x 30 image, which is enough
    // for tests that stop at the header.
    jpeg[sof] = uint8_t(height >> 8), jpeg[sof + 1] = uint8_t(height);
    jpeg[sof + 2] = uint8_t(width >> 8), jpeg[sof + 3] = uint8_t(width);
    return jpeg;
}

Bytes png_claiming(uint32_t width, uint32_t height)
{
    Bytes png = small_png();
    size_t header = find_png_chunk(png, "IHDR");
    for (int i = 0; i < 4; i++) {
        // Writes both numbers high byte first, the width at the start of the IHDR data and the
        // height 4 bytes on. For 8000 the bytes are 0x00, 0x00, 0x1f, 0x40.
        png[header + 8 + i] = uint8_t(width >> (24 - 8 * i));
        png[header + 12 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // Needed because a wrong IHDR checksum gives B_BAD_DATA, which would hide the size check these
    // images are made for.
    fix_png_crc(png, header);
    return png;
}

long max_rss_kb()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // On Linux this is the peak resident size in kilobytes. It never falls while the process runs.
    return usage.ru_maxrss;
}

struct HugeCase {
    const char* name;
    Bytes bytes;
};

void PrintTo(const HugeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Huge : public ::testing::TestWithParam<HugeCase>
{
};

TEST_P(Huge, RefusedBeforeAnyAllocation)
{
    const Bytes& bytes = GetParam().bytes;
    CountingTarget target;
    // The first byte tells the formats apart: a JPEG starts with 0xff, a PNG with 0x89. Calling
    // the decoder directly lets the test watch Allocate; the roster is tried afterwards.
    status_t direct = bytes[0] == 0xff
                          ? kit::translation::decode_jpeg(bytes.data(), bytes.size(), target)
                          : kit::translation::decode_png(bytes.data(), bytes.size(), target);
    EXPECT_EQ(direct, B_ILLEGAL_DATA);
    EXPECT_FALSE(target.allocated);

    long before = max_rss_kb();
    status_t status;
    EXPECT_EQ(decode(bytes, &status), nullptr);
    EXPECT_EQ(status, B_ILLEGAL_DATA);
    // Both readings are peaks, so the difference stays zero unless the decode lifts the process
    // above its earlier peak. The limit is 8 MB.
    EXPECT_LT(max_rss_kb() - before, 8 * 1024);
}

// 12000 x 12000 is within a BBitmap's own limits, so only the decoder's
// check keeps it from taking 550 MB.
INSTANTIATE_TEST_SUITE_P(
    Translate, Huge,
    ::testing::Values(HugeCase{"Jpeg65000", jpeg_claiming(65000, 65000)},
                      HugeCase{"Jpeg16385Wide", jpeg_claiming(16385, 16)},
                      HugeCase{"Jpeg144Megapixels", jpeg_claiming(12000, 12000)},
                      HugeCase{"Png65000", png_claiming(65000, 65000)},
                      HugeCase{"Png16385Tall", png_claiming(16, 16385)},
                      HugeCase{"Png144Megapixels", png_claiming(12000, 12000)},
                      // What cameras send is at most 8K: 7680 x 4320 pixels.
                      HugeCase{"Png8000Square", png_claiming(8000, 8000)},
                      HugeCase{"Png16384x8192", png_claiming(16384, 8192)},
                      HugeCase{"JpegOnePixelOver8K", jpeg_claiming(7681, 4320)},
                      HugeCase{"PngOnePixelOver8K", png_claiming(4320, 7681)}),
    [](const ::testing::TestParamInfo<HugeCase>& info) { return info.param.name; });

TEST(TranslateLimits, An8KPictureReachesTheAllocation)
{
    // Refused only by the target that gives no memory: the size passed.
    for (const Bytes& bytes : {jpeg_claiming(7680, 4320), png_claiming(4320, 7680)}) {
        CountingTarget target;
        status_t status = bytes[0] == 0xff
                              ? kit::translation::decode_jpeg(bytes.data(), bytes.size(), target)
                              : kit::translation::decode_png(bytes.data(), bytes.size(), target);
        // The limit on pixels is 7680 * 4320 = 33177600 and holds for either orientation: this
        // size gets through, while one more pixel on the longer side is refused with
        // B_ILLEGAL_DATA.
        EXPECT_EQ(status, B_NO_MEMORY);
        EXPECT_TRUE(target.allocated);
    }
}

TEST(TranslateLimits, LargestAllowedSideIsAccepted)
{
    // A 16384-pixel-wide strip is fine; the size check is not off by one.
    std::vector<uint8_t> rows(16384 * 3, 77);
    status_t status;
    auto bitmap = decode(encode_png(shape(16384, 1, PNG_COLOR_TYPE_RGB, 8, rows)), &status);
    ASSERT_EQ(status, B_OK);
    expect_size(*bitmap, 16384, 1);
}

TEST(TranslateRequest, OnlyBitmapsAreMade)
{
    Bytes jpeg = small_jpeg();
    BMemoryIO input(static_cast<const void*>(jpeg.data()), jpeg.size());
    BBitmapStream stream;
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(&input, nullptr, nullptr, &stream, 'JPEG'),
              B_NO_TRANSLATOR);
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(nullptr, nullptr, nullptr, &stream,
                                                      B_TRANSLATOR_BITMAP),
              B_BAD_VALUE);
    BBitmap* none = nullptr;
    // Neither of the two failed calls may have left a bitmap in the stream, so there is nothing to
    // detach.
    EXPECT_EQ(stream.DetachBitmap(&none), B_ERROR);
}

TEST(TranslateRequest, ReadsFromTheSourcePosition)
{
    // The program downloads into a BMallocIO; decoding starts at its
    // position.
    Bytes png = small_png();
    BMallocIO download;
    download.Write("junk", 4);
    download.Write(png.data(), png.size());
    // Skips the four junk bytes. The end of the test seeks back to 0, where the same data has no
    // known signature and is refused.
    download.Seek(4, SEEK_SET);
    BBitmapStream stream;
    ASSERT_EQ(BTranslatorRoster::Default()->Translate(&download, nullptr, nullptr, &stream,
                                                      B_TRANSLATOR_BITMAP),
              B_OK);
    BBitmap* bitmap = nullptr;
    ASSERT_EQ(stream.DetachBitmap(&bitmap), B_OK);
    EXPECT_EQ(pixel(*bitmap, 1, 0), bgra(21, 28, 35));
    delete bitmap;

    download.Seek(0, SEEK_SET);
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(&download, nullptr, nullptr, &stream,
                                                      B_TRANSLATOR_BITMAP),
              B_NO_TRANSLATOR);
}

TEST(TranslateRequest, StreamsOfEveryKindGiveTheSamePicture)
{
    // A download several read chunks long, from a BMallocIO (used in
    // place) and from a plain stream (read piece by piece).
    std::vector<uint8_t> rgb = photo_pixels(800, 600, 3);
    Bytes jpeg = encode_jpeg(800, 600, rgb.data(), JpegKind::kBaseline, 98);
    // Makes sure the file is longer than three blocks of 64 KB, so that reading it piece by piece
    // takes several rounds.
    ASSERT_GT(jpeg.size(), 3u * 65536);
    BMallocIO download;
    download.Write(jpeg.data(), jpeg.size());
    download.Seek(0, SEEK_SET);
    BMemoryIO plain(static_cast<const void*>(jpeg.data()), jpeg.size());
    BBitmap* bitmaps[2] = {};
    BPositionIO* sources[2] = {&download, &plain};
    for (int i = 0; i < 2; i++) {
        BBitmapStream stream;
        ASSERT_EQ(BTranslatorRoster::Default()->Translate(sources[i], nullptr, nullptr, &stream,
                                                          B_TRANSLATOR_BITMAP),
                  B_OK);
        ASSERT_EQ(stream.DetachBitmap(&bitmaps[i]), B_OK);
    }
    std::unique_ptr<BBitmap> a(bitmaps[0]), b(bitmaps[1]);
    int w = 0, h = 0;
    std::vector<uint8_t> expected = reference_decode_jpeg(jpeg, &w, &h);
    // Equal lengths mean that the rows have no padding (800 * 4 * 600 = 1920000 bytes), so the
    // buffers can be compared in one go.
    ASSERT_EQ(size_t(a->BitsLength()), expected.size());
    EXPECT_EQ(memcmp(a->Bits(), expected.data(), expected.size()), 0);
    EXPECT_EQ(memcmp(b->Bits(), expected.data(), expected.size()), 0);
}

TEST(TranslateRequest, TranslatorNamedInInfoMustMatch)
{
    Bytes png = small_png();
    translator_info info;
    BMemoryIO probe(static_cast<const void*>(png.data()), png.size());
    ASSERT_EQ(BTranslatorRoster::Default()->Identify(&probe, nullptr, &info), B_OK);
    EXPECT_STREQ(info.MIME, "image/png");
    // Identify must put the position back to the start, because the same source is passed on to
    // Translate below.
    EXPECT_EQ(probe.Position(), 0);

    BBitmapStream stream;
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(&probe, &info, nullptr, &stream,
                                                      B_TRANSLATOR_BITMAP),
              B_OK);
    Bytes jpeg = small_jpeg();
    BMemoryIO other(static_cast<const void*>(jpeg.data()), jpeg.size());
    // The info still names the PNG translator, so a valid JPEG is refused instead of going to
    // another translator.
    EXPECT_EQ(BTranslatorRoster::Default()->Translate(&other, &info, nullptr, &stream,
                                                      B_TRANSLATOR_BITMAP),
              B_NO_TRANSLATOR);
}

TEST(TranslateThreads, ConcurrentDecodesAgree)
{
    const int w = 160, h = 120;
    std::vector<uint8_t> rgb = photo_pixels(w, h);
    Bytes jpeg = encode_jpeg(w, h, rgb.data(), JpegKind::kProgressive);
    status_t status;
    auto reference = decode(jpeg, &status);
    ASSERT_EQ(status, B_OK);

    // Plain bools are separate memory locations, so the threads can write their own elements
    // without a lock. A vector of bool would pack them into shared words.
    bool same[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        // The index is captured by value because the loop changes t while the threads run. The
        // rest is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            bool ok = true;
            for (int i = 0; i < 10 && ok; i++) {
                status_t s;
                auto bitmap = decode(jpeg, &s);
                // The status is tested first, so a failed decode, which returns null, is never
                // dereferenced. The loop then stops at that first failure.
                ok = s == B_OK &&
                     memcmp(bitmap->Bits(), reference->Bits(), reference->BitsLength()) == 0;
            }
            same[t] = ok;
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (bool ok : same)
        EXPECT_TRUE(ok);
}

} // namespace
