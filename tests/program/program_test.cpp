// The program as a whole: start-up, the fetch cycle, the alarm actions and
// every way the worker can be busy when the window closes.
#include "ProgramFixture.h"

#include <LoopbackServer.h>

#include <dirent.h>
#include <atomic>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include <TestDisplay.h>
#include <Menu.h>
#include <MenuItem.h>
#include <MessageQueue.h>
#include <OS.h>

#include "DemoCam.h"
#include "HTTPFetch.h"
#include "LoadView.h"
#include "MiniSlider.h"
#include <MenuField.h>
#include "LytBStringView.h"
#include "LytProgressBar.h"
#include "QVApp.h"
#include "QVWin.h"
#include "ScriptedServer.h"
#include "SelectionBitmapView.h"
#include "TestFiles.h"

namespace {

BMessage Settings(const std::string& url, int64 updatetime)
{
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", updatetime);
    return m;
}

// The saved frames: hidden names are the saver's temporaries.
std::vector<std::string> Files(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(ProgramTest, FirstStartWithoutSettingsFile)
{
    // An empty URL keeps the worker off the network.
    BMessage m('vesk');
    m.AddString("url", "");
    WriteSettings(m);
    Start();
    WithWindow([](QVWin* w) {
        EXPECT_STREQ(w->Title(), "Quorvel");
        EXPECT_EQ(w->Frame().LeftTop(), BPoint(10, 40));
        EXPECT_EQ(w->HistoryMenu()->CountItems(), 0);
        EXPECT_EQ(w->BitmapView()->GetSelectionRect(), BRect(0, 0, -1, -1));
    });
    EXPECT_TRUE(WaitForStatus("Ok"));
    Quit();
    BMessage saved = ReadSettings();
    BPoint winpos;
    EXPECT_EQ(saved.FindPoint("winpos", &winpos), B_OK);
    EXPECT_EQ(winpos, BPoint(10, 40));
    EXPECT_TRUE(saved.HasInt64("updatetime"));
    EXPECT_TRUE(saved.HasMessage("urlhistory"));
}

TEST_F(ProgramTest, NamedInstanceHasItsOwnTitleAndFile)
{
    BMessage m('vesk');
    m.AddString("url", "");
    WriteSettings(m, "Quorvel-garden");
    Start({"garden", "x"});
    WithWindow([](QVWin* w) { EXPECT_STREQ(w->Title(), "Quorvel - garden"); });
    Quit();
    EXPECT_EQ(access(ConfigPath("Quorvel-garden").c_str(), R_OK), 0);
    EXPECT_NE(access(ConfigPath("Quorvel").c_str(), R_OK), 0);
}

TEST_F(ProgramTest, FramesArriveAndTheUrlEntersTheHistory)
{
    DemoCamOptions o;
    o.width = 160;
    o.height = 120;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    BMessage m = Settings(cam.Url(), 100000);
    WriteSettings(m);
    Start();
    // A newly chosen URL goes into the history with its first frame.
    WithWindow([&](QVWin* w) {
        BMessage drop(B_SIMPLE_DATA);
        drop.AddString("be:url", cam.Url().c_str());
        w->PostMessage(&drop);
    });
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 3; }));
    // A frame of a fetch begun before the drop was handled does not count.
    EXPECT_TRUE(WaitFor([&] {
        int32 items = 0;
        WithWindow([&](QVWin* w) { items = w->HistoryMenu()->CountItems(); });
        return items > 0;
    }));
    WithWindow([&](QVWin* w) {
        EXPECT_TRUE(w->BitmapView()->GetBitmap());
        ASSERT_EQ(w->HistoryMenu()->CountItems(), 1);
        EXPECT_STREQ(w->HistoryMenu()->ItemAt(0)->Label(), cam.Url().c_str());
        // The views follow the frame size.
        EXPECT_EQ(w->BitmapView()->Bounds().Width() + 1, 160);
        EXPECT_EQ(w->DeltaView()->Bounds().Width() + 1, 80);
    });
    Quit();
    BMessage saved = ReadSettings();
    BMessage history;
    ASSERT_EQ(saved.FindMessage("urlhistory", &history), B_OK);
    const char* first;
    ASSERT_EQ(history.FindString("url_history", &first), B_OK);
    EXPECT_EQ(std::string(first), cam.Url());
}

TEST_F(ProgramTest, UnchangedFrameGivesNotChangedAndNoGraphValue)
{
    DemoCamOptions o;
    o.width = 64;
    o.height = 48;
    o.changeEvery = 3600;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    WriteSettings(Settings(cam.Url(), 50000));
    Start();
    ASSERT_TRUE(WaitFor([&] { return cam.NotModified() >= 2; }));
    EXPECT_TRUE(WaitForStatus("Not changed", 2000));
    EXPECT_EQ(GraphValues(), 1); // only the first frame
    EXPECT_EQ(cam.FramesServed(), 1);
    Quit();
}

