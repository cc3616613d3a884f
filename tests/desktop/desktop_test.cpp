// The main window on the desktop, through the whole program on the headless
// display: F11 and Ctrl+F give the whole screen to the picture and Escape
// leaves it, back to the size and place the window had.
#include "ProgramFixture.h"

#include <string>

#include <InterfaceDefs.h>
#include <Screen.h>
#include <TestDisplay.h>

#include "DemoCam.h"
#include "QVWin.h"

namespace
{

BMessage Settings(const std::string& url)
{
    BMessage m('vesk');
    m.AddString("url", url.c_str());
    m.AddInt64("updatetime", 300000000);
    m.AddPoint("winpos", BPoint(120, 90));
    return m;
}

TEST_F(ProgramTest, F11AndCtrlFGiveTheScreenAndEscapeLeaves)
{
    DemoCamOptions options;
    options.width = 320;
    options.height = 240;
    DemoCam cam(options);
    ASSERT_TRUE(cam.Start());
    WriteSettings(Settings(cam.Url()));
    Start();
    ASSERT_TRUE(WaitFor([&] { return GraphValues() > 0; }));
    BRect normal, screen = BScreen().Frame();
    ASSERT_TRUE(WithWindow([&](QVWin* w) { normal = w->Frame(); }));
    EXPECT_EQ(normal.LeftTop(), BPoint(120, 90));

    struct Case {
        const char* name;
        const char* enter;
        int32 key;
        uint32 modifiers;
    } cases[] = {
        {"F11", "\x10", B_F11_KEY, 0},
        {"Ctrl+F", "f", 0, B_COMMAND_KEY | B_CONTROL_KEY},
    };
    for (const Case& c : cases) {
        kit::inject_key(c.enter, c.key, c.modifiers);
        BRect full;
        bool fullOk = WaitFor([&] {
            bool flag = false;
            WithWindow([&](QVWin* w) {
                full = w->Frame();
                flag = w->IsFullScreen() && w->BWindow::IsFullScreen();
            });
            return flag && full == screen;
        });
        EXPECT_TRUE(fullOk) << c.name << ": " << full.left << "," << full.top << " "
                            << full.Width() << "x" << full.Height();
        if (fullOk) {
            std::string path = std::string(QV_BUILD_DIR) + "/desktop_full_" + c.name + ".png";
            kit::write_screen_png(path.c_str());
        }
        kit::inject_key("\x1b", 0, 0); // Escape
        BRect back;
        EXPECT_TRUE(WaitFor([&] {
            bool flag = true;
            WithWindow([&](QVWin* w) {
                back = w->Frame();
                flag = w->IsFullScreen() || w->BWindow::IsFullScreen();
            });
            return !flag && back == normal;
        })) << c.name << ": back at " << back.left << "," << back.top << " " << back.Width()
            << "x" << back.Height();
    }
    // Escape outside full screen is the focus view's as before: nothing
    // changes.
    kit::inject_key("\x1b", 0, 0);
    BRect after;
    ASSERT_TRUE(WithWindow([&](QVWin* w) { after = w->Frame(); }));
    EXPECT_EQ(after, normal);
    Quit();
}

} // namespace
