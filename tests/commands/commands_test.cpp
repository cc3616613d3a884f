// Every command of the main window and the settings dialog, driven the way
// a user drives them: clicks on menus, sliders and controls, typed keys and
// dropped links, on the headless display. Accessors only find where to
// click and check what came of it.
#include "ProgramFixture.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <Button.h>
#include <CheckBox.h>
#include <Clock.h>
#include <TestDisplay.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <OS.h>
#include <Screen.h>
#include <TextView.h>

#include "ConfigWin.h"
#include "DemoCam.h"
#include "Frames.h"
#include "HostileServer.h"
#include "LoadView.h"
#include "LytBButton.h"
#include "LytBCheckBox.h"
#include "LytBStringView.h"
#include "LytBTextControl.h"
#include "MenuSession.h"
#include "MiniSlider.h"
#include "QVApp.h"
#include "QVWin.h"
#include "ScriptedServer.h"
#include "SelectionBitmapView.h"

namespace
{

vesk::Settings* S()
{
    return QVApp::fSettings;
}

BMessage Settings(const std::string& url, int64 updatetime)
{
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", updatetime);
    return m;
}

// Long enough that no fetch happens by itself during a test.
const int64 kFiveMinutes = 300000000;

std::string Reply200(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

BPoint Centre(BRect r)
{
    return BPoint(std::floor((r.left + r.right) / 2), std::floor((r.top + r.bottom) / 2));
}

class CommandsTest : public ProgramTest
{
protected:
    void TearDown() override
    {
        if (HasFailure() && fRunning) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::string path = std::string(QV_BUILD_DIR) + "/commands_" + name + "_failed.png";
            kit::write_screen_png(path.c_str());
            printf("screen written to %s\n", path.c_str());
        }
        ProgramTest::TearDown();
    }

    BWindow* Main() { return (BWindow*)Window(); }
    bool SyncMain() { return kit::sync_window(Main()); }

    // The screen frame of a view of the main window.
    BRect OnScreen(BView* view)
    {
        BRect r;
        WithWindow([&](QVWin*) { r = view->ConvertToScreen(view->Bounds()); });
        return r;
    }
    // The same for a view of the dialog.
    BRect OnScreenInDialog(BView* view)
    {
        BRect r;
        BWindow* dialog = view->Window();
        if (dialog != NULL && dialog->Lock()) {
            r = view->ConvertToScreen(view->Bounds());
            dialog->Unlock();
        }
        return r;
    }

    static void Ctrl(char key)
    {
        char bytes[2] = {key, 0};
        kit::inject_key(bytes, 0, B_COMMAND_KEY);
    }
    static void Type(const std::string& text)
    {
        for (char c : text) {
            char bytes[2] = {c, 0};
            kit::inject_key(bytes);
        }
    }

    // Open menus draw a dark left border one pixel wide.
    static rgb_color MenuBorder() { return tint_color(kit::menu_background(), B_DARKEN_3_TINT); }
    bool PopUpShownAt(BPoint p)
    {
        return WaitFor([&] { return kit::screen_pixel((int32)p.x, (int32)p.y) == MenuBorder(); });
    }
    bool PopUpGoneAt(BPoint p)
    {
        return WaitFor([&] { return kit::screen_pixel((int32)p.x, (int32)p.y) != MenuBorder(); });
    }
    // Clicks `anchor` (a menu title or a menu field, on the screen), waits
    // for the pop-up below it and clicks the item with that label.
    void ChooseFromPopUp(BRect anchor, BMenu* menu, const char* label)
    {
        kit::inject_click(BPoint(anchor.left + 5, anchor.top + 5));
        BPoint border(anchor.left, anchor.bottom + 4);
        ASSERT_TRUE(PopUpShownAt(border)) << "no pop-up for " << label;
        kit::MenuMetrics metrics(*be_plain_font);
        float y = anchor.bottom + 2;
        bool found = false;
        WithWindow([&](QVWin*) {
            for (int32 i = 0; i < menu->CountItems() && !found; i++) {
                BMenuItem* item = menu->ItemAt(i);
                float h = item->IsSeparator() ? metrics.separatorHeight : metrics.itemHeight;
                if (!item->IsSeparator() && strcmp(item->Label(), label) == 0) {
                    y += std::floor(h / 2);
                    found = true;
                } else {
                    y += h;
                }
            }
        });
        ASSERT_TRUE(found) << label;
        kit::inject_click(BPoint(anchor.left + 30, y));
        ASSERT_TRUE(PopUpGoneAt(border)) << label;
        ASSERT_TRUE(SyncMain());
    }
    // A menu of the main window's bar: its title's frame on the screen.
    BRect TitleFrame(BMenu* menu)
    {
        BRect r;
        WithWindow([&](QVWin*) {
            BMenuItem* title = menu->Superitem();
            r = title->Menu()->ConvertToScreen(title->Frame());
        });
        return r;
    }
    void ChooseRefresh(const char* label)
    {
        BMenuField* field = Window()->RefreshField();
        ChooseFromPopUp(OnScreen(field), field->Menu(), label);
    }
    std::string RefreshLabel()
    {
        std::string label;
        WithWindow([&](QVWin* w) {
            BMenuItem* title = w->RefreshField()->Menu()->Superitem();
            label = title ? title->Label() : "";
        });
        return label;
    }
    std::string UrlText()
    {
        std::string text;
        WithWindow([&](QVWin* w) { text = w->UrlControl()->Text(); });
        return text;
    }
    std::vector<std::string> History()
    {
        std::vector<std::string> urls;
        WithWindow([&](QVWin* w) {
            for (int32 i = 0; i < w->HistoryMenu()->CountItems(); i++)
                urls.push_back(w->HistoryMenu()->ItemAt(i)->Label());
        });
        return urls;
    }
    // Clicks the main window where it has no control, so that it is the
    // active window again (the status line).
    void ActivateMain()
    {
        BRect status = OnScreen(Window()->StatusView());
        kit::inject_click(BPoint(status.left + 2, status.top + 2));
        ASSERT_TRUE(SyncMain());
    }
};

// ---- sliders ---------------------------------------------------------------

// The row of the slider nearest to value; *got is what a press there gives.
int32 RowFor(MiniSlider* slider, int32 value, int32* got)
{
    BRect b = slider->Bounds();
    int32 best = 0;
    long bestValue = slider->PosToVal(BPoint(0, 0));
    for (int32 y = (int32)b.top; y <= (int32)b.bottom; y++) {
        long v = slider->PosToVal(BPoint(0, y));
        if (std::labs(v - value) < std::labs(bestValue - value)) {
            best = y;
            bestValue = v;
        }
    }
    *got = (int32)bestValue;
    return best;
}

// The row of the graph's red threshold line in column x, or -1.
int32 ThresholdRow(BWindow* window, BRect graphOnScreen)
{
    BPoint origin = window->Frame().LeftTop();
    int32 x = (int32)(graphOnScreen.left + graphOnScreen.right) / 2 - (int32)origin.x;
    for (int32 y = (int32)graphOnScreen.top; y <= (int32)graphOnScreen.bottom; y++) {
        rgb_color c = kit::window_pixel(window, x, y - (int32)origin.y);
        if (c.red == 255 && c.green == 0 && c.blue == 0)
            return y - (int32)graphOnScreen.top;
    }
    return -1;
}

TEST_F(CommandsTest, ThresholdAndScaleSlidersKeepTheThresholdAcrossScales)
{
    // A frame height whose layout gives the sliders rows for 64 and 128.
    DemoCamOptions o;
    o.width = 160;
    o.height = 130;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    WriteSettings(Settings(cam.Url(), kFiveMinutes));
    Start();
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }));
    ASSERT_TRUE(SyncMain());
    QVWin* w = Window();
    BRect graph = OnScreen(w->Graph());
    float graphHeight = graph.Height() + 1;

    // The threshold slider, pressed where it gives 64, with the scale at 1.0.
    BRect ref = OnScreen(w->RefSlider());
    int32 refPress = 0, refRow = 0;
    WithWindow([&](QVWin*) { refRow = RowFor(w->RefSlider(), 64, &refPress); });
    kit::inject_click(BPoint(ref.left + 2, ref.top + refRow));
    ASSERT_TRUE(SyncMain());
    float refvalue = 0;
    int32 refShown = 0;
    WithWindow([&](QVWin*) {
        refvalue = S()->GetFloat("refvalue");
        refShown = w->RefSlider()->Value();
    });
    EXPECT_EQ(refShown, refPress);
    EXPECT_EQ(refvalue, 1.0f * (float)(refShown * 0.00390625));
    // With another layout no row may give 64 exactly; the arithmetic above
    // holds for the nearest.
    if (refPress == 64)
        EXPECT_EQ(refvalue, 0.25f);
    else
        printf("no row gives 64; pressed at %d\n", (int)refPress);
    // The red line: a quarter of the way up.
    EXPECT_NEAR(ThresholdRow(Main(), graph), graphHeight * (1 - refvalue), 1.0);

    // The scale slider at 128: the graph doubles, the threshold stays and
    // its slider moves to show it on the new scale.
    BRect scale = OnScreen(w->ScaleSlider());
    int32 scalePress = 0, scaleRow = 0;
    WithWindow([&](QVWin*) { scaleRow = RowFor(w->ScaleSlider(), 128, &scalePress); });
    kit::inject_click(BPoint(scale.left + 2, scale.top + scaleRow));
    ASSERT_TRUE(SyncMain());
    float scalevalue = 0, refAfter = 0;
    int32 refSlider = 0, scaleShown = 0;
    WithWindow([&](QVWin*) {
        scalevalue = S()->GetFloat("scalevalue");
        refAfter = S()->GetFloat("refvalue");
        refSlider = w->RefSlider()->Value();
        scaleShown = w->ScaleSlider()->Value();
    });
    EXPECT_EQ(scaleShown, scalePress);
    EXPECT_EQ(scalevalue, (float)(scaleShown * 0.00390625));
    EXPECT_EQ(refAfter, refvalue);
    EXPECT_EQ(refSlider, (int32)(refvalue / scalevalue * 256));
    if (scalePress == 128) {
        EXPECT_EQ(scalevalue, 0.5f);
        EXPECT_EQ(refSlider, 128);
    } else {
        printf("no row gives 128; pressed at %d\n", (int)scalePress);
    }
    // Scale 2.0: the same threshold now draws half way up.
    EXPECT_NEAR(ThresholdRow(Main(), graph), graphHeight * (1 - refvalue / scalevalue), 1.0);

    // Both are kept.
    Quit();
    BMessage saved = ReadSettings();
    float f = 0;
    EXPECT_EQ(saved.FindFloat("refvalue", &f), B_OK);
    EXPECT_EQ(f, refvalue);
    EXPECT_EQ(saved.FindFloat("scalevalue", &f), B_OK);
    EXPECT_EQ(f, scalevalue);
}

