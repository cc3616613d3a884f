// BMessage: typed fields, one type per name, and the flattened form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <DataIO.h>
#include <Message.h>
#include <String.h>

namespace
{

// Sizes the buffer by FlattenedSize and flattens into exactly that, so a wrong size shows up here.
// It uses EXPECT because ASSERT cannot be used in a function that returns a value.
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
    // A second value under the same name, which the reading half fetches by index 1.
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
    // Only the address is stored, not what it points to, so it means something only inside this
    // process.
    ASSERT_EQ(m.AddPointer("ptr", &m), B_OK);
    const uint8 raw[] = {0, 1, 2, 255};
    ASSERT_EQ(m.AddData("raw", 'RAWT', raw, sizeof(raw)), B_OK);

    std::vector<char> bytes = Flat(m);
    BMessage out;
    ASSERT_EQ(out.Unflatten(bytes.data(), bytes.size()), B_OK);
    EXPECT_EQ(out.what, (uint32)'abcd');
    // Sixteen values were added, but "i32" and "s" hold two each, which leaves 14 names.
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
    // Index 1 is read before the call without an index, which must then give the first value,
    // -320000.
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
    // Flattening the copy gives the same bytes again, so field order and encoding survive too, not
    // just the values.
    EXPECT_EQ(Flat(out), bytes);
}

