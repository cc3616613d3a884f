// The alarm as a user meets it, through the whole program on the headless
// display: "ALARM!" stays until the next alarm or a click, the graph marks
// the columns, the quiet time and upper limit decide, each failure of an
// action is said once, the notification reaches the desktop, and a typed
// URL is in the settings file before a kill.
#include "ProgramFixture.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <TestDisplay.h>
#include <OS.h>
#include <PngWriter.h>
#include <CheckBox.h>
#include <Diagnostics.h>
#include <TextControl.h>
#include <TextView.h>

#include "AlarmNoteView.h"
#include "ConfigWin.h"
#include "DemoCam.h"
#include "LoadView.h"
#include "LytBCheckBox.h"
#include "LytBTextControl.h"
#include "QVApp.h"
#include "QVWin.h"
#include "SessionBus.h"
#include "TestFiles.h"

namespace
{

int CountLines(const std::string& text, const std::string& start)
{
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        n += line.rfind(start, 0) == 0;
    return n;
}

// A solid grey picture as PNG bytes: lossless, so every change value is
// that of the grey levels alone.
std::string GreyPng(int level, const std::string& folder)
{
    std::vector<uint32> pixels(64 * 48, 0xFF000000u | level << 16 | level << 8 | level);
    std::string path = folder + "/grey.png";
    EXPECT_EQ(WritePngFile(path.c_str(), pixels.data(), 64, 48, 64 * 4), B_OK);
    return ReadFile(path);
}

// Serves the given pictures in order, one per request, on one kept
// connection or several; after the last every request gets a 304.
class FrameServer
{
public:
    explicit FrameServer(std::vector<std::string> bodies) : fBodies(std::move(bodies))
    {
        fListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fListen, (sockaddr*)&a, sizeof(a));
        listen(fListen, 8);
        socklen_t len = sizeof(a);
        getsockname(fListen, (sockaddr*)&a, &len);
        fPort = ntohs(a.sin_port);
        fThread = std::thread([this] { Loop(); });
    }
    ~FrameServer()
    {
        fStop = true;
        fThread.join();
        close(fListen);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(fPort) + "/frame.png"; }
    int Served() const { return fServed; }

private:
    void Loop()
    {
        std::vector<int> clients;
        std::map<int, std::string> pending;
        while (!fStop) {
            std::vector<pollfd> fds = {{fListen, POLLIN, 0}};
            for (int c : clients)
                fds.push_back({c, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                int c = accept4(fListen, NULL, NULL, SOCK_CLOEXEC);
                if (c >= 0)
                    clients.push_back(c);
            }
            for (size_t i = 1; i < fds.size(); i++) {
                int c = fds[i].fd;
                if (!fds[i].revents)
                    continue;
                char buf[4096];
                ssize_t n = recv(c, buf, sizeof(buf), 0);
                if (n <= 0) {
                    close(c);
                    clients.erase(std::find(clients.begin(), clients.end(), c));
                    pending.erase(c);
                    continue;
                }
                std::string& in = pending[c];
                in.append(buf, n);
                size_t end;
                while ((end = in.find("\r\n\r\n")) != std::string::npos) {
                    in.erase(0, end + 4);
                    std::string reply;
                    if (fNext < fBodies.size()) {
                        const std::string& body = fBodies[fNext++];
                        reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
                        fServed++;
                    } else {
                        reply = "HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n";
                    }
                    send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
            }
        }
        for (int c : clients)
            close(c);
    }

    std::vector<std::string> fBodies;
    size_t fNext = 0;
    std::atomic<int> fServed{0};
    std::atomic<bool> fStop{false};
    int fListen = -1;
    int fPort = 0;
    std::thread fThread;
};

BMessage Settings(const std::string& url, int64 updatetime)
{
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", updatetime);
    return m;
}

class AlarmProgramTest : public ProgramTest
{
protected:
    std::string AlarmText()
    {
        std::string text;
        WithWindow([&](QVWin* w) { text = w->AlarmNote()->Text(); });
        return text;
    }
    // The marks of the graph's newest n columns, oldest first.
    std::string Marks(int32 n)
    {
        std::string marks;
        WithWindow([&](QVWin* w) {
            for (int32 k = n - 1; k >= 0; k--) {
                uint8 m = w->Graph()->MarkAt(k);
                marks += m == LoadView::kAlarmMark        ? 'A'
                         : m == LoadView::kWholeSceneMark ? 'W'
                                                          : '.';
            }
        });
        return marks;
    }
    std::vector<float> Values(int32 n)
    {
        std::vector<float> values;
        WithWindow([&](QVWin* w) {
            for (int32 k = n - 1; k >= 0; k--)
                values.push_back(w->Graph()->HistoryAt(k));
        });
        return values;
    }
    int32 Alarms()
    {
        int32 n = 0;
        WithWindow([&](QVWin* w) { n = w->AlarmCount(); });
        return n;
    }
    BRect OnScreen(BView* view)
    {
        BRect r;
        WithWindow([&](QVWin*) { r = view->ConvertToScreen(view->Bounds()); });
        return r;
    }
};

} // namespace

TEST_F(AlarmProgramTest, TheAlarmStaysUntilTheNextOrAClickAndItsColumnsAreMarked)
{
    DemoCamOptions o;
    o.width = 64;
    o.height = 48;
    o.sceneEvery = 4; // a big change every fourth frame
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    BMessage m = Settings(cam.Url(), 200000);
    m.AddFloat("refvalue", 0.05f);
    m.AddFloat("alarm:upperlimit", 0.9f);
    WriteSettings(m);
    Start();
    // Another window of the program in front: the alarm must call for the
    // user's eye.
    Window()->PostMessage('conf');
    ASSERT_TRUE(WaitFor([&] {
        bool behind = false;
        WithWindow([&](QVWin* w) { behind = w->ConfigWindow() != nullptr && !w->IsActive(); });
        return behind;
    }));

    ASSERT_TRUE(WaitFor([&] { return AlarmText().rfind("ALARM! ", 0) == 0; }, 15000));
    EXPECT_TRUE(kit::window_wants_attention((BWindow*)Window()));
    std::string first = AlarmText();
    // HH:MM:SS of now, give or take the second it turned.
    EXPECT_EQ(first.size(), strlen("ALARM! 12:34:56")) << first;
    // The ordinary statuses go on beside it, and it stays through them.
    int32 values = GraphValues();
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= values + 2 && Status() == "Ok"; }));
    EXPECT_EQ(AlarmText().rfind("ALARM! ", 0), 0u);
    EXPECT_GE(Alarms(), 1);
    kit::write_window_png((BWindow*)Window(), QV_BUILD_DIR "/alarm_visible.png");

    // The graph: alarm columns red with a red tick at the top, the upper
    // limit's yellow line.
    WithWindow([&](QVWin* w) {
        LoadView* g = w->Graph();
        BRect b = g->Bounds();
        int32 right = (int32)b.right;
        for (int32 k = 0; k < 20; k++) {
            if (g->MarkAt(k) != LoadView::kAlarmMark)
                continue;
            BPoint top = g->ConvertToParent(BPoint(right - k, 0));
            BView* v = g;
            while (v->Parent() != NULL) {
                v = v->Parent();
                top = v->ConvertToParent(top);
            }
            rgb_color c = kit::window_pixel(w, (int32)top.x, (int32)top.y);
            EXPECT_EQ(c.red, 255);
            EXPECT_EQ(c.green, 0);
            break;
        }
        int32 H = (int32)b.bottom + 1;
        int32 U = (int32)((1 - 0.9f) * H + 0.45);
        BPoint p = g->ConvertToScreen(BPoint(b.left + 2, U));
        BRect frame = w->Frame();
        rgb_color c = kit::window_pixel(w, (int32)(p.x - frame.left), (int32)(p.y - frame.top));
        EXPECT_EQ(c.red, 255);
        EXPECT_EQ(c.green, 200);
        EXPECT_EQ(c.blue, 0);
    });

    // Looking at the window ends the call for attention.
    WithWindow([](QVWin* w) { w->Activate(true); });
    EXPECT_TRUE(WaitFor([&] { return !kit::window_wants_attention((BWindow*)Window()); }));

    // A click puts it away; the next alarm brings it back.
    BRect note = OnScreen((BView*)Window()->AlarmNote());
    EXPECT_GT(note.Width(), 10);
    kit::inject_click(BPoint(note.left + 4, (note.top + note.bottom) / 2));
    ASSERT_TRUE(WaitFor([&] { return AlarmText().empty(); }));
    // Without a note the status line has the row up to the progress bar, so
    // a failure's reason after its text is not cut.
    EXPECT_TRUE(WaitFor([&] { return OnScreen((BView*)Window()->AlarmNote()).Width() < 2; }));
    int32 alarms = Alarms();
    ASSERT_TRUE(WaitFor([&] { return Alarms() > alarms; }, 15000));
    EXPECT_TRUE(WaitFor([&] { return AlarmText().rfind("ALARM! ", 0) == 0; }));
    Quit();
}

