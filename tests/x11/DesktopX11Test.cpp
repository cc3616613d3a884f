// Windows through the SDL back end on a private X server, without a window
// manager and under openbox: full screen and back, a flood of resize
// requests, exact positions, dialogs, resizing by the user, the scale factor
// from the X resources.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <regex>
#include <vector>

#include <AppDefs.h>
#include <Application.h>
#include <DisplayBackend.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <AppIdentity.h>
#include <ScaleFactor.h>
#include <Screen.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include "XServer.h"

namespace
{

// The kit's scale switch under the identity the test runs with.
std::string scale_switch()
{
    return kit::app_identity().envPrefix + "SCALE";
}

const int kScreenW = 1600, kScreenH = 1000;

template <typename F> bool wait_for(F done, bigtime_t timeout = 5000000)
{
    bigtime_t until = system_time() + timeout;
    while (!done()) {
        if (system_time() > until)
            return false;
        snooze(10000);
    }
    return true;
}

class Win : public BWindow
{
public:
    Win(BRect frame, const char* title, uint32 flags = B_NOT_ZOOMABLE)
        : BWindow(frame, title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, flags)
    {
    }
    std::mutex lock;
    std::vector<BPoint> resizes; // what FrameResized heard
    void FrameResized(float w, float h) override
    {
        std::lock_guard<std::mutex> g(lock);
        resizes.push_back(BPoint(w, h));
    }
};

// Runs the application in this (the main) thread and `driver` beside it;
// the application quits when the driver returns. Returns how long the quit
// took, in µs.
bigtime_t run_app(const std::function<void()>& driver)
{
    BApplication app("application/x-vnd.quorvel-desktop-x11-test");
    std::atomic<bigtime_t> quitAt{0};
    std::thread t([&] {
        driver();
        quitAt = system_time();
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    bigtime_t ended = system_time();
    t.join();
    return ended - quitAt;
}

template <typename F> auto locked(BWindow* w, F fn) -> decltype(fn())
{
    EXPECT_TRUE(w->Lock());
    struct Unlock {
        BWindow* w;
        ~Unlock() { w->Unlock(); }
    } u{w};
    return fn();
}

BRect frame_of(BWindow* w)
{
    return locked(w, [w] { return w->Frame(); });
}

std::string str(const BRect& r)
{
    return std::to_string((int)r.left) + "," + std::to_string((int)r.top) + " " +
           std::to_string((int)r.IntegerWidth() + 1) + "x" +
           std::to_string((int)r.IntegerHeight() + 1);
}

std::string str(const ShownGeometry& g)
{
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
           std::to_string(g.height) + " (frame " + std::to_string(g.frameX) + "," +
           std::to_string(g.frameY) + " " + std::to_string(g.frameWidth) + "x" +
           std::to_string(g.frameHeight) + ")";
}

bool x_content_is(const std::string& title, int x, int y, int w, int h, ShownGeometry* seen)
{
    return x_window_geometry(title, seen) && seen->viewable && seen->x == x && seen->y == y &&
           seen->width == w && seen->height == h;
}

class DesktopX11 : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        unsetenv((kit::app_identity().envPrefix + "DISPLAY").c_str());
        unsetenv(scale_switch().c_str());
        std::string why;
        ASSERT_TRUE(fServer.Start(kScreenW, kScreenH, GetParam(), &why)) << why;
    }
    void TearDown() override { fServer.Stop(); }
    bool WindowManager() const { return GetParam(); }
    XServer fServer;
};

TEST_P(DesktopX11, FullScreenFillsTheScreenAndLeavingGivesThePlaceBack)
{
    const char* title = "full screen test";
    BRect before, full, after;
    ShownGeometry seenFull, seenAfter;
    bool fullOk = false, afterOk = false, stateSet = false, stateCleared = false;
    run_app([&] {
        Win* w = new Win(BRect(100, 80, 399, 279), title);
        w->Show();
        ShownGeometry g;
        wait_for([&] { return x_window_geometry(title, &g) && g.viewable; });
        wait_for([&] { return frame_of(w) == BRect(100, 80, 399, 279); });
        before = frame_of(w);
        locked(w, [w] { return w->SetFullScreen(true); });
        fullOk = wait_for([&] {
            full = frame_of(w);
            return full == BRect(0, 0, kScreenW - 1, kScreenH - 1) &&
                   x_content_is(title, 0, 0, kScreenW, kScreenH, &seenFull);
        });
        stateSet = x_window_has_state(title, "_NET_WM_STATE_FULLSCREEN");
        locked(w, [w] { return w->SetFullScreen(false); });
        afterOk = wait_for([&] {
            after = frame_of(w);
            return after == before && x_content_is(title, 100, 80, 300, 200, &seenAfter);
        });
        stateCleared = !x_window_has_state(title, "_NET_WM_STATE_FULLSCREEN");
        if (getenv("QV_TEST_DEBUG"))
            system("xwininfo -root -tree | grep -i -B3 -A3 screen; xprop -name 'full screen test' _NET_WM_STATE WM_NORMAL_HINTS");
        if (w->Lock())
            w->Quit();
    });
    EXPECT_EQ(before, BRect(100, 80, 399, 279)) << str(before);
    EXPECT_TRUE(fullOk) << "window " << str(full) << ", X " << str(seenFull);
    if (WindowManager()) {
        EXPECT_TRUE(stateSet) << "full screen through the window manager's state";
    }
    EXPECT_TRUE(afterOk) << "window " << str(after) << ", X " << str(seenAfter);
    EXPECT_TRUE(stateCleared);
}

// A layout that fixes the window's size and then asks for it, at the rate of
// a camera whose frames change size at "no delay": every request is
// answered late, and no late answer is taken for the user's resize.
TEST_P(DesktopX11, AFloodOfResizeRequestsEndsWhereTheLastOneAskedAndQuitIsPrompt)
{
    const char* title = "resize flood test";
    BRect last;
    ShownGeometry seen;
    bool settled = false;
    std::vector<BPoint> strays;
    bigtime_t quitTook = run_app([&] {
        Win* w = new Win(BRect(50, 60, 369, 299), title);
        // A picture that fills the window, drawn again at every size, as the
        // camera's frame is.
        BView* picture = new BView(BRect(0, 0, 319, 239), "picture", B_FOLLOW_ALL, B_WILL_DRAW);
        picture->SetViewColor(make_color(40, 90, 160, 255));
        w->AddChild(picture);
        w->Show();
        ShownGeometry g;
        wait_for([&] { return x_window_geometry(title, &g) && g.viewable; });
        const BPoint sizes[] = {BPoint(639, 479), BPoint(319, 239)};
        bigtime_t until = system_time() + 2000000;
        for (int i = 0; system_time() < until; i++) {
            BPoint s = sizes[i % 2];
            locked(w, [&] {
                w->SetSizeLimits(s.x, s.x, s.y, s.y);
                w->ResizeTo(s.x, s.y);
                w->ChildAt(0)->Invalidate();
                return 0;
            });
            snooze(500);
        }
        // The last request was one of the two sizes; it must be where the
        // window and the X window end.
        BRect want = locked(w, [w] { return w->Bounds(); });
        settled = wait_for([&] {
            last = frame_of(w);
            return last.Width() == want.Width() && last.Height() == want.Height() &&
                   x_window_geometry(title, &seen) && seen.width == want.IntegerWidth() + 1 &&
                   seen.height == want.IntegerHeight() + 1;
        });
        {
            std::lock_guard<std::mutex> g(w->lock);
            for (BPoint p : w->resizes)
                if (p != sizes[0] && p != sizes[1])
                    strays.push_back(p);
        }
        // The quit is asked for while the window still has requests going.
        locked(w, [&] {
            w->SetSizeLimits(639, 639, 479, 479);
            w->ResizeTo(639, 479);
            return 0;
        });
    });
    EXPECT_TRUE(settled) << "window " << str(last) << ", X " << str(seen);
    EXPECT_TRUE(strays.empty()) << strays.size() << " sizes nobody asked for, the first "
                                << (strays.empty() ? 0 : strays[0].x) << "x"
                                << (strays.empty() ? 0 : strays[0].y);
    EXPECT_LT(quitTook, 1000000) << "quit took " << quitTook << " µs";
}

TEST_P(DesktopX11, TheContentIsWhereTheWindowWasPlaced)
{
    const char* title = "position test";
    ShownGeometry seen;
    bool placed = false;
    BRect frame;
    run_app([&] {
        Win* w = new Win(BRect(200, 150, 519, 389), title);
        w->Show();
        placed = wait_for([&] { return x_content_is(title, 200, 150, 320, 240, &seen); });
        if (!placed)
            ADD_FAILURE() << "first place: " << str(seen);
        frame = frame_of(w);
        // A move later is exact too.
        locked(w, [w] {
            w->MoveTo(333, 222);
            return 0;
        });
        placed = placed && wait_for([&] { return x_content_is(title, 333, 222, 320, 240, &seen); });
        wait_for([&] { return frame_of(w).LeftTop() == BPoint(333, 222); }, 1000000);
        frame = frame_of(w);
        if (w->Lock())
            w->Quit();
    });
    EXPECT_TRUE(placed) << str(seen);
    EXPECT_EQ(frame, BRect(333, 222, 652, 461)) << str(frame);
}

// A pop-up stays above the other windows when the keyboard goes back to
// its owner: a menu that opened before the one it replaces was gone (Right
// from one menu to the next, on a loaded machine) was covered by the owner
// raised to take the keyboard back.
TEST_P(DesktopX11, APopUpStaysAboveWhenThePopUpBeforeItGoes)
{
    std::string top;
    bool shown = false, gone = false, synced = false;
    run_app([&] {
        auto popup = [](BRect frame, const char* title) {
            return new BWindow(frame, title, B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
                               B_AVOID_FOCUS | B_NOT_MOVABLE | B_NOT_RESIZABLE);
        };
        auto viewable = [](const char* title) {
            ShownGeometry g;
            return x_window_geometry(title, &g) && g.viewable;
        };
        Win* owner = new Win(BRect(100, 100, 499, 399), "popup owner");
        owner->Show();
        BWindow* first = popup(BRect(120, 130, 219, 179), "first popup");
        BWindow* second = popup(BRect(240, 130, 339, 179), "second popup");
        shown = wait_for([&] { return viewable("popup owner"); });
        first->Show();
        shown = shown && wait_for([&] { return viewable("first popup"); });
        second->Show();
        shown = shown && wait_for([&] { return viewable("second popup"); });
        if (first->Lock())
            first->Quit();
        gone = wait_for([&] {
            ShownGeometry g;
            return !x_window_geometry("first popup", &g);
        });
        // A window shown after that goes through the display in order: once
        // it is on the screen, whatever the first one's end did is too.
        Win* marker = new Win(BRect(600, 600, 619, 619), "marker");
        marker->Show();
        synced = wait_for([&] { return viewable("marker"); });
        top = x_top_title_at(290, 150);
        for (BWindow* w : {(BWindow*)owner, second, (BWindow*)marker})
            if (w->Lock())
                w->Quit();
    });
    ASSERT_TRUE(shown && gone && synced)
        << "shown " << shown << ", gone " << gone << ", synced " << synced;
    EXPECT_EQ(top, "second popup");
}

TEST_P(DesktopX11, ADialogIsTransientForItsParent)
{
    std::string parent, type;
    run_app([&] {
        Win* main = new Win(BRect(100, 100, 499, 399), "dialog parent");
        main->Show();
        Win* dialog = new Win(BRect(150, 150, 349, 249), "dialog child");
        locked(dialog, [&] {
            dialog->SetTransientFor(main);
            return 0;
        });
        dialog->Show();
        wait_for([&] {
            parent = x_transient_for_title("dialog child");
            type = x_window_type("dialog child");
            return !parent.empty() && !type.empty();
        });
        if (dialog->Lock())
            dialog->Quit();
        if (main->Lock())
            main->Quit();
    });
    EXPECT_EQ(parent, "dialog parent");
    EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE_DIALOG");
}

TEST_P(DesktopX11, AWindowCarriesEverySizeOfTheIcon)
{
    std::vector<kit::IconPicture> icon(2);
    for (int i = 0; i < 2; i++) {
        icon[i].width = icon[i].height = 16 << i;
        icon[i].argb.assign((size_t)(16 << i) * (16 << i), 0xff336699u);
    }
    kit::set_window_icon(icon);
    std::string sizes;
    run_app([&] {
        Win* w = new Win(BRect(100, 100, 299, 199), "icon test");
        w->Show();
        wait_for([&] { return !(sizes = x_icon_sizes("icon test")).empty(); });
        if (w->Lock())
            w->Quit();
    });
    kit::set_window_icon({});
    EXPECT_EQ(sizes, "16x16 32x32");
}

// A window with an empty title (an alert's) is shown under the program's
// name, not as the window manager's "Unnamed Window".
TEST_P(DesktopX11, AWindowWithoutATitleIsNamedAfterTheProgram)
{
    kit::AppIdentity identity = kit::app_identity(), named = identity;
    named.title = "Untitled Test Program";
    kit::set_app_identity(named);
    bool shown = false, retitled = false;
    run_app([&] {
        Win* w = new Win(BRect(100, 100, 299, 199), "");
        w->Show();
        ShownGeometry g;
        shown =
            wait_for([&] { return x_window_geometry("Untitled Test Program", &g) && g.viewable; });
        if (w->Lock()) {
            w->SetTitle("titled test");
            w->Unlock();
        }
        retitled = wait_for([&] { return x_window_geometry("titled test", &g); });
        if (w->Lock()) {
            w->SetTitle("");
            w->Unlock();
        }
        retitled =
            retitled && wait_for([&] { return x_window_geometry("Untitled Test Program", &g); });
        if (w->Lock())
            w->Quit();
    });
    kit::set_app_identity(identity);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(retitled);
}

TEST_P(DesktopX11, AResizableWindowFollowsTheUserAndAFixedOneDoesNot)
{
    BRect resizable, fixed;
    bool followed = false;
    ShownGeometry fixedSeen;
    run_app([&] {
        Win* a = new Win(BRect(10, 10, 309, 209), "resizable test");
        Win* b = new Win(BRect(700, 10, 899, 159), "fixed test", B_NOT_RESIZABLE);
        a->Show();
        b->Show();
        ShownGeometry g;
        wait_for([&] { return x_window_geometry("fixed test", &g) && g.viewable; });
        wait_for([&] { return x_window_geometry("resizable test", &g) && g.viewable; });
        system("xdotool search --name '^resizable test$' windowsize 500 400");
        system("xdotool search --name '^fixed test$' windowsize 500 400");
        followed = wait_for([&] {
            resizable = frame_of(a);
            return resizable.IntegerWidth() == 499 && resizable.IntegerHeight() == 399;
        });
        // The fixed window gets the chance to go wrong, then is looked at.
        wait_for([&] { return false; }, 500000);
        fixed = frame_of(b);
        x_window_geometry("fixed test", &fixedSeen);
        for (BWindow* w : {(BWindow*)a, (BWindow*)b})
            if (w->Lock())
                w->Quit();
    });
    EXPECT_TRUE(followed) << str(resizable);
    EXPECT_EQ(fixed.IntegerWidth(), 199) << str(fixed);
    EXPECT_EQ(fixed.IntegerHeight(), 149) << str(fixed);
    EXPECT_EQ(fixedSeen.width, 200) << str(fixedSeen);
    EXPECT_EQ(fixedSeen.height, 150) << str(fixedSeen);
}

// Turning a window resizable and fixed (a layout does that as it learns
// its sizes) never moves it: SDL's own switch moved the X window to the
// place SDL last knew less the frame's size, so a window not yet shown
// walked up and left by the frame at every change, and one shown just then
// went to that place (under openbox: (-2, -40), the menu bar off the
// screen). A window the desktop places keeps its frame on the screen.
TEST_P(DesktopX11, TurningResizableOrFixedNeverMovesTheWindow)
{
    ShownGeometry hidden, walked, g;
    BRect frame;
    bool shown = false;
    run_app([&] {
        Win* w = new Win(BRect(0, 0, 499, 399), "placed flags", B_NOT_ZOOMABLE);
        auto toggle = [w](int times) {
            for (int i = 0; i < 2 * times; i++)
                locked(w, [w, i] {
                    w->SetFlags(B_NOT_ZOOMABLE | (i % 2 == 0 ? B_NOT_RESIZABLE : 0));
                    return 0;
                });
        };
        locked(w, [w] {
            w->LetDesktopPlace();
            return 0;
        });
        // Made, not shown: each change gets the chance to move the X
        // window (and the back end to hear of it) before the next.
        wait_for([&] { return x_window_geometry("placed flags", &hidden); });
        walked = hidden;
        for (int i = 0; i < 4; i++) {
            ShownGeometry before = walked;
            toggle(1);
            wait_for(
                [&] {
                    return x_window_geometry("placed flags", &walked) &&
                           (walked.x != before.x || walked.y != before.y);
                },
                200000);
        }
        locked(w, [&] {
            w->Show();
            toggle(3);
            return 0;
        });
        shown = wait_for([&] { return x_window_geometry("placed flags", &g) && g.viewable; });
        // Settled: the window knows where it is.
        wait_for([&] {
            x_window_geometry("placed flags", &g);
            frame = frame_of(w);
            return frame.LeftTop() == BPoint(g.x, g.y);
        });
        if (w->Lock())
            w->Quit();
    });
    EXPECT_EQ(walked.x, hidden.x) << str(walked);
    EXPECT_EQ(walked.y, hidden.y) << str(walked);
    ASSERT_TRUE(shown);
    EXPECT_GE(g.frameX, 0) << str(g);
    EXPECT_GE(g.frameY, 0) << str(g);
    EXPECT_LE(g.frameX + g.frameWidth, kScreenW) << str(g);
    EXPECT_LE(g.frameY + g.frameHeight, kScreenH) << str(g);
    EXPECT_EQ(frame.LeftTop(), BPoint(g.x, g.y)) << str(frame) << " / " << str(g);
}

TEST_P(DesktopX11, WindowsTheDesktopPlacesCoverNoOther)
{
    ShownGeometry a, b;
    BRect fa, fb;
    bool shown = false;
    run_app([&] {
        Win* one = new Win(BRect(0, 0, 499, 399), "placed one");
        Win* two = new Win(BRect(0, 0, 499, 399), "placed two");
        locked(one, [one] {
            one->LetDesktopPlace();
            return 0;
        });
        one->Show();
        shown = wait_for([&] { return x_window_geometry("placed one", &a) && a.viewable; });
        locked(two, [two] {
            two->LetDesktopPlace();
            return 0;
        });
        two->Show();
        shown = shown && wait_for([&] { return x_window_geometry("placed two", &b) && b.viewable; });
        // The windows hear where they went.
        wait_for([&] {
            x_window_geometry("placed one", &a);
            x_window_geometry("placed two", &b);
            fa = frame_of(one);
            fb = frame_of(two);
            return fa.LeftTop() == BPoint(a.x, a.y) && fb.LeftTop() == BPoint(b.x, b.y);
        });
        for (BWindow* w : {(BWindow*)one, (BWindow*)two})
            if (w->Lock())
                w->Quit();
    });
    ASSERT_TRUE(shown);
    bool overlap = a.frameX < b.frameX + b.frameWidth && b.frameX < a.frameX + a.frameWidth &&
                   a.frameY < b.frameY + b.frameHeight && b.frameY < a.frameY + a.frameHeight;
    EXPECT_FALSE(overlap) << str(a) << " / " << str(b);
    EXPECT_EQ(fa.LeftTop(), BPoint(a.x, a.y)) << str(fa) << " / " << str(a);
    EXPECT_EQ(fb.LeftTop(), BPoint(b.x, b.y)) << str(fb) << " / " << str(b);
}

class DropWindow : public Win
{
public:
    DropWindow() : Win(BRect(100, 100, 499, 399), "drop test") {}
    std::vector<std::string> urls;
    void MessageReceived(BMessage* m) override
    {
        const char* url;
        if (m->what == B_SIMPLE_DATA && m->FindString("be:url", &url) == B_OK) {
            std::lock_guard<std::mutex> g(lock);
            urls.push_back(url);
        }
        Win::MessageReceived(m);
    }
};

std::string drop(const std::string& types, const std::string& data)
{
    // The script takes the first type, the data, then the other types.
    size_t space = types.find(' ');
    std::string first = types.substr(0, space);
    std::string rest = space == std::string::npos ? "" : types.substr(space + 1);
    std::string command = std::string("/usr/bin/python3 ") + QV_SOURCE_DIR +
                          "/tests/x11/xdnd_drop.py 'drop test' " + first + " '" + data + "' " +
                          rest;
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Real XDND drops from another program (a python3-xlib drag source), as a
// browser makes them: each kind of link arrives as "be:url"; a drag that
// offers nothing the kit takes is refused.
TEST_P(DesktopX11, DropsFromAnotherProgramReachTheWindow)
{
    struct Case {
        const char* types;
        const char* data;
        const char* answer;
        const char* url; // what the window got, NULL for nothing
    } cases[] = {
        {"text/uri-list", "http://127.0.0.1:8080/cam.jpg", "accepted",
         "http://127.0.0.1:8080/cam.jpg"},
        {"text/x-moz-url", "https://cam.example/x.jpg\nA camera", "accepted",
         "https://cam.example/x.jpg"},
        {"_NETSCAPE_URL", "http://cam.example/n.jpg", "accepted", "http://cam.example/n.jpg"},
        {"text/plain", "http://cam.example/p.jpg", "accepted", "http://cam.example/p.jpg"},
        // A browser offers several; the URI list wins.
        {"text/plain text/uri-list", "http://cam.example/both.jpg", "accepted",
         "http://cam.example/both.jpg"},
        {"text/uri-list", "file:///tmp/picture.jpg", "accepted", "file:///tmp/picture.jpg"},
        {"image/png", "not a link", "refused", NULL},
    };
    std::vector<std::string> answers;
    std::vector<std::string> got;
    run_app([&] {
        DropWindow* w = new DropWindow();
        w->Show();
        ShownGeometry g;
        wait_for([&] { return x_window_geometry("drop test", &g) && g.viewable; });
        for (const Case& c : cases) {
            size_t before;
            {
                std::lock_guard<std::mutex> l(w->lock);
                before = w->urls.size();
            }
            answers.push_back(drop(c.types, c.data));
            if (c.url != NULL)
                wait_for([&] {
                    std::lock_guard<std::mutex> l(w->lock);
                    return w->urls.size() > before;
                });
            std::lock_guard<std::mutex> l(w->lock);
            got.push_back(w->urls.size() > before ? w->urls.back() : std::string());
        }
        if (w->Lock())
            w->Quit();
    });
    ASSERT_EQ(answers.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < answers.size(); i++) {
        EXPECT_EQ(answers[i], cases[i].answer) << cases[i].types;
        EXPECT_EQ(got[i], cases[i].url != NULL ? cases[i].url : "") << cases[i].types;
    }
}

TEST_P(DesktopX11, TheWorkAreaLiesInsideTheScreen)
{
    BRect work, screen;
    run_app([&] {
        screen = BScreen().Frame();
        work = BScreen().WorkArea();
    });
    EXPECT_EQ(screen, BRect(0, 0, kScreenW - 1, kScreenH - 1));
    EXPECT_TRUE(screen.Contains(work)) << str(work);
    EXPECT_GT(work.Width(), kScreenW / 2);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, DesktopX11, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox") : std::string("NoWM");
                         });

TEST(ScaleFactorX11, XftDpiOfTheDesktopSetsTheScale)
{
    XServer server;
    std::string why;
    ASSERT_TRUE(server.Start(800, 600, false, &why)) << why;
    unsetenv((kit::app_identity().envPrefix + "DISPLAY").c_str());
    unsetenv(scale_switch().c_str());
    unsetenv("GDK_SCALE");
    // As xrdb leaves it (a server that resets between clients would lose it).
    ASSERT_EQ(system("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t192'"), 0);
    kit::set_scale_factor(0);
    EXPECT_FLOAT_EQ(kit::scale_factor(), 2.0f);
    setenv(scale_switch().c_str(), "1", 1);
    kit::set_scale_factor(0);
    EXPECT_FLOAT_EQ(kit::scale_factor(), 1.0f);
    unsetenv(scale_switch().c_str());
}

} // namespace