namespace
{

// A small message whose every field shape appears once.
BMessage Small()
{
    // Flattens to 116 bytes: a header of 20, then fields of 21, 20 and 55, the last holding the
    // 38-byte inner message. The damage tests below depend on this order and on these sizes.
    BMessage m('smal');
    m.AddInt32("n", 1);
    m.AddString("s", "ab");
    BMessage inner('in  ');
    inner.AddBool("b", true);
    m.AddMessage("m", &inner);
    return m;
}

// Copies byte by byte, because a name of one letter puts the words after it at unaligned offsets
// such as 29 and 33. The value is in the host's byte order.
uint32 Get32(const std::vector<char>& b, size_t at)
{
    uint32 v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

void Put32(std::vector<char>& b, size_t at, uint32 v)
{
    memcpy(b.data() + at, &v, 4);
}

} // namespace

// Cuts the data at every length from 0 to one byte short of the whole, for both the buffer and the
// stream reader.
TEST(Message, EveryTruncationIsRejectedAndLeavesTheMessageEmpty)
{
    std::vector<char> bytes = Flat(Small());
    for (size_t len = 0; len < bytes.size(); len++) {
        // Filled beforehand, so finding it empty proves that a failed read clears old content and
        // the old code.
        BMessage m('old ');
        m.AddInt32("old", 1);
        status_t err = m.Unflatten(bytes.data(), len);
        // Too short to tell it is a message at all, or a damaged one.
        EXPECT_EQ(err, len < 4 ? B_BAD_VALUE : B_BAD_DATA) << "length " << len;
        EXPECT_TRUE(m.IsEmpty()) << "length " << len;
        EXPECT_EQ(m.what, 0u) << "length " << len;

        // The same through a stream that ends early.
        BMemoryIO stream(bytes.data(), len);
        BMessage s;
        EXPECT_NE(s.Unflatten(&stream), B_OK) << "stream length " << len;
    }
    BMessage whole;
    // The control: the same bytes at full length are accepted, so the failures above come from the
    // cut alone.
    EXPECT_EQ(whole.Unflatten(bytes.data(), bytes.size()), B_OK);
}

TEST(Message, DamagedLengthsAndCountsAreRejected)
{
    const std::vector<char> good = Flat(Small());
    // Offsets in the flattened Small(): header 20 bytes, then field "n".
    const size_t kTotal = 12, kFields = 16, kNameLen = 24, kCount = 29, kValueSize = 33;
    // Each row overwrites one 32-bit word at offset at in a fresh copy of good data. For example,
    // "one field too many" writes 4 where Small() has 3 fields.
    struct Case {
        const char* what;
        size_t at;
        uint32 value;
    } cases[] = {
        {"total larger than input", kTotal, (uint32)good.size() + 1},
        {"total smaller than content", kTotal, (uint32)good.size() - 1},
        {"total below the header", kTotal, 4},
        {"total absurd", kTotal, 0xffffffffu},
        {"one field too many", kFields, 4},
        {"field count absurd", kFields, 0x7fffffffu},
        {"name runs past the end", kNameLen, 0x10000},
        {"name length absurd", kNameLen, 0xfffffff0u},
        {"no values", kCount, 0},
        {"value count absurd", kCount, 0x40000000u},
        {"int32 of 3 bytes", kValueSize, 3},
        {"value size absurd", kValueSize, 0xffffffffu},
        {"bad magic", 0, 0x12345678},
        {"unknown version", 4, 2},
    };
    // Stops the test if the layout moves. Otherwise the rows would damage other bytes than they
    // name and could pass for the wrong reason.
    ASSERT_EQ(Get32(good, kValueSize), 4u); // the layout the table assumes
    ASSERT_EQ(Get32(good, kNameLen), 1u);
    for (const Case& c : cases) {
        std::vector<char> bytes = good;
        Put32(bytes, c.at, c.value);
        BMessage m;
        EXPECT_NE(m.Unflatten(bytes.data(), bytes.size()), B_OK) << c.what;
        EXPECT_TRUE(m.IsEmpty()) << c.what;
    }

    // Bytes that decode but break the rules: a string without its NUL, two
    // fields with one name, a nested message that is damaged.
    BMessage str('x   ');
    str.AddString("s", "abc");
    std::vector<char> bytes = Flat(str);
    // The last byte of the data is the NUL that ends "abc", so now the string has no end.
    bytes.back() = 'd';
    BMessage m;
    EXPECT_EQ(m.Unflatten(bytes.data(), bytes.size()), B_BAD_DATA);

    BMessage two('x   ');
    two.AddInt32("a", 1);
    two.AddInt32("b", 2);
    bytes = Flat(two);
    bytes[20 + 8] = 'a'; // the second name becomes "a" too
    // From the first name at 28, skip 1 byte of name, 4 of count, 4 of value size and 4 of value
    // to reach the next field at 41; its name is 8 further on, at 49.
    bytes[20 + 8 + 1 + 4 + 4 + 4 + 8] = 'a';
    EXPECT_EQ(m.Unflatten(bytes.data(), bytes.size()), B_BAD_DATA);

    bytes = Flat(Small());
    // The nested message (38 bytes) ends the data; change its own total.
    bytes[bytes.size() - 38 + 12] ^= 0x01;
    // The nested size is a header of 20, 17 bytes before the value and 1 for the bool. On a
    // little-endian host the flipped bit turns its total of 38 into 39, which disagrees with the
    // size the outer field gives.
    EXPECT_NE(m.Unflatten(bytes.data(), bytes.size()), B_OK);
}

TEST(Message, StreamWithALyingSizeFailsWithoutTakingThatMemory)
{
    std::vector<char> bytes = Flat(Small());
    Put32(bytes, 12, B_MESSAGE_MAX_FLAT_SIZE); // claims 256 MiB, holds ~100 bytes
    // The stream really ends after the true bytes, so a reader that believes the header runs out
    // of data.
    BMemoryIO stream(bytes.data(), bytes.size());
    BMessage m;
    EXPECT_EQ(m.Unflatten(&stream), B_BAD_DATA);

    // A good stream round trip, with a second message behind the first.
    BMallocIO io;
    ASSERT_EQ(Small().Flatten(&io), B_OK);
    BMessage second('2nd ');
    ASSERT_EQ(second.Flatten(&io), B_OK);
    io.Seek(0, SEEK_SET);
    BMessage a, b;
    ASSERT_EQ(a.Unflatten(&io), B_OK);
    // Works only if the first read took exactly its own bytes and left the stream at the start of
    // the second message.
    ASSERT_EQ(b.Unflatten(&io), B_OK);
    EXPECT_EQ(Flat(a), Flat(Small()));
    EXPECT_EQ(b.what, (uint32)'2nd ');
}

// Wraps a message in another until adding is refused, then reads back the deepest one that could
// be built.
TEST(Message, NestingIsBoundedOnBothSides)
{
    BMessage m('leaf');
    int depth = 1;
    status_t err = B_OK;
    // The limit of 200 only ends the loop if nothing ever refuses.
    while (err == B_OK && depth < 200) {
        BMessage outer('nest');
        err = outer.AddMessage("m", &m);
        if (err == B_OK) {
            // Reached only on success, so m stays the deepest valid message after the refusal. The
            // leaf counts as level 1.
            m = outer;
            depth++;
        }
    }
    EXPECT_EQ(err, B_BAD_VALUE);
    EXPECT_EQ(depth, (int)B_MESSAGE_MAX_DEPTH);
    // Whatever could be built can be read back.
    std::vector<char> bytes = Flat(m);
    BMessage back;
    EXPECT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
}

TEST(Message, ANameHoldsOneType)
{
    BMessage m;
    ASSERT_EQ(m.AddInt32("x", 5), B_OK);
    EXPECT_EQ(m.AddString("x", "five"), B_BAD_TYPE);
    EXPECT_EQ(m.AddInt64("x", 5), B_BAD_TYPE);
    EXPECT_EQ(m.ReplaceString("x", "five"), B_BAD_TYPE);

    // Recognisable start values, to show that a failed Find leaves the caller's variable alone.
    const char* s = "untouched";
    int64 i64 = 42;
    int32 i32 = 0;
    EXPECT_EQ(m.FindString("x", &s), B_BAD_TYPE);
    EXPECT_STREQ(s, "untouched");
    EXPECT_EQ(m.FindInt64("x", &i64), B_BAD_TYPE);
    EXPECT_EQ(i64, 42);
    EXPECT_EQ(m.FindInt32("missing", &i32), B_NAME_NOT_FOUND);
    // Name and type fit, but the only value is at index 0, so the index is what gets reported.
    EXPECT_EQ(m.FindInt32("x", 1, &i32), B_BAD_INDEX);
    EXPECT_FALSE(m.HasString("x"));
    EXPECT_TRUE(m.HasInt32("x"));
    EXPECT_FALSE(m.HasInt32("x", 1));

    type_code type;
    int32 count;
    // The refused adds above did no harm: the field is still int32, takes another value and then
    // counts 2.
    ASSERT_EQ(m.AddInt32("x", 6), B_OK);
    EXPECT_EQ(m.GetInfo("x", &type, &count), B_OK);
    EXPECT_EQ(type, (type_code)B_INT32_TYPE);
    EXPECT_EQ(count, 2);
}

TEST(Message, ReplaceRemoveAndInfo)
{
    BMessage m('edit');
    m.AddString("a", "1");
    m.AddString("a", "2");
    m.AddFloat("b", 1.0f);
    m.AddRect("c", BRect(0, 0, 1, 1));

    EXPECT_EQ(m.ReplaceString("a", 1, "two"), B_OK);
    // Two values have indexes 0 and 1. Index 2 is refused and not appended.
    EXPECT_EQ(m.ReplaceString("a", 2, "three"), B_BAD_INDEX);
    EXPECT_EQ(m.ReplaceFloat("none", 2.0f), B_NAME_NOT_FOUND);
    BString s;
    EXPECT_EQ(m.FindString("a", 1, &s), B_OK);
    EXPECT_EQ(s, "two");

    const char* name;
    type_code type;
    int32 count;
    // The index counts only names of the given type, so "b" is number 0 among floats although it
    // was added second.
    EXPECT_EQ(m.GetInfo(B_FLOAT_TYPE, 0, &name, &type, &count), B_OK);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(m.GetInfo(B_ANY_TYPE, 2, &name, &type, &count), B_OK);
    EXPECT_STREQ(name, "c");
    EXPECT_EQ(type, (type_code)B_RECT_TYPE);
    EXPECT_EQ(m.GetInfo(B_ANY_TYPE, 3, &name, &type, &count), B_BAD_INDEX);
    // Counts names and not values: "a" holds two strings and counts once.
    EXPECT_EQ(m.CountNames(B_STRING_TYPE), 1);

    EXPECT_EQ(m.RemoveData("a", 0), B_OK);
    EXPECT_EQ(m.FindString("a", &s), B_OK);
    // Removing index 0 moved the second value down into its place.
    EXPECT_EQ(s, "two");
    EXPECT_EQ(m.RemoveData("a", 0), B_OK); // the last value takes the name
    EXPECT_FALSE(m.HasString("a"));
    EXPECT_EQ(m.AddInt32("a", 3), B_OK); // so the name is free for a new type
    EXPECT_EQ(m.RemoveName("b"), B_OK);
    EXPECT_EQ(m.RemoveName("b"), B_NAME_NOT_FOUND);
    // What remains is "c" and the new "a".
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 2);

