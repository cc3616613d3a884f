/*
 * Checks strings, lists, memory streams, locks and error codes by direct calls on small fixed
 * inputs. Each test builds its own objects and shares nothing with the others, so they can run in
 * any order. The locker test adds threads because the owner can lock again, and only another
 * thread can see the lock as taken.
 */
#include <gtest/gtest.h>

#include <Autolock.h>
#include <DataIO.h>
#include <List.h>
#include <Locker.h>
#include <String.h>

#include <atomic>
#include <thread>

TEST(BString, BuildsAndSearches)
{
    BString s("Hello");
    s << ", " << 42 << " " << (int64)-7;
    EXPECT_STREQ(s.String(), "Hello, 42 -7");
    EXPECT_EQ(s.FindFirst("l"), 2);
    EXPECT_EQ(s.FindLast("l"), 3);
    EXPECT_EQ(s.FindFirst("xyz"), B_ERROR);
    // The '4' stands at index 7 of "Hello, 42 -7", so a search that starts at 8 misses it.
    EXPECT_EQ(s.FindFirst('4', 8), B_ERROR);
    // Removing two characters at 5 gives "Hello42 -7", and cutting to 7 leaves "Hello42".
    s.Remove(5, 2).Truncate(7);
    EXPECT_STREQ(s.String(), "Hello42");
    BString r("a.b.c");
    r.ReplaceAll(".", "::");
    EXPECT_STREQ(r.String(), "a::b::c");
    r.ReplaceAll("a", "aa"); // replacement holding the pattern must not loop
    EXPECT_STREQ(r.String(), "aa::b::c");
    EXPECT_EQ(BString("ABC").ICompare("abc"), 0);
    EXPECT_LT(BString("abc").Compare("abd"), 0);
    EXPECT_STREQ(BString(nullptr).String(), "");
}

TEST(BString, LockBufferTakesLengthFromNul)
{
    BString s;
    char* p = s.LockBuffer(10);
    strcpy(p, "abc");
    // No length is passed, so it has to be measured up to the terminator: 3, not the 10 asked for.
    s.UnlockBuffer();
    EXPECT_EQ(s.Length(), 3);
    EXPECT_STREQ(s.String(), "abc");
}

TEST(BList, InsertRemoveIndex)
{
    int a, b, c;
    BList l;
    l.AddItem(&a);
    l.AddItem(&c);
    EXPECT_TRUE(l.AddItem(&b, 1));
    // The list holds three items, so index 5 lies past the end and the insert is refused.
    EXPECT_FALSE(l.AddItem(&b, 5));
    EXPECT_EQ(l.IndexOf(&b), 1);
    // The cast picks removal by index; a bare 0 could also be read as a null item pointer.
    EXPECT_EQ(l.RemoveItem((int32)0), &a);
    EXPECT_EQ(l.ItemAt(5), nullptr);
    EXPECT_TRUE(l.RemoveItem(&c));
    EXPECT_EQ(l.CountItems(), 1);
}

TEST(BMallocIO, GrowsSeeksAndCutsBack)
{
    BMallocIO io;
    EXPECT_EQ(io.Write("hello", 5), 5);
    // Seeking past the end is allowed. The byte written at 10 makes the length 11, and the gap
    // from 5 to 9 reads as zeros.
    EXPECT_EQ(io.Seek(10, SEEK_SET), 10);
    EXPECT_EQ(io.Write("x", 1), 1);
    EXPECT_EQ(io.BufferLength(), 11u);
    EXPECT_EQ(((const char*)io.Buffer())[7], 0);
    // The cut pulls the position back from 11 to 3, so the next write lands right after "hel".
    EXPECT_EQ(io.SetSize(3), B_OK);
    EXPECT_EQ(io.Position(), 3);
    EXPECT_EQ(io.Write("p", 1), 1);
    EXPECT_EQ(std::string((const char*)io.Buffer(), io.BufferLength()), "help");
    char buf[8];
    io.Seek(0, SEEK_SET);
    EXPECT_EQ(io.Read(buf, 8), 4);
    EXPECT_EQ(io.Read(buf, 8), 0);
}

TEST(BLocker, RecursiveAndTimesOutForOthers)
{
    BLocker lock("test lock");
    ASSERT_TRUE(lock.Lock());
    ASSERT_TRUE(lock.Lock());
    EXPECT_EQ(lock.CountLocks(), 2);
    std::atomic<status_t> other{B_OK};
    bigtime_t start = system_time();
    std::thread t([&] { other = lock.LockWithTimeout(50000); });
    t.join();
    EXPECT_EQ(other.load(), B_TIMED_OUT);
    // Allows 5 ms of slack below the 50 ms time-out.
    EXPECT_GE(system_time() - start, 45000);
    // Two locks need two unlocks; after the first the lock is still held.
    lock.Unlock();
    EXPECT_TRUE(lock.IsLocked());
    lock.Unlock();
    EXPECT_FALSE(lock.IsLocked());
    std::thread t2([&] {
        BAutolock a(lock);
        other = a.IsLocked() ? B_OK : B_ERROR;
    });
    t2.join();
    EXPECT_EQ(other.load(), B_OK);
    EXPECT_EQ(lock.CountLocks(), 0);
}

TEST(Errors, DistinctTexts)
{
    EXPECT_STRNE(status_text(B_TIMED_OUT), status_text(B_INTERRUPTED));
    EXPECT_EQ(B_FROM_POSIX_ERROR(ENOENT), B_ENTRY_NOT_FOUND);
    EXPECT_STREQ(status_text(B_FROM_POSIX_ERROR(ENOTSOCK)), strerror(ENOTSOCK));
    EXPECT_LT(B_BAD_SEM_ID, 0);
    EXPECT_NE(B_BAD_SEM_ID, B_BAD_THREAD_ID);
}
