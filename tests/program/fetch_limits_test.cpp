// The whole program against servers that would flood standard error or
// hold a fetch for ever: diagnostics stay short and are counted instead of
// repeated, and a fetch ends at its deadline however slowly bytes drip.
#include "ProgramFixture.h"

#include <sstream>
#include <string>

#include <Diagnostics.h>
#include <OS.h>

#include "HTTPFetch.h"
#include "ScriptedServer.h"
#include "SocketHelper.h"

namespace
{

BMessage NoDelay(const std::string& url)
{
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", 0);
    return m;
}

} // namespace

TEST_F(ProgramTest, HugeHeaderLinesAtNoDelayPrintOneShortLineThenACount)
{
    ResetDiagnostics();
    // Every reply: a line of a million bytes without a colon, then nothing.
    std::string reply = "HTTP/1.1 200 OK\r\n" + std::string(1000000, '\x1b') + "\r\n\r\n";
    ScriptedServer server;
    for (int i = 0; i < 60; i++)
        server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(reply).Close());
    WriteSettings(NoDelay("http://127.0.0.1:" + std::to_string(server.Port()) + "/cam.jpg"));
    testing::internal::CaptureStderr();
    Start();
    bool many = server.WaitForRequests(40, 20000);
    Quit();
    FlushDiagnostics(); // the counts a minute's end would print
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(many) << server.RequestsReceived();

    // Before: 256 lines of 4 KB per fetch. Now a few short lines in all.
    EXPECT_LT(errors.size(), 4000u) << errors.substr(0, 4000);
    std::istringstream lines(errors);
    int junk = 0;
    bool counted = false;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 300u);
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
        if (line.find("server sent junk reply: [\\x1b\\x1b") != std::string::npos) {
            junk++;
            counted = counted || line.find("repeated") != std::string::npos;
        }
    }
    EXPECT_EQ(junk, 2) << errors; // once as it came, once with its count
    EXPECT_TRUE(counted) << errors;
}

// The reason shown for it ("timed out") is the client's, tested there.
TEST_F(ProgramTest, DrippingServerMeetsTheDeadlineAndTheNextFetchGoesOn)
{
    HTTPFetch::SetDefaultDeadline(1500000);
    // Each byte comes before the 30 s wait could run out.
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'd');
    ScriptedServer server;
    for (int i = 0; i < 3; i++)
        server.AddConnection(ScriptedServer::Script().ReceiveRequest().SendSlowly(reply, 1, 100));
    WriteSettings(NoDelay("http://127.0.0.1:" + std::to_string(server.Port()) + "/cam.jpg"));
    Start();
    // At "no delay" the next fetch begins as soon as the first has failed,
    // so the second request shows when the deadline ended the first.
    bool first = server.WaitForRequests(1, 10000);
    bigtime_t start = system_time();
    bool again = server.WaitForRequests(2, 10000);
    bigtime_t took = system_time() - start;
    Quit();
    HTTPFetch::SetDefaultDeadline(HTTPFetch::kDefaultDeadline);
    ASSERT_TRUE(first);
    EXPECT_TRUE(again);
    // Under ThreadSanitizer the first request may be seen long after it came.
    if (!kThreadSanitizer)
        EXPECT_GE(took, 1300000);
    EXPECT_LT(took, 4000000);
}
