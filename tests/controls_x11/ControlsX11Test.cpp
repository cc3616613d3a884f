// A text control in a real window through the SDL back end on an X server
// (run under scripts/with-xvfb): text typed with xdotool and Enter reach the
// window as the control's message; a menu opens as a window of its own and
// a click there, or the keyboard, chooses an item.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <AppDefs.h>
#include <Application.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Messenger.h>
#include <TextControl.h>
#include <TextView.h>
#include <Window.h>

#include "DisplayBackend.h"
#include "MenuSession.h"

namespace
{

const int kLeft = 140, kTop = 100; // the window on the screen

struct Seen {
    std::mutex lock;
    std::string committed;
    int commits = 0;
    bool chosen = false;
    bool byKeys = false;
};

class FieldWindow : public BWindow
{
public:
    FieldWindow(Seen* seen)
        : BWindow(BRect(kLeft, kTop, kLeft + 299, kTop + 99), "controls x11", B_TITLED_WINDOW_LOOK,
                  B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE),
          fSeen(seen)
    {
        BMenuBar* bar = new BMenuBar(BRect(0, 0, 299, 19), "bar");
        BMenu* menu = new BMenu("Window");
        menu->AddItem(new BMenuItem("Zoom", new BMessage('zoom'), 'Z'));
        menu->AddItem(new BMenuItem("Fullscreen", new BMessage('fuls'), 'F'));
        bar->AddItem(menu);
        AddChild(bar);
        fField = new BTextControl(BRect(10, 40, 289, 61), "url", NULL, "", new BMessage('nurl'));
        fField->SetDivider(-3.0);
        AddChild(fField);
        fField->MakeFocus(true);
    }
    void MessageReceived(BMessage* m) override
    {
        if (m->what == 'nurl') {
            std::lock_guard<std::mutex> g(fSeen->lock);
            fSeen->committed = fField->Text();
            fSeen->commits++;
            return;
        }
        if (m->what == 'zoom') {
            std::lock_guard<std::mutex> g(fSeen->lock);
            fSeen->chosen = true;
            return;
        }
        if (m->what == 'fuls') {
            std::lock_guard<std::mutex> g(fSeen->lock);
            fSeen->byKeys = true;
            return;
        }
        BWindow::MessageReceived(m);
    }

private:
    Seen* fSeen;
    BTextControl* fField;
};

class TestApp : public BApplication
{
public:
    explicit TestApp(Seen* seen)
        : BApplication("application/x-vnd.quorvel-controls-x11-test"), fSeen(seen)
    {
    }
    void ReadyToRun() override
    {
        FieldWindow* w = new FieldWindow(fSeen);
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
    return system(command.c_str()) == 0;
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

// Whether the X server shows a window of that exact name.
bool shown(const std::string& name)
{
    return run("xdotool search --onlyvisible --name '^" + name + "$' >/dev/null 2>&1");
}

// Whether the window has the keyboard, as the kit sees it.
bool active(const BMessenger& window)
{
    BLooper* looper = NULL;
    if (!window.LockTarget())
        return false;
    window.Target(&looper);
    bool is = static_cast<BWindow*>(looper)->IsActive();
    looper->Unlock();
    return is;
}

TEST(ControlsX11, TypedTextAndEnterReachTheWindowAndAMenuItemIsChosen)
{
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under scripts/with-xvfb";
    unsetenv("QV_DISPLAY");
    Seen seen;
    TestApp app(&seen);
    bool committed = false, chosen = false, byKeys = false;

    std::thread driver([&] {
        if (!wait_for([&] { return app.ready.load(); }))
            return;
        BLooper* looper = NULL;
        if (app.window.LockTarget()) {
            app.window.Target(&looper);
            static_cast<BWindow*>(looper)->Sync();
            looper->Unlock();
        }
        if (!wait_for([] { return shown("controls x11"); }))
            ADD_FAILURE() << "the X server never showed the window";
        // A click into the field, then typing and Enter.
        run("xdotool mousemove " + std::to_string(kLeft + 60) + " " + std::to_string(kTop + 50) +
            " click 1");
        if (!wait_for([&] { return active(app.window); }))
            ADD_FAILURE() << "the click did not give the window the keyboard";
        run("xdotool type --delay 20 'http://cam.example/a.jpg'");
        run("xdotool key Return");
        committed = wait_for([&] {
            std::lock_guard<std::mutex> g(seen.lock);
            return seen.commits > 0;
        });
        // The menu: a click on its title, then on its first item.
        run("xdotool mousemove " + std::to_string(kLeft + 15) + " " + std::to_string(kTop + 8) +
            " click 1");
        if (!wait_for([] { return shown("menu"); }))
            ADD_FAILURE() << "the menu did not open";
        run("import -window root " + std::string(QV_BUILD_DIR) + "/controls_x11_menu.png");
        kit::MenuMetrics metrics(*be_plain_font);
        run("xdotool mousemove " + std::to_string(kLeft + 30) + " " +
            std::to_string(kTop + 20 + 1 + (int)(metrics.itemHeight / 2)) + " click 1");
        chosen = wait_for([&] {
            std::lock_guard<std::mutex> g(seen.lock);
            return seen.chosen;
        });
        // Opened again, and this time the keyboard chooses: the keys reach
        // the menu whichever window the X server gives them to.
        if (!wait_for([] { return !shown("menu"); }))
            ADD_FAILURE() << "the menu stayed open after its item was chosen";
        run("xdotool mousemove " + std::to_string(kLeft + 15) + " " + std::to_string(kTop + 8) +
            " click 1");
        if (!wait_for([] { return shown("menu"); }))
            ADD_FAILURE() << "the menu did not open again";
        run("xdotool key Down Down Return");
        byKeys = wait_for([&] {
            std::lock_guard<std::mutex> g(seen.lock);
            return seen.byKeys;
        });
        if (app.window.LockTarget()) {
            app.window.Target(&looper);
            looper->Quit();
        }
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    driver.join();

    EXPECT_STREQ(kit::display()->Name(), "sdl");
    EXPECT_TRUE(committed);
    std::lock_guard<std::mutex> g(seen.lock);
    EXPECT_EQ(seen.committed, "http://cam.example/a.jpg");
    EXPECT_EQ(seen.commits, 1);
    EXPECT_TRUE(chosen) << "the menu item was not chosen";
    EXPECT_TRUE(byKeys) << "the menu item was not chosen by the keyboard";
}

} // namespace