namespace
{

// A field under a menu bar of "File" and "Edit"; what Enter commits.
class AltWindow : public Win
{
public:
    AltWindow() : Win(BRect(100, 100, 499, 199), "altgr test")
    {
        BMenuBar* bar = new BMenuBar(BRect(0, 0, 399, 19), "bar");
        for (const char* title : {"File", "Edit"}) {
            BMenu* menu = new BMenu(title);
            menu->AddItem(new BMenuItem("Nothing", new BMessage('noth')));
            bar->AddItem(menu);
        }
        AddChild(bar);
        fField = new BTextControl(BRect(10, 40, 389, 61), "field", NULL, "", new BMessage('comm'));
        fField->SetDivider(-3.0);
        AddChild(fField);
        fField->MakeFocus(true);
    }
    std::vector<std::string> committed;
    void MessageReceived(BMessage* m) override
    {
        if (m->what == 'comm') {
            std::lock_guard<std::mutex> g(lock);
            committed.push_back(fField->Text());
            return;
        }
        Win::MessageReceived(m);
    }

private:
    BTextControl* fField;
};

bool sh(const std::string& command)
{
    return system(command.c_str()) == 0;
}

// Gives keys of the server's keymap a third level, as AltGr has on a
// German layout: the keymap is read from the server, those keys' entries
// replaced, and the result loaded back (and read back again).
struct ThirdLevel {
    const char* key;    // the key's name in the keymap ("AD01": Q)
    const char* letter; // its first level
    const char* symbol; // its third level
};
bool add_third_levels(const std::vector<ThirdLevel>& keys, std::string* why)
{
    char path[] = "/tmp/keymap-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        *why = "mkstemp";
        return false;
    }
    close(fd);
    std::string file = path;
    std::string map;
    if (sh("xkbcomp -w0 \"$DISPLAY\" " + file + " 2>/dev/null"))
        if (FILE* f = fopen(file.c_str(), "r")) {
            char buffer[65536];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                map.append(buffer, n);
            fclose(f);
        }
    bool ok = !map.empty();
    for (const ThirdLevel& k : keys) {
        std::string upper(1, (char)toupper(k.letter[0]));
        std::string levels = std::string("key <") + k.key +
                             "> { type= \"FOUR_LEVEL_SEMIALPHABETIC\", symbols[Group1]= [ " +
                             k.letter + ", " + upper + ", " + k.symbol + ", " + k.symbol + " ] };";
        std::string before = map;
        map = std::regex_replace(map, std::regex(std::string("key <") + k.key + "> \\{[^}]*\\};"),
                                 levels);
        ok = ok && map != before;
    }
    if (FILE* f = fopen(file.c_str(), "w")) {
        fwrite(map.data(), 1, map.size(), f);
        fclose(f);
    }
    ok = ok && sh("xkbcomp -w0 " + file + " \"$DISPLAY\" 2>/dev/null");
    for (const ThirdLevel& k : keys)
        ok = ok && sh(std::string("xkbcomp -w0 \"$DISPLAY\" - 2>/dev/null | grep -q ' ") +
                      k.symbol + ",'");
    unlink(file.c_str());
    if (!ok)
        *why = "the server did not take the keymap with a third level";
    return ok;
}

} // namespace

