// A window holding every control in its usual states, written as PNG
// pictures for a person to look at (controls_gallery.png, and
// controls_gallery_menu.png with a menu open; controls_alert.png and
// controls_file_panel.png), with a few pixel checks of the states that
// must be told apart.
#include "ControlsFixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <Alert.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <FilePanel.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PngWriter.h>
#include <PopUpMenu.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include "MenuSession.h"

namespace
{

// Fills windows with controls in many states, writes pictures of them as PNG files into the build
// directory and checks a few pixels that tell the states apart. The helpers reduce a colour to a
// brightness from 0 to 255, search a rectangle of window pixels, and cut a rectangle out of the
// composed screen. Pictures of one window come from kit::write_window_png; the open menu is taken
// from the screen so that it appears together with its window. Changes to a window already shown
// are made under its lock and followed by a sync or a wait, since the pixels are right only after
// the redraw.
int luminance(rgb_color c)
{
    return (c.red * 3 + c.green * 6 + c.blue) / 10;
}

// The darkest pixel of a window area.
int darkest(BWindow* window, BRect r)
{
    // Starts at the brightest value, so an area without pixels gives 255. A BRect includes its
    // right and bottom edges, hence the <= in both loops.
    int best = 255;
    for (int32 y = (int32)r.top; y <= (int32)r.bottom; y++)
        for (int32 x = (int32)r.left; x <= (int32)r.right; x++)
            best = std::min(best, luminance(kit::window_pixel(window, x, y)));
    return best;
}

// Looks for an exact match, so pixels blended with their surroundings do not count. The area is in
// window coordinates.
bool has_colour(BWindow* window, BRect r, rgb_color colour)
{
    for (int32 y = (int32)r.top; y <= (int32)r.bottom; y++)
        for (int32 x = (int32)r.left; x <= (int32)r.right; x++)
            if (kit::window_pixel(window, x, y) == colour)
                return true;
    return false;
}

// Writes part of the screen without copying it: the writer gets a pointer to the first pixel of
// the area and the row length of the whole screen.
status_t write_screen_area(BRect area, const char* path)
{
    std::vector<uint32> pixels;
    int32 w, h;
    kit::headless()->ComposeScreen(&pixels, &w, &h);
    // Clips the area to the screen so that no pixel outside the buffer is read. The area must
    // overlap the screen, or no width or height is left.
    int32 left = std::max<int32>(0, (int32)area.left), top = std::max<int32>(0, (int32)area.top);
    int32 right = std::min<int32>(w - 1, (int32)area.right);
    int32 bottom = std::min<int32>(h - 1, (int32)area.bottom);
    // For the area (100, 60) to (659, 459) on a screen 1024 wide, the first pixel is number 60 *
    // 1024 + 100 = 61540, the picture is 560 by 400, and a row step is 4096 bytes.
    return WritePngFile(path, pixels.data() + (size_t)top * w + left, right - left + 1,
                        bottom - top + 1, w * 4);
}

class GalleryTest : public ControlsTest
{
};

TEST_F(GalleryTest, EveryControlInItsStates)
{
    // The same size, at the fixture's position (100, 60), is used again for the screen area of the
    // menu picture; change both together.
    Make(560, 400);
    BMenuBar* bar = new BMenuBar(BRect(0, 0, 559, 19), "bar");
    BMenu* file = new BMenu("File");
    file->AddItem(new BMenuItem("Settings\xE2\x80\xA6", new BMessage('conf'), 'S'));
    file->AddSeparatorItem();
    BMenuItem* marked = new BMenuItem("Marked item", new BMessage('mark'));
    marked->SetMarked(true);
    file->AddItem(marked);
    BMenuItem* disabled = new BMenuItem("Disabled item", new BMessage('dis '));
    disabled->SetEnabled(false);
    file->AddItem(disabled);
    BMenu* more = new BMenu("More");
    more->AddItem(new BMenuItem("Inside", NULL));
    // A menu can be added as an item, which makes it a submenu of File.
    file->AddItem(more);
    file->AddItem(new BMenuItem("Quit", new BMessage('quit'), 'Q'));
    bar->AddItem(file);
    bar->AddItem(new BMenu("History"));
    bar->AddItem(new BMenu("Window"));
    fWindow->AddChild(bar);

    // Buttons: normal, default, disabled, pressed, focused.
    const char* labels[] = {"Normal", "Default", "Disabled", "Pressed", "Focused"};
    BButton* buttons[5];
    for (int i = 0; i < 5; i++) {
        // Buttons are 95 pixels wide in steps of 105, which leaves gaps of 10. The last one spans
        // 430 to 524 and so still fits into the 560 of the window.
        buttons[i] = new BButton(BRect(10 + i * 105, 32, 10 + i * 105 + 94, 55), labels[i],
                                 labels[i], new BMessage('bttn'));
        fWindow->AddChild(buttons[i]);
    }
    buttons[1]->MakeDefault(true);
    buttons[2]->SetEnabled(false);
    // Sets the pressed look by value, with no mouse involved, so it lasts until the picture is
    // taken.
    buttons[3]->SetValue(B_CONTROL_ON);

    // Check boxes: off, on, disabled on, disabled off.
    const char* boxLabels[] = {"Off", "On", "Disabled on", "Disabled off"};
    BCheckBox* boxes[4];
    for (int i = 0; i < 4; i++) {
        // Boxes are 121 pixels wide in steps of 130; the fourth ends at 520.
        boxes[i] = new BCheckBox(BRect(10 + i * 130, 68, 10 + i * 130 + 120, 87), boxLabels[i],
                                 boxLabels[i], new BMessage('chck'));
        fWindow->AddChild(boxes[i]);
    }
    boxes[1]->SetValue(B_CONTROL_ON);
    boxes[2]->SetValue(B_CONTROL_ON);
    boxes[2]->SetEnabled(false);
    boxes[3]->SetEnabled(false);

    // String views: plain, the status line's darker colour, right aligned.
    BStringView* plain = new BStringView(BRect(10, 96, 179, 113), "s1", "Refresh:");
    BStringView* status = new BStringView(BRect(190, 96, 359, 113), "s2", "Fetching bitmap...");
    // A tint above 1.0 darkens, so the text becomes a darker shade of the panel's own colour.
    status->SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), 1.555f));
    BStringView* right = new BStringView(BRect(370, 96, 549, 113), "s3", "right aligned");
    right->SetAlignment(B_ALIGN_RIGHT);
    fWindow->AddChild(plain);
    fWindow->AddChild(status);
    fWindow->AddChild(right);

    // Text controls: labelled, focused with a selection, disabled.
    BTextControl* host =
        new BTextControl(BRect(10, 122, 179, 143), "host", "Host:", "proxy.example", NULL);
    BTextControl* url = new BTextControl(BRect(190, 122, 549, 143), "url", NULL,
                                         "http://camera.example/snapshot.jpg", NULL);
    url->SetDivider(-3.0);
    BTextControl* off = new BTextControl(BRect(10, 152, 179, 173), "off", "Port:", "8080", NULL);
    off->SetEnabled(false);
    fWindow->AddChild(host);
    fWindow->AddChild(url);
    fWindow->AddChild(off);

    // Menu fields: a labelled one and a disabled one.
    BPopUpMenu* popup = new BPopUpMenu("crap");
    popup->AddItem(new BMenuItem("5 minute", new BMessage('u5m ')));
    BMenuField* field = new BMenuField(BRect(190, 152, 369, 173), "refresh", "Refresh:", popup);
    BPopUpMenu* popup2 = new BPopUpMenu("crap");
    popup2->AddItem(new BMenuItem("no delay", NULL));
    BMenuField* offField = new BMenuField(BRect(380, 152, 549, 173), "offf", NULL, popup2);
    offField->SetEnabled(false);
    fWindow->AddChild(field);
    fWindow->AddChild(offField);
    // No item of the two pop-ups is marked, so the text the fields show is set directly on their
    // own items.
    field->MenuItem()->SetLabel("5 minute");
    offField->MenuItem()->SetLabel("no delay");

    // Boxes: fancy with a bold check box as its label, plain, none.
    BBox* proxy = new BBox(BRect(10, 186, 279, 266), "proxy");
    BCheckBox* proxyLabel = new BCheckBox(BRect(0, 0, 99, 39), NULL, "Proxy", new BMessage('endi'));
    proxyLabel->SetFont(be_bold_font);
    proxyLabel->SetValue(B_CONTROL_ON);
    proxy->SetLabel(proxyLabel);
    // Children of a box are placed in the box's coordinates: (10, 30) here is (20, 216) in the
    // window.
    proxy->AddChild(new BTextControl(BRect(10, 30, 259, 51), "inbox", NULL, "inside a box", NULL));
    BBox* action = new BBox(BRect(290, 186, 549, 266), "action");
    action->SetLabel("Frame-change action");
    action->AddChild(new BCheckBox(BRect(10, 30, 200, 49), "ps", "Play sound", NULL));
    BBox* plainBox = new BBox(BRect(10, 276, 279, 336), "plain", B_FOLLOW_LEFT | B_FOLLOW_TOP,
                              B_WILL_DRAW, B_PLAIN_BORDER);
    plainBox->SetLabel("Plain border");
    BBox* noBox = new BBox(BRect(290, 276, 549, 336), "none", B_FOLLOW_LEFT | B_FOLLOW_TOP,
                           B_WILL_DRAW, B_NO_BORDER);
    noBox->SetLabel("No border");
    fWindow->AddChild(proxy);
    fWindow->AddChild(action);
    fWindow->AddChild(plainBox);
    fWindow->AddChild(noBox);
    Show();

    // The focused text field with part of its text selected.
    kit::inject_click(At(url->TextView(), BPoint(10, 8)));
    Sync();
    ASSERT_TRUE(fWindow->Lock());
    url->TextView()->Select(7, 21);
    fWindow->Unlock();
    Sync();
    std::string path = std::string(QV_BUILD_DIR) + "/controls_gallery.png";
    ASSERT_EQ(kit::write_window_png(fWindow, path.c_str()), B_OK);
    printf("gallery: %s\n", path.c_str());

    ASSERT_TRUE(fWindow->Lock());
    // The frames are copied under the lock and the pixels compared after it is released; nothing
    // moves the controls in between.
    BRect normal = buttons[0]->Frame(), deflt = buttons[1]->Frame(), dis = buttons[2]->Frame();
    BRect urlFrame = url->Frame();
    BRect on = boxes[1]->Frame(), offBox = boxes[0]->Frame();
    fWindow->Unlock();
    // The default button's ring is darker than a normal button's frame.
    EXPECT_LT(luminance(Pixel((int32)deflt.left + 20, (int32)deflt.top)),
              luminance(Pixel((int32)normal.left + 20, (int32)normal.top)));
    // A disabled label is grey, an enabled one black.
    EXPECT_GT(darkest(fWindow, dis.InsetByCopy(10, 6)), 60);
    // The inset of 10 and 6 pixels keeps the button's frame out, so the darkest pixel found
    // belongs to the label. Between the limits 40 and 60 lies a gap that keeps the two states
    // clearly apart.
    EXPECT_LT(darkest(fWindow, normal.InsetByCopy(10, 6)), 40);
    // The focused field's frame is drawn in the focus colour.
    EXPECT_EQ(Pixel((int32)urlFrame.left + 20, (int32)urlFrame.top + 1),
              ui_color(B_KEYBOARD_NAVIGATION_COLOR));
    // The check mark only in the box that is on.
    rgb_color mark = ui_color(B_CONTROL_MARK_COLOR);
    // Searches just the first 17 columns, where the box itself is drawn, and leaves the label out.
    EXPECT_TRUE(has_colour(fWindow, BRect(on.left, on.top, on.left + 16, on.bottom), mark));
    EXPECT_FALSE(
        has_colour(fWindow, BRect(offBox.left, offBox.top, offBox.left + 16, offBox.bottom), mark));

    // A focused button underlines its label in the focus colour.
    rgb_color focus = ui_color(B_KEYBOARD_NAVIGATION_COLOR);
    ASSERT_TRUE(fWindow->Lock());
    BRect focused = buttons[4]->Frame();
    // Takes the focus away from the text field, whose frame has already been checked above.
    buttons[4]->MakeFocus(true);
    fWindow->Unlock();
    Sync();
    // The inset leaves out the edge of the button, so focus colour found here comes from the
    // underline. The normal button, searched the same way, must have none.
    EXPECT_TRUE(has_colour(fWindow, focused.InsetByCopy(4, 4), focus));
    EXPECT_FALSE(has_colour(fWindow, normal.InsetByCopy(4, 4), focus));

    // With the File menu open.
    BRect title;
    ASSERT_TRUE(fWindow->Lock());
    // The title's frame is in the menu bar's coordinates. It is converted to the screen because
    // the clicks and pixel reads below work there.
    title = bar->ConvertToScreen(file->Superitem()->Frame());
    fWindow->Unlock();
    kit::inject_click(BPoint(title.left + 5, title.top + 5));
    Sync();
    // The menu may not be drawn yet when Sync() returns, so this waits until a pixel just below
    // the title has the menu's background colour.
    ASSERT_TRUE(WaitFor([&] {
        return ScreenPixel(BPoint(title.left + 20, title.bottom + 4)) == kit::menu_background();
    }));
    // Hover the first item, as a user would.
    kit::MenuMetrics metrics(*be_plain_font);
    // Half an item height down puts the pointer in the middle of the first row.
    kit::inject_mouse_move(BPoint(title.left + 30, title.bottom + 2 + metrics.itemHeight / 2));
    // The result is not used here: the same pixel is checked again after the picture is written,
    // so a failed highlight still leaves a picture to look at.
    WaitFor([&] {
        return ScreenPixel(BPoint(title.left + 4, title.bottom + 4)) ==
               ui_color(B_MENU_SELECTED_BACKGROUND_COLOR);
    });
    std::string menuPath = std::string(QV_BUILD_DIR) + "/controls_gallery_menu.png";
    ASSERT_EQ(write_screen_area(BRect(100, 60, 100 + 559, 60 + 399), menuPath.c_str()), B_OK);
    printf("gallery with a menu: %s\n", menuPath.c_str());
    EXPECT_EQ(ScreenPixel(BPoint(title.left + 4, title.bottom + 4)),
              ui_color(B_MENU_SELECTED_BACKGROUND_COLOR));
    // Escape closes the menu before TearDown() quits the window it belongs to.
    kit::inject_key("\x1b");
    Sync();
}

} // namespace