    // Copied before the original is emptied, so the checks below show that the two share nothing.
    BMessage copy(m);
    m.MakeEmpty();
    EXPECT_TRUE(m.IsEmpty());
    // Emptying removes the fields and keeps the code, unlike the failed Unflatten tested above,
    // which sets it to 0.
    EXPECT_EQ(m.what, (uint32)'edit');
    EXPECT_EQ(copy.CountNames(B_ANY_TYPE), 2);
    m = copy;
    EXPECT_EQ(Flat(m), Flat(copy));
}

TEST(Message, DropMarkTravelsWithCopiesButNotWithTheBytes)
{
    BMessage m(B_SIMPLE_DATA);
    EXPECT_FALSE(m.WasDropped());
    m.SetDropPoint(BPoint(100, 50), BPoint(2, 3));
    BMessage copy(m);
    EXPECT_TRUE(copy.WasDropped());
    BPoint offset;
    EXPECT_EQ(copy.DropPoint(&offset), BPoint(100, 50));
    EXPECT_EQ(offset, BPoint(2, 3));
    std::vector<char> bytes = Flat(m);
    BMessage back;
    ASSERT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
    // The drop mark is not among the flattened bytes, so a message read back looks as if it was
    // never dropped.
    EXPECT_FALSE(back.WasDropped());
    EXPECT_FALSE(m.IsSourceWaiting());
}