// ---- refresh interval -----------------------------------------------------

TEST_F(CommandsTest, RefreshChoiceCutsTheDownloadShortAndFetchesAtOnce)
{
    DemoCamOptions o;
    o.width = 32;
    o.height = 24;
    std::vector<uint8_t> jpeg = DemoCam(o).EncodeFrame(1);
    std::string frame(jpeg.begin(), jpeg.end());
    // A download that never ends; then one that fails; then frames.
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest());
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Close());
    for (int i = 0; i < 5; i++)
        server.AddConnection(
            ScriptedServer::Script().ReceiveRequest().Send(Reply200(frame)).Close());
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/cam.jpg";
    BMessage m = Settings(url, kFiveMinutes);
    BMessage history('urls');
    history.AddString("url_history", "http://127.0.0.1:1/one.jpg");
    history.AddString("url_history", "http://127.0.0.1:2/two.jpg");
    m.AddMessage("urlhistory", &history);
    WriteSettings(m);
    Start();
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    EXPECT_EQ(RefreshLabel(), "5 minute");

    ChooseRefresh("1 minute");
    EXPECT_EQ(RefreshLabel(), "1 minute");
    WithWindow([](QVWin*) { EXPECT_EQ(S()->GetInt64("updatetime"), 60000000); });
    // The silent download was given up and the next one began at once,
    // though the interval chosen at its start was five minutes.
    EXPECT_TRUE(server.WaitForRequests(2, 2000)) << server.RequestsReceived();
    // The second one fails: its server closes without a word.
    EXPECT_TRUE(WaitForStatus("Could not download file... connection closed", 2000)) << Status();

    // Another choice during the one-minute wait fetches at once too; the
    // frame it brings is not a new URL's, so the history stays as it was.
    ChooseRefresh("1/2 second");
    EXPECT_EQ(RefreshLabel(), "1/2 second");
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }, 3000));
    EXPECT_TRUE(WaitForStatus("Ok", 2000)) << Status();
    std::vector<std::string> expected = {"http://127.0.0.1:1/one.jpg",
                                         "http://127.0.0.1:2/two.jpg"};
    EXPECT_EQ(History(), expected);
    Quit();
    BMessage saved = ReadSettings();
    int64 updatetime = 0;
    EXPECT_EQ(saved.FindInt64("updatetime", &updatetime), B_OK);
    EXPECT_EQ(updatetime, 500000);
}

