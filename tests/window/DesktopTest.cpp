// What a window asks of the desktop, on the headless display: full screen
// and back, dialogs of a parent, the work area, the intent the back end is
// given for each kind of window, and the scale factor's sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <TestDisplay.h>
#include <AltText.h>
#include <AppIdentity.h>
#include <Placement.h>
#include <InterfaceDefs.h>
#include <ScaleFactor.h>
#include <XdndTarget.h>
#include <Screen.h>
#include <TextView.h>
#include <Window.h>

namespace
{

// The kit's scale switch under the identity the test runs with.
std::string scale_switch()
{
    return kit::app_identity().envPrefix + "SCALE";
}

// Keeps what the window was told through its hooks, so a test can check the notifications and not
// just the frame. The hooks run in the window's thread, so the tests read the lists with the
// window locked.
class SizeWindow : public BWindow
{
public:
    // The flags come before the feel, the other way round from BWindow, because most callers here
    // vary the flags and leave the feel alone.
    SizeWindow(BRect frame, window_look look = B_TITLED_WINDOW_LOOK, uint32 flags = 0,
               window_feel feel = B_NORMAL_WINDOW_FEEL)
        : BWindow(frame, "desktop", look, feel, flags)
    {
    }
    // In resizes a point holds width and height as x and y. Both count as BRect does, one less
    // than the pixels: a full screen of 1024 by 768 is recorded as (1023, 767).
    std::vector<BPoint> resizes, moves;
    void FrameResized(float w, float h) override { resizes.push_back(BPoint(w, h)); }
    void FrameMoved(BPoint where) override { moves.push_back(where); }
};

bool locked_active(BWindow* w)
{
    // A window that can't be locked counts as not active, so the caller gets an answer instead of
    // waiting for a window that has gone.
    if (!w->Lock())
        return false;
    bool active = w->IsActive();
    w->Unlock();
    return active;
}

// Windows made through Make() are listed in fWindows and closed in TearDown. A test that quits one
// itself must take it out of the list first or right after, before TearDown walks it.
class DesktopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kit::use_headless_display(1024, 768); }
    void TearDown() override
    {
        // Quit() must be called with the lock held and destroys the window together with its lock,
        // so no Unlock() follows.
        for (BWindow* w : fWindows)
            if (w->Lock())
                w->Quit();
        // The display outlives the single test. Without this a work area set by one test would
        // still shrink the desktop for the next.
        kit::headless()->SetWorkArea(kit::ScreenArea());
    }
    SizeWindow* Make(BRect frame, window_look look = B_TITLED_WINDOW_LOOK, uint32 flags = 0,
                     window_feel feel = B_NORMAL_WINDOW_FEEL)
    {
        SizeWindow* w = new SizeWindow(frame, look, flags, feel);
        fWindows.push_back(w);
        return w;
    }
    std::vector<BWindow*> fWindows;
};

TEST_F(DesktopTest, FullScreenFillsTheScreenWhateverTheLimitsAndLeavingGivesThePlaceBack)
{
    SizeWindow* w = Make(BRect(100, 50, 399, 249));
    ASSERT_TRUE(w->Lock());
    // Minimum and maximum are the same, 299 for a width of 300 pixels, which is what the frame 100
    // to 399 already has. Full screen has to go past these limits for the checks below to hold.
    w->SetSizeLimits(299, 299, 199, 199); // a window of fixed size, as a layout makes it
    w->Unlock();
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));

    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(w->SetFullScreen(true), B_OK);
    EXPECT_TRUE(w->IsFullScreen());
    w->Unlock();
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_EQ(w->Frame(), BRect(0, 0, 1023, 767));
    ASSERT_FALSE(w->resizes.empty());
    EXPECT_EQ(w->resizes.back(), BPoint(1023, 767));
    // The program's own moves and resizes wait: the screen decides.
    w->ResizeTo(99, 99);
    // Neither request may show, now or later: the native state stays at 0 with 1024 by 768, and
    // after full screen is left the frame is the first one again, not one at (5, 5).
    w->MoveTo(5, 5);
    w->Unlock();
    ASSERT_TRUE(kit::sync_window(w));
    kit::NativeState state;
    // The native state counts pixels, so its width is 1024 where the frame's right edge is 1023.
    ASSERT_TRUE(kit::native_state(w, &state));
    EXPECT_TRUE(state.fullScreen);
    EXPECT_EQ(state.params.x, 0);
    EXPECT_EQ(state.params.width, 1024);
    EXPECT_EQ(state.params.height, 768);
    // With the window at the screen's origin both calls name the same point. Taking the last
    // corner shows that the composed picture is covered to its far end.
    EXPECT_EQ(kit::screen_pixel(1023, 767), kit::window_pixel(w, 1023, 767));

    ASSERT_TRUE(w->Lock());
    w->SetFullScreen(false);
    w->Unlock();
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_FALSE(w->IsFullScreen());
    EXPECT_EQ(w->Frame(), BRect(100, 50, 399, 249));
    EXPECT_EQ(w->moves.back(), BPoint(100, 50));
    w->Unlock();
    ASSERT_TRUE(kit::native_state(w, &state));
    EXPECT_FALSE(state.fullScreen);
    // The frame runs from 100 to 399 with both ends included, which makes 300 pixels.
    EXPECT_EQ(state.params.width, 300);
}

