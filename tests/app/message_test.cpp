// BMessage: typed fields, one type per name, and the flattened form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <DataIO.h>
#include <Message.h>
#include <String.h>

namespace
{

std::vector<char> Flat(const BMessage& m)
{
    std::vector<char> bytes(m.FlattenedSize());
    EXPECT_EQ(m.Flatten(bytes.data(), bytes.size()), B_OK);
    return bytes;
}

} // namespace

TEST(Message, RoundTripKeepsEveryTypeAndValue)
{
    BMessage inner('innr');
    inner.AddString("deep", "x");
    BMessage m('abcd');
    ASSERT_EQ(m.AddInt8("i8", -8), B_OK);
    ASSERT_EQ(m.AddInt16("i16", -1600), B_OK);
    ASSERT_EQ(m.AddInt32("i32", -320000), B_OK);
    ASSERT_EQ(m.AddInt32("i32", 7), B_OK);
    ASSERT_EQ(m.AddInt64("i64", -6400000000LL), B_OK);
    ASSERT_EQ(m.AddFloat("f", 1.5f), B_OK);
    ASSERT_EQ(m.AddDouble("d", -2.25), B_OK);
    ASSERT_EQ(m.AddBool("b", true), B_OK);
    ASSERT_EQ(m.AddString("s", "one"), B_OK);
    ASSERT_EQ(m.AddString("s", ""), B_OK);
    ASSERT_EQ(m.AddPoint("p", BPoint(3, -4)), B_OK);
    ASSERT_EQ(m.AddRect("r", BRect(1, 2, 30, 40)), B_OK);
    ASSERT_EQ(m.AddMessage("m", &inner), B_OK);
    entry_ref ref("/tmp/some file");
    ASSERT_EQ(m.AddRef("ref", &ref), B_OK);
    ASSERT_EQ(m.AddPointer("ptr", &m), B_OK);
    const uint8 raw[] = {0, 1, 2, 255};
    ASSERT_EQ(m.AddData("raw", 'RAWT', raw, sizeof(raw)), B_OK);

    std::vector<char> bytes = Flat(m);
    BMessage out;
    ASSERT_EQ(out.Unflatten(bytes.data(), bytes.size()), B_OK);
    EXPECT_EQ(out.what, (uint32)'abcd');
    EXPECT_EQ(out.CountNames(B_ANY_TYPE), 14);

    int8 i8;
    int16 i16;
    int32 i32;
    int64 i64;
    float f;
    double d;
    bool b;
    const char* s;
    BPoint p;
    BRect r;
    BMessage nested;
    entry_ref ref2;
    void* ptr;
    EXPECT_EQ(out.FindInt8("i8", &i8), B_OK);
    EXPECT_EQ(i8, -8);
    EXPECT_EQ(out.FindInt16("i16", &i16), B_OK);
    EXPECT_EQ(i16, -1600);
    EXPECT_EQ(out.FindInt32("i32", 1, &i32), B_OK);
    EXPECT_EQ(i32, 7);
    EXPECT_EQ(out.FindInt32("i32", &i32), B_OK);
    EXPECT_EQ(i32, -320000);
    EXPECT_EQ(out.FindInt64("i64", &i64), B_OK);
    EXPECT_EQ(i64, -6400000000LL);
    EXPECT_EQ(out.FindFloat("f", &f), B_OK);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(out.FindDouble("d", &d), B_OK);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(out.FindBool("b", &b), B_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(out.FindString("s", &s), B_OK);
    EXPECT_STREQ(s, "one");
    EXPECT_EQ(out.FindString("s", 1, &s), B_OK);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(out.FindPoint("p", &p), B_OK);
    EXPECT_EQ(p, BPoint(3, -4));
    EXPECT_EQ(out.FindRect("r", &r), B_OK);
    EXPECT_EQ(r, BRect(1, 2, 30, 40));
    EXPECT_EQ(out.FindMessage("m", &nested), B_OK);
    EXPECT_EQ(nested.what, (uint32)'innr');
    EXPECT_EQ(nested.FindString("deep", &s), B_OK);
    EXPECT_STREQ(s, "x");
    EXPECT_EQ(out.FindRef("ref", &ref2), B_OK);
    EXPECT_EQ(ref2.path, "/tmp/some file");
    EXPECT_EQ(out.FindPointer("ptr", &ptr), B_OK);
    EXPECT_EQ(ptr, (void*)&m);
    const void* data;
    ssize_t size;
    EXPECT_EQ(out.FindData("raw", 'RAWT', &data, &size), B_OK);
    ASSERT_EQ(size, (ssize_t)sizeof(raw));
    EXPECT_EQ(memcmp(data, raw, sizeof(raw)), 0);
    EXPECT_EQ(Flat(out), bytes);
}