TEST_F(ProgramTest, FailuresShowTheirStatusTexts)
{
    DemoCamOptions text;
    text.notAnImage = true;
    DemoCam notImage(text);
    ASSERT_TRUE(notImage.Start());
    // A port with nothing listening on it (any more).
    LoopbackServer gone;
    int deadPort = gone.Port();
    gone.Close();

    struct {
        std::string url;
        const char* status;
    } cases[] = {
        {"nonsense", "Invalid url..."},
        {"http://127.0.0.1:" + std::to_string(deadPort) + "/cam.jpg",
         "Could not download file... connection refused"},
        {notImage.Url(), "Count not decode image..."},
    };
    for (auto& c : cases) {
        WriteSettings(Settings(c.url, 200000));
        Start();
        EXPECT_TRUE(WaitForStatus(c.status))
            << c.url << " gave " << Status();
        EXPECT_EQ(GraphValues(), 0);
        Quit();
    }
}

// At "no delay" a frame's status texts wait in the window's queue behind
// each other; one covered at once by the next is not drawn. Whatever waits,
// the status line ends with the text it would have had, the bar with the
// download's share, and a report after the download ended changes nothing.
TEST_F(ProgramTest, StatusTextsWaitingTogetherEndAsEachWouldHaveLeftThem)
{
    WriteSettings(Settings("", 300000000));
    Start();
    ASSERT_TRUE(WaitForStatus("Ok"));
    auto status = [](const char* text, bool fetching) {
        BMessage m('stat');
        m.AddString("text", text);
        m.AddBool("fetching", fetching);
        return m;
    };
    auto progress = [](int32 position) {
        BMessage m('dlpr');
        m.AddInt32("length", 200);
        m.AddInt32("position", position);
        return m;
    };
    // Posted under the window's lock: they all wait until it is let go.
    auto burst = [&](std::vector<BMessage> messages) {
        ASSERT_TRUE(WithWindow([&](QVWin* w) {
            for (BMessage& m : messages)
                w->PostMessage(&m);
        }));
        ASSERT_TRUE(WaitFor([&] {
            bool empty = false;
            WithWindow([&](QVWin* w) { empty = w->MessageQueue()->IsEmpty(); });
            return empty;
        }));
    };
    float bar = -1;
    burst({status("Fetching bitmap...", true), progress(0), progress(100), progress(200)});
    EXPECT_EQ(Status(), "200/200");
    WithWindow([&](QVWin* w) { bar = w->Progress()->GetProgress(); });
    EXPECT_EQ(bar, 1.0f);
    burst({status("Fetching bitmap...", true), progress(50), status("Calculating delta...", false)});
    EXPECT_EQ(Status(), "Calculating delta...");
    WithWindow([&](QVWin* w) { bar = w->Progress()->GetProgress(); });
    EXPECT_EQ(bar, 0.25f);
    burst({status("Fetching bitmap...", true), progress(20), status("Not changed", false),
           progress(40)});
    EXPECT_EQ(Status(), "Not changed");
    burst({status("Fetching bitmap...", true), progress(60)});
    EXPECT_EQ(Status(), "60/200");
    Quit();
}

TEST_F(ProgramTest, AlarmSavesNumberedFramesAndRunsTheCommandWithTheQuotedPath)
{
    DemoCamOptions o;
    o.width = 64;
    o.height = 48;
    o.sceneEvery = 1; // every frame after the first is a big change
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    std::string folder = fHome + "/shots a'b\"c$d`e`";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string log = fHome + "/args.log";
    BMessage m = Settings(cam.Url(), 0);
    m.AddBool("save:enable", true);
    m.AddString("save:savepath", folder.c_str());
    m.AddBool("runfile:enable", true);
    std::string command = "printf '%s\\n' {FILE} >> '" + log + "'";
    m.AddString("runfile:filename", command.c_str());
    m.AddFloat("refvalue", 0.05f);
    WriteSettings(m);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Files(folder).size() >= 3; }));
    Quit();
    std::vector<std::string> saved = Files(folder);
    // The names: cam_STAMP.jpg, and cam_STAMP[n].jpg within the same second.
    std::set<std::string> stamps;
    for (auto& name : saved) {
        ASSERT_EQ(name.compare(0, 4, "cam_"), 0) << name;
        ASSERT_EQ(name.substr(name.size() - 4), ".jpg") << name;
        std::string stamp = name.substr(4, 13);
        if (name.size() == 4 + 13 + 4)
            stamps.insert(stamp);
        else
            EXPECT_EQ(name[4 + 13], '[') << name;
    }
    EXPECT_GE(stamps.size(), 1u);
    bool numbered = false;
    for (auto& name : saved)
        numbered = numbered || name.find("[1].jpg") != std::string::npos;
    EXPECT_TRUE(numbered) << "no second frame within one second";
    // The command got a saved file as one word, quote, dollar and all. One
    // command runs at a time: an alarm while it runs starts none, so not
    // every frame reaches one.
    WaitFor([&] { return !ReadFile(log).empty(); });
    std::istringstream lines(ReadFile(log));
    int commands = 0;
    for (std::string line; std::getline(lines, line); commands++) {
        ASSERT_EQ(line.rfind(folder + "/", 0), 0u) << line;
        std::string name = line.substr(folder.size() + 1);
        EXPECT_NE(std::find(saved.begin(), saved.end(), name), saved.end()) << line;
    }
    EXPECT_GE(commands, 1);
    // The saved bytes are the camera's JPEG, unchanged.
    std::string first = ReadFile(folder + "/" + saved[0]);
    EXPECT_EQ((uint8)first[0], 0xFF);
    EXPECT_EQ((uint8)first[1], 0xD8);
}