// ---- a new URL -------------------------------------------------------------

TEST_F(CommandsTest, TypedChosenAndDroppedUrlsAreFetchedAtOnce)
{
    DemoCamOptions o;
    o.width = 32;
    o.height = 24;
    DemoCam start(o), typed(o), listed(o), dropped(o);
    for (DemoCam* cam : {&start, &typed, &listed, &dropped})
        ASSERT_TRUE(cam->Start());
    BMessage m = Settings(start.Url(), kFiveMinutes);
    BMessage history('urls');
    history.AddString("url_history", listed.Url().c_str());
    m.AddMessage("urlhistory", &history);
    WriteSettings(m);
    Start();
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }));
    EXPECT_EQ(start.Requests(), 1);
    // The URL of the start is not a new choice: the history keeps its one entry.
    EXPECT_EQ(History(), std::vector<std::string>{listed.Url()});

    // Typed: click into the field, select all, type, Enter.
    BRect field = OnScreen(Window()->UrlControl());
    kit::inject_click(BPoint(field.left + 10, Centre(field).y));
    ASSERT_TRUE(SyncMain());
    Ctrl('a');
    Type(typed.Url());
    ASSERT_TRUE(SyncMain());
    EXPECT_EQ(UrlText(), typed.Url());
    EXPECT_EQ(typed.Requests(), 0); // nothing before Enter
    kit::inject_key("\n");
    // At once, though the interval is five minutes, and with a client of
    // its own: the old one would have asked the first camera.
    EXPECT_TRUE(WaitFor([&] { return typed.Requests() == 1; }, 2000));
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 2; }));
    EXPECT_EQ(start.Requests(), 1);
    std::vector<std::string> expected = {typed.Url(), listed.Url()};
    EXPECT_EQ(History(), expected);
    WithWindow([&](QVWin*) { EXPECT_STREQ(S()->GetString("url"), typed.Url().c_str()); });

    // From the History menu: the item's URL goes into the field and is
    // fetched; its first frame moves it to the top.
    ChooseFromPopUp(TitleFrame(Window()->HistoryMenu()), Window()->HistoryMenu(),
                    listed.Url().c_str());
    EXPECT_EQ(UrlText(), listed.Url());
    EXPECT_TRUE(WaitFor([&] { return listed.Requests() == 1; }, 2000));
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 3; }));
    expected = {listed.Url(), typed.Url()};
    EXPECT_TRUE(WaitFor([&] { return History() == expected; }));
    EXPECT_EQ(typed.Requests(), 1);

    // A drop without a link changes nothing (it cannot be injected).
    BMessage plain(B_SIMPLE_DATA);
    plain.AddString("text", dropped.Url().c_str());
    Main()->PostMessage(&plain);
    ASSERT_TRUE(SyncMain());
    snooze(200000); // time for a fetch that must not come
    EXPECT_EQ(UrlText(), listed.Url());
    EXPECT_EQ(listed.Requests(), 1);
    EXPECT_EQ(dropped.Requests(), 0);
    EXPECT_EQ(GraphValues(), 3);

    // A dropped link is taken like a chosen one.
    kit::inject_text_drop(Centre(OnScreen(Window()->BitmapView())), dropped.Url().c_str());
    EXPECT_TRUE(WaitFor([&] { return dropped.Requests() == 1; }, 2000));
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 4; }));
    EXPECT_EQ(UrlText(), dropped.Url());
    expected = {dropped.Url(), listed.Url(), typed.Url()};
    EXPECT_TRUE(WaitFor([&] { return History() == expected; }));
    EXPECT_EQ(listed.Requests(), 1);
    Quit();
    BMessage saved = ReadSettings();
    const char* url = NULL;
    EXPECT_EQ(saved.FindString("url", &url), B_OK);
    EXPECT_STREQ(url, dropped.Url().c_str());
}

