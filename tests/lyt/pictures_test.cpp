// Two windows built like the program's: the configuration dialog and the
// main window's status line. Their pictures are written next to the build
// (lyt-config.png, lyt-status.png) for a person to look at; the test checks
// that every laid-out view lies inside its parent and that siblings in a
// row or column never overlap.
#include <gtest/gtest.h>

#include <string>

#include <Button.h>
#include <CheckBox.h>
#include <Font.h>
#include <HeadlessBackend.h>
#include <Message.h>
#include <TextControl.h>
#include <TextView.h>

#include "Lyt.h"
#include "LytBBox.h"
#include "LytBButton.h"
#include "LytBCheckBox.h"
#include "LytBStringView.h"
#include "LytBTextControl.h"

namespace
{

class PictureWindow : public lyt::Window
{
public:
    explicit PictureWindow(const char* title)
        : lyt::Window(BRect(40, 40, 40, 40), title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                      B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE)
    {
    }
};

// Every view inside its parent's bounds; children of a split side by side
// (or one below the other) without overlapping.
void CheckTree(BView* v, const std::string& path)
{
    BRect bounds = v->Bounds();
    bool isRow = dynamic_cast<lyt::HSplit*>(v) != nullptr;
    bool isColumn = dynamic_cast<lyt::VSplit*>(v) != nullptr;
    float lastEdge = -1;
    for (int32 i = 0; i < v->CountChildren(); i++) {
        BView* c = v->ChildAt(i);
        if (dynamic_cast<lyt::Object*>(c) == nullptr)
            continue; // a box's label view is the kit's business
        BRect f = c->Frame();
        std::string here = path + "/" + (c->Name() ? c->Name() : "?") + std::to_string(i);
        EXPECT_TRUE(bounds.Contains(f)) << here << " sticks out of its parent";
        if (isRow) {
            EXPECT_GT(f.left, lastEdge) << here << " overlaps its left neighbour";
            lastEdge = f.right;
        }
        if (isColumn) {
            EXPECT_GT(f.top, lastEdge) << here << " overlaps the view above";
            lastEdge = f.bottom;
        }
        CheckTree(c, here);
    }
}

class LytPictureTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kit::use_headless_display(1920, 1080); }
    void Finish(PictureWindow* w, const char* file)
    {
        w->Show();
        ASSERT_TRUE(kit::sync_window(w));
        ASSERT_TRUE(w->Lock());
        CheckTree(w->ChildAt(0), "root");
        std::string path = std::string(QV_BUILD_DIR) + "/" + file;
        EXPECT_EQ(kit::write_window_png(w, path.c_str()), B_OK) << path;
        w->Quit();
    }
};

lyt::BTextControl* Field(const char* text)
{
    return new lyt::BTextControl(text, nullptr, B_WILL_DRAW | B_NAVIGABLE);
}

