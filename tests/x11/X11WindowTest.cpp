// A real window through the SDL back end on an X server (run under
// scripts/with-xvfb): what the view draws is on the X screen, and xdotool's
// click and typing reach the view. Without a window manager the window sits
// exactly where it was placed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <AppIdentity.h>
#include <Application.h>
#include <Message.h>
#include <Messenger.h>
#include <PngWriter.h>
#include <Screen.h>
#include <TestDisplay.h>
#include <View.h>
#include <Window.h>

#include "DisplayBackend.h"
#include "StaleWindow.h"

namespace
{

const int kLeft = 120, kTop = 90;        // window position on the screen
const BRect kViewFrame(20, 30, 119, 89); // in the window
const rgb_color kViewColor = {200, 30, 60, 255};

struct Seen {
    std::mutex lock;
    std::vector<BPoint> downs;
    std::vector<int32> clicks;
    std::string typed;
};

class ColourView : public BView
{
public:
    explicit ColourView(Seen* seen)
        : BView(kViewFrame, "colour", B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE), fSeen(seen)
    {
        SetViewColor(kViewColor);
    }
    void AttachedToWindow() override { MakeFocus(true); }
    void MouseDown(BPoint where) override
    {
        int32 clicks = 0;
        Window()->CurrentMessage()->FindInt32("clicks", &clicks);
        std::lock_guard<std::mutex> g(fSeen->lock);
        fSeen->downs.push_back(where);
        fSeen->clicks.push_back(clicks);
    }
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        std::lock_guard<std::mutex> g(fSeen->lock);
        fSeen->typed.append(bytes, numBytes);
    }

private:
    Seen* fSeen;
};

class TestApp : public BApplication
{
public:
    explicit TestApp(Seen* seen) : BApplication("application/x-vnd.quorvel-x11-test"), fSeen(seen)
    {
    }
    void ReadyToRun() override
    {
        BWindow* w = new BWindow(BRect(kLeft, kTop, kLeft + 199, kTop + 149), "x11 test",
                                 B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE);
        w->AddChild(new ColourView(fSeen));
        w->Show();
        window = BMessenger(w);
        ready = true;
    }
    BMessenger window;
    std::atomic<bool> ready{false};

private:
    Seen* fSeen;
};

bool run(const std::string& command)
{
    int rc = system(command.c_str());
    return rc == 0;
}

std::string output(const std::string& command)
{
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
            text.append(buffer, n);
        pclose(p);
    }
    return text;
}

template <typename F> bool wait_for(F done, bigtime_t timeout = 5000000)
{
    bigtime_t until = system_time() + timeout;
    while (!done()) {
        if (system_time() > until)
            return false;
        snooze(20000);
    }
    return true;
}