// ---- zoom and full screen --------------------------------------------------

// Samples of a view's picture in the window's backing store, every 4 pixels.
struct Picture {
    std::vector<rgb_color> pixels;
    int32 columns = 0, rows = 0;
    bool operator==(const Picture& o) const { return pixels == o.pixels; }
};

Picture Sample(BWindow* window, BRect viewOnScreen)
{
    Picture p;
    BPoint origin = window->Frame().LeftTop();
    for (int32 y = 2; y < viewOnScreen.Height() + 1; y += 4, p.rows++)
        for (int32 x = 2; x < viewOnScreen.Width() + 1; x += 4)
            p.pixels.push_back(kit::window_pixel(window, (int32)(viewOnScreen.left - origin.x) + x,
                                                 (int32)(viewOnScreen.top - origin.y) + y));
    p.columns = (int32)p.pixels.size() / std::max<int32>(p.rows, 1);
    return p;
}

bool Near(rgb_color a, rgb_color b, int tolerance)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// The share of samples that show the bitmap's pixels of `source` stretched
// over the whole view.
double ShowsPart(const Picture& p, BBitmap* bitmap, BRect source, BRect view)
{
    int matches = 0;
    double sx = (source.Width() + 1) / (view.Width() + 1);
    double sy = (source.Height() + 1) / (view.Height() + 1);
    for (int32 r = 0; r < p.rows; r++)
        for (int32 c = 0; c < p.columns; c++) {
            int32 bx = (int32)(source.left + (4 * c + 2 + 0.5) * sx);
            int32 by = (int32)(source.top + (4 * r + 2 + 0.5) * sy);
            const uint8* px = (const uint8*)bitmap->Bits() + by * bitmap->BytesPerRow() + bx * 4;
            rgb_color want = {px[2], px[1], px[0], 255};
            matches += Near(p.pixels[r * p.columns + c], want, 24);
        }
    return (double)matches / p.pixels.size();
}

TEST_F(CommandsTest, ZoomAndFullScreenKeepTheSelectionAndTheirPlace)
{
    DemoCamOptions o;
    o.width = 160;
    o.height = 120;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    BMessage m = Settings(cam.Url(), kFiveMinutes);
    m.AddPoint("winpos", BPoint(300, 200));
    WriteSettings(m);
    Start();
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 1; }));
    ASSERT_TRUE(SyncMain());
    QVWin* w = Window();
    SelectionBitmapView* view = w->BitmapView();
    BRect onScreen = OnScreen(view);
    BRect viewBounds;
    vesk::AutoPtr<BBitmap> bitmap;
    BRect normalFrame;
    WithWindow([&](QVWin*) {
        viewBounds = view->Bounds();
        bitmap = w->CurrentBitmap();
        normalFrame = w->Frame();
    });
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(normalFrame.LeftTop(), BPoint(300, 200));
    kit::write_window_png(Main(), QV_BUILD_DIR "/commands_main.png");
    Picture whole = Sample(Main(), onScreen);
    EXPECT_GT(ShowsPart(whole, bitmap.Get(), bitmap->Bounds(), viewBounds), 0.95);

    // No selection: nothing to zoom into.
    Ctrl('z');
    ASSERT_TRUE(SyncMain());
    WithWindow([&](QVWin*) { EXPECT_FALSE(view->fZoomRect.IsValid()); });
    EXPECT_EQ(Sample(Main(), onScreen), whole);

    // A selection dragged with the mouse, around the sun.
    kit::inject_mouse_down(BPoint(onScreen.left + 64, onScreen.top + 20));
    kit::inject_mouse_move(BPoint(onScreen.left + 90, onScreen.top + 40));
    kit::inject_mouse_move(BPoint(onScreen.left + 104, onScreen.top + 50));
    kit::inject_mouse_up(BPoint(onScreen.left + 104, onScreen.top + 50));
    ASSERT_TRUE(SyncMain());
    BRect selection;
    WithWindow([&](QVWin*) { selection = view->GetSelectionRect(); });
    ASSERT_EQ(selection, BRect(64, 20, 103, 49));

    // Zoom in and out: each an animation of visible steps, eleven pauses
    // of 20 ms. The clock stands and the test steps it from pause to
    // pause, looking at the picture in each.
    auto animate = [&](const char* what) {
        kit::FrozenClock clock;
        std::atomic<bool> done{false};
        bigtime_t t0 = system_time();
        int64 pauses = kit::clock_sleeps_begun();
        Ctrl('z');
        std::thread syncer([&] {
            kit::sync_window(Main());
            done = true;
        });
        std::vector<Picture> seen;
        int steps = 0;
        for (;;) {
            // The next pause, or the end.
            bool moved = WaitFor([&] { return done || kit::clock_sleeps_begun() > pauses; });
            if (!moved) {
                ADD_FAILURE() << what << ": the animation stopped after " << steps << " steps";
                clock.Step(10000000); // lets it and the sync end
            }
            if (done || !moved)
                break;
            pauses++;
            steps++;
            Picture p = Sample(Main(), onScreen);
            if (seen.empty() || !(seen.back() == p))
                seen.push_back(p);
            clock.Step(20000);
        }
        syncer.join();
        EXPECT_EQ(steps, 11) << what;
        EXPECT_EQ(system_time() - t0, 11 * 20000) << what;
        EXPECT_GE(seen.size(), 3u) << what << ": pictures seen during the animation";
        printf("%s: %d steps, %zu pictures\n", what, steps, seen.size());
    };
    animate("zoom in");
    BRect zoom;
    WithWindow([&](QVWin*) { zoom = view->fZoomRect; });
    EXPECT_EQ(zoom, selection);
    Picture zoomed = Sample(Main(), onScreen);
    double part = ShowsPart(zoomed, bitmap.Get(), selection, viewBounds);
    EXPECT_GT(part, 0.9) << "the view should show only the selection";
    EXPECT_LT(ShowsPart(whole, bitmap.Get(), selection, viewBounds), 0.5);
    kit::write_window_png(Main(), QV_BUILD_DIR "/commands_zoomed.png");

    // Full screen and back, zoomed: the same place, size, selection and zoom.
    Ctrl('f');
    ASSERT_TRUE(SyncMain());
    BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    WithWindow([&](QVWin*) {
        EXPECT_TRUE(w->IsFullScreen());
        EXPECT_EQ(w->Frame(), screen);
        EXPECT_EQ(w->FullScreenView()->GetSelectionRect(), selection);
        EXPECT_EQ(w->FullScreenView()->fZoomRect, selection);
    });
    kit::write_window_png(Main(), QV_BUILD_DIR "/commands_fullscreen.png");
    Ctrl('f');
    ASSERT_TRUE(SyncMain());
    WithWindow([&](QVWin*) {
        EXPECT_FALSE(w->IsFullScreen());
        EXPECT_EQ(w->Frame(), normalFrame);
        EXPECT_EQ(view->GetSelectionRect(), selection);
        EXPECT_EQ(view->fZoomRect, selection);
    });
    EXPECT_EQ(OnScreen(view), onScreen);
    EXPECT_EQ(Sample(Main(), onScreen), zoomed);

    animate("zoom out");
    WithWindow([&](QVWin*) {
        EXPECT_FALSE(view->fZoomRect.IsValid());
        EXPECT_EQ(view->GetSelectionRect(), selection);
    });
    // The whole frame again, with the selection's outline over it now.
    kit::write_window_png(Main(), QV_BUILD_DIR "/commands_selection.png");
    EXPECT_GT(ShowsPart(Sample(Main(), onScreen), bitmap.Get(), bitmap->Bounds(), viewBounds),
              0.95);

    // Ended in full screen: the place kept is the one it had before.
    Ctrl('f');
    ASSERT_TRUE(SyncMain());
    WithWindow([&](QVWin*) { EXPECT_EQ(w->Frame().LeftTop(), BPoint(0, 0)); });
    Quit();
    BMessage saved = ReadSettings();
    BPoint winpos;
    EXPECT_EQ(saved.FindPoint("winpos", &winpos), B_OK);
    EXPECT_EQ(winpos, BPoint(300, 200));
}