// Grey frames of known levels: the change value is that of the levels
// alone. Each row: the level served, and what the graph shows for it (. no
// alarm, A alarm, W a whole-scene change that became the reference).
TEST_F(AlarmProgramTest, TheQuietTimeAndTheUpperLimitDecideFromTheValues)
{
    struct Frame {
        int level;
        char mark;
        const char* band; // "0", "low" (below the threshold), "high" (above it)
    };
    struct Table {
        const char* name;
        float upper;
        int64 quiet;
        std::vector<Frame> frames;
    };
    const Table tables[] = {
        {"upper limit 0.8, no quiet time",
         0.8f,
         0,
         {{100, '.', "0"}, // the first frame: the reference
          {100, '.', "0"},
          {120, '.', "low"},  // a small change: the reference stays 100
          {160, 'A', "high"}, // an alarm: 160 is the reference
          {160, '.', "0"},
          {255, 'A', "high"}, // every frame may alarm
          {0, 'W', "high"},   // lights off: above the upper limit, no alarm...
          {0, '.', "0"},      // ...and the new reference
          {60, 'A', "high"}}},
        {"quiet time 60 s, no upper limit",
         0,
         60000000,
         {{100, '.', "0"},
          {160, 'A', "high"},
          {220, '.', "high"}, // within the quiet time: no alarm...
          {220, '.', "high"}, // ...and the reference stays 160
          {160, '.', "0"},
          {0, '.', "high"}}}, // no upper limit: still a change, still quiet
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        std::vector<std::string> bodies;
        for (const Frame& f : t.frames)
            bodies.push_back(GreyPng(f.level, fHome));
        FrameServer server(bodies);
        BMessage m = Settings(server.Url(), 0);
        m.AddFloat("refvalue", 0.3f);
        m.AddFloat("alarm:upperlimit", t.upper);
        m.AddInt64("alarm:quiettime", t.quiet);
        WriteSettings(m);
        Start();
        int32 n = (int32)t.frames.size();
        ASSERT_TRUE(WaitFor([&] { return GraphValues() >= n; }));
        std::string want;
        for (const Frame& f : t.frames)
            want += f.mark;
        EXPECT_EQ(Marks(n), want);
        std::vector<float> values = Values(n);
        for (int32 i = 0; i < n; i++) {
            std::string band = t.frames[i].band;
            if (band == "0")
                EXPECT_EQ(values[i], 0.0f) << "frame " << i;
            else if (band == "low")
                EXPECT_TRUE(values[i] > 0 && values[i] < 0.3f)
                    << "frame " << i << ": " << values[i];
            else
                EXPECT_GT(values[i], 0.3f) << "frame " << i;
        }
        // The alarm note counts only the alarms.
        EXPECT_EQ(AlarmText().rfind("ALARM! ", 0), 0u);
        float upper = -1;
        WithWindow([&](QVWin* w) { upper = w->Graph()->UpperValue(); });
        EXPECT_EQ(upper, t.upper);
        Quit();
    }
}