TEST_F(DesktopTest, ADialogNamesItsParentAndIsADialog)
{
    SizeWindow* main = Make(BRect(10, 10, 209, 209));
    SizeWindow* dialog = Make(BRect(40, 40, 139, 99));
    ASSERT_TRUE(dialog->Lock());
    // Both windows have the normal feel and are never shown, so the dialog intent checked below
    // can come from the parent alone.
    dialog->SetTransientFor(main);
    dialog->Unlock();
    kit::NativeState state;
    ASSERT_TRUE(kit::native_state(dialog, &state));
    EXPECT_EQ(state.parentId, kit::native_id(main));
    EXPECT_TRUE(state.params.intent.dialog);
    ASSERT_TRUE(dialog->Lock());
    // Taking the parent away must undo both effects, the parent's id and the dialog intent.
    dialog->SetTransientFor(NULL);
    dialog->Unlock();
    ASSERT_TRUE(kit::native_state(dialog, &state));
    EXPECT_EQ(state.parentId, 0);
    EXPECT_FALSE(state.params.intent.dialog);
}

TEST_F(DesktopTest, TheBackEndGetsTheIntentOfEachKindOfWindow)
{
    // The last four fields are what the back end should be told. In these cases a window without a
    // border is a pop-up and can't be resized even with no flags, B_AVOID_FOCUS takes the keyboard
    // away, and the modal and floating feels make a dialog. Barring both directions separately
    // counts the same as B_NOT_RESIZABLE.
    struct Case {
        const char* name;
        window_look look;
        window_feel feel;
        uint32 flags;
        bool popup, resizable, takesFocus, dialog;
    } cases[] = {
        {"titled", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE, false, true, true,
         false},
        {"fixed", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE, false, false, true,
         false},
        {"fixed both ways", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
         B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE, false, false, true, false},
        {"menu", B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_AVOID_FOCUS, true, false, false,
         false},
        {"pop-up that takes the keyboard", B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, true,
         false, true, false},
        {"avoids focus", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_AVOID_FOCUS, false, true,
         false, false},
        {"modal", B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL, B_NOT_RESIZABLE, false, false, true,
         true},
        {"floating", B_FLOATING_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL, 0, false, true, true,
         true},
    };
    for (const Case& c : cases) {
        SizeWindow* w = Make(BRect(0, 0, 99, 99), c.look, c.flags, c.feel);
        kit::NativeState state;
        // Read without Show(), so the intent must be known to the back end from the moment the
        // window is made.
        ASSERT_TRUE(kit::native_state(w, &state)) << c.name;
        const kit::WindowIntent& i = state.params.intent;
        EXPECT_EQ(i.popup, c.popup) << c.name;
        EXPECT_EQ(i.resizable, c.resizable) << c.name;
        EXPECT_EQ(i.takesFocus, c.takesFocus) << c.name;
        EXPECT_EQ(i.dialog, c.dialog) << c.name;
    }
    // A change of flags reaches the back end.
    SizeWindow* w = Make(BRect(0, 0, 99, 99));
    ASSERT_TRUE(w->Lock());
    // The window was made with no flags and so began as resizable; the new flags have to replace
    // that in the back end's copy too.
    w->SetFlags(B_NOT_RESIZABLE);
    w->Unlock();
    kit::NativeState state;
    ASSERT_TRUE(kit::native_state(w, &state));
    EXPECT_FALSE(state.params.intent.resizable);
}