// ---- the settings dialog ---------------------------------------------------

BButton* FindButton(BView* view, const char* label)
{
    if (BButton* b = dynamic_cast<BButton*>(view))
        if (b->Label() != NULL && strcmp(b->Label(), label) == 0)
            return b;
    for (int32 i = 0; i < view->CountChildren(); i++)
        if (BButton* b = FindButton(view->ChildAt(i), label))
            return b;
    return NULL;
}

class DialogTest : public CommandsTest
{
protected:
    ConfigWin* Dialog()
    {
        ConfigWin* d = NULL;
        WithWindow([&](QVWin* w) { d = w->ConfigWindow(); });
        return d;
    }
    bool DialogShown(bool shown)
    {
        return WaitFor([&] {
            ConfigWin* d = Dialog();
            if (d == NULL || !d->Lock())
                return false;
            bool hidden = d->IsHidden();
            d->Unlock();
            return hidden != shown;
        });
    }
    // Ctrl+S in the main window; the dialog is up and has handled its showing.
    void OpenDialog()
    {
        ActivateMain();
        Ctrl('s');
        ASSERT_TRUE(SyncMain());
        ASSERT_TRUE(DialogShown(true));
        ASSERT_TRUE(kit::sync_window(Dialog()));
    }
    void Click(BView* view, bool atLeft = false)
    {
        BRect r = OnScreenInDialog(view);
        BPoint c = Centre(r);
        kit::inject_click(atLeft ? BPoint(r.left + 6, c.y) : c);
        ASSERT_TRUE(kit::sync_window(Dialog()));
    }
    void ClickButton(const char* label)
    {
        BButton* button = NULL;
        ConfigWin* d = Dialog();
        if (d->Lock()) {
            for (int32 i = 0; i < d->CountChildren() && button == NULL; i++)
                button = FindButton(d->ChildAt(i), label);
            d->Unlock();
        }
        ASSERT_NE(button, nullptr) << label;
        Click(button);
    }
    template <typename F> void InDialog(F f)
    {
        ConfigWin* d = Dialog();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->Lock());
        f(d);
        d->Unlock();
    }
};

std::string Text(lyt::BTextControl* c)
{
    return c->Text();
}
bool On(BControl* c)
{
    return c->Value() == B_CONTROL_ON;
}

