// Windows built like the program's: the configuration dialog, the main
// window's status line and the main window with stand-ins for its own views.
// Their pictures are written next to the build (lyt-config.png,
// lyt-status.png, lyt-main.png) for a person to look at; the test checks
// that every laid-out view lies inside its parent and that siblings in a
// row or column never overlap.
#include <gtest/gtest.h>

#include <string>

#include <Button.h>
#include <CheckBox.h>
#include <Font.h>
#include <TestDisplay.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <TextControl.h>
#include <TextView.h>

#include "Lyt.h"
#include "LytBBox.h"
#include "LytBButton.h"
#include "LytBCheckBox.h"
#include "LytBMenuBar.h"
#include "LytBMenuField.h"
#include "LytBStringView.h"
#include "LytBTextControl.h"

namespace
{

// The starting rectangle is a single pixel because the content sets the size: the tests add their
// root view first and resize, if at all, from there.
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
    // A container that is neither row nor column is held to the containment check alone.
    bool isRow = dynamic_cast<lyt::HSplit*>(v) != nullptr;
    bool isColumn = dynamic_cast<lyt::VSplit*>(v) != nullptr;
    // Starting at -1 lets the first child sit at 0. The comparison is strict because a BRect
    // includes its right and bottom edges: after a child ending at 63 the next may start at 64,
    // not at 63.
    float lastEdge = -1;
    for (int32 i = 0; i < v->CountChildren(); i++) {
        BView* c = v->ChildAt(i);
        // Skipping a view also skips everything below it, and leaves lastEdge as it was.
        if (dynamic_cast<lyt::Object*>(c) == nullptr)
            continue; // a box's label view is the kit's business
        BRect f = c->Frame();
        // Built from names and positions, for example root/swatch1. The fallback is needed because
        // a view may have no name, and a null pointer can't be joined to a string.
        std::string here = path + "/" + (c->Name() ? c->Name() : "?") + std::to_string(i);
        EXPECT_TRUE(bounds.Contains(f)) << here << " sticks out of its parent";
        if (isRow) {
            // Depends on the children being stored in the order in which they stand on screen,
            // left to right here and top to bottom below.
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
    // Shows and syncs the window first, so that the checks and the picture see the finished
    // layout. Quit() needs the lock taken here and destroys the window, so the caller must not use
    // w or its views after this returns.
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

// The tree is built from the inside out: each box and row is filled before it goes into its
// container, and the window receives the root last.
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
    // A view takes the place of a text label here. It is the kit's own check box and not a
    // lyt::Object, so CheckTree passes over it.
    proxyBox->SetLabel(proxyEnable);
    lyt::HSplit* proxyRow = new lyt::HSplit;
    lyt::BStringView* proxyLabel = new lyt::BStringView("Proxy", true, B_WILL_DRAW);
    // Taking the inner space off the sides that face each other brings a label and its field
    // together; the port pair does the same.
    proxyLabel->SetInnerRight(0);
    lyt::BTextControl* host = Field("proxy.example.org");
    host->SetInnerLeft(0);
    lyt::BStringView* portLabel = new lyt::BStringView("Port", true, B_WILL_DRAW);
    portLabel->SetInnerRight(0);
    lyt::BTextControl* port = Field("8080");
    port->SetInnerLeft(0);
    // Five bytes hold the largest port number, 65535.
    port->TextView()->SetMaxBytes(5);
    proxyRow->AddObject(proxyLabel, 0, 1.0f);
    proxyRow->AddObject(host, 0, 1.0f);
    proxyRow->AddObject(portLabel, 0, 1.0f);
    proxyRow->AddObject(port, 0, 0.2f);
    proxyBox->AddObject(proxyRow, 0, 1.0f);
    boxes->AddObject(proxyBox, 0, 1.0f);

    lyt::BBox* actionBox = new lyt::BBox("Frame-change action", B_FANCY_BORDER);
    // Six cells, filled in pairs by the six AddObject calls on grid: a check box, then what
    // belongs beside it.
    lyt::GridSplit* grid = new lyt::GridSplit(2, 3);
    grid->AddObject(
        new lyt::BCheckBox("Play sound", new BMessage('endi'), B_WILL_DRAW | B_NAVIGABLE), 1, 1.0f);
    // Fills the cell beside Play sound. Without it Save frame would move into that cell and the
    // later pairs would be split.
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
    // Stands first so that the spare width ends up left of the buttons, which are added with 0.0
    // against its 1.0.
    buttons->AddObject(new lyt::Space, 0, 1.0f);
    uint32 flags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE;
    buttons->AddObject(new lyt::BButton("Cancel", new BMessage('cncl'), flags), 0, 0.0f);
    buttons->AddObject(new lyt::BButton("Use", new BMessage('use '), flags), 0, 0.0f);
    lyt::BButton* saveButton = new lyt::BButton("Save", new BMessage('save'), flags);
    buttons->AddObject(saveButton, 0, 0.0f);
    root->AddObject(buttons, 0, 1.0f);

    w->AddObject(root);
    // Comes after the root is in the window, so that the button has a window whose default button
    // it can become.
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
    // A width of 399 is 400 pixels, as kit sizes are one less than the pixel count. The height is
    // read after AddObject, so it is the one the layout chose.
    w->ResizeTo(399, w->Bounds().Height());
    bar->SetProgress(0.4f);
    Finish(w, "lyt-status.png");
}

// A coloured stand-in for the program's own views (image, graph, sliders).
class Swatch : public BView, public lyt::Object
{
public:
    // The bases are built in the order declared, BView and then Object, so the pointer given to
    // Object is already a complete BView; swapping the bases would break that. fRange is set last.
    Swatch(rgb_color color, lyt::MinMax2 range)
        : BView(BRect(0, 0, 0, 0), "swatch", 0, B_WILL_DRAW), Object(this), fRange(range)
    {
        // The view colour is painted as the background on each update, which is why the class
        // needs no Draw().
        SetViewColor(color);
    }
    lyt::MinMax2 GetMinMaxSize() override { return fRange; }
    lyt::MinMax2 fRange;
};

// From top to bottom the root column holds the menu bar, the address row, the main row and the
// status frame. The main row has the image beside a column with delta above the graph.
TEST_F(LytPictureTest, MainWindow)
{
    PictureWindow* w = new PictureWindow("Quorvel");
    lyt::VSplit* root = new lyt::VSplit;

    lyt::BMenuBar* bar = new lyt::BMenuBar("", B_ITEMS_IN_ROW);
    bar->fUseInner = false;
    bar->AddItem(new BMenu("File", B_ITEMS_IN_COLUMN));
    bar->AddItem(new BMenu("History", B_ITEMS_IN_COLUMN));
    bar->AddItem(new BMenu("Window", B_ITEMS_IN_COLUMN));
    root->AddObject(bar, 0, 1.0f);

    lyt::HSplit* address = new lyt::HSplit;
    address->SetInnerBottom(0);
    address->AddObject(Field("http://localhost:8080/cam.jpg"), 0, 1.0f);
    address->AddObject(new lyt::BStringView("Refresh:", true, B_WILL_DRAW), 0, 1.0f);
    BPopUpMenu* intervals = new BPopUpMenu("crap");
    intervals->SetRadioMode(true);
    intervals->AddItem(new BMenuItem("5 s", new BMessage('u05s')));
    intervals->AddItem(new BMenuItem("1 min", new BMessage('u01m')));
    // In radio mode one item is marked at a time, and the menu field shows the marked one. The
    // items must be in the menu before ItemAt(0) can find one.
    intervals->ItemAt(0)->SetMarked(true);
    address->AddObject(new lyt::BMenuField(intervals, B_WILL_DRAW | B_NAVIGABLE), 0, 1.0f);
    root->AddObject(address, 0, 1.0f);

    lyt::HSplit* main = new lyt::HSplit;
    lyt::Frame* imageFrame = new lyt::Frame(lyt::Frame::SUNKEN_WELL);
    Swatch* image = new Swatch(make_color(90, 120, 160), lyt::MinMax2(0, 10000, 0, 10000));
    image->ForceWidth(320);
    image->ForceHeight(240);
    imageFrame->AddObject(image, 0, 1.0f);
    main->AddObject(imageFrame, 0, 1.0f);
    lyt::VSplit* right = new lyt::VSplit;
    lyt::Frame* deltaFrame = new lyt::Frame(lyt::Frame::SUNKEN_WELL);
    Swatch* delta = new Swatch(make_color(40, 0, 0), lyt::MinMax2(0, 10000, 0, 10000));
    delta->ForceWidth(160);
    delta->ForceHeight(120);
    deltaFrame->AddObject(delta, 0, 1.0f);
    right->AddObject(deltaFrame, 0, 1.0f);
    lyt::Frame* graphFrame = new lyt::Frame(lyt::Frame::SUNKEN_WELL);
    lyt::HSplit* graphRow = new lyt::HSplit;
    // No inner space, so the swatches and the lines between them touch; CheckTree accepts touching
    // but not sharing a column.
    graphRow->SetInner(0);
    graphRow->AddObject(new Swatch(make_color(180, 180, 180), lyt::MinMax2(12, 12, 20, 10000)), 0,
                        1.0f);
    graphRow->AddObject(new lyt::VLine(lyt::VLine::RAISED), 0, 1.0f);
    // The outer swatches are limited to 12 and 12 and can't stretch that way; this one, with 20 to
    // 10000, takes up the remaining width.
    graphRow->AddObject(new Swatch(make_color(0, 0, 0), lyt::MinMax2(20, 10000, 20, 10000)), 0,
                        1.0f);
    graphRow->AddObject(new lyt::VLine(lyt::VLine::RAISED), 0, 1.0f);
    graphRow->AddObject(new Swatch(make_color(180, 180, 180), lyt::MinMax2(12, 12, 20, 10000)), 0,
                        1.0f);
    graphFrame->AddObject(graphRow, 0, 1.0f);
    right->AddObject(graphFrame, 0, 1.0f);
    main->AddObject(right, 0, 1.0f);
    root->AddObject(main, 0, 1.0f);

    lyt::Frame* status = new lyt::Frame(lyt::Frame::RAISED);
    status->fUseInner = false;
    lyt::HSplit* row = new lyt::HSplit;
    lyt::BStringView* text = new lyt::BStringView("Ok", false, B_WILL_DRAW);
    text->fUseInner = false;
    text->SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), 1.555f));
    lyt::ProgressBar* progress = new lyt::ProgressBar;
    progress->SetInner(3);
    progress->ForceWidth(64);
    row->AddObject(text, 0, 1.0f);
    row->AddObject(new lyt::Space, 0, 1.0f);
    row->AddObject(progress, 0, 1.0f);
    status->AddObject(row, 0, 1.0f);
    root->AddObject(status, 0, 1.0f);

    w->AddObject(root);
    progress->SetProgress(0.75f);
    Finish(w, "lyt-main.png");
}

} // namespace