// The focus policy both back ends share: a shown window takes the keyboard,
// a click gives it to a normal window but never to a pop-up, and the window
// that had it last gets it back when the one holding it goes.
TEST_F(DesktopTest, TheKeyboardGoesBackToTheWindowThatHadItLast)
{
    // The two windows lie apart, 0 to 299 and 400 to 599 across, so a click at (10, 10) can mean
    // just the main one.
    SizeWindow* main = Make(BRect(0, 0, 299, 299));
    SizeWindow* other = Make(BRect(400, 0, 599, 199));
    main->Show();
    other->Show();
    ASSERT_TRUE(kit::sync_window(main));
    ASSERT_TRUE(kit::sync_window(other));
    // Activation is news the window's thread has to handle, so the window is synced before it is
    // asked. Asking at once could give the state from before the click or the close.
    auto active = [](BWindow* w) {
        EXPECT_TRUE(kit::sync_window(w));
        return locked_active(w);
    };
    // It was shown last, and showing a window gives it the keyboard.
    EXPECT_TRUE(active(other));
    kit::inject_click(BPoint(10, 10)); // into the main window
    EXPECT_TRUE(active(main));
    EXPECT_FALSE(active(other));

    // A dialog takes the keyboard and gives it back when it closes.
    SizeWindow* dialog = Make(BRect(50, 50, 149, 99), B_TITLED_WINDOW_LOOK, 0);
    dialog->Show();
    EXPECT_TRUE(active(dialog));
    ASSERT_TRUE(dialog->Lock());
    dialog->Quit();
    // The pointer is dead after Quit(); left in the list, TearDown would try to lock it. Searching
    // for it compares addresses and doesn't touch the window.
    fWindows.erase(std::find(fWindows.begin(), fWindows.end(), dialog));
    EXPECT_TRUE(active(main));

    // A pop-up that takes the keyboard has it while shown; a click on it
    // changes nothing; hidden, the keyboard goes back.
    SizeWindow* popup = Make(BRect(20, 20, 119, 69), B_NO_BORDER_WINDOW_LOOK, 0);
    popup->Show();
    EXPECT_TRUE(active(popup));
    // The point lies inside both the pop-up and the main window under it. The click must go to the
    // pop-up and not hand the keyboard to the window below.
    kit::inject_click(BPoint(30, 30));
    EXPECT_TRUE(active(popup));
    popup->Hide();
    EXPECT_TRUE(active(main));
    EXPECT_FALSE(active(popup));

    // A window that avoids the focus never takes it.
    SizeWindow* tip = Make(BRect(500, 300, 599, 339), B_TITLED_WINDOW_LOOK, B_AVOID_FOCUS);
    tip->Show();
    // The tip overlaps none of the other windows, so this click can't reach the main window and
    // explain why that one stays active.
    kit::inject_click(BPoint(510, 310));
    EXPECT_FALSE(active(tip));
    EXPECT_TRUE(active(main));
}