TEST_F(DialogTest, FirstOpeningShowsDefaultsAndOnlyUseOrSaveStore)
{
    WriteSettings(Settings("", kFiveMinutes));
    Start();
    OpenDialog();
    kit::write_window_png(Dialog(), QV_BUILD_DIR "/commands_dialog.png");
    InDialog([&](ConfigWin* d) {
        EXPECT_FALSE(On(d->ProxyEnable()));
        EXPECT_EQ(Text(d->ProxyHost()), "");
        EXPECT_EQ(Text(d->ProxyPort()), "8080");
        EXPECT_FALSE(On(d->PlayAlarm()));
        EXPECT_FALSE(On(d->SaveEnable()));
        EXPECT_EQ(Text(d->SavePath()), fHome);
        EXPECT_FALSE(On(d->RunFileEnable()));
        EXPECT_EQ(Text(d->RunFileName()), "xdg-open {FILE}");
        for (BControl* c :
             std::vector<BControl*>{d->ProxyHost(), d->ProxyPort(), d->SavePath(), d->SaveBrowse(),
                                    d->RunFileName(), d->RunFileBrowse()})
            EXPECT_FALSE(c->IsEnabled()) << c->Label();
        EXPECT_TRUE(d->PlayAlarm()->IsEnabled());
    });
    ConfigWin* d = Dialog();

    // Each box enables its own fields, and only those.
    Click(d->ProxyEnable(), true);
    InDialog([&](ConfigWin* d) {
        EXPECT_TRUE(On(d->ProxyEnable()));
        EXPECT_TRUE(d->ProxyHost()->IsEnabled());
        EXPECT_TRUE(d->ProxyPort()->IsEnabled());
        EXPECT_FALSE(d->SavePath()->IsEnabled());
        EXPECT_FALSE(d->RunFileName()->IsEnabled());
    });
    Click(d->SaveEnable(), true);
    Click(d->RunFileEnable(), true);
    InDialog([&](ConfigWin* d) {
        EXPECT_TRUE(d->SavePath()->IsEnabled());
        EXPECT_TRUE(d->SaveBrowse()->IsEnabled());
        EXPECT_TRUE(d->RunFileName()->IsEnabled());
        EXPECT_TRUE(d->RunFileBrowse()->IsEnabled());
    });

    // The port takes digits only, five at most.
    Click(d->ProxyPort());
    Ctrl('a');
    Type("12ab3-4 56");
    ASSERT_TRUE(kit::sync_window(d));
    InDialog([&](ConfigWin* d) { EXPECT_EQ(Text(d->ProxyPort()), "12345"); });
    Click(d->ProxyHost());
    Type("proxy.example");
    ASSERT_TRUE(kit::sync_window(d));
    InDialog([&](ConfigWin* d) { EXPECT_EQ(Text(d->ProxyHost()), "proxy.example"); });

    // Escape, with the host field still focused, hides and stores nothing.
    kit::inject_key("\x1b");
    ASSERT_TRUE(DialogShown(false)) << "Escape did not hide the dialog";
    auto nothingStored = [&](const char* after) {
        WithWindow([&](QVWin*) {
            EXPECT_FALSE(S()->GetBool("proxy:enable")) << after;
            EXPECT_STREQ(S()->GetString("proxy:host"), "") << after;
            EXPECT_EQ(S()->GetInt32("proxy:port"), 8080) << after;
            EXPECT_FALSE(S()->GetBool("save:enable")) << after;
            EXPECT_FALSE(S()->GetBool("runfile:enable")) << after;
            EXPECT_FALSE(S()->GetBool("playalarm:enable")) << after;
        });
    };
    nothingStored("Escape");
    // Shown again, it shows the stored values, not the edits.
    OpenDialog();
    ASSERT_EQ(Dialog(), d);
    InDialog([&](ConfigWin* d) {
        EXPECT_FALSE(On(d->ProxyEnable()));
        EXPECT_EQ(Text(d->ProxyHost()), "");
        EXPECT_EQ(Text(d->ProxyPort()), "8080");
        EXPECT_FALSE(On(d->SaveEnable()));
        EXPECT_FALSE(d->ProxyPort()->IsEnabled());
    });

    // "Cancel" the same.
    Click(d->PlayAlarm(), true);
    Click(d->ProxyEnable(), true);
    Click(d->ProxyHost());
    Type("cache");
    // Unticked again, the fields go grey and keep what was typed.
    Click(d->ProxyEnable(), true);
    InDialog([&](ConfigWin* d) {
        EXPECT_FALSE(d->ProxyHost()->IsEnabled());
        EXPECT_EQ(Text(d->ProxyHost()), "cache");
    });
    // Settings... while the dialog is up only brings it to the front: the
    // edits are not replaced by the stored values.
    ActivateMain();
    // The dialog hears of its loss in its own thread.
    ASSERT_TRUE(kit::sync_window(d));
    InDialog([&](ConfigWin* d) { ASSERT_FALSE(d->IsActive()); });
    Ctrl('s');
    ASSERT_TRUE(SyncMain());
    ASSERT_TRUE(kit::sync_window(d));
    ASSERT_EQ(Dialog(), d);
    InDialog([&](ConfigWin* d) {
        EXPECT_TRUE(d->IsActive());
        EXPECT_TRUE(On(d->PlayAlarm()));
        EXPECT_EQ(Text(d->ProxyHost()), "cache");
    });
    ClickButton("Cancel");
    ASSERT_TRUE(DialogShown(false));
    nothingStored("Cancel");
    OpenDialog();
    InDialog([&](ConfigWin* d) {
        EXPECT_FALSE(On(d->PlayAlarm()));
        EXPECT_FALSE(On(d->ProxyEnable()));
    });
    Quit();
    // Nor into the file.
    BMessage saved = ReadSettings();
    bool flag = true;
    int32 port = 0;
    const char* host = NULL;
    EXPECT_TRUE(saved.FindBool("proxy:enable", &flag) != B_OK || !flag);
    EXPECT_TRUE(saved.FindInt32("proxy:port", &port) != B_OK || port == 8080) << port;
    EXPECT_TRUE(saved.FindString("proxy:host", &host) != B_OK || *host == 0) << host;
    flag = true;
    EXPECT_TRUE(saved.FindBool("playalarm:enable", &flag) != B_OK || !flag);
}

