#include <gtest/gtest.h>

#include <AutoPtr.h>

namespace {

// Counts its destructions, so a test sees an object deleted never, once or
// twice.
struct Tracked {
    explicit Tracked(int* deaths) : fDeaths(deaths) {}
    ~Tracked() { (*fDeaths)++; }
    int* fDeaths;
};

using Ptr = vesk::AutoPtr<Tracked>;

int32 CountInCall(Ptr byValue) { return byValue.RefCount(); }

TEST(AutoPtrTest, EmptyPointerHasItsOwnLink)
{
    Ptr empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(empty.RefCount(), 1);
    Ptr copy(empty);
    EXPECT_EQ(empty.RefCount(), 2);
    Ptr other;
    EXPECT_EQ(other.RefCount(), 1); // not shared with the first empty one
}

TEST(AutoPtrTest, CopiesShareAndTheLastReleaseDeletesOnce)
{
    int deaths = 0;
    {
        Ptr a(new Tracked(&deaths));
        EXPECT_EQ(a.RefCount(), 1);
        {
            Ptr b(a);
            Ptr c;
            c = b;
            EXPECT_EQ(a.RefCount(), 3);
            EXPECT_EQ(c.Get(), a.Get());
            EXPECT_EQ(CountInCall(a), 4); // passing by value shares too
            EXPECT_EQ(a.RefCount(), 3);
        }
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(a.RefCount(), 1);
        a = a; // self-assignment keeps it
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(a.RefCount(), 1);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(AutoPtrTest, AssigningAPointerReleasesTheOldLink)
{
    int firstDeaths = 0, secondDeaths = 0;
    Ptr holder(new Tracked(&firstDeaths));
    Ptr shared(holder);

    // The old object lives on in the other holder; the new one has a
    // Link of its own.
    holder = new Tracked(&secondDeaths);
    EXPECT_EQ(firstDeaths, 0);
    EXPECT_EQ(holder.RefCount(), 1);
    EXPECT_EQ(shared.RefCount(), 1);
    EXPECT_NE(holder.Get(), shared.Get());

    shared = new Tracked(&firstDeaths); // the last holder of the first object
    EXPECT_EQ(firstDeaths, 1);

    // Re-assigning the object already held must not delete it.
    Tracked* same = holder.Get();
    Ptr alias(holder);
    holder = same;
    EXPECT_EQ(secondDeaths, 0);
    EXPECT_EQ(holder.RefCount(), 2);

    holder = nullptr;
    alias = Ptr();
    EXPECT_EQ(secondDeaths, 1);
    EXPECT_TRUE(holder.IsNull());
    EXPECT_EQ(holder.RefCount(), 1);
}

TEST(AutoPtrTest, AssignmentBetweenPointersMovesTheCounts)
{
    int aDeaths = 0, bDeaths = 0;
    Ptr a(new Tracked(&aDeaths));
    Ptr b(new Tracked(&bDeaths));
    Ptr b2(b);
    b = a; // b's old object still held by b2
    EXPECT_EQ(bDeaths, 0);
    EXPECT_EQ(a.RefCount(), 2);
    EXPECT_EQ(b2.RefCount(), 1);
    b2 = a;
    EXPECT_EQ(bDeaths, 1);
    EXPECT_EQ(a.RefCount(), 3);
    EXPECT_EQ(aDeaths, 0);
}

TEST(AssertDeathTest, NamesTheConditionFileAndLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(VESK_ASSERT(1 + 1 == 3),
                 "^Assertion failed: 1 \\+ 1 == 3, file tests/misc/autoptr_test\\.cpp, line "
                 "[0-9]+\n$");
    int holds = 2;
    VESK_ASSERT(holds == 2); // a true condition does nothing
}

} // namespace
