// The file panel and the alert, driven by injected input.
#include "ControlsFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <Alert.h>
#include <Button.h>
#include <FilePanel.h>

#include "ControlLook.h"

namespace
{

class PanelTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qv_panel_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fRoot = tmpl;
        for (const char* d : {"beta", "Alpha", "gamma"})
            ASSERT_EQ(mkdir((fRoot + "/" + d).c_str(), 0755), 0);
        ASSERT_EQ(mkdir((fRoot + "/beta/inner").c_str(), 0755), 0);
        FILE* f = fopen((fRoot + "/a-file.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    void TearDown() override
    {
        if (HasFailure())
            kit::write_screen_png((std::string(QV_BUILD_DIR) + "/controls_test_panel.png").c_str());
        delete fPanel;
        fPanel = NULL;
        ControlsTest::TearDown();
        std::string cmd = "rm -rf '" + fRoot + "'";
        (void)system(cmd.c_str());
    }
    void MakePanel(uint32 flavors)
    {
        Make(200, 100);
        Show();
        entry_ref start(fRoot.c_str());
        BMessenger target(fWindow);
        fPanel = new BFilePanel(B_OPEN_PANEL, NULL, &start, flavors, false, new BMessage('fpsa'),
                                NULL, false, true);
        fPanel->SetTarget(target);
        fPanel->Show();
        Sync(fPanel->Window());
    }
    void PanelKey(const char* bytes, uint32 modifiers = 0)
    {
        kit::inject_key(bytes, 0, modifiers);
        Sync(fPanel->Window());
    }
    std::string ChosenPath(size_t count = 1)
    {
        auto m = WaitForMessage('fpsa', count);
        if (m == NULL)
            return "(nothing)";
        entry_ref ref;
        if (m->FindRef("refs", &ref) != B_OK)
            return "(no refs)";
        return ref.path;
    }
    std::string fRoot;
    BFilePanel* fPanel = NULL;
};

TEST_F(PanelTest, FolderPanelSendsTheFolderChosenWithTheKeyboard)
{
    MakePanel(B_DIRECTORY_NODE);
    // Rows: parent, Alpha, beta, gamma (folders sorted, case aside), the file.
    PanelKey("\x1f"); // parent
    PanelKey("\x1f"); // Alpha
    PanelKey("\x1f"); // beta
    PanelKey("\n");   // opens beta
    entry_ref dir;
    fPanel->GetPanelDirectory(&dir);
    EXPECT_EQ(dir.path, fRoot + "/beta");
    // Open with nothing selected chooses the folder shown.
    PanelKey("\n");
    EXPECT_EQ(ChosenPath(), fRoot + "/beta");
    EXPECT_TRUE(WaitFor([&] { return !fPanel->IsShowing(); })) << "hidden when done";

    // Shown again it opens where it was left; Backspace goes up and keeps
    // the folder it came from selected; the Open button takes it.
    fPanel->Show();
    Sync(fPanel->Window());
    PanelKey("\x08");
    fPanel->GetPanelDirectory(&dir);
    EXPECT_EQ(dir.path, fRoot);
    BButton* open = dynamic_cast<BButton*>(fPanel->Window()->FindView("open"));
    ASSERT_NE(open, nullptr);
    kit::inject_click(Centre(open));
    EXPECT_EQ(ChosenPath(2), fRoot + "/beta");
}

TEST_F(PanelTest, TypedPathAndDoubleClickNavigate)
{
    MakePanel(B_DIRECTORY_NODE);
    BView* path = fPanel->Window()->FindView("path");
    ASSERT_NE(path, nullptr);
    kit::inject_click(Centre(path));
    PanelKey("a", B_COMMAND_KEY);
    Type((fRoot + "/beta/inner").c_str());
    Sync(fPanel->Window());
    PanelKey("\n"); // goes there, and Enter presses Open as well
    EXPECT_EQ(ChosenPath(), fRoot + "/beta/inner");

    fPanel->SetPanelDirectory(fRoot.c_str());
    fPanel->Show();
    Sync(fPanel->Window());
    // A double click on "gamma" (the fourth row) opens it.
    BView* list = fPanel->Window()->FindView("entries");
    ASSERT_NE(list, nullptr);
    float row = 0;
    if (fPanel->Window()->Lock()) {
        font_height fh;
        list->GetFontHeight(&fh);
        row = std::ceil(fh.ascent + fh.descent) + 4;
        fPanel->Window()->Unlock();
    }
    BPoint gamma = At(list, BPoint(40, 2 + 3 * row + row / 2));
    kit::inject_click(gamma, 1, 0, 1);
    kit::inject_click(gamma, 1, 0, 2);
    Sync(fPanel->Window());
    entry_ref dir;
    fPanel->GetPanelDirectory(&dir);
    EXPECT_EQ(dir.path, fRoot + "/gamma");
}

TEST_F(PanelTest, FilePanelChoosesFilesNotFolders)
{
    MakePanel(B_FILE_NODE);
    PanelKey("\x04"); // End: the file, after the folders
    PanelKey("\n");
    EXPECT_EQ(ChosenPath(), fRoot + "/a-file.txt");
    fPanel->Show();
    Sync(fPanel->Window());
    // Escape cancels: nothing more is sent.
    PanelKey("\x1b");
    EXPECT_TRUE(WaitFor([&] { return !fPanel->IsShowing(); }));
    EXPECT_EQ(fWindow->Received('fpsa').size(), 1u);
}

// Enter on a typed path: a file is picked at once (whatever row the list
// had selected), a folder is opened and nothing picked.
TEST_F(PanelTest, EnterOnATypedFilePathPicksThatFile)
{
    FILE* f = fopen((fRoot + "/beta/inner/cam.sh").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    MakePanel(B_FILE_NODE);
    PanelKey("\x1f"); // a row is selected in the list
    BView* path = fPanel->Window()->FindView("path");
    ASSERT_NE(path, nullptr);
    auto typePath = [&](const std::string& text) {
        kit::inject_click(Centre(path));
        PanelKey("a", B_COMMAND_KEY);
        Type(text.c_str());
        Sync(fPanel->Window());
        PanelKey("\n");
    };
    typePath(fRoot + "/beta");
    entry_ref dir;
    EXPECT_TRUE(WaitFor([&] {
        fPanel->GetPanelDirectory(&dir);
        return dir.path == fRoot + "/beta";
    })) << dir.path;
    EXPECT_TRUE(fPanel->IsShowing());
    EXPECT_TRUE(fWindow->Received('fpsa').empty());

    typePath("inner/cam.sh"); // relative to the folder shown
    EXPECT_EQ(ChosenPath(), fRoot + "/beta/inner/cam.sh");
    EXPECT_TRUE(WaitFor([&] { return !fPanel->IsShowing(); }));
    snooze(50000);
    EXPECT_EQ(fWindow->Received('fpsa').size(), 1u);
}

// A long folder: the scroll bar is wide enough to hit, its thumb can be
// dragged, and a click on its track turns a page.
TEST_F(PanelTest, LongFolderHasAUsableScrollBar)
{
    for (int i = 0; i < 60; i++) {
        char name[32];
        snprintf(name, sizeof name, "/file-%02d", i);
        FILE* f = fopen((fRoot + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    MakePanel(B_FILE_NODE);
    BWindow* w = fPanel->Window();
    BView* list = w->FindView("entries");
    ASSERT_NE(list, nullptr);
    BRect bounds;
    float row = 0;
    if (w->Lock()) {
        bounds = list->Bounds();
        font_height fh;
        list->GetFontHeight(&fh);
        row = std::ceil(fh.ascent + fh.descent + fh.leading) + 4;
        w->Unlock();
    }
    // The thumb sits at the top of the bar: darker edges, at least as wide
    // as most of a row is high, and a good part of a row tall.
    rgb_color edge = tint_color(kit::look::Panel(), B_DARKEN_3_TINT);
    int32 across = 0, down = 0;
    for (float x = bounds.right - 40; x <= bounds.right - 2; x++)
        across += ScreenPixel(At(list, BPoint(x, 2 + row))) == edge;
    EXPECT_EQ(across, 2) << "the thumb's two sides";
    float barLeft = -1;
    for (float x = bounds.right - 40; x <= bounds.right && barLeft < 0; x++)
        if (ScreenPixel(At(list, BPoint(x, 2 + row))) == edge)
            barLeft = x;
    ASSERT_GE(barLeft, 0);
    EXPECT_GE(bounds.right - 2 - barLeft + 1, row * 0.5f) << "the bar is too narrow";
    for (float y = 2; y < bounds.bottom; y++)
        down += ScreenPixel(At(list, BPoint(barLeft, y))) == edge;
    EXPECT_GE(down, row * 0.8f) << "the thumb is too short";

    // What the first two rows show, as pixels.
    auto topRows = [&] {
        std::vector<uint32> px;
        for (float y = 2; y < 2 + 2 * row; y += 2)
            for (float x = 24; x < 120; x += 3) {
                rgb_color c = ScreenPixel(At(list, BPoint(x, y)));
                px.push_back((uint32)c.red << 16 | (uint32)c.green << 8 | c.blue);
            }
        return px;
    };
    const std::vector<uint32> atTop = topRows();
    // A click low on the track turns a page; a drag of the thumb to the
    // bottom shows the last rows.
    kit::inject_click(At(list, BPoint(barLeft + 3, bounds.bottom - 4)));
    Sync(w);
    const std::vector<uint32> paged = topRows();
    EXPECT_NE(paged, atTop) << "a click on the track did not scroll";
    // The thumb's top row, wherever it is now.
    auto thumbTop = [&] {
        for (float y = 2; y < bounds.bottom - 2; y++)
            if (ScreenPixel(At(list, BPoint(barLeft + 3, y))) == edge)
                return y;
        return -1.0f;
    };
    float t = thumbTop();
    ASSERT_GT(t, 2 + row) << "the page did not move the thumb";
    kit::inject_mouse_down(At(list, BPoint(barLeft + 3, t + 3)));
    kit::inject_mouse_move(At(list, BPoint(barLeft + 3, bounds.bottom + 300)));
    kit::inject_mouse_up(At(list, BPoint(barLeft + 3, bounds.bottom + 300)));
    Sync(w);
    EXPECT_NE(topRows(), paged) << "dragging the thumb down did not scroll";
    // At the bottom now; dragged all the way up, the list shows its first
    // rows again.
    t = thumbTop();
    EXPECT_GT(t + down, bounds.bottom - 6) << "the thumb did not reach the bottom";
    kit::inject_mouse_down(At(list, BPoint(barLeft + 3, t + 3)));
    kit::inject_mouse_move(At(list, BPoint(barLeft + 3, -300)));
    kit::inject_mouse_up(At(list, BPoint(barLeft + 3, -300)));
    Sync(w);
    EXPECT_EQ(topRows(), atTop);
}

// ---- alerts -----------------------------------------------------------

class AlertTest : public ControlsTest
{
protected:
    // Runs Go in a thread, lets act() press something, returns Go's result.
    int32 RunAlert(int buttons, std::function<void(BAlert*)> act)
    {
        BAlert* alert =
            new BAlert("title", "Something happened that you should know about.", "Cancel",
                       buttons > 1 ? "Maybe" : NULL, buttons > 2 ? "OK" : NULL);
        std::atomic<int32> result{-2};
        std::thread go([&] { result = alert->Go(); });
        EXPECT_TRUE(kit::sync_window(alert));
        act(alert);
        go.join();
        return result;
    }
};

TEST_F(AlertTest, GoReturnsTheIndexOfThePressedButton)
{
    for (int32 which = 0; which < 3; which++) {
        int32 r = RunAlert(3, [&](BAlert* alert) {
            BButton* b = alert->ButtonAt(which);
            ASSERT_NE(b, nullptr);
            kit::inject_click(Centre(b));
        });
        EXPECT_EQ(r, which);
    }
}

TEST_F(AlertTest, EnterPressesTheLastButtonAndEscapeTheFirst)
{
    EXPECT_EQ(RunAlert(3, [](BAlert*) { kit::inject_key("\n"); }), 2);
    EXPECT_EQ(RunAlert(2, [](BAlert*) { kit::inject_key("\x1b"); }), 0);
    EXPECT_EQ(RunAlert(1, [](BAlert*) { kit::inject_key("\n"); }), 0);
}

TEST_F(AlertTest, AlertIsCentredAndHoldsItsText)
{
    BAlert* alert = new BAlert("t", "short", "OK");
    ASSERT_TRUE(alert->Lock());
    BRect frame = alert->Frame();
    EXPECT_NEAR((frame.left + frame.right) / 2, 1023 / 2.0, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, 767 / 2.0, 1);
    EXPECT_EQ(alert->CountButtons(), 1);
    EXPECT_TRUE(alert->ButtonAt(0)->IsDefault());
    alert->Quit();
}

} // namespace
