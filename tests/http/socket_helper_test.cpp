/*
 * Runs SocketHelper on one end of a local socket pair while the test plays the peer on the other
 * end, writing, closing or staying silent. Bytes travel through a real socket, so line splitting,
 * buffering, timeouts and partial sends behave as they would on a connection. The timeout is
 * static and shared by all helpers, so the fixture shortens it before each test and restores it
 * afterwards. Many tests also compare the exact text on stderr, because the reported message is
 * what tells one cause of failure from another.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <Diagnostics.h>
#include <OS.h>

#include "SocketHelper.h"

namespace
{

// A connected pair: the helper reads fds[0], the test writes fds[1].
class SocketHelperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // 0.2 seconds: long enough for local data to arrive, short enough for tests that wait it
        // out.
        SocketHelper::SetTimeout(200000);
        ResetDiagnostics(); // each case sees its own lines, not counts
    }
    void TearDown() override
    {
        SocketHelper::SetTimeout(SocketHelper::kDefaultTimeout);
        close(fds[0]);
        // ClosePeer leaves -1 here, so the descriptor isn't closed twice; by then its number could
        // belong to another file.
        if (fds[1] >= 0)
            close(fds[1]);
    }
    // Nothing reads while this writes, so the bytes must fit into the socket's buffer or the call
    // would block.
    void Feed(const std::string& bytes)
    {
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    void ClosePeer()
    {
        close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

struct LineCase {
    const char* name;
    std::string bytes;
    // Includes the terminating NUL: 4 leaves room for three characters. It must not exceed the 64
    // bytes of the buffer in the test.
    unsigned long maxlength;
    std::vector<std::string> lines;
};

// The fixture already derives from testing::Test, so the parameter comes from the interface class;
// TestWithParam would bring in that base a second time.
class LineReading : public SocketHelperTest, public testing::WithParamInterface<LineCase>
{
};

TEST_P(LineReading, SplitsLines)
{
    const LineCase& c = GetParam();
    Feed(c.bytes);
    // Closing before the first read makes the last ReadString meet the end of the stream at once
    // instead of waiting for the timeout.
    ClosePeer();
    SocketHelper helper(fds[0]);
    char line[64];
    for (const std::string& expected : c.lines) {
        ASSERT_TRUE(helper.ReadString(line, c.maxlength)) << expected;
        EXPECT_EQ(std::string(line), expected);
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(helper.ReadString(line, c.maxlength));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SocketHelper::ReadString(): got 0 bytes in non-blocked mode\n");
}

// Carriage returns are dropped wherever they stand and take no room. A line feed right after a
// full buffer is consumed with it: "abcdef" with room for three gives "abc" and "def", and no
// empty line after them. Bytes without a line feed at the end of the stream don't count as a line.
// In NulIsStored the comparison stops at the NUL, so only "a" is seen.
INSTANTIATE_TEST_SUITE_P(
    Table, LineReading,
    testing::Values(LineCase{"CrLf", "abc\r\ndef\n", 64, {"abc", "def"}},
                    LineCase{"CrInside", "a\rb\n", 64, {"ab"}},
                    LineCase{"EmptyLine", "\nx\n", 64, {"", "x"}},
                    LineCase{"LongLineInPieces", "abcdef\n", 4, {"abc", "def"}},
                    LineCase{"LfAtTheLimit", "abc\n", 4, {"abc"}},
                    LineCase{"CrDroppedWhenFull", "abc\r\n", 4, {"abc"}},
                    LineCase{"MinimalRoom", "ab\n", 2, {"a", "b"}},
                    LineCase{"LineWithoutEnd", "abc", 64, {}},
                    LineCase{"NulIsStored", std::string("a\0b\n", 4), 64, {"a"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(SocketHelperTest, BufferedBytesComeFirst)
{
    Feed("status\nBODY");
    SocketHelper helper(fds[0]);
    BString line;
    ASSERT_TRUE(helper.ReadString(&line));
    EXPECT_STREQ(line.String(), "status");

    // The rest of the first refill comes without touching the socket,
    // even when fewer bytes than asked for are held.
    Feed("MORE");
    char buffer[64];
    ASSERT_EQ(helper.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "BO");
    ASSERT_EQ(helper.Read(buffer, sizeof(buffer)), 2);
    EXPECT_EQ(std::string(buffer, 2), "DY");
    // Only now is the helper's own buffer empty, so this read goes to the socket.
    ASSERT_EQ(helper.Read(buffer, sizeof(buffer)), 4);
    EXPECT_EQ(std::string(buffer, 4), "MORE");
}

TEST_F(SocketHelperTest, LongLineIntoStringIsCutAt4095)
{
    Feed(std::string(5000, 'x') + "\n");
    SocketHelper helper(fds[0]);
    BString line;
    ASSERT_TRUE(helper.ReadString(&line));
    EXPECT_EQ(line.Length(), 4095);
    ASSERT_TRUE(helper.ReadString(&line));
    // The remaining 905 characters come as the next line, without the line feed.
    EXPECT_EQ(line.Length(), 5000 - 4095);
}

TEST_F(SocketHelperTest, SilenceFailsAfterTheTimeout)
{
    SocketHelper helper(fds[0]);
    char buffer[16];
    // Filled beforehand to show that a failed read clears the string.
    BString line("old");

    testing::internal::CaptureStderr();
    bigtime_t start = system_time();
    EXPECT_FALSE(helper.ReadString(&line));
    bigtime_t waited = system_time() - start;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SocketHelper::ReadString(): got 0 bytes in non-blocked mode\n");
    EXPECT_TRUE(line.IsEmpty());
    // Allows 10 milliseconds less than the timeout for imprecise timing.
    EXPECT_GE(waited, 190000);

    testing::internal::CaptureStderr();
    EXPECT_EQ(helper.Read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SocketHelper::Read(): got 0 bytes\n");
    EXPECT_EQ(helper.ReadWithTimeout(buffer, sizeof(buffer)), 0);
}

TEST_F(SocketHelperTest, WakeUpEndsAWaitAtOnce)
{
    // With ten seconds to wait, a return within two can only come from the signal.
    SocketHelper::SetTimeout(10000000);
    WakeUp wake;
    SocketHelper helper(fds[0], &wake);
    std::thread waker([&] {
        // Gives ReadString time to start waiting. The outcome is the same if the signal comes
        // first, since it lasts until Reset.
        snooze(50000);
        wake.Signal();
    });
    char line[16];
    testing::internal::CaptureStderr();
    bigtime_t start = system_time();
    EXPECT_FALSE(helper.ReadString(line, sizeof(line)));
    EXPECT_LT(system_time() - start, 2000000);
    waker.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SocketHelper::ReadString(): could not get data in non-blocked mode\n");

    // Once woken, every later read fails at once too, data or not.
    Feed("x");
    char buffer[4];
    testing::internal::CaptureStderr();
    EXPECT_EQ(helper.Read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SocketHelper::Read(): recv failed\n");

    // Reset makes it usable again: the byte is still there.
    wake.Reset();
    EXPECT_EQ(helper.Read(buffer, sizeof(buffer)), 1);
}

TEST_F(SocketHelperTest, SendDeliversEverythingPastAFullBuffer)
{
    // Far more than the socket buffers hold: Send waits for room and goes on.
    std::string big(4 * 1024 * 1024, 'q');
    // Marks every 997th byte with a changing letter, 'a', 'j', 's' and so on, so that lost or
    // swapped blocks show in the comparison.
    for (size_t i = 0; i < big.size(); i += 997)
        big[i] = (char)('a' + i % 26);
    std::string got;
    // Must run beside Send, which can't finish until someone empties the socket. The main thread
    // looks at the collected bytes only after the join.
    std::thread reader([&] {
        char buffer[65536];
        ssize_t n;
        while (got.size() < big.size() && (n = read(fds[1], buffer, sizeof(buffer))) > 0)
            got.append(buffer, n);
    });
    SocketHelper::SetTimeout(5000000);
    SocketHelper helper(fds[0]);
    EXPECT_TRUE(helper.Send(big.data(), big.size()));
    reader.join();
    // Compared as a plain condition, since EXPECT_EQ would print both strings of 4 MiB on a
    // mismatch.
    EXPECT_TRUE(got == big);
}

TEST_F(SocketHelperTest, SendToAClosedPeerFails)
{
    ClosePeer();
    SocketHelper helper(fds[0]);
    testing::internal::CaptureStderr();
    // No SIGPIPE: the failure is reported and the program goes on.
    EXPECT_FALSE(helper.Send("x", 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SocketHelper::Send(): send failed\n");
}

TEST_F(SocketHelperTest, ConstructorMakesTheSocketNonBlocking)
{
    SocketHelper helper(fds[0]);
    EXPECT_NE(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(SocketHelperTest, RefusedNonBlockingIsReported)
{
    testing::internal::CaptureStderr();
    // An invalid descriptor makes the change of mode fail; the constructor reports this and still
    // returns.
    SocketHelper helper(-1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SocketHelper::SocketHelper(): could not set socket to non-blocking\n");
}

// Each statement runs in a child process that has to die with the given text on stderr, so the
// helper and the descriptors here stay usable for the next one. A maxlength of 1 would hold only
// the terminator and a read could never advance.
TEST(SocketHelperDeath, PreconditionsAreFatal)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    SocketHelper helper(fds[0]);
    char line[4];
    EXPECT_DEATH(helper.ReadString(NULL, 4), "string != NULL");
    EXPECT_DEATH(helper.ReadString(line, 1), "maxlength > 1");
    EXPECT_DEATH(helper.Send(NULL, 1), "buffer != NULL");
    EXPECT_DEATH(helper.Send("x", 0), "length > 0");
    close(fds[0]);
    close(fds[1]);
}

} // namespace