TEST_F(DesktopTest, WindowsTheDesktopPlacesCoverNoOther)
{
    std::vector<SizeWindow*> ws;
    for (int i = 0; i < 3; i++) {
        SizeWindow* w = Make(BRect(0, 0, 299, 199));
        ASSERT_TRUE(w->Lock());
        // Asked for before Show(), since the place is chosen as the window appears. The frame's
        // origin (0, 0) then serves for the size alone.
        w->LetDesktopPlace();
        w->Unlock();
        w->Show();
        // Each window has its place before the next is shown, so the next one can be put clear of
        // it.
        ASSERT_TRUE(kit::sync_window(w));
        ws.push_back(w);
    }
    std::vector<BRect> frames;
    for (SizeWindow* w : ws) {
        ASSERT_TRUE(w->Lock());
        frames.push_back(w->Frame());
        EXPECT_FALSE(w->moves.empty()); // it heard where it went
        w->Unlock();
    }
    // The first window finds an empty screen and gets the same first spot, 10 across and 40 down,
    // that the free_place() cases expect.
    EXPECT_EQ(frames[0].LeftTop(), BPoint(10, 40));
    for (size_t i = 0; i < frames.size(); i++)
        for (size_t j = i + 1; j < frames.size(); j++)
            EXPECT_FALSE(frames[i].Intersects(frames[j]))
                << i << " and " << j << ": " << frames[i].left << "," << frames[i].top << " / "
                << frames[j].left << "," << frames[j].top;
}

TEST(FreePlace, FirstFreeSpotElseACascade)
{
    using kit::ScreenArea;
    const ScreenArea work{0, 0, 1000, 700};
    // Areas are x, y, width, height. The expected spots start at (10, 40) and leave 8 pixels
    // between windows: beside a window 300 wide comes 10 + 300 + 8 = 318. A width of 500 beside
    // one of 600 would end at 618 + 500 = 1118, past 1000, so it goes down to 40 + 200 + 8 = 248.
    // With no room the spot is (10, 40) moved by 32 both ways.
    struct Case {
        const char* name;
        std::vector<ScreenArea> others;
        int32 w, h, x, y;
    } cases[] = {
        {"empty screen", {}, 300, 200, 10, 40},
        {"right of the first", {{10, 40, 300, 200}}, 300, 200, 318, 40},
        {"below when the row is full", {{10, 40, 600, 200}}, 500, 200, 10, 248},
        {"a window too large for the spot", {{10, 40, 300, 200}}, 990, 200, 10, 248},
        {"no room: cascaded", {{0, 0, 1000, 700}}, 800, 600, 42, 72},
        {"larger than the screen", {}, 1200, 900, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a result that was never written fails.
        int32 x = -1, y = -1;
        kit::free_place(c.others, work, c.w, c.h, &x, &y);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
    }
    int32 x, y;
    // The first spot is counted from the work area's top: 30 + 40 = 70.
    kit::free_place({}, ScreenArea{0, 30, 1000, 670}, 300, 200, &x, &y);
    EXPECT_EQ(y, 70) << "below the panel";
}

TEST(AltText, ComposedByAltGrOrTheKeysOwnWithAlt)
{
    // Text counts as composed when the right Alt is held without the left and the text is neither
    // empty nor the key's own character in either case. So 'q' giving "@" is composed, while 'f'
    // giving "F" is plain Alt with Shift.
    struct Case {
        const char* name;
        int32 key;
        const char* text;
        bool left, right, composed;
    } cases[] = {
        {"AltGr+q on a German layout", 'q', "@", false, true, true},
        {"AltGr+e: a character of several bytes", 'e', "\xe2\x82\xac", false, true, true},
        {"AltGr+7: a brace from a digit key", '7', "{", false, true, true},
        {"right Alt as plain Alt: the key's letter", 'f', "f", false, true, false},
        {"right Alt with Shift: the letter in upper case", 'f', "F", false, true, false},
        {"right Alt with a digit's own digit", '1', "1", false, true, false},
        {"left Alt never composes", 'q', "@", true, false, false},
        {"both Alts: the left one is a command", 'q', "@", true, true, false},
        {"no Alt at all", 'q', "@", false, false, false},
        {"no text", 'q', "", false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::alt_composed_text(c.key, c.text, c.left, c.right), c.composed) << c.name;
}

// The X way with text: what the user selects becomes the primary
// selection, and a middle click pastes it where it clicks.
TEST_F(DesktopTest, ASelectionIsThePrimaryOneAndAMiddleClickPastesIt)
{
    SizeWindow* w = Make(BRect(100, 100, 499, 199));
    BTextView* from = new BTextView(BRect(10, 10, 389, 39), "from", BRect(), B_FOLLOW_NONE);
    BTextView* to = new BTextView(BRect(10, 50, 389, 79), "to", BRect(), B_FOLLOW_NONE);
    ASSERT_TRUE(w->Lock());
    w->AddChild(from);
    w->AddChild(to);
    from->SetText("http://camera.example/cam.jpg");
    to->SetText("ab");
    w->Unlock();
    w->Show();
    ASSERT_TRUE(kit::sync_window(w));
    // Emptied first, so the text found after the drag can have come from the drag alone.
    kit::set_primary_text("");

    // A drag over the whole text selects it, and the selection is offered.
    BPoint start, end;
    ASSERT_TRUE(w->Lock());
    // Input is injected at screen points, hence the conversion. The 4 pixels down put the pointer
    // inside the line, and the 2 to the right of the end take the drag past the last character.
    start = from->ConvertToScreen(from->PointAt(0)) + BPoint(0, 4);
    end = from->ConvertToScreen(from->PointAt(from->TextLength())) + BPoint(2, 4);
    w->Unlock();
    kit::inject_mouse_down(start);
    kit::inject_mouse_move(end);
    kit::inject_mouse_up(end);
    ASSERT_TRUE(kit::sync_window(w));
    std::string primary;
    ASSERT_TRUE(kit::get_primary_text(&primary));
    EXPECT_EQ(primary, "http://camera.example/cam.jpg");
    // The clipboard is not touched by a selection.
    std::string clip = "unchanged";
    // Different from the primary text on purpose: a middle click that pasted the clipboard would
    // leave "aunchangedb" in the second view.
    kit::set_clipboard_text("unchanged");

    // A middle click between "a" and "b" pastes it there.
    BPoint between;
    ASSERT_TRUE(w->Lock());
    between = to->ConvertToScreen(to->PointAt(1)) + BPoint(0, 4);
    w->Unlock();
    kit::inject_click(between, B_TERTIARY_MOUSE_BUTTON);
    ASSERT_TRUE(kit::sync_window(w));
    ASSERT_TRUE(w->Lock());
    EXPECT_STREQ(to->Text(), "ahttp://camera.example/cam.jpgb");
    w->Unlock();
    kit::get_clipboard_text(&clip);
    EXPECT_EQ(clip, "unchanged");

    // Ctrl+A selects all and offers it too.
    ASSERT_TRUE(w->Lock());
    // Keys go to the focus view, and the shortcut has to select in the second view for the last
    // check.
    to->MakeFocus(true);
    w->Unlock();
    kit::inject_key("a", 0, B_COMMAND_KEY | B_CONTROL_KEY);
    ASSERT_TRUE(kit::sync_window(w));
    kit::get_primary_text(&primary);
    EXPECT_EQ(primary, "ahttp://camera.example/cam.jpgb");
}

TEST_F(DesktopTest, WorkAreaIsTheScreenUnlessTheDesktopSaysLess)
{
    EXPECT_EQ(BScreen().WorkArea(), BRect(0, 0, 1023, 767));
    // A strip of 28 pixels is taken at the top. The area then ends at 28 + 700 - 1 = 727, while
    // the screen's own frame stays whole.
    kit::headless()->SetWorkArea(kit::ScreenArea{0, 28, 1024, 700});
    EXPECT_EQ(BScreen().WorkArea(), BRect(0, 28, 1023, 727));
    EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1023, 767));
}

