// The comparer with real bitmaps: it keeps its own copy of the reference,
// so the frame that became the reference may be decoded into again, and
// the comparison run during the decode gives the plain loop's bytes.
#include "FrameComparer.h"
#include "FrameMaker.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

vesk::AutoPtr<BBitmap> FrameOf(const TestFrame& f)
{
    vesk::AutoPtr<BBitmap> b(new BBitmap(BRect(0, 0, f.frame.width - 1, f.frame.height - 1),
                                         B_BITMAP_NO_CLEAR, B_RGB32));
    for (int32 y = 0; y < f.frame.height; y++)
        memcpy((uint8*)b->Bits() + (size_t)y * b->BytesPerRow(),
               (const uint8*)f.frame.bits + (size_t)y * f.frame.bytesPerRow,
               (size_t)f.frame.width * 4);
    return b;
}

// The plain loop on the frames themselves: what the comparer must give.
std::vector<uint8> Oracle(const TestFrame& cur, const TestFrame& ref, float* value)
{
    uint8 fire[256];
    FillFireLevel(fire);
    TestDelta want(cur.frame.width, cur.frame.height);
    DeltaResult r;
    EXPECT_TRUE(DeltaCompareScalar(cur.frame, &ref.frame, want.image, DeltaSelection{0, 0, -1, -1},
                                   DeltaGain(1.0f), fire, &r));
    *value = r.value;
    std::vector<uint8> bytes;
    for (int32 y = 0; y < want.image.height; y++)
        for (int32 x = 0; x < want.image.width; x++)
            bytes.push_back(want.At(x, y));
    return bytes;
}

std::vector<uint8> DeltaBytes(const CompareResult& r)
{
    std::vector<uint8> bytes;
    const BBitmap* d = r.delta.Get();
    for (int32 y = 0; y < d->PixelHeight(); y++) {
        const uint8* row = (const uint8*)d->Bits() + (size_t)y * d->BytesPerRow();
        bytes.insert(bytes.end(), row, row + d->PixelWidth());
    }
    return bytes;
}

uint32 Bits(float f)
{
    uint32 u;
    memcpy(&u, &f, 4);
    return u;
}

TEST(FrameComparer, KeepsTheReferenceWhenItsFrameIsDecodedIntoAgain)
{
    const int32 W = 161, H = 99; // odd: the tails of every path
    TestFrame a(W, H), b(W, H);
    a.Photo(1);
    b.Photo(2, 3, true);
    float want;
    std::vector<uint8> wantDelta = Oracle(b, a, &want);
    ASSERT_GT(want, 0.0f);

    FrameComparer comparer;
    FrameSelection whole;
    const float high = 1e9f; // no alarm: the reference stays
    vesk::AutoPtr<BBitmap> first = FrameOf(a);
    CompareResult r;
    ASSERT_TRUE(comparer.CalcDeltaBitmap(first, whole, 1.0f, high, &r));
    EXPECT_TRUE(r.reference);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_EQ(DeltaBytes(r), std::vector<uint8>((size_t)(W / 2) * (H / 2), 0));
    // The comparer holds no frame: the one given is the caller's alone again.
    EXPECT_EQ(first.RefCount(), 1);
    EXPECT_EQ(comparer.Reference().Width(), W);

    // The next frame goes into the same buffer, compared as it is decoded
    // (bands of 16 rows) and without (the plain call): both as the plain
    // loop on the two frames, whatever the buffer held before.
    for (bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "during the decode" : "after it");
        memset(first->Bits(), 0x5a, first->BitsLength());
        if (streamed) {
            comparer.Prepare(whole, 1.0f);
            comparer.DecodeBegins(first.Get());
        }
        for (int32 y = 0; y < H; y++) {
            memcpy((uint8*)first->Bits() + (size_t)y * first->BytesPerRow(), b.Row(y),
                   (size_t)W * 4);
            if (streamed && (y + 1) % 16 == 0)
                comparer.RowsDecoded(y + 1);
        }
        if (streamed)
            comparer.RowsDecoded(H);
        ASSERT_TRUE(comparer.CalcDeltaBitmap(first, whole, 1.0f, high, &r));
        EXPECT_TRUE(r.compared);
        EXPECT_FALSE(r.reference);
        EXPECT_EQ(Bits(r.value), Bits(want));
        EXPECT_EQ(DeltaBytes(r), wantDelta);
        r = CompareResult(); // the difference image back to the comparer
    }
}

TEST(FrameComparer, AnAlarmFrameBecomesTheReference)
{
    TestFrame a(64, 48), b(64, 48);
    a.Fill(10, 10, 10);
    b.Fill(250, 250, 250);
    FrameComparer comparer;
    FrameSelection whole;
    CompareResult r;
    ASSERT_TRUE(comparer.CalcDeltaBitmap(FrameOf(a), whole, 1.0f, 0.5f, &r));
    ASSERT_TRUE(r.reference);
    vesk::AutoPtr<BBitmap> bright = FrameOf(b);
    ASSERT_TRUE(comparer.CalcDeltaBitmap(bright, whole, 1.0f, 0.5f, &r));
    EXPECT_TRUE(r.alarm);
    EXPECT_EQ(bright.RefCount(), 1);
    // The copy is what counts now, not the buffer it came from.
    memset(bright->Bits(), 0, bright->BitsLength());
    ASSERT_TRUE(comparer.CalcDeltaBitmap(FrameOf(b), whole, 1.0f, 0.5f, &r));
    EXPECT_FALSE(r.alarm);
    EXPECT_EQ(r.value, 0.0f);
    // A reset forgets it: the next frame is the reference again.
    comparer.Reset();
    EXPECT_TRUE(comparer.Reference().Empty());
    ASSERT_TRUE(comparer.CalcDeltaBitmap(FrameOf(a), whole, 1.0f, 0.5f, &r));
    EXPECT_TRUE(r.reference);
}

} // namespace
