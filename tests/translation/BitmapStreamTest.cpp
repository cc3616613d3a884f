// BBitmapStream as the holder of a decoded bitmap and as a byte stream of
// the flattened bitmap format.

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <TranslatorRoster.h>

#include "ImageFixtures.h"

namespace
{

Bytes rgba_png()
{
    PngShape s;
    s.width = 3;
    s.height = 2;
    s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int i = 0; i < 3 * 2 * 4; i++)
        s.rows.push_back(uint8_t(i * 11));
    return encode_png(s);
}

TEST(BitmapStream, DetachHandsOverOnce)
{
    BBitmap* bitmap = new BBitmap(BRect(0, 0, 3, 3), B_RGB32);
    BBitmapStream stream(bitmap);
    BBitmap* out = nullptr;
    ASSERT_EQ(stream.DetachBitmap(&out), B_OK);
    EXPECT_EQ(out, bitmap);
    EXPECT_EQ(stream.DetachBitmap(&out), B_ERROR);
    EXPECT_EQ(stream.Size(), 0);
    delete out;
    // A stream deletes what was never detached (the leak checker watches).
    BBitmapStream owner(new BBitmap(BRect(0, 0, 1, 1), B_RGB32));
}

TEST(BitmapStream, TranslatingTwiceReplacesTheBitmap)
{
    Bytes png = rgba_png();
    BBitmapStream stream;
    for (int i = 0; i < 2; i++) {
        BMemoryIO input(static_cast<const void*>(png.data()), png.size());
        ASSERT_EQ(BTranslatorRoster::Default()->Translate(&input, nullptr, nullptr, &stream,
                                                          B_TRANSLATOR_BITMAP),
                  B_OK);
    }
    BBitmap* out = nullptr;
    ASSERT_EQ(stream.DetachBitmap(&out), B_OK);
    EXPECT_EQ(out->ColorSpace(), B_RGBA32);
    delete out;
}

TEST(BitmapStream, FlattenedBytesRoundTrip)
{
    // A destination that is not a BBitmapStream receives the flattened
    // bitmap; writing those bytes into a stream rebuilds the same bitmap.
    Bytes png = rgba_png();
    BMemoryIO input(static_cast<const void*>(png.data()), png.size());
    BMallocIO flat;
    ASSERT_EQ(BTranslatorRoster::Default()->Translate(&input, nullptr, nullptr, &flat,
                                                      B_TRANSLATOR_BITMAP),
              B_OK);
    ASSERT_EQ(flat.BufferLength(), BBitmapStream::kHeaderSize + 3 * 2 * 4);
    const uint8_t* bytes = static_cast<const uint8_t*>(flat.Buffer());
    EXPECT_EQ(memcmp(bytes, "bits", 4), 0);

    BBitmapStream stream;
    // In pieces, the way a translator writes: part of the header first.
    ASSERT_EQ(stream.Write(bytes, 10), 10);
    ASSERT_EQ(stream.Write(bytes + 10, flat.BufferLength() - 10),
              ssize_t(flat.BufferLength() - 10));
    BBitmap* out = nullptr;
    ASSERT_EQ(stream.DetachBitmap(&out), B_OK);
    std::unique_ptr<BBitmap> rebuilt(out);
    EXPECT_EQ(rebuilt->Bounds(), BRect(0, 0, 2, 1));
    EXPECT_EQ(rebuilt->ColorSpace(), B_RGBA32);
    EXPECT_EQ(memcmp(rebuilt->Bits(), bytes + BBitmapStream::kHeaderSize, 24), 0);
    // Pixel (0, 0) is red 0, green 11, blue 22, alpha 33 in BGRA order.
    const uint8_t* p = static_cast<const uint8_t*>(rebuilt->Bits());
    EXPECT_EQ(p[0], 22);
    EXPECT_EQ(p[1], 11);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 33);

    // Reading the stream back gives the same bytes.
    BBitmapStream again(rebuilt.release());
    std::vector<uint8_t> read(flat.BufferLength() + 5);
    EXPECT_EQ(again.ReadAt(0, read.data(), read.size()), ssize_t(flat.BufferLength()));
    EXPECT_EQ(memcmp(read.data(), bytes, flat.BufferLength()), 0);
}

TEST(BitmapStream, BadHeadersAreRefused)
{
    uint8_t header[BBitmapStream::kHeaderSize] = {'b', 'i', 't', 's'};
    // Bounds 0,0 .. 1e9,0: absurd.
    float right = 1e9f;
    uint32_t word;
    memcpy(&word, &right, 4);
    for (int i = 0; i < 4; i++)
        header[12 + i] = uint8_t(word >> (24 - 8 * i));
    BBitmapStream stream;
    EXPECT_EQ(stream.WriteAt(0, header, sizeof(header)), B_ILLEGAL_DATA);
    header[0] = 'x';
    EXPECT_EQ(stream.WriteAt(0, header, sizeof(header)), B_BAD_DATA);
    // Rows before any header have nowhere to go.
    EXPECT_EQ(stream.WriteAt(BBitmapStream::kHeaderSize, header, 4), B_NO_INIT);
    BBitmap* out = nullptr;
    EXPECT_EQ(stream.DetachBitmap(&out), B_ERROR);
}

} // namespace
