// The watcher through the whole program: every URL or proxy change reaches
// the next fetch, the first frame of a start, a camera or a size is the
// reference, and a selection dragged in full screen counts at once.
#include "ProgramFixture.h"

#include <png.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <TestDisplay.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <OS.h>

#include "DemoCam.h"
#include "Frames.h"
#include "HostileServer.h"
#include "LoadView.h"
#include "LytProgressBar.h"
#include "QVApp.h"
#include "QVWin.h"
#include "SelectionBitmapView.h"
#include "TestFiles.h"

namespace
{

BMessage Settings(const std::string& url, int64 updatetime)
{
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", updatetime);
    return m;
}

void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append((const char*)data, length);
}
void FlushPng(png_structp) {}

// A grey PNG of one shade: a few hundred kilobytes for any size.
std::string GreyPng(int width, int height)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        abort();
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(width, 0x80);
    for (int y = 0; y < height; y++)
        png_write_row(png, row.data());
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The peak resident memory since the last ResetPeak, and the current, in kB.
long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, strlen(field), field) == 0)
            return atol(line.c_str() + strlen(field) + 1);
    return -1;
}
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

int Lines(const std::string& text)
{
    return (int)std::count(text.begin(), text.end(), '\n');
}

class WatcherTest : public ProgramTest
{
protected:
    std::string HistoryTop()
    {
        std::string top;
        WithWindow([&](QVWin* w) {
            if (w->HistoryMenu()->CountItems() > 0)
                top = w->HistoryMenu()->ItemAt(0)->Label();
        });
        return top;
    }
    // Chooses a URL from the history menu, as a click on its item does.
    void Choose(const std::string& url)
    {
        BMessage choice('hurl');
        choice.AddString("url", url.c_str());
        Window()->PostMessage(&choice);
    }
    std::vector<float> Values()
    {
        std::vector<float> values;
        WithWindow([&](QVWin* w) {
            int32 n = std::min(w->Graph()->ValueCount(), w->Graph()->HistorySize());
            for (int32 k = n - 1; k >= 0; k--)
                values.push_back(w->Graph()->HistoryAt(k));
        });
        return values; // oldest first
    }
};

} // namespace

TEST_F(WatcherTest, FiftyChangesAtNoDelayEachReachTheNewCamera)
{
    DemoCamOptions o;
    o.width = 1920;
    o.height = 1080;
    DemoCam a(o), b(o);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    WriteSettings(Settings(a.Url(), 0));
    Start();
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }, 20000));

    std::mt19937 random(15);
    DemoCam* cams[2] = {&a, &b};
    int64_t oldAfterLast = -1; // the previous old camera's requests once the change was seen
    DemoCam* previousOld = nullptr;
    for (int i = 0; i < 50; i++) {
        DemoCam& target = *cams[(i + 1) % 2];
        DemoCam& old = *cams[i % 2];
        // Every third change goes through a proxy (the camera itself, which
        // takes absolute URIs), every other one drops it again: a new client.
        bool proxy = i % 3 == 2;
        // Land the change at any point of a cycle: while fetching, decoding
        // or comparing a 1080p frame.
        snooze(random() % 30000);
        if (previousOld != nullptr) {
            EXPECT_EQ(previousOld->Requests(), oldAfterLast)
                << "change " << i - 1 << ": the old camera was asked again";
        }
        int64_t targetFrames = target.FramesServed();
        uint64 version = 0;
        WithWindow([&](QVWin* w) { version = w->Watcher()->RequestVersion(); });
        ASSERT_TRUE(WithWindow([&](QVWin*) {
            vesk::Settings* s = QVApp::fSettings;
            s->SetBool("proxy:enable", proxy, true);
            s->SetString("proxy:host", "127.0.0.1", true);
            s->SetInt32("proxy:port", target.Port(), true);
        }));
        Choose(target.Url());
        // The change is made when the window takes the choice: from then on
        // the old camera may finish the one request it was answering.
        ASSERT_TRUE(WaitFor([&] {
            uint64 now = 0;
            WithWindow([&](QVWin* w) { now = w->Watcher()->RequestVersion(); });
            return now > version;
        }));
        int64_t oldBefore = old.Requests();
        ASSERT_TRUE(WaitFor([&] { return HistoryTop() == target.Url(); }, 10000))
            << "change " << i << " never reached " << target.Url();
        // The frame that put the URL into the history came from the new camera.
        EXPECT_GT(target.FramesServed(), targetFrames) << "change " << i;
        // At most the request of the cycle the change landed in.
        EXPECT_LE(old.Requests(), oldBefore + 1) << "change " << i;
        // One more frame of the new camera: the old one stays quiet from here.
        int64_t seen = target.FramesServed();
        ASSERT_TRUE(WaitFor([&] { return target.FramesServed() > seen + 1; }, 10000));
        previousOld = &old;
        oldAfterLast = old.Requests();
    }
    EXPECT_EQ(previousOld->Requests(), oldAfterLast);
    Quit();
}

