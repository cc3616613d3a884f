// Every way to close the program, and every state the worker can be in at
// that moment: the program ends within one second, prints both quit lines,
// writes its settings and leaves no thread behind.
#include "ProgramFixture.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <Application.h>
#include <Clock.h>
#include <TestDisplay.h>
#include <InterfaceDefs.h>
#include <OS.h>

#include "DemoCam.h"
#include "Frames.h"
#include "HTTPFetch.h"
#include "HostileServer.h"
#include "LoopbackServer.h"
#include "ProgramProbe.h"
#include "QVApp.h"
#include "QVWin.h"

namespace
{

using Connection = HostileServer::Connection;

BMessage Settings(const std::string& url, int64 updatetime)
{
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", updatetime);
    m.AddRect("selectrect", BRect(2, 2, 20, 14));
    return m;
}

class Closing : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        DemoCamOptions o;
        o.width = 64;
        o.height = 48;
        fCam.reset(new DemoCam(o));
        ASSERT_TRUE(fCam->Start());
        // A run first, so that the threads the kit keeps for the process
        // exist before they are counted.
        WriteSettings(Settings(fCam->Url(), 200000));
        Start();
        ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }));
        Quit();
        fThreads = Threads();
    }

    // Does what closes the program, waits for the end and checks it.
    // threads: those of the test process besides the program (-1: as
    // before the first run).
    void CloseAndCheck(const char* how, const std::function<void()>& close, int threads = -1)
    {
        if (threads < 0)
            threads = fThreads;
        SCOPED_TRACE(how);
        auto start = std::chrono::steady_clock::now();
        close();
        std::atomic<bool> ended{false};
        std::thread joiner([&] {
            fRunner.join();
            ended = true;
        });
        WaitFor([&] { return ended.load(); }, 3000);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // A program that hangs would hang the test: whatever window is
        // left (an alert) gets Enter, then Escape, and the run is a failure.
        for (int i = 0; !ended && i < 50; i++) {
            kit::inject_key(i % 2 ? "\x1b" : "\n");
            snooze(100000);
        }
        joiner.join();
        delete fApp;
        fApp = nullptr;
        fRunning = false;
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_LT(ms, 1000) << how;
        size_t asked = out.find("Requesting thread quit...\n");
        size_t done = out.find("Requesting thread quit...ok\n");
        EXPECT_NE(asked, std::string::npos) << out;
        EXPECT_NE(done, std::string::npos) << out;
        EXPECT_LT(asked, done);
        // The file was written: it now holds the defaults it lacked.
        BMessage saved = ReadSettings();
        EXPECT_TRUE(saved.HasFloat("scalevalue"));
        EXPECT_TRUE(saved.HasPoint("winpos"));
        // Fewer is no fault: a thread of the run before may still have been
        // on its way out when they were counted.
        EXPECT_TRUE(WaitFor([&] { return Threads() <= threads; }, 1500))
            << Threads() << " threads, " << threads << " before";
    }

    void Begin(const std::string& url, int64 updatetime = 300000000)
    {
        WriteSettings(Settings(url, updatetime));
        testing::internal::CaptureStdout();
        Start();
    }

    BWindow* Main() { return (BWindow*)Window(); }

    std::unique_ptr<DemoCam> fCam;
    int fThreads = 0;
};

TEST_F(Closing, TheCloseButton)
{
    Begin(fCam->Url());
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }));
    CloseAndCheck("close button", [&] { kit::inject_close(Main()); });
}

TEST_F(Closing, CtrlQ)
{
    Begin(fCam->Url());
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }));
    CloseAndCheck("Ctrl+Q", [&] { kit::inject_key("q", 0, B_COMMAND_KEY); });
}

TEST_F(Closing, WithTheAboutBoxOpen)
{
    Begin(fCam->Url());
    int32 before = be_app->CountWindows();
    fApp->PostMessage(B_ABOUT_REQUESTED);
    ASSERT_TRUE(WaitFor([&] { return be_app->CountWindows() > before; }, 3000));
    CloseAndCheck("about box", [&] { fApp->PostMessage(B_QUIT_REQUESTED); });
}

TEST_F(Closing, TheMainWindowWithTheAboutBoxOpen)
{
    Begin(fCam->Url());
    int32 before = be_app->CountWindows();
    fApp->PostMessage(B_ABOUT_REQUESTED);
    ASSERT_TRUE(WaitFor([&] { return be_app->CountWindows() > before; }, 3000));
    CloseAndCheck("about box, close button", [&] { kit::inject_close(Main()); });
}

TEST_F(Closing, WithTheDialogOpen)
{
    Begin(fCam->Url());
    Main()->PostMessage('conf');
    ASSERT_TRUE(WaitFor([&] {
        bool open = false;
        WithWindow([&](QVWin* w) { open = w->ConfigWindow() != nullptr; });
        return open;
    }));
    CloseAndCheck("dialog", [&] { kit::inject_close(Main()); });
}

TEST_F(Closing, DuringTheZoomAnimation)
{
    Begin(fCam->Url());
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }));
    ASSERT_TRUE(kit::sync_window(Main()));
    // The clock stands until the animation has reached its first pause; it
    // runs again for the close, which comes inside the eleven steps.
    kit::clock_freeze();
    int64 pauses = kit::clock_sleeps_begun();
    Main()->PostMessage('zoom');
    bool paused = WaitFor([&] { return kit::clock_sleeps_begun() > pauses; }, 5000);
    kit::clock_thaw();
    ASSERT_TRUE(paused) << "no zoom animation";
    CloseAndCheck("zoom", [&] { kit::inject_close(Main()); });
}

