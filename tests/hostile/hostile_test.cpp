// The whole program against servers that misbehave. Every case: the status
// line shows the case's text, the window answers a posted message within
// 100 ms throughout, memory stays bounded, no descriptor is left open, and
// a good frame afterwards is handled normally.
#include "ProgramFixture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <Bitmap.h>
#include <DataIO.h>
#include <OS.h>

#include "Frames.h"
#include "HTTPFetch.h"
#include "HostileServer.h"
#include "ProgramProbe.h"
#include "QVWin.h"

namespace
{

using Connection = HostileServer::Connection;
using Handler = HostileServer::Handler;

BMessage Settings(const std::string& url, int64 updatetime)
{
    // No selectrect is set, and the keys left out here have to be filled in by the program itself.
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", updatetime);
    return m;
}

// Answers every request on the connection with reply(n), n counting the
// requests of the whole server.
Handler Serving(std::function<std::string(int)> reply)
{
    // The counter sits behind a shared pointer because a Handler is a std::function and may be
    // copied: every copy then counts on from the same number. It is atomic because connections can
    // be played at the same time. The first request gets 0.
    auto count = std::make_shared<std::atomic<int>>(0);
    return [reply, count](Connection& c) {
        while (c.ReadRequest())
            if (!c.Send(reply((*count)++)))
                return;
    };
}

// Plays once for each connection, after its first request. When play returns the connection is
// closed, so the client has to connect again for its next request and meets the same behaviour
// from the start.
Handler Once(std::function<void(Connection&)> play)
{
    return [play](Connection& c) {
        if (c.ReadRequest())
            play(c);
    };
}

// Built at the first call and then shared by all cases. Its 48 x 36 pixels are what
// GoodFrameArrives looks for, so the two sizes have to change together.
const std::string& SmallJpeg()
{
    static const std::string jpeg = JpegFrame(48, 36, 3);
    return jpeg;
}

struct HostileCase {
    const char* name;
    // A factory and not a finished Handler: a request counter starts at 0 when the case runs, and
    // the frames are not encoded while the table itself is being set up.
    std::function<Handler()> make;
    const char* status; // shown while the server misbehaves
    bool frames;        // whether the misbehaving server still delivers frames
    int requests;       // requests to see before the good server takes over
    int64 interval;     // the refresh interval: long enough to read a failure's text
};

// The cases that end in "Ok" deliver frames and use the short interval; the others use the long
// one, so that their text stays up until the test has seen it. At least two requests are asked
// for, which shows that the program tries again after a failure.
const HostileCase kCases[] = {
    {"HeadersOneBytePerSecond",
     [] {
         // These 49 bytes at one a second would take about 48 seconds. The timeout set in SetUp
         // has to end the transfer long before that.
         return Once([](Connection& c) {
             c.SendSlowly("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 1, 1000);
         });
     },
     "Could not download file... timed out", false, 2, 1000000},
    {"GarbageStatusLine",
     [] { return Serving([](int) { return std::string("SSH-2.0-OpenSSH_9.2\r\n\r\n"); }); },
     "Could not download file... bad reply", false, 2, 1000000},
    {"OneMegabyteHeaderLine",
     [] {
         // GoodReply's own status line is cut off and replaced by one followed by the padding, so
         // its remaining headers and the body come after the long line. This works only while
         // GoodReply starts with exactly that status line.
         return Serving([](int) {
             return "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(1000000, 'p') + "\r\n" +
                    GoodReply(SmallJpeg()).substr(strlen("HTTP/1.1 200 OK\r\n"));
         });
     },
     "Ok", true, 2, 200000},
    {"TwoMegabyteHeaderLine",
     [] {
         // 2 << 20 is 2097152 bytes. Together with the case above this brackets the limit on the
         // headers: 1000000 bytes of padding must pass and this many must not.
         return Serving([](int) {
             return "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(2 << 20, 'p') + "\r\n" +
                    GoodReply(SmallJpeg()).substr(strlen("HTTP/1.1 200 OK\r\n"));
         });
     },
     "Could not download file... reply too large", false, 2, 1000000},
    {"BodyWithoutLengthThatNeverEnds",
     [] {
         return Once([](Connection& c) {
             // A complete image comes first. The transfer must fail all the same, and no frame may
             // be taken from it.
             if (!c.Send("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + SmallJpeg()))
                 return;
             // Without a length the body lasts until the connection closes. The loop ends only
             // when Send fails, so it is the client that has to give up.
             std::string chunk(65536, 'z');
             while (c.Send(chunk)) {
             }
         });
     },
     "Could not download file... reply too large", false, 2, 1000000},
    {"ResetInTheMiddleOfTheBody",
     [] {
         return Once([](Connection& c) {
             std::string jpeg = JpegFrame(320, 240, 9);
             c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(jpeg.size()) +
                    "\r\n\r\n" + jpeg.substr(0, jpeg.size() / 2));
             // Gives the half body time to arrive, so that the reset hits a transfer in progress.
             // A reset can make the receiving side drop bytes it has not read yet.
             c.Pause(50);
             c.Reset();
         });
     },
     "Could not download file... connection closed", false, 2, 1000000},
    {"KeepAliveAnnouncedThenClosedAfterTheHeaders",
     [] {
         return Once([](Connection& c) {
             c.Send("HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 5000\r\n\r\n");
         });
     },
     "Could not download file... connection closed", false, 2, 1000000},
    {"FloodOfContinueLines",
     [] {
         return Once([](Connection& c) {
             std::string flood;
             // 20000 times 25 bytes is 500000 bytes, less than the header line that is accepted
             // above, so the size is not what should end this transfer. The good reply after the
             // flood must not be reached.
             for (int i = 0; i < 20000; i++)
                 flood += "HTTP/1.1 100 Continue\r\n\r\n";
             c.Send(flood + GoodReply(SmallJpeg()));
         });
     },
     "Could not download file... status 100", false, 2, 1000000},
    {"NotModifiedWithoutLastModified",
     [] {
         return Serving([](int) {
             // The very first reply is already a 304, when the program has no frame to keep. The
             // status must say so without a value being added to the graph.
             return std::string("HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n");
         });
     },
     "Not changed", false, 3, 1000000},
    {"LengthFarLargerThanTheBodyOnAClosingConnection",
     [] {
         return Once([](Connection& c) {
             // The body is far shorter than announced, but the reply says that the connection
             // closes, so what came before the close counts as the whole body. The Keep-Alive case
             // above is the opposite: there a short body is a failure.
             c.Send("HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\nConnection: close\r\n\r\n" +
                    SmallJpeg());
         });
     },
     "Ok", true, 2, 200000},
    {"BodyThatIsNotAnImage",
     [] {
         return Serving([](int) {
             return GoodReply("<html><body>502 Bad Gateway</body></html>", "text/html");
         });
     },
     "Count not decode image...", false, 2, 1000000},
    {"JpegClaiming60000By60000",
     [] { return Serving([](int) { return GoodReply(JpegClaimingSize(60000, 60000)); }); },
     "Count not decode image...", false, 2, 1000000},
    {"PngWithBrokenChecksum",
     [] {
         return Serving([](int) { return GoodReply(PngWithBrokenChecksum(64, 48), "image/png"); });
     },
     "Count not decode image...", false, 2, 1000000},
    {"ImageChangesSizeEveryFrame",
     [] {
         static const std::string frames[] = {JpegFrame(640, 480, 1), JpegFrame(1280, 720, 2),
                                              JpegFrame(17, 3, 3), JpegFrame(1, 1, 4)};
         // Nine requests go through the list twice and begin it again: n = 0 to 3, 4 to 7, then 8
         // gives 640 x 480. The sizes thus both grow and shrink, and the step from 1 x 1 back to
         // 640 x 480 is taken twice.
         return Serving([](int n) { return GoodReply(frames[n % 4]); });
     },
     "Ok", true, 9, 200000},
};

// Test names only, not the bytes of the case.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class Hostile : public ProgramTest, public testing::WithParamInterface<HostileCase>
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The timeout is set for the whole process, not for one fetch, so TearDown has to set the
        // long one again for the tests that follow.
        HTTPFetch::SetTimeout(700000);
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        HTTPFetch::SetTimeout(30000000);
    }

    // Waits for a 48 x 36 frame from the good server with the status "Ok".
    bool GoodFrameArrives()
    {
        return WaitFor(
            [&] {
                bool good = false;
                WithWindow([&](QVWin* w) {
                    // The bounds of a bitmap run from 0 to the last pixel, so a width of 48 pixels
                    // reads as 47; hence the + 1. None of the frames in the case of changing sizes
                    // is 48 x 36, so there a match can only come from the good server.
                    vesk::AutoPtr<BBitmap> b = w->CurrentBitmap();
                    good = b && b->Bounds().IntegerWidth() + 1 == 48 &&
                           b->Bounds().IntegerHeight() + 1 == 36;
                });
                return good && Status() == "Ok";
            },
            15000);
    }
};

// Takes the program through one case: a good run to settle the process, the readings to compare
// with, the misbehaving server, then a good handler on the same port. The descriptors are compared
// only after both the program and the server have ended, since the server's sockets belong to this
// process too.
TEST_P(Hostile, StatusResponsivenessMemoryDescriptorsAndRecovery)
{
    const HostileCase& c = GetParam();
    {
        // One run first, so that what the kit opens once per process is
        // open before the descriptors are counted.
        HostileServer warmUp(Serving([](int) { return GoodReply(SmallJpeg()); }));
        WriteSettings(Settings(warmUp.Url(), 200000));
        Start();
        ASSERT_TRUE(GoodFrameArrives());
        Quit();
    }
    // The warm-up server went away with its block and the program has quit, so neither is part of
    // these readings.
    int descriptors = OpenDescriptors();
    long baseKiB = ResidentKiB();

    HostileServer server(c.make());
    int requestsBefore = 0;
    WriteSettings(Settings(server.Url(), c.interval));
    Start();
    WindowProbe probe((BWindow*)Window());
    EXPECT_TRUE(WaitForStatus(c.status, 15000)) << "status: " << Status();
    EXPECT_TRUE(WaitFor([&] { return server.Requests() - requestsBefore >= c.requests; }, 20000))
        << server.Requests() - requestsBefore << " requests";
    // Has to be checked before the handler is swapped, because the good server's frames add values
    // to the graph.
    if (c.frames)
        EXPECT_GE(GraphValues(), 1);
    else
        EXPECT_EQ(GraphValues(), 0) << "a frame was taken from a misbehaving server";
    // More requests have passed since the first check. The text must come back after each of them,
    // not just appear once.
    EXPECT_TRUE(WaitForStatus(c.status, 5000)) << "status: " << Status();

    server.SetHandler(Serving([](int) { return GoodReply(SmallJpeg()); }));
    EXPECT_TRUE(GoodFrameArrives()) << "status: " << Status();
    // The probe posts to the main window and removes its handler from it, so it has to stop before
    // Quit takes the window away.
    probe.Stop();
    // ThreadSanitizer slows the program down and multiplies its memory, so limits on time and size
    // would mean nothing under it.
    if (!kThreadSanitizer) {
        EXPECT_EQ(probe.Late(), 0) << "of " << probe.Probes() << " probes; slowest "
                                   << probe.SlowestMs() << " ms, held up at most "
                                   << probe.MostBlockedMs() << " ms";
        // The limit is 300 MiB. The JPEG that claims 60000 x 60000 pixels would need about 14 GB
        // at four bytes a pixel, so a bitmap allocated and filled on its word shows up here.
        EXPECT_LT(probe.PeakResidentKiB() - baseKiB, 300 * 1024) << "resident KiB grew";
    }
    Quit();
    server.Stop();
    EXPECT_EQ(OpenDescriptors(), descriptors);
    printf(
        "%s: %d probes, %d late (held up at most %.0f ms), peak resident +%ld KiB, %d requests\n",
        c.name, probe.Probes(), probe.Late(), probe.MostBlockedMs(),
        probe.PeakResidentKiB() - baseKiB, server.Requests() - requestsBefore);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Servers, Hostile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// The client alone: a connection reset in the body is a failed transfer,
// not a short body (which only a closing connection may give).
TEST(HostileFetch, AResetInTheBodyFailsTheTransfer)
{
    std::string jpeg = JpegFrame(320, 240, 9);
    // The handler refers to jpeg and runs in the server's thread. jpeg is declared before the
    // server and so outlives it.
    HostileServer server(Once([&](Connection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" +
               jpeg.substr(0, jpeg.size() / 2));
        c.Pause(50);
        c.Reset();
    }));
    HTTPFetch fetch("127.0.0.1", server.Port());
    BMallocIO body;
    int result = fetch.Get("/cam.jpg", &body, NULL);
    EXPECT_LT(result, 0) << "a reset after " << body.BufferLength() << " of " << jpeg.size()
                         << " bytes counted as the whole body";
}