TEST(Message, AddDataRefusesValuesThatWouldNotReadBack)
{
    BMessage m;
    // Three bytes fit neither a 4-byte int32 nor a rectangle.
    const uint8 three[3] = {1, 2, 3};
    EXPECT_EQ(m.AddData("i", B_INT32_TYPE, three, 3), B_BAD_VALUE);
    EXPECT_EQ(m.AddData("r", B_RECT_TYPE, three, 3), B_BAD_VALUE);

    std::vector<char> nested = Flat(Small());
    // One byte short of what the nested header states. The push_back below tries the opposite, one
    // byte too many.
    EXPECT_EQ(m.AddData("m", B_MESSAGE_TYPE, nested.data(), nested.size() - 1), B_BAD_VALUE);
    nested.push_back(0); // one byte the nested header does not count
    EXPECT_EQ(m.AddData("m", B_MESSAGE_TYPE, nested.data(), nested.size()), B_BAD_VALUE);
    nested.pop_back();
    ASSERT_EQ(m.AddData("m", B_MESSAGE_TYPE, nested.data(), nested.size()), B_OK);

    // Text without its NUL is stored with one, so Find hands out a C string.
    ASSERT_EQ(m.AddData("s", B_STRING_TYPE, "abc", 3), B_OK);
    const char* s;
    ASSERT_EQ(m.FindString("s", &s), B_OK);
    // The 3 passed to AddData left the NUL out, yet the text read back ends properly.
    EXPECT_STREQ(s, "abc");

    std::vector<char> bytes = Flat(m);
    BMessage back;
    ASSERT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
    BMessage inner;
    ASSERT_EQ(back.FindMessage("m", &inner), B_OK);
    EXPECT_EQ(Flat(inner), Flat(Small()));
}