namespace
{

TEST_F(GalleryTest, AlertAndFilePanelPictures)
{
    // A long text wraps: the alert stays a sensible width.
    BAlert* alert =
        new BAlert("Quorvel",
                   "The picture could not be saved into the folder you chose, because "
                   "the folder is not writable. Choose another folder in the settings "
                   "or change the folder's permissions.",
                   "Cancel", "Settings\xE2\x80\xA6", "OK", B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    // Show() returns at once, whereas Go() would wait for somebody to press a button.
    alert->Show();
    // Syncs the alert itself, since the fixture has no window of its own at this point.
    ASSERT_TRUE(kit::sync_window(alert));
    std::string path = std::string(QV_BUILD_DIR) + "/controls_alert.png";
    EXPECT_EQ(kit::write_window_png(alert, path.c_str()), B_OK);
    printf("alert: %s\n", path.c_str());
    ASSERT_TRUE(alert->Lock());
    // An upper limit on the width and a lower one on the height together show that the long text
    // was wrapped instead of stretching the alert.
    EXPECT_LT(alert->Bounds().Width(), 480);
    EXPECT_GT(alert->Bounds().Height(), 80) << "several lines";
    // Quit() needs the lock taken above and destroys the window, so there is no Unlock() and the
    // pointer must not be used afterwards.
    alert->Quit();

    // mkdtemp() replaces the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/qv_gallery_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    for (const char* d : {"Pictures", "alarms", "Documents", "camera frames"})
        mkdir((root + "/" + d).c_str(), 0755);
    // Opening for writing and closing again creates empty files, which is enough to have entries
    // with these names.
    for (const char* f : {"notes.txt", "snapshot-2026-12-22.jpg"}) {
        FILE* file = fopen((root + "/" + f).c_str(), "w");
        if (file != NULL)
            fclose(file);
    }
    Make(100, 50);
    Show();
    entry_ref start(root.c_str());
    BFilePanel* panel = new BFilePanel(B_OPEN_PANEL, NULL, &start, B_DIRECTORY_NODE, false);
    panel->Show();
    ASSERT_TRUE(kit::sync_window(panel->Window()));
    // This byte is the Down arrow; pressing it twice brings the selection to the second row.
    kit::inject_key("\x1f");
    kit::inject_key("\x1f");
    // The panel has a window of its own, so the fixture's Sync() would wait for the wrong one.
    ASSERT_TRUE(kit::sync_window(panel->Window()));
    path = std::string(QV_BUILD_DIR) + "/controls_file_panel.png";
    EXPECT_EQ(kit::write_window_png(panel->Window(), path.c_str()), B_OK);
    printf("file panel: %s\n", path.c_str());
    // The selected row (the second) is highlighted.
    BView* list = panel->Window()->FindView("entries");
    ASSERT_NE(list, nullptr);
    // At() gives a screen point; taking off the window's top left corner turns it into the window
    // coordinates that window_pixel() expects. Being 20 pixels in from the right edge keeps it
    // away from short names.
    BPoint row =
        At(list, BPoint(list->Bounds().right - 20, 2)) - panel->Window()->Frame().LeftTop();
    float rowHeight = 0;
    if (panel->Window()->Lock()) {
        font_height fh;
        list->GetFontHeight(&fh);
        // Works out the row height from the list's font plus 4 pixels. It has to agree with the
        // height the list uses, or the pixel below lands in another row.
        rowHeight = std::ceil(fh.ascent + fh.descent) + 4;
        panel->Window()->Unlock();
    }
    // One and a half rows down is the middle of the second row: with rows of 19 pixels that row
    // covers 19 to 38, and the step is 28.5.
    EXPECT_EQ(kit::window_pixel(panel->Window(), (int32)row.x, (int32)(row.y + rowHeight * 1.5)),
              ui_color(B_LIST_SELECTED_BACKGROUND_COLOR));
    // The panel goes before the folder it shows is removed from the disk.
    delete panel;
    (void)system(("rm -rf '" + root + "'").c_str());
}

} // namespace