TEST_F(Closing, InFullScreen)
{
    Begin(fCam->Url());
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }));
    Main()->PostMessage('fuls');
    ASSERT_TRUE(WaitFor([&] {
        bool full = false;
        WithWindow([&](QVWin* w) { full = w->IsFullScreen(); });
        return full;
    }));
    CloseAndCheck("full screen", [&] { kit::inject_close(Main()); });
}

// The worker blocked in each of its calls.
TEST_F(Closing, WithTheWorkerInEachState)
{
    // Each play ends when the program closes the connection, so that the
    // servers' own threads can be told from the program's.
    HostileServer silent([](Connection& c) {
        if (c.ReadRequest())
            c.ReadRequest();
    });
    HostileServer halfBody([](Connection& c) {
        if (c.ReadRequest() &&
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(500, 'x')))
            c.ReadRequest();
    });
    HostileServer slowHeaders([](Connection& c) {
        if (c.ReadRequest())
            c.SendSlowly("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 1, 200);
    });
    // A listener whose queue is full: a connect to it never completes.
    LoopbackServer full(AF_INET, 0, 0);
    ASSERT_TRUE(full.Ok()) << full.Error();
    full.FillQueue();
    int threads = Threads(); // with the servers' accepting threads
    static std::atomic<bool> lookupAsked;
    lookupAsked = false;

    struct {
        const char* state;
        std::string url;
        std::function<void()> arrange;
    } cases[] = {
        {"silent server", silent.Url(), [&] { WaitFor([&] { return silent.Requests() >= 1; }); }},
        // The status shows the body's progress ("500/100000") once the
        // worker reads it.
        {"in the body", halfBody.Url(),
         [&] {
             EXPECT_TRUE(WaitFor([&] {
                 std::string status = Status();
                 size_t slash = status.find("/100000");
                 return slash != std::string::npos && slash > 0 && status[0] != '0';
             })) << Status();
         }},
        {"slow headers", slowHeaders.Url(),
         [&] { WaitFor([&] { return slowHeaders.Requests() >= 1; }); }},
        {"connect", full.Url(),
         [&] { EXPECT_TRUE(WaitFor([&] { return full.PendingConnects() > 0; })); }},
        {"the wait", fCam->Url(), [&] { WaitFor([&] { return GraphValues() >= 1; }); }},
        {"decoding and comparing", fCam->Url(), [&] {}}, // no delay: always busy
        {"lookup", "http://blocked.invalid/cam.jpg",
         [&] { EXPECT_TRUE(WaitFor([&] { return lookupAsked.load(); })); }},
    };
    for (auto& c : cases) {
        if (std::string(c.state) == "lookup")
            HTTPFetch::SetResolver(
                [](const char*, const char*, const struct addrinfo*, struct addrinfo**) -> int {
                    lookupAsked = true;
                    // A name server far slower than the close may take; it
                    // answers in the end, when nothing may be left to answer to.
                    snooze(1200000);
                    return -2;
                });
        Begin(c.url, std::string(c.state) == "decoding and comparing" ? 0 : 300000000);
        c.arrange();
        CloseAndCheck(
            c.state, [&] { kit::inject_close(Main()); }, threads);
        HTTPFetch::SetResolver(NULL);
    }
}

#ifdef QUORVEL_PROGRAM
// Whether the process has blocked SIGTERM: from then on the signal is its
// quit request; before (still starting) it would simply end it.
bool TakesSigterm(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 7, "SigBlk:") == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// Two real processes of one name, started at once and ended together:
// neither crashes, and the file is one complete write.
TEST(TwoInstances, StartedAtOnceEndAsOneCompleteFile)
{
    char tmpl[] = "/tmp/qv-twins-XXXXXX";
    std::string home = mkdtemp(tmpl);
    std::string config = home + "/config";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE(round);
        pid_t pids[2];
        for (pid_t& pid : pids) {
            pid = fork();
            if (pid == 0) {
                setenv("HOME", home.c_str(), 1);
                setenv("XDG_CONFIG_HOME", config.c_str(), 1);
                setenv("QV_DISPLAY", "headless", 1);
                // No file on the first round; the default camera is on the
                // Internet, which this machine may not reach: both fine.
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, "twin", (char*)NULL);
                _exit(127);
            }
            ASSERT_GT(pid, 0);
        }
        for (pid_t pid : pids) {
            bigtime_t end = system_time() + 10000000;
            while (!TakesSigterm(pid) && system_time() < end)
                snooze(2000);
            EXPECT_TRUE(TakesSigterm(pid)) << "instance " << pid << " never got to its main()";
        }
        snooze(300000 + round * 50000);
        for (pid_t pid : pids)
            kill(pid, SIGTERM);
        for (pid_t pid : pids) {
            int status = 0;
            bigtime_t end = system_time() + 5000000;
            pid_t got = 0;
            while ((got = waitpid(pid, &status, WNOHANG)) == 0 && system_time() < end)
                snooze(10000);
            if (got == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "instance " << pid << " did not end within 5 s of SIGTERM";
                continue;
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "instance ended with " << (WIFSIGNALED(status) ? "signal " : "status ")
                << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        }
        std::ifstream in(config + "/Quorvel-twin", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string bytes = s.str();
        BMessage m;
        ASSERT_EQ(m.Unflatten(bytes.data(), bytes.size()), B_OK) << bytes.size() << " bytes";
        EXPECT_TRUE(m.HasString("url"));
        EXPECT_TRUE(m.HasPoint("winpos"));
        EXPECT_TRUE(m.HasMessage("urlhistory"));
    }
    std::string cmd = "rm -rf '" + home + "'";
    (void)!system(cmd.c_str());
}
#endif

} // namespace