TEST(ScaleFactor, SourcesInTheirOrder)
{
    // A numeric switch comes first, even when headless. Otherwise a desktop is asked: Xft.dpi
    // divided by 96, so 144 gives 1.5, then a whole number from gdk, and else 1. The result is
    // held between 0.5 and 4: 960 dpi would be 10 and becomes 4, and a switch of 0.1 becomes 0.5.
    struct Case {
        const char *qv, *resources, *gdk;
        bool headless;
        float scale;
    } cases[] = {
        {NULL, NULL, NULL, false, 1.0f},
        {NULL, "Xft.dpi:\t192\n", NULL, false, 2.0f},
        {NULL, "Xft.antialias:\t1\nXft.dpi: 144\nXft.hinting:\t1\n", "1", false, 1.5f},
        {NULL, "Xft.dpi:\t96", "2", false, 1.0f}, // the desktop's own setting wins
        {NULL, "Xcursor.size:\t24\n", "2", false, 2.0f},
        {NULL, NULL, "2", false, 2.0f},
        {NULL, NULL, "1.5", false, 1.0f}, // GTK reads only whole numbers
        {"1.25", "Xft.dpi:\t192\n", "2", false, 1.25f},
        {"2", NULL, NULL, true, 2.0f},
        {NULL, "Xft.dpi:\t192\n", "2", true, 1.0f}, // headless: no desktop to ask
        {"abc", "Xft.dpi:\t192\n", NULL, false, 2.0f}, // not a number: ignored
        {NULL, "Xft.dpi:\tlarge\n", NULL, false, 1.0f},
        {NULL, "Xft.dpi:\t960\n", NULL, false, 4.0f}, // kept within reason
        {"0.1", NULL, NULL, false, 0.5f},
        {NULL, "*dpi:\t192\n", NULL, false, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(kit::scale_from(c.qv, c.headless, c.resources, c.gdk), c.scale)
            << (c.qv ? c.qv : "-") << " | " << (c.resources ? c.resources : "-") << " | "
            << (c.gdk ? c.gdk : "-");
}

TEST(ScaleFactor, OneValueForTheProcessThatATestCanSet)
{
    kit::use_headless_display(1024, 768);
    // Zero drops a value set earlier, so the next question reads the sources again. The switch is
    // unset as well, or the environment of whoever runs the test would decide.
    kit::set_scale_factor(0);
    unsetenv(scale_switch().c_str());
    EXPECT_FLOAT_EQ(kit::scale_factor(), 1.0f);
    kit::set_scale_factor(2);
    EXPECT_FLOAT_EQ(kit::scale_factor(), 2.0f);
    setenv(scale_switch().c_str(), "1.5", 1);
    kit::set_scale_factor(0); // read again
    EXPECT_FLOAT_EQ(kit::scale_factor(), 1.5f);
    unsetenv(scale_switch().c_str());
    // The value belongs to the whole process, so later tests must find neither the switch nor a
    // remembered 1.5.
    kit::set_scale_factor(0);
}

} // namespace

namespace
{

TEST(XdndText, TheLinkOfEachKindOfDrop)
{
    // A URI list gives its first line that is no comment, a Netscape link the line before its
    // title, and plain text loses the blanks around it. The UTF8_STRING case passes its length, 24
    // characters, a zero and 4 more, because without the 29 the string would end at the zero and
    // the junk would never be tried.
    struct Case {
        const char* type;
        std::string data;
        const char* text;
    } cases[] = {
        {"text/uri-list", "http://cam.example/a.jpg\r\n", "http://cam.example/a.jpg"},
        {"text/uri-list", "# from a browser\r\nhttps://cam.example/b.jpg\r\nhttp://c/\r\n",
         "https://cam.example/b.jpg"},
        {"text/uri-list", "file:///home/me/x.jpg\r\n", "file:///home/me/x.jpg"},
        {"text/uri-list", "# only a comment\r\n", ""},
        {"_NETSCAPE_URL", "http://cam.example/c.jpg\nThe camera", "http://cam.example/c.jpg"},
        {"text/plain", "  http://cam.example/d.jpg  \n", "http://cam.example/d.jpg"},
        {"UTF8_STRING", std::string("http://cam.example/e.jpg\0junk", 29),
         "http://cam.example/e.jpg"},
        {"text/plain", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::xdnd::drop_text(c.type, c.data), c.text) << c.type << ": " << c.data;
    // Mozilla's own type: UTF-16, the link then its title.
    std::string moz;
    const char16_t wide[] = u"http://cam.example/\u00e9.jpg\nTitle";
    for (const char16_t* p = wide; *p; p++) {
        // Low byte first: the accented letter goes in as e9 00 and must come out as the two UTF-8
        // bytes c3 a9. The closing zero is not sent.
        moz += (char)(*p & 0xff);
        moz += (char)(*p >> 8);
    }
    EXPECT_EQ(kit::xdnd::drop_text("text/x-moz-url", moz), "http://cam.example/\xc3\xa9.jpg");
}

} // namespace