TEST_F(LytPictureTest, ConfigurationDialog)
{
    PictureWindow* w = new PictureWindow("Config");
    lyt::VSplit* root = new lyt::VSplit;

    lyt::Frame* frame = new lyt::Frame(lyt::Frame::RAISED);
    frame->fUseInner = false;
    lyt::VSplit* boxes = new lyt::VSplit;

    lyt::BBox* proxyBox = new lyt::BBox(nullptr, B_FANCY_BORDER);
    ::BCheckBox* proxyEnable =
        new ::BCheckBox(BRect(0, 0, 99, 39), NULL, "Proxy", new BMessage('endi'),
                        B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    proxyEnable->SetFont(be_bold_font);
    proxyEnable->SetValue(1);
    proxyBox->SetLabel(proxyEnable);
    lyt::HSplit* proxyRow = new lyt::HSplit;
    lyt::BStringView* proxyLabel = new lyt::BStringView("Proxy", true, B_WILL_DRAW);
    proxyLabel->SetInnerRight(0);
    lyt::BTextControl* host = Field("proxy.example.org");
    host->SetInnerLeft(0);
    lyt::BStringView* portLabel = new lyt::BStringView("Port", true, B_WILL_DRAW);
    portLabel->SetInnerRight(0);
    lyt::BTextControl* port = Field("8080");
    port->SetInnerLeft(0);
    port->TextView()->SetMaxBytes(5);
    proxyRow->AddObject(proxyLabel, 0, 1.0f);
    proxyRow->AddObject(host, 0, 1.0f);
    proxyRow->AddObject(portLabel, 0, 1.0f);
    proxyRow->AddObject(port, 0, 0.2f);
    proxyBox->AddObject(proxyRow, 0, 1.0f);
    boxes->AddObject(proxyBox, 0, 1.0f);

    lyt::BBox* actionBox = new lyt::BBox("Frame-change action", B_FANCY_BORDER);
    lyt::GridSplit* grid = new lyt::GridSplit(2, 3);
    grid->AddObject(
        new lyt::BCheckBox("Play sound", new BMessage('endi'), B_WILL_DRAW | B_NAVIGABLE), 1, 1.0f);
    grid->AddObject(new lyt::Space, 0, 1.0f);
    lyt::BCheckBox* save =
        new lyt::BCheckBox("Save frame", new BMessage('endi'), B_WILL_DRAW | B_NAVIGABLE);
    save->SetValue(1);
    grid->AddObject(save, 1, 1.0f);
    lyt::HSplit* saveRow = new lyt::HSplit;
    saveRow->AddObject(Field("/boot/home/"), 0, 1.0f);
    saveRow->AddObject(new lyt::BButton("Browse", new BMessage('spbr'),
                                        B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE),
                       0, 0.0f);
    grid->AddObject(saveRow, 0, 1.0f);
    grid->AddObject(new lyt::BCheckBox("Run file", new BMessage('endi'), B_WILL_DRAW | B_NAVIGABLE),
                    1, 1.0f);
    lyt::HSplit* runRow = new lyt::HSplit;
    runRow->AddObject(Field(""), 0, 1.0f);
    runRow->AddObject(new lyt::BButton("Browse", new BMessage('sprn'),
                                       B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE),
                      0, 0.0f);
    grid->AddObject(runRow, 0, 1.0f);
    actionBox->AddObject(grid, 0, 1.0f);
    boxes->AddObject(actionBox, 0, 1.0f);
    frame->AddObject(boxes, 0, 1.0f);
    root->AddObject(frame, 0, 1.0f);

    lyt::HSplit* buttons = new lyt::HSplit;
    buttons->SetInner(2);
    buttons->AddObject(new lyt::Space, 0, 1.0f);
    uint32 flags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE;
    buttons->AddObject(new lyt::BButton("Cancel", new BMessage('cncl'), flags), 0, 0.0f);
    buttons->AddObject(new lyt::BButton("Use", new BMessage('use '), flags), 0, 0.0f);
    lyt::BButton* saveButton = new lyt::BButton("Save", new BMessage('save'), flags);
    buttons->AddObject(saveButton, 0, 0.0f);
    root->AddObject(buttons, 0, 1.0f);

    w->AddObject(root);
    saveButton->MakeDefault(true);
    // A little wider than the minimum, as a user would leave it.
    w->ResizeBy(120, 0);
    Finish(w, "lyt-config.png");
}

TEST_F(LytPictureTest, StatusLine)
{
    PictureWindow* w = new PictureWindow("Status");
    lyt::Frame* frame = new lyt::Frame(lyt::Frame::RAISED);
    frame->fUseInner = false;
    lyt::HSplit* row = new lyt::HSplit;
    lyt::BStringView* status = new lyt::BStringView("Fetching bitmap...", false, B_WILL_DRAW);
    status->fUseInner = false;
    status->SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), 1.555f));
    lyt::ProgressBar* bar = new lyt::ProgressBar;
    bar->SetInner(3);
    bar->ForceWidth(64);
    row->AddObject(status, 0, 1.0f);
    row->AddObject(new lyt::Space, 0, 1.0f);
    row->AddObject(bar, 0, 1.0f);
    frame->AddObject(row, 0, 1.0f);
    w->AddObject(frame);
    w->ResizeTo(399, w->Bounds().Height());
    bar->SetProgress(0.4f);
    Finish(w, "lyt-status.png");
}

} // namespace
