// The file panel and the alert, driven by injected input.
#include "ControlsFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include <Alert.h>
#include <Button.h>
#include <FilePanel.h>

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