bool screen_colour(int x, int y, rgb_color* colour, const std::string& path)
{
    if (!run("import -window root " + path + " 2>/dev/null"))
        return false;
    std::vector<uint32> pixels;
    int32 w, h;
    if (ReadPngFile(path.c_str(), &pixels, &w, &h) != B_OK || x >= w || y >= h)
        return false;
    uint32 p = pixels[(size_t)y * w + x];
    *colour = make_color((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    return true;
}

bool lent(TestApp& app)
{
    BLooper* looper = NULL;
    bool yes = false;
    if (app.window.LockTarget()) {
        app.window.Target(&looper);
        yes = kit::window_backing_store_lent(static_cast<BWindow*>(looper));
        looper->Unlock();
    }
    return yes;
}

TEST(X11Window, ViewIsOnTheScreenAndGetsClicksAndTyping)
{
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under scripts/with-xvfb";
    unsetenv("QV_DISPLAY");
    Seen seen;
    TestApp app(&seen);
    std::string shot = std::string(QV_BUILD_DIR) + "/x11_window_test.png";
    rgb_color inside = {}, outside = {};
    bool shotOk = false, clicked = false, typedOk = false, clipboardSet = false;
    std::string clipboard;
    bool resizedOk = false, squeezedOk = false, staleSurvived = false;
    bool lentAtStart = false, lentAfterResizes = false;
    std::string geometry;
    rgb_color afterSqueeze = {};
    BRect bounds;
    BRect screen;

    std::thread driver([&] {
        if (!wait_for([&] { return app.ready.load(); }))
            return;
        BLooper* looper = NULL;
        if (app.window.LockTarget()) {
            app.window.Target(&looper);
            static_cast<BWindow*>(looper)->Sync();
            looper->Unlock();
        }
        screen = BScreen().Frame();
        // The X server may need a moment to map the window.
        wait_for([&] {
            shotOk = screen_colour(kLeft + 70, kTop + 60, &inside, shot) && inside == kViewColor;
            return shotOk;
        });
        screen_colour(kLeft + 5, kTop + 5, &outside, shot);
        // Shown without a second copy: the backing store is the window's
        // own surface (SDL's, in the server's shared memory).
        lentAtStart = lent(app);

        run("xdotool mousemove " + std::to_string(kLeft + 25) + " " + std::to_string(kTop + 40) +
            " click 1");
        clicked = wait_for([&] {
            std::lock_guard<std::mutex> g(seen.lock);
            return !seen.downs.empty();
        });
        run("xdotool type --delay 30 'hello'");
        typedOk = wait_for([&] {
            std::lock_guard<std::mutex> g(seen.lock);
            return seen.typed == "hello";
        });
        // A resize by the user (here xdotool) keeps to the size limits.
        if (app.window.LockTarget()) {
            app.window.Target(&looper);
            static_cast<BWindow*>(looper)->SetSizeLimits(100, 300, 80, 200);
            looper->Unlock();
        }
        run("xdotool search --name '^x11 test$' windowsize 500 40");
        resizedOk = wait_for([&] {
            BRect b;
            if (app.window.LockTarget()) {
                app.window.Target(&looper);
                b = static_cast<BWindow*>(looper)->Bounds();
                looper->Unlock();
            }
            bounds = b;
            return b == BRect(0, 0, 300, 80);
        });

        // A window of fixed size squeezed from outside while it draws: it
        // goes back to its size and keeps showing its picture.
        if (app.window.LockTarget()) {
            app.window.Target(&looper);
            static_cast<BWindow*>(looper)->SetSizeLimits(300, 300, 80, 80);
            looper->Unlock();
        }
        run("xdotool search --name '^x11 test$' windowsize 150 40");
        for (int i = 0; i < 20; i++) {
            if (app.window.LockTarget()) {
                app.window.Target(&looper);
                static_cast<BWindow*>(looper)->ChildAt(0)->Invalidate();
                looper->Unlock();
            }
            snooze(10000);
        }
        squeezedOk = wait_for([&] {
            geometry = output("xdotool search --name '^x11 test$' getwindowgeometry");
            return geometry.find("Geometry: 301x81") != std::string::npos &&
                   screen_colour(kLeft + 70, kTop + 60, &afterSqueeze, shot) &&
                   afterSqueeze == kViewColor;
        });
        // Each size change made SDL's surface anew: the pixels were taken
        // back before the old one went, and lent to the new one.
        lentAfterResizes = wait_for([&] { return lent(app); });

        // An X error for a window that is gone does not end the program.
        staleSurvived = send_event_to_destroyed_window();

        // The clipboard goes through the display thread.
        clipboardSet = kit::set_clipboard_text("Quorvel \xe2\x80\xa6 clip");
        kit::get_clipboard_text(&clipboard);
        if (app.window.LockTarget()) {
            app.window.Target(&looper);
            looper->Quit();
        }
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    driver.join();

    EXPECT_STREQ(kit::display()->Name(), "sdl");
    EXPECT_EQ(screen, BRect(0, 0, 1279, 799));
    EXPECT_TRUE(shotOk) << "colour at the view: (" << (int)inside.red << "," << (int)inside.green
                        << "," << (int)inside.blue << "), screenshot " << shot;
    EXPECT_EQ(outside, ui_color(B_PANEL_BACKGROUND_COLOR));
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(resizedOk) << "bounds " << bounds.right << "x" << bounds.bottom;
    EXPECT_TRUE(squeezedOk) << geometry << " colour (" << (int)afterSqueeze.red << ","
                            << (int)afterSqueeze.green << "," << (int)afterSqueeze.blue << ")";
    EXPECT_TRUE(staleSurvived);
    EXPECT_TRUE(lentAtStart);
    EXPECT_TRUE(lentAfterResizes);
    EXPECT_TRUE(clipboardSet);
    EXPECT_EQ(clipboard, "Quorvel \xe2\x80\xa6 clip");
    std::lock_guard<std::mutex> g(seen.lock);
    ASSERT_FALSE(seen.downs.empty());
    EXPECT_EQ(seen.downs[0], BPoint(5, 10));
    EXPECT_EQ(seen.clicks[0], 1);
    EXPECT_TRUE(typedOk) << "typed: '" << seen.typed << "'";
}

} // namespace

namespace
{

// A display that cannot be opened: one line, and the application quits by
// itself with the failure as a status it can turn into its exit code. The
// kit never ends the process.
TEST(X11WindowDeathTest, NoDisplayIsOneLineAndAStatusTheApplicationGets)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The line begins with the name the program gave the kit.
            kit::AppIdentity identity;
            identity.name = "nodisplay-test";
            identity.envPrefix = "NODISPLAY_";
            kit::set_app_identity(identity);
            unsetenv("NODISPLAY_DISPLAY");
            setenv("DISPLAY", ":1999", 1);
            BApplication app("application/x-vnd.quorvel-nodisplay-test");
            BWindow* w = new BWindow(BRect(0, 0, 99, 99), "none", B_TITLED_WINDOW, 0);
            w->Show();
            app.Run();
            std::string reason;
            exit(kit::display_status(&reason) != B_OK && !reason.empty() ? 3 : 0);
        },
        ::testing::ExitedWithCode(3), "^nodisplay-test: cannot open display: [^\n]+\n$");
}

// Asked before the first window, the display says why it cannot open, at
// once, and never falls back to a screen nobody sees.
TEST(X11Window, OpeningWithoutAnyDisplayFailsAtOnceWithAReason)
{
    struct Case {
        const char* display;
        const char* wayland;
        const char* sdlDriver;
    } cases[] = {
        {NULL, NULL, NULL},
        {":1999", NULL, NULL},
        {NULL, NULL, "offscreen"},
        {":1999", NULL, "dummy"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                unsetenv("KIT_DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
                c.sdlDriver ? setenv("SDL_VIDEODRIVER", c.sdlDriver, 1) : unsetenv("SDL_VIDEODRIVER");
                bigtime_t start = system_time();
                std::string reason;
                status_t status = kit::open_display(&reason);
                bigtime_t took = system_time() - start;
                fprintf(stderr, "%s\n", reason.c_str());
                exit(status != B_OK && !reason.empty() && took < 1000000 ? 3 : 0);
            },
            ::testing::ExitedWithCode(3), "^[^\n]+\n$")
            << (c.display ? c.display : "no DISPLAY") << " " << (c.sdlDriver ? c.sdlDriver : "");
    }
}

} // namespace