// The frame a camera starts with, the first of a newly chosen camera and the
// first of a new size are each the reference: graph value 0, no alarm, no
// command. A real change afterwards still raises one.
TEST_F(WatcherTest, FirstFrameOfAStartACameraAndASizeIsTheReference)
{
    // Bright frames: compared with black, each would be an alarm.
    const std::string plain320 = JpegFrame(320, 240, 1);
    const std::string box160 = JpegFrame(160, 120, 10); // a large red box
    const std::string plain160 = JpegFrame(160, 120, 1);
    std::atomic<int> phase{0};
    auto serving = [&](const std::string* const* frames) {
        return [&phase, frames](HostileServer::Connection& c) {
            while (c.ReadRequest())
                if (!c.Send(GoodReply(*frames[phase.load()])))
                    return;
        };
    };
    // phase 0: the start; 1: a new size; 2: back to plain (a real change)
    const std::string* first[] = {&plain320, &box160, &plain160};
    const std::string box320 = JpegFrame(320, 240, 10);
    const std::string* second[] = {&box320, &box320, &box320};
    HostileServer one(serving(first));
    HostileServer two(serving(second));

    std::string alarms = fHome + "/alarms";
    BMessage m = Settings(one.Url(), 100000);
    // Low enough that the box's quarter of the picture is an alarm.
    m.AddFloat("refvalue", 0.1f);
    m.AddBool("runfile:enable", true);
    m.AddString("runfile:filename", ("echo alarm >> " + alarms).c_str());
    WriteSettings(m);
    Start();

    auto settle = [&](int more) {
        int32 n = GraphValues();
        ASSERT_TRUE(WaitFor([&] { return GraphValues() >= n + more; }, 10000));
    };
    settle(3);
    std::vector<float> values = Values();
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values[0], 0.0f) << "the first frame after the start";

    // A new camera whose picture differs a lot from the last one.
    int32 before = GraphValues();
    Choose(two.Url());
    ASSERT_TRUE(WaitFor([&] { return HistoryTop() == two.Url(); }));
    settle(3);
    values = Values();
    ASSERT_GE((int32)values.size(), GraphValues() - before);
    for (float v : std::vector<float>(values.end() - (GraphValues() - before), values.end()))
        EXPECT_EQ(v, 0.0f) << "identical frames of the new camera, the first the reference";

    // Back to the first camera, which now changes its size.
    Choose(one.Url());
    ASSERT_TRUE(WaitFor([&] { return HistoryTop() == one.Url(); }));
    settle(2);
    phase = 1;
    ASSERT_TRUE(WaitFor([&] {
        bool small = false;
        WithWindow([&](QVWin* w) {
            small = w->CurrentBitmap() && w->CurrentBitmap()->PixelWidth() == 160;
        });
        return small;
    }));
    settle(3);
    EXPECT_EQ(ReadFile(alarms), "") << "an alarm on a first frame";

    // The control: a real change of the picture raises exactly one alarm.
    phase = 2;
    ASSERT_TRUE(WaitFor([&] { return Lines(ReadFile(alarms)) >= 1; }));
    settle(3);
    EXPECT_EQ(Lines(ReadFile(alarms)), 1);
    Quit();
}