TEST_F(DialogTest, UseLastsForTheRunSaveAcrossRestartsAndOnlyProxyChangesRefetch)
{
    DemoCamOptions o;
    o.width = 32;
    o.height = 24;
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());
    std::string camPort = std::to_string(cam.Port());
    ASSERT_EQ(camPort.size(), 5u) << "the port field holds five digits";
    WriteSettings(Settings(cam.Url(), kFiveMinutes));
    Start();
    ASSERT_TRUE(WaitFor([&] { return cam.Requests() == 1 && GraphValues() == 1; }));

    // Whether the main window was told: told, it fetches at once with a new
    // client; the interval alone would wait five minutes.
    auto requestsSettle = [&](int64_t expected, const char* after) {
        EXPECT_TRUE(WaitFor([&] { return cam.Requests() >= expected; }, 2000)) << after;
        ASSERT_TRUE(SyncMain());
        snooze(200000); // time for a fetch that must not come
        EXPECT_EQ(cam.Requests(), expected) << after;
    };
    // Proxy on, through the camera itself: it sees every request either way.
    auto setProxy = [&](ConfigWin* d) {
        Click(d->ProxyEnable(), true);
        Click(d->ProxyHost());
        Ctrl('a');
        Type("127.0.0.1");
        Click(d->ProxyPort());
        Ctrl('a');
        Type(camPort);
        ASSERT_TRUE(kit::sync_window(d));
    };

    // "Use" with only "Play sound" changed: stored for the run, no notice.
    OpenDialog();
    ConfigWin* d = Dialog();
    Click(d->PlayAlarm(), true);
    ClickButton("Use");
    ASSERT_TRUE(DialogShown(false));
    WithWindow([&](QVWin*) {
        EXPECT_TRUE(S()->GetBool("playalarm:enable"));
        EXPECT_FALSE(S()->GetBool("playalarm:enable", true));
    });
    requestsSettle(1, "Use without a proxy change");

    // "Use" with a new proxy: for this run only, and the next fetch goes
    // through it at once.
    OpenDialog();
    setProxy(d);
    ClickButton("Use");
    ASSERT_TRUE(DialogShown(false));
    WithWindow([&](QVWin*) {
        EXPECT_TRUE(S()->GetBool("proxy:enable"));
        EXPECT_STREQ(S()->GetString("proxy:host"), "127.0.0.1");
        EXPECT_EQ(S()->GetInt32("proxy:port"), cam.Port());
        EXPECT_EQ(S()->GetInt32("proxy:port", true), 8080);
    });
    requestsSettle(2, "Use with a new proxy");
    // "Use" again without a change tells nobody.
    OpenDialog();
    InDialog([&](ConfigWin* d) {
        EXPECT_TRUE(On(d->ProxyEnable()));
        EXPECT_EQ(Text(d->ProxyPort()), camPort);
        EXPECT_TRUE(On(d->PlayAlarm()));
    });
    ClickButton("Use");
    ASSERT_TRUE(DialogShown(false));
    requestsSettle(2, "Use with the same proxy");
    Quit();

    // After a restart the old values are back.
    Start();
    ASSERT_TRUE(WaitFor([&] { return cam.Requests() == 3; }));
    OpenDialog();
    d = Dialog();
    InDialog([&](ConfigWin* d) {
        EXPECT_FALSE(On(d->ProxyEnable()));
        EXPECT_EQ(Text(d->ProxyHost()), "");
        EXPECT_EQ(Text(d->ProxyPort()), "8080");
        EXPECT_FALSE(On(d->PlayAlarm()));
    });
    // "Save" keeps them across the next one.
    setProxy(d);
    ClickButton("Save");
    ASSERT_TRUE(DialogShown(false));
    requestsSettle(4, "Save with a new proxy");
    Quit();
    BMessage saved = ReadSettings();
    int32 port = 0;
    EXPECT_EQ(saved.FindInt32("proxy:port", &port), B_OK);
    EXPECT_EQ(port, cam.Port());

    Start();
    ASSERT_TRUE(WaitFor([&] { return cam.Requests() == 5; }));
    OpenDialog();
    InDialog([&](ConfigWin* d) {
        EXPECT_TRUE(On(d->ProxyEnable()));
        EXPECT_EQ(Text(d->ProxyHost()), "127.0.0.1");
        EXPECT_EQ(Text(d->ProxyPort()), camPort);
        EXPECT_TRUE(d->ProxyPort()->IsEnabled());
    });
    ClickButton("Save");
    ASSERT_TRUE(DialogShown(false));
    requestsSettle(5, "Save with the same proxy");
    Quit();
}