// AltGr (which SDL reports as the right Alt) types the character it
// composes, and neither opens the menu of the key's letter; Alt with a
// letter, left or right, still never types and still opens its menu. The
// keys are real key presses (XTEST) through the server's keymap.
TEST(AltGrX11, AltGrTypesItsCharacterAndAltWithALetterStaysACommand)
{
    unsetenv((kit::app_identity().envPrefix + "DISPLAY").c_str());
    unsetenv(scale_switch().c_str());
    XServer server;
    std::string why;
    ASSERT_TRUE(server.Start(kScreenW, kScreenH, false, &why)) << why;
    ASSERT_TRUE(add_third_levels({{"AD01", "q", "at"}, {"AD03", "e", "EuroSign"}}, &why)) << why;
    std::vector<std::string> committed;
    bool menuOpened = false, menuClosed = false;
    run_app([&] {
        AltWindow* w = new AltWindow();
        w->Show();
        ShownGeometry g;
        wait_for([&] { return x_window_geometry("altgr test", &g) && g.viewable; });
        sh("xdotool mousemove " + std::to_string(g.x + 60) + " " + std::to_string(g.y + 50) +
           " click 1");
        wait_for([&] { return locked(w, [w] { return w->IsActive(); }); });
        // a, AltGr+q, AltGr+e, right Alt (a plain Alt here) + x, left Alt
        // + Shift + z, b, Enter.
        sh("xdotool type a");
        sh("xdotool keydown ISO_Level3_Shift key q key e keyup ISO_Level3_Shift");
        sh("xdotool keydown Alt_R key x keyup Alt_R");
        sh("xdotool key alt+shift+z");
        sh("xdotool type b");
        sh("xdotool key Return");
        wait_for([&] {
            std::lock_guard<std::mutex> l(w->lock);
            return !w->committed.empty();
        });
        // Alt+F opens the File menu, Escape closes it.
        sh("xdotool key alt+f");
        ShownGeometry m;
        menuOpened = wait_for([&] { return x_window_geometry("menu", &m) && m.viewable; });
        sh("xdotool key Escape");
        menuClosed = wait_for([&] { return !(x_window_geometry("menu", &m) && m.viewable); });
        {
            std::lock_guard<std::mutex> l(w->lock);
            committed = w->committed;
        }
        if (w->Lock())
            w->Quit();
    });
    EXPECT_EQ(committed, std::vector<std::string>{"a@\xe2\x82\xac"
                                                  "b"});
    EXPECT_TRUE(menuOpened) << "Alt+F did not open the File menu";
    EXPECT_TRUE(menuClosed);
}