// After the first frame the camera shows a large red box in the middle of
// the picture, and only noise changes below it. A selection below the box,
// dragged in full screen, counts from the next frame on, while still in
// full screen.
TEST_F(WatcherTest, ASelectionDraggedInFullScreenCountsAtOnce)
{
    const std::string plain = JpegFrame(160, 120, 11);
    const std::string box = JpegFrame(160, 120, 10); // box over x 40..120, y 30..90
    auto count = std::make_shared<std::atomic<int>>(0);
    HostileServer cam([&plain, &box, count](HostileServer::Connection& c) {
        while (c.ReadRequest())
            if (!c.Send(GoodReply((*count)++ == 0 ? plain : box)))
                return;
    });
    WriteSettings(Settings(cam.Url(), 50000));
    Start();
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 3; }));
    EXPECT_GT(Values().back(), 0.15f) << "the whole frame, box and all";
    BWindow* main = (BWindow*)Window();
    char f[2] = {'f', 0};
    kit::inject_key(f, 0, B_COMMAND_KEY);
    ASSERT_TRUE(WaitFor([&] {
        bool full = false;
        WithWindow([&](QVWin* w) { full = w->IsFullScreen(); });
        return full;
    }));
    ASSERT_TRUE(kit::sync_window(main));
    BRect onScreen;
    WithWindow([&](QVWin* w) {
        SelectionBitmapView* v = w->FullScreenView();
        onScreen = v->ConvertToScreen(v->Bounds());
    });
    // Frame pixels to screen points of the full-screen view.
    float sx = (onScreen.Width() + 1) / 160, sy = (onScreen.Height() + 1) / 120;
    auto at = [&](float x, float y) {
        return BPoint(onScreen.left + x * sx, onScreen.top + y * sy);
    };
    kit::inject_mouse_down(at(10, 100));
    kit::inject_mouse_move(at(60, 110));
    kit::inject_mouse_move(at(150, 117));
    kit::inject_mouse_up(at(150, 117));
    ASSERT_TRUE(kit::sync_window(main));
    BRect shown;
    WithWindow([&](QVWin* w) { shown = w->FullScreenView()->GetSelectionRect(); });
    ASSERT_TRUE(shown.IsValid());
    ASSERT_GE(shown.top, 95);

    int32 n = GraphValues();
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= n + 4; }));
    std::vector<float> values = Values();
    // The first may have been compared before the drag reached the watcher.
    for (size_t k = values.size() - 3; k < values.size(); k++)
        EXPECT_LT(values[k], 0.1f) << "value " << k << ": only noise below the box";
    WithWindow([&](QVWin* w) { EXPECT_TRUE(w->IsFullScreen()); });
    Quit();
    BRect saved;
    EXPECT_EQ(ReadSettings().FindRect("selectrect", &saved), B_OK);
    EXPECT_EQ(saved, shown);
}

// At "no delay" a camera whose picture does not change answers 304 each
// time; those fetches are at least 40 ms apart (25 a second at most), and
// a new picture is still fetched at once after such a pause.
TEST_F(WatcherTest, UnchangedPicturesAtNoDelayAreFetchedAtMost25TimesASecond)
{
    DemoCamOptions o;
    o.width = 160;
    o.height = 120;
    o.changeEvery = 1000; // the same picture for the whole test
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    WriteSettings(Settings(cam.Url(), 0));
    Start();
    ASSERT_TRUE(WaitFor([&] { return cam.NotModified() >= 1; }));
    bigtime_t t0 = system_time();
    int64_t n0 = cam.NotModified();
    ASSERT_TRUE(WaitFor([&] { return cam.NotModified() >= n0 + 10; }));
    bigtime_t took = system_time() - t0;
    // Ten pauses; the first was seen late by up to one poll of the fixture.
    EXPECT_GE(took, 9 * FrameWatcher::kMinUnchangedCycle)
        << cam.NotModified() - n0 << " unchanged fetches in " << took / 1000 << " ms";
    EXPECT_EQ(cam.FramesServed(), 1);
    // At no delay the status goes round "Fetching bitmap..." and "Not
    // changed": the latter must come, not be there at one instant.
    EXPECT_TRUE(WaitForStatus("Not changed")) << Status();
    Quit();
}