// The dialog opens over the middle of its own window, wherever it was when
// it closed, names the instance, and stays on the screen.
TEST_F(DialogTest, DialogIsCentredOverItsWindowAndNamesTheInstance)
{
    BMessage m = Settings("", kFiveMinutes);
    m.AddRect("config:winpos", BRect(5000, 3000, 5399, 3049));
    m.AddPoint("winpos", BPoint(300, 200));
    WriteSettings(m, "Quorvel-garden");
    Start({"garden"});
    OpenDialog();
    BRect main;
    WithWindow([&](QVWin* w) { main = w->Frame(); });
    InDialog([&](ConfigWin* d) {
        EXPECT_STREQ(d->Title(), "Quorvel settings - garden");
        BRect f = d->Frame();
        EXPECT_NEAR((f.left + f.right) / 2, (main.left + main.right) / 2, 1);
        EXPECT_NEAR((f.top + f.bottom) / 2, (main.top + main.bottom) / 2, 1);
    });
    kit::write_screen_png(QV_BUILD_DIR "/commands_dialog_screen.png");
    EXPECT_EQ(ConfigWin::_TitleFor(NULL), BString("Quorvel settings"));
    // A dialog of the main window for the window manager.
    kit::NativeState state;
    ASSERT_TRUE(kit::native_state(Dialog(), &state));
    EXPECT_EQ(state.parentId, kit::native_id((BWindow*)Window()));
    EXPECT_TRUE(state.params.intent.dialog);
    Quit();
}
// Everything the program prints to standard output while f runs.
std::string StdoutOf(const std::function<void()>& f)
{
    fflush(stdout);
    char path[] = "/tmp/qv-stdout-XXXXXX";
    int file = mkstemp(path);
    int saved = dup(1);
    dup2(file, 1);
    f();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    char buffer[4096];
    ssize_t n;
    lseek(file, 0, SEEK_SET);
    while ((n = read(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    close(file);
    unlink(path);
    return text;
}

// The close button in full screen, a few times over: when the program has
// ended, the window has finished its last writes (the settings, the end of
// the worker) and the place kept is the one from before full screen.
// Disabled until the application waits for its closing window: today Run
// returns, and the application (with the settings store) is deleted, before
// the window's destructor has run.
TEST_F(CommandsTest, ClosingInFullScreenEndsAfterTheWindowsLastWrites)
{
    for (int round = 0; round < 10; round++) {
        BMessage m = Settings("", kFiveMinutes);
        m.AddPoint("winpos", BPoint(300, 200));
        WriteSettings(m);
        Start();
        ASSERT_TRUE(WaitForStatus("Ok"));
        ActivateMain();
        Ctrl('f');
        ASSERT_TRUE(SyncMain());
        WithWindow([&](QVWin* w) { ASSERT_TRUE(w->IsFullScreen()); });
        std::string out = StdoutOf([&] { CloseWindow(); });
        EXPECT_NE(out.find("Requesting thread quit...ok"), std::string::npos)
            << "round " << round << ": the program ended before its window had; it printed:\n"
            << out;
        BMessage saved = ReadSettings();
        BPoint winpos;
        EXPECT_EQ(saved.FindPoint("winpos", &winpos), B_OK);
        EXPECT_EQ(winpos, BPoint(300, 200)) << "round " << round;
        if (HasFailure())
            break;
    }
}

// ---- a real photograph through the views ------------------------------------

std::string ReadData(const char* name)
{
    std::ifstream in(std::string(QV_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Two frames of a real photograph, the second from a shaken camera: the
// image view shows the picture with the dragged selection, the difference
// image (of the whole frame) the fire along the edges, and the graph the
// change inside the selection below the raised threshold. Writes
// build/views_photo.png.
TEST_F(CommandsTest, RealPhotographThroughTheViews)
{
    const std::string a = ReadData("coffee-a.jpg"), b = ReadData("coffee-b.jpg");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    std::atomic<bool> second{false};
    HostileServer server([&](HostileServer::Connection& c) {
        while (c.ReadRequest())
            if (!c.Send(GoodReply(second ? b : a)))
                return;
    });
    WriteSettings(Settings(server.Url(), 100000));
    Start();
    // The first frame against black is an alarm and becomes the reference;
    // the same frame again changes nothing.
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= 2; }));
    ASSERT_TRUE(SyncMain());
    QVWin* w = Window();
    SelectionBitmapView* view = w->BitmapView();
    BRect onScreen = OnScreen(view);
    BRect viewBounds;
    WithWindow([&](QVWin*) { viewBounds = view->Bounds(); });
    ASSERT_EQ(viewBounds, BRect(0, 0, 479, 319)); // the view takes the frame's size

    // The threshold raised to about three quarters, a selection over the
    // cup, then the shaken frame.
    BRect slider = OnScreen(w->RefSlider());
    int32 press = 0, row = 0;
    WithWindow([&](QVWin*) { row = RowFor(w->RefSlider(), 192, &press); });
    kit::inject_click(BPoint(slider.left + 2, slider.top + row));
    kit::inject_mouse_down(BPoint(onScreen.left + 130, onScreen.top + 10));
    kit::inject_mouse_move(BPoint(onScreen.left + 250, onScreen.top + 120));
    kit::inject_mouse_move(BPoint(onScreen.left + 350, onScreen.top + 240));
    kit::inject_mouse_up(BPoint(onScreen.left + 350, onScreen.top + 240));
    ASSERT_TRUE(SyncMain());
    BRect selection;
    WithWindow([&](QVWin*) { selection = view->GetSelectionRect(); });
    ASSERT_EQ(selection, BRect(130, 10, 349, 239));
    int32 before = GraphValues();
    second = true;
    ASSERT_TRUE(WaitFor([&] { return GraphValues() >= before + 4; }));
    ASSERT_TRUE(SyncMain());

    float newest = 0, reference = 0;
    int32 pixels = 0, lit = 0;
    WithWindow([&](QVWin* win) {
        newest = win->Graph()->HistoryAt(0);
        reference = S()->GetFloat("refvalue");
        vesk::AutoPtr<BBitmap> delta = win->DeltaView()->GetBitmap();
        ASSERT_TRUE(delta);
        for (int32 y = 0; y < 160; y++) {
            const uint8* p = (const uint8*)delta->Bits() + (size_t)y * delta->BytesPerRow();
            for (int32 x = 0; x < 240; x++, pixels++)
                lit += p[x] != 0;
        }
    });
    std::string status = Status();
    kit::write_window_png(Main(), QV_BUILD_DIR "/views_photo.png");
    printf("shaken frame: change value %.4f against %.4f; difference lit on %d of %d pixels\n",
           newest, reference, lit, pixels);
    EXPECT_GT(reference, 0.6f);
    EXPECT_GT(newest, 0.0f);
    EXPECT_LT(newest, reference); // no alarm: the first frame stays the reference
    // At 100 ms the status goes round "Fetching bitmap..." and "Ok".
    EXPECT_TRUE(status == "Ok" || WaitForStatus("Ok")) << Status();
    EXPECT_GT(lit, pixels / 20) << "the edges should burn";
    EXPECT_LT(lit, pixels * 9 / 10) << "flat parts should stay dark";
}

} // namespace