TEST_F(AlarmProgramTest, EachFailureOfAnActionIsSaidOnce)
{
    DemoCamOptions o;
    o.width = 64;
    o.height = 48;
    o.sceneEvery = 1; // every frame after the first raises an alarm
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    std::string log = fHome + "/command.log";
    std::string gate = fHome + "/gate";

    struct Case {
        const char* name;
        std::function<bool(BMessage*)> arrange; // false: cannot be made here
        const char* line;                       // the one line on stderr
        const char* note;                       // what the alarm note shows
        std::function<void()> check;
    };
    const std::string disk = fHome + "/small-disk";
    const Case cases[] = {
        {"save into a missing folder",
         [&](BMessage* m) {
             m->AddBool("save:enable", true);
             m->AddString("save:savepath", (fHome + "/no/such/folder").c_str());
             m->AddBool("runfile:enable", true);
             m->AddString("runfile:filename", ("printf '[%s]\\n' {FILE} >> '" + log + "'").c_str());
             return true;
         },
         "Alarm: could not save the frame in ",
         "Could not save the frame: No such file or directory",
         [&] {
             // The command ran without a file: {FILE} stood for nothing.
             std::string lines = ReadFile(log);
             EXPECT_FALSE(lines.empty());
             EXPECT_EQ(CountLines(lines, "[]"), CountLines(lines, "[")) << lines;
         }},
        {"a full disk",
         [&](BMessage* m) {
             mkdir(disk.c_str(), 0700);
             if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
                 return false;
             m->AddBool("save:enable", true);
             m->AddString("save:savepath", disk.c_str());
             return true;
         },
         "Alarm: could not save the frame in ", "Could not save the frame: No space left on device",
         [&] {
             // Whole frames only, no part, no temporary file.
             std::vector<std::string> names = FolderNames(disk);
             EXPECT_FALSE(names.empty());
             for (const std::string& name : names) {
                 EXPECT_EQ(name.rfind("frame_", 0), std::string::npos);
                 std::string bytes = ReadFile(disk + "/" + name);
                 ASSERT_GE(bytes.size(), 4u) << name;
                 EXPECT_EQ((uint8)bytes[0], 0xFF) << name;
                 EXPECT_EQ((uint8)bytes[bytes.size() - 2], 0xFF) << name; // EOI
                 EXPECT_EQ((uint8)bytes[bytes.size() - 1], 0xD9) << name;
                 EXPECT_NE(name[0], '.') << name;
             }
             umount(disk.c_str());
         }},
        {"a command still running",
         [&](BMessage* m) {
             m->AddBool("runfile:enable", true);
             std::string command = "echo run >> '" + log + "'; while [ ! -e '" + gate +
                                   "' ]; do sleep 0.02; done; echo done >> '" + log + "' # {FILE}";
             m->AddString("runfile:filename", command.c_str());
             return true;
         },
         "Alarm: the command of an earlier alarm still runs",
         "The command of an earlier alarm still runs: not started again",
         [&] {
             EXPECT_EQ(ReadFile(log), "run\n");
             // Let it end: it holds the test's standard output.
             std::ofstream(gate).put('x');
             EXPECT_TRUE(WaitFor([&] { return ReadFile(log) == "run\ndone\n"; }));
         }},
        {"a command the shell cannot find",
         [&](BMessage* m) {
             m->AddBool("runfile:enable", true);
             m->AddString("runfile:filename", "no-such-command-of-quorvel {FILE} 2>/dev/null");
             return true;
         },
         "Alarm: the command did not run: command not found",
         "Could not run the command: command not found",
         {}},
        {"no audio device",
         [&](BMessage* m) {
             setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
             m->AddBool("playalarm:enable", true);
             return true;
         },
         "Alarm: could not play the sound: ", "Could not play the sound: no audio device",
         [] { unsetenv("SDL_AUDIODRIVER"); }},
        {"no session bus",
         [&](BMessage* m) {
             setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-bus", 1);
             m->AddBool("notify:enable", true);
             return true;
         },
         "Alarm: could not notify: no session bus", "Could not notify: no session bus",
         [] { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(log.c_str());
        unlink(gate.c_str());
        BMessage m = Settings(cam.Url(), 0);
        m.AddFloat("refvalue", 0.02f);
        if (!c.arrange(&m)) {
            printf("skipped: %s (needs root for a small tmpfs)\n", c.name);
            continue;
        }
        WriteSettings(m);
        // Each case is a start of its own: forget the lines of the last one.
        ResetDiagnostics();
        testing::internal::CaptureStderr();
        Start();
        // Many alarms at "no delay", and the note says what went wrong.
        bool noted = WaitFor(
            [&] { return Alarms() >= 6 && AlarmText().find(c.note) != std::string::npos; }, 15000);
        std::string note = AlarmText();
        int32 before = Alarms();
        bool more = WaitFor([&] { return Alarms() >= before + 3; });
        Quit();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(noted) << note;
        EXPECT_TRUE(more);
        EXPECT_EQ(CountLines(err, c.line), 1) << err;
        // Nothing else is said twice either (a quick command may still run
        // at the next alarm at "no delay": that is said once too).
        std::istringstream lines(err);
        std::set<std::string> said;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Alarm: ", 0) == 0)
                EXPECT_TRUE(said.insert(line).second) << "said again: " << line;
        if (c.check)
            c.check();
    }
}

TEST_F(AlarmProgramTest, TheNotificationReachesTheDesktopWithTheFrame)
{
    SessionBus bus;
    ASSERT_TRUE(bus.Ready());
    DemoCamOptions o;
    o.width = 64;
    o.height = 48;
    o.sceneEvery = 2;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    std::string folder = fHome + "/frames";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    // Saving on: the saved file is the image.
    BMessage m = Settings(cam.Url(), 100000);
    m.AddFloat("refvalue", 0.02f);
    m.AddBool("notify:enable", true);
    m.AddBool("save:enable", true);
    m.AddString("save:savepath", folder.c_str());
    WriteSettings(m, "Quorvel-garden");
    Start({"garden"});
    ASSERT_TRUE(bus.WaitForCalls(1));
    Quit();
    std::string call = bus.Calls()[0];
    EXPECT_EQ(SessionBus::Text(call, "app"), "Quorvel");
    EXPECT_EQ(SessionBus::Text(call, "summary"), "ALARM! Quorvel - garden");
    std::string body = SessionBus::Text(call, "body");
    EXPECT_EQ(body.rfind("The picture changed at ", 0), 0u) << body;
    EXPECT_EQ(body.size(), strlen("The picture changed at 12:34:56.")) << body;
    std::string uri = SessionBus::Text(call, "image-path");
    ASSERT_EQ(uri.rfind("file://" + folder + "/cam_", 0), 0u) << uri;
    std::string path = uri.substr(strlen("file://"));
    EXPECT_EQ(ReadFile(path).substr(0, 2), "\xFF\xD8");

    // Saving off: a thumbnail of the frame goes along instead.
    size_t calls = bus.Calls().size();
    BMessage off = Settings(cam.Url(), 100000);
    off.AddFloat("refvalue", 0.02f);
    off.AddBool("notify:enable", true);
    WriteSettings(off, "Quorvel-garden");
    Start({"garden"});
    ASSERT_TRUE(bus.WaitForCalls(calls + 1));
    Quit();
    call = bus.Calls()[calls];
    EXPECT_EQ(call.find("image-path"), std::string::npos);
    EXPECT_EQ(SessionBus::Number(call, "width"), 64);
    EXPECT_EQ(SessionBus::Number(call, "height"), 48);
    EXPECT_EQ(SessionBus::Number(call, "channels"), 3);
    EXPECT_EQ(SessionBus::Text(call, "data").size(), (size_t)(64 * 48 * 3 + 2) / 3 * 4);
}

// A URL typed into the window is in the settings file a second later: a
// kill then loses nothing. The program runs in a child process, so that it
// can be killed.
TEST_F(AlarmProgramTest, ATypedUrlIsInTheFileASecondLaterWhateverComesNext)
{
    WriteSettings(Settings("", 60000000));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string typed = "http://127.0.0.1:9/typed-by-hand.jpg";
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        Start();
        BRect field;
        WithWindow([&](QVWin* w) {
            BView* text = w->UrlControl()->TextView();
            field = text->ConvertToScreen(text->Bounds());
        });
        kit::inject_click(BPoint(field.left + 4, (field.top + field.bottom) / 2));
        kit::inject_key("a", 0, B_COMMAND_KEY);
        for (char c : typed) {
            char bytes[2] = {c, 0};
            kit::inject_key(bytes);
        }
        kit::inject_key("\n");
        WaitFor([&] {
            std::string text;
            WithWindow([&](QVWin* w) { text = w->UrlControl()->Text(); });
            return text == typed;
        });
        kit::sync_window((BWindow*)Window());
        char c = 'x';
        (void)!write(ready[1], &c, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // Within a second of the Enter, the file holds it.
    bool written = WaitFor(
        [&] {
            BMessage m;
            std::string bytes = ReadFile(ConfigPath("Quorvel"));
            const char* url = "";
            return m.Unflatten(bytes.data(), bytes.size()) == B_OK &&
                   m.FindString("url", &url) == B_OK && typed == url;
        },
        1000);
    kill(child, SIGKILL);
    int status;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(written);
    BMessage saved = ReadSettings();
    const char* url = "";
    EXPECT_EQ(saved.FindString("url", &url), B_OK);
    EXPECT_EQ(std::string(url), typed);
    struct stat st;
    ASSERT_EQ(stat(ConfigPath("Quorvel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The dialog's new alarm controls reach the settings and the graph.
TEST_F(AlarmProgramTest, TheDialogSetsNotifyTheQuietTimeAndTheUpperLimit)
{
    WriteSettings(Settings("", 60000000));
    Start();
    Window()->PostMessage('conf');
    ConfigWin* dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        WithWindow([&](QVWin* w) { dialog = w->ConfigWindow(); });
        return dialog != nullptr && kit::sync_window(dialog);
    }));
    ASSERT_TRUE(dialog->Lock());
    // Off by default: no notification, no quiet time, no upper limit.
    EXPECT_EQ(dialog->NotifyEnable()->Value(), B_CONTROL_OFF);
    EXPECT_STREQ(dialog->QuietTime()->Text(), "0");
    EXPECT_EQ(dialog->UpperEnable()->Value(), B_CONTROL_OFF);
    EXPECT_FALSE(dialog->UpperLimit()->IsEnabled());
    dialog->NotifyEnable()->SetValue(B_CONTROL_ON);
    dialog->QuietTime()->SetText("30");
    dialog->UpperEnable()->SetValue(B_CONTROL_ON);
    dialog->UpperLimit()->SetText("0.75");
    dialog->Unlock();
    dialog->PostMessage('save');
    ASSERT_TRUE(WaitFor([&] {
        float upper = 0;
        WithWindow([&](QVWin* w) { upper = w->Graph()->UpperValue(); });
        return upper == 0.75f;
    }));
    // Written within about a second, as every saved change.
    ASSERT_TRUE(WaitFor(
        [&] {
            BMessage m;
            std::string bytes = ReadFile(ConfigPath("Quorvel"));
            bool notify = false;
            int64 quiet = 0;
            float upper = 0;
            return m.Unflatten(bytes.data(), bytes.size()) == B_OK &&
                   m.FindBool("notify:enable", &notify) == B_OK && notify &&
                   m.FindInt64("alarm:quiettime", &quiet) == B_OK && quiet == 30000000 &&
                   m.FindFloat("alarm:upperlimit", &upper) == B_OK && upper == 0.75f;
        },
        2000));
    // Shown again, it shows what was saved.
    Window()->PostMessage('conf');
    ASSERT_TRUE(WaitFor([&] { return dialog->Lock() && (dialog->Unlock(), !dialog->IsHidden()); }));
    kit::sync_window(dialog);
    ASSERT_TRUE(dialog->Lock());
    EXPECT_EQ(dialog->NotifyEnable()->Value(), B_CONTROL_ON);
    EXPECT_STREQ(dialog->QuietTime()->Text(), "30");
    EXPECT_EQ(dialog->UpperEnable()->Value(), B_CONTROL_ON);
    EXPECT_STREQ(dialog->UpperLimit()->Text(), "0.75");
    dialog->Unlock();
    kit::write_window_png(dialog, QV_BUILD_DIR "/alarm_dialog.png");
    Quit();
}

// A damaged settings file is kept and said where the user looks.
TEST_F(AlarmProgramTest, ADamagedSettingsFileIsKeptAndSaid)
{
    std::ofstream(ConfigPath("Quorvel"), std::ios::binary) << "not a settings file, but the user's";
    testing::internal::CaptureStderr();
    Start();
    std::string note = AlarmText();
    Quit();
    std::string err = testing::internal::GetCapturedStderr();
    std::string kept = ConfigPath("Quorvel.damaged");
    EXPECT_EQ(ReadFile(kept), "not a settings file, but the user's");
    EXPECT_NE(err.find("(kept as " + kept + ")"), std::string::npos) << err;
    EXPECT_NE(note.find("Quorvel.damaged"), std::string::npos) << note;
    // The next start reads the file the first one wrote, without a word.
    BMessage saved = ReadSettings();
    EXPECT_TRUE(saved.HasString("url"));
}