// An 8K frame (the largest a camera sends) costs at most about six times its
// decoded size at the peak, frame after frame; a small PNG claiming more is
// refused before anything is allocated for it.
TEST_F(WatcherTest, An8KFrameTakesUnderSixTimesItsSizeAndABombNothing)
{
    const std::string frame8k = GreyPng(7680, 4320);
    const std::string bomb = GreyPng(16384, 8192);
    std::atomic<bool> sendBomb{false};
    HostileServer cam([&](HostileServer::Connection& c) {
        while (c.ReadRequest())
            if (!c.Send(GoodReply(sendBomb ? bomb : frame8k, "image/png")))
                return;
    });
    WriteSettings(Settings(cam.Url(), 0));
    ResetPeak();
    long before = StatusKb("VmRSS:");
    Start();
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 6; }, 60000));
    long peak = StatusKb("VmHWM:");
    const long decodedKb = 7680L * 4320 * 4 / 1024;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in its quarantine, so a frame let go
    // still counts here; the plain build measures the peak.
    (void)decodedKb;
#else
    if (!kThreadSanitizer)
        EXPECT_LT(peak - before, 6 * decodedKb)
        << "peak " << peak / 1024 << " MB, " << before / 1024 << " MB before the start";
#endif
    printf("8K frames: peak %.0f MB above the start for frames of %.0f MB\n",
           (peak - before) / 1024.0, decodedKb / 1024.0);

    sendBomb = true;
    ASSERT_TRUE(WaitForStatus("Count not decode image...", 20000)) << Status();
    ResetPeak();
    long rss = StatusKb("VmRSS:");
    int requests = cam.Requests();
    ASSERT_TRUE(WaitFor([&] { return cam.Requests() >= requests + 5; }, 20000));
    if (!kThreadSanitizer)
        EXPECT_LT(StatusKb("VmHWM:") - rss, 32 * 1024) << "the bomb took memory";
    Quit();
}

// Values from a hand-edited file beyond what the menus and sliders can set
// are brought into their ranges: the longest interval is 15 minutes, so the
// program waits after a frame instead of fetching without a pause.
TEST_F(WatcherTest, ExtremeValuesFromTheFileAreClampedToTheMenusRanges)
{
    DemoCamOptions o;
    o.width = 160;
    o.height = 120;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    struct Case {
        int64 updatetime;
        float scalevalue, refvalue;
        int32 port;
    };
    const Case cases[] = {
        {INT64_MAX, 1e30f, 1e30f, 700000},
        {INT64_MIN + 1, -5.0f, -1.0f, -1},
        {900000001, NAN, NAN, 0},
    };
    for (const Case& c : cases) {
        BMessage m = Settings(cam.Url(), c.updatetime);
        m.AddFloat("scalevalue", c.scalevalue);
        m.AddFloat("refvalue", c.refvalue);
        m.AddInt32("proxy:port", c.port);
        WriteSettings(m);
        int64_t requests = cam.Requests();
        Start();
        vesk::Settings* s = QVApp::fSettings;
        int64 updatetime = s->GetInt64("updatetime");
        float scale = s->GetFloat("scalevalue"), ref = s->GetFloat("refvalue");
        // A negative interval is "no delay"; anything longer than the menu
        // holds is its longest choice.
        EXPECT_EQ(updatetime, c.updatetime < 0 ? 0 : 900000000) << c.updatetime;
        EXPECT_TRUE(scale >= 1.0f / 256 && scale <= 1.0f) << scale;
        EXPECT_TRUE(ref >= 0 && ref <= scale) << ref;
        EXPECT_EQ(s->GetInt32("proxy:port"), 8080);
        if (c.updatetime > 0) {
            // The count-down runs: the first frame, then a wait.
            ASSERT_TRUE(WaitFor([&] {
                float p = 0;
                WithWindow([&](QVWin* w) { p = w->Progress()->GetProgress(); });
                return GraphValues() >= 1 && p > 0.5f && Status() == "Ok";
            }));
            EXPECT_EQ(cam.Requests(), requests + 1);
            std::string label;
            WithWindow([&](QVWin* w) { label = w->RefreshField()->Menu()->Superitem()->Label(); });
            EXPECT_EQ(label, "15 minute");
        } else {
            ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 2; }));
        }
        Quit();
    }
}
