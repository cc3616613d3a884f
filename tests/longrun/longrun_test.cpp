// The program at "no delay" for QV_LONGRUN_CYCLES requests (300 unless
// told) against a server that turns through a new frame, a 304, a server
// error and garbage. Descriptors must not grow, resident memory must stay
// flat after the first hundred cycles, and (under the sanitizers) nothing
// may be reported.
#include "ProgramFixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <OS.h>

#include "Frames.h"
#include "HostileServer.h"
#include "ProgramProbe.h"
#include "QVWin.h"

// Freed memory kept back by AddressSanitizer would look like growth; a
// small quarantine still catches use after free within a few cycles.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=1";
}

namespace
{

int Cycles()
{
    const char* text = getenv("QV_LONGRUN_CYCLES");
    int n = text ? atoi(text) : 0;
    return n > 0 ? n : 300;
}

std::string Reply(int n)
{
    static const std::vector<std::string> frames = [] {
        std::vector<std::string> f;
        for (int i = 0; i < 8; i++)
            f.push_back(JpegFrame(160, 120, i * 5));
        return f;
    }();
    switch (n % 4) {
    case 0: {
        const std::string& body = frames[(n / 4) % frames.size()];
        return "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nLast-Modified: frame " +
               std::to_string(n) +
               "\r\nConnection: Keep-Alive\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }
    case 1:
        return "HTTP/1.1 304 Not Modified\r\nConnection: Keep-Alive\r\n\r\n";
    case 2:
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n";
    default:
        return std::string("\x16\x03\x01 not http at all\r\n\r\n", 23);
    }
}

} // namespace

TEST_F(ProgramTest, LongRunAtNoDelayKeepsDescriptorsAndMemoryFlat)
{
    const int cycles = Cycles();
    int descriptorsBefore = OpenDescriptors();
    auto count = std::make_shared<std::atomic<int>>(0);
    HostileServer server([count](HostileServer::Connection& c) {
        while (c.ReadRequest())
            if (!c.Send(Reply((*count)++)))
                return;
    });
    BMessage m('vesk');
    m.AddString("url", server.Url().c_str());
    m.AddInt64("updatetime", 0);
    m.AddRect("selectrect", BRect(10, 10, 100, 80));
    WriteSettings(m);

    Start();
    bigtime_t started = system_time();
    // Generous: a cycle takes milliseconds, under the sanitizers a few more.
    bigtime_t limit = started + (bigtime_t)cycles * 200000 + 30000000;
    long settledKiB = -1, peakKiB = 0;
    int settledDescriptors = -1, peakDescriptors = 0;
    int nextReport = 1000;
    while (server.Requests() < cycles && system_time() < limit) {
        snooze(20000);
        int requests = server.Requests();
        long rss = ResidentKiB();
        int fds = OpenDescriptors();
        if (settledKiB < 0 && requests >= 100) {
            settledKiB = rss;
            settledDescriptors = fds;
        }
        if (settledKiB >= 0) {
            peakKiB = std::max(peakKiB, rss);
            peakDescriptors = std::max(peakDescriptors, fds);
        }
        if (requests >= nextReport) {
            printf("cycles %d: resident %ld KiB, %d descriptors, %d graph values, %.1f s\n",
                   requests, rss, fds, GraphValues(), (system_time() - started) / 1e6);
            fflush(stdout);
            nextReport += 1000;
        }
    }
    int done = server.Requests();
    long endKiB = ResidentKiB();
    int graph = GraphValues();
    std::string status = Status();
    Quit();
    server.Stop();
    int descriptorsAfter = OpenDescriptors();
    printf("%d cycles in %.1f s: resident after 100 cycles %ld KiB, peak %ld, end %ld; "
           "descriptors after 100 cycles %d, peak %d; %d graph values\n",
           done, (system_time() - started) / 1e6, settledKiB, peakKiB, endKiB, settledDescriptors,
           peakDescriptors, graph);
    ASSERT_GE(done, cycles) << "the program stopped fetching; status " << status;
    EXPECT_GT(graph, done / 8) << "new frames were not taken";
    // Connections come and go (both ends live in this process, and a retry
    // may overlap the close of the old one); nothing piles up over the run.
    EXPECT_LE(peakDescriptors, settledDescriptors + 6);
    EXPECT_EQ(descriptorsAfter, descriptorsBefore);
    EXPECT_LT(peakKiB - settledKiB, 16 * 1024) << "resident memory grew";
}