TEST_F(ProgramTest, NoDelayRunsCyclesBackToBack)
{
    DemoCamOptions o;
    o.width = 32;
    o.height = 24;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    WriteSettings(Settings(cam.Url(), 0));
    Start();
    // More than 20 in 5 s is under 250 ms a cycle: less than the shortest
    // interval there is (1/2 second), so nothing waits between them.
    EXPECT_TRUE(WaitFor([&] { return cam.Requests() > 20; }, 5000)) << cam.Requests();
    Quit();
}

// Every state the worker can be in when the window closes: the program must
// end within a second, and print both quit lines.
TEST_F(ProgramTest, ClosingEndsPromptlyInEveryStateOfTheWorker)
{
    // A server that accepts and never answers; one that sends half a body.
    ScriptedServer silent, halfBody, slowHeaders;
    for (int i = 0; i < 3; i++) {
        silent.AddConnection(ScriptedServer::Script().ReceiveRequest());
        halfBody.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(
            "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(500, 'x')));
        slowHeaders.AddConnection(ScriptedServer::Script().ReceiveRequest().SendSlowly(
            "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 1, 1000));
    }
    // A listener whose queue is full: a connect to it never completes.
    LoopbackServer full(AF_INET, 0, 0);
    ASSERT_TRUE(full.Ok()) << full.Error();
    full.FillQueue();
    static std::atomic<bool> lookupAsked;
    lookupAsked = false;
    DemoCamOptions o;
    o.width = 32;
    o.height = 24;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());

    auto port = [](int p) { return "http://127.0.0.1:" + std::to_string(p) + "/cam.jpg"; };
    struct {
        const char* state;
        std::string url;
        std::function<void()> arrange;
    } cases[] = {
        {"silent server", port(silent.Port()), [&] { silent.WaitForRequests(1, 5000); }},
        {"in the body", port(halfBody.Port()), [&] { halfBody.WaitForRequests(1, 5000); }},
        {"slow headers", port(slowHeaders.Port()), [&] { slowHeaders.WaitForRequests(1, 5000); }},
        {"connect", full.Url(),
         [&] { EXPECT_TRUE(WaitFor([&] { return full.PendingConnects() > 0; })); }},
        {"the wait", cam.Url(), [&] { WaitFor([&] { return GraphValues() >= 1; }); }},
        {"lookup", "http://blocked.invalid/cam.jpg",
         [&] { EXPECT_TRUE(WaitFor([&] { return lookupAsked.load(); })); }},
    };
    for (auto& c : cases) {
        if (std::string(c.state) == "lookup")
            HTTPFetch::SetResolver([](const char*, const char*, const struct addrinfo*,
                                      struct addrinfo**) -> int {
                lookupAsked = true;
                snooze(30000000); // a name server that never answers
                return -1;
            });
        WriteSettings(Settings(c.url, 300000000));
        Start();
        c.arrange();
        double ms = CloseWindow();
        EXPECT_LT(ms, 1000) << c.state;
        printf("closing during %s: %.0f ms\n", c.state, ms);
        HTTPFetch::SetResolver(NULL);
    }
}

TEST_F(ProgramTest, StartShowsTheStoredIntervalSlidersAndAPositionOnTheScreen)
{
    struct {
        int64 updatetime;
        const char* label;
    } intervals[] = {
        {300000000, "5 minute"}, {900000000, "15 minute"}, {0, "no delay"},
        {120000000, "1 minute"}, {750000, "1/2 second"},   {-5, "no delay"},
        {2000000000, "15 minute"},
    };
    for (auto& c : intervals) {
        BMessage m = Settings("", c.updatetime);
        WriteSettings(m);
        Start();
        WithWindow([&](QVWin* w) {
            EXPECT_STREQ(w->RefreshField()->MenuItem()->Label(), c.label) << c.updatetime;
        });
        Quit();
    }

    // refvalue 0.75 on scale 0.5 puts the threshold slider at 384, limited
    // to 255; a stored position partly off the screen gives (10, 40).
    BMessage m = Settings("", 300000000);
    m.AddFloat("refvalue", 0.75f);
    m.AddFloat("scalevalue", 0.5f);
    m.AddPoint("winpos", BPoint(1900, 1000));
    WriteSettings(m);
    Start();
    WithWindow([](QVWin* w) {
        EXPECT_EQ(w->RefSlider()->Value(), 255);
        EXPECT_EQ(w->ScaleSlider()->Value(), 128);
        EXPECT_EQ(w->Frame().LeftTop(), BPoint(10, 40));
    });
    Quit();
}
