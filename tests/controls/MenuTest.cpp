// Menu bars, pop-ups and menu fields driven by injected input: pop-ups are
// windows of their own, so a test waits until one shows on the screen.
#include "ControlsFixture.h"

#include <cstring>
#include <string>
#include <thread>

#include <Clock.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <TextControl.h>

#include "MenuSession.h"

namespace
{

class MenuTest : public ControlsTest
{
protected:
    // A bar with File (Settings… Ctrl+S, a separator, Quit, a disabled item)
    // and Window (Zoom Ctrl+Z, Fullscreen Ctrl+F).
    void MakeBar()
    {
        Make(400, 300);
        fBar = new BMenuBar(BRect(0, 0, 399, 19), "bar");
        fFile = new BMenu("File");
        fSettings = new BMenuItem("Settings\xE2\x80\xA6", new BMessage('conf'), 'S');
        fFile->AddItem(fSettings);
        fFile->AddSeparatorItem();
        fFile->AddItem(new BMenuItem("Quit", new BMessage('quit'), 'Q'));
        BMenuItem* off = new BMenuItem("Disabled", new BMessage('off '));
        off->SetEnabled(false);
        fFile->AddItem(off);
        fBar->AddItem(fFile);
        fWindowMenu = new BMenu("Window");
        fWindowMenu->AddItem(new BMenuItem("Zoom", new BMessage('zoom'), 'Z'));
        fWindowMenu->AddItem(new BMenuItem("Fullscreen", new BMessage('fuls'), 'F'));
        fBar->AddItem(fWindowMenu);
        fWindow->AddChild(fBar);
        Show();
    }
    // Where a menu of the bar opens, and the centre of its item.
    BRect TitleFrame(BMenu* menu)
    {
        BRect f;
        if (fWindow->Lock()) {
            f = fBar->ConvertToScreen(menu->Superitem()->Frame());
            fWindow->Unlock();
        }
        return f;
    }
    BPoint ItemCentre(BPoint popupTopLeft, BMenu* menu, int32 index)
    {
        kit::MenuMetrics m(*be_plain_font);
        float y = popupTopLeft.y + 1;
        for (int32 i = 0; i < index; i++)
            y += menu->ItemAt(i)->IsSeparator() ? m.separatorHeight : m.itemHeight;
        float h = menu->ItemAt(index)->IsSeparator() ? m.separatorHeight : m.itemHeight;
        return BPoint(popupTopLeft.x + 30, y + std::floor(h / 2));
    }
    // p: a point on the left border of a pop-up.
    static rgb_color Border() { return tint_color(kit::menu_background(), B_DARKEN_3_TINT); }
    bool PopupShownAt(BPoint p)
    {
        return WaitFor([&] { return ScreenPixel(p) == Border(); });
    }
    bool PopupGoneAt(BPoint p)
    {
        return WaitFor([&] { return ScreenPixel(p) != Border(); });
    }
    void OpenFile()
    {
        BRect title = TitleFrame(fFile);
        kit::inject_click(BPoint(title.left + 5, title.top + 5));
        Sync();
        ASSERT_TRUE(PopupShownAt(BPoint(title.left, title.bottom + 4)));
    }

    BMenuBar* fBar = NULL;
    BMenu* fFile = NULL;
    BMenu* fWindowMenu = NULL;
    BMenuItem* fSettings = NULL;
};

TEST_F(MenuTest, ItemIsChosenByAClickInItsPopUp)
{
    MakeBar();
    OpenFile();
    BRect title = TitleFrame(fFile);
    BPoint topLeft(title.left, title.bottom + 1);
    kit::inject_click(ItemCentre(topLeft, fFile, 0));
    auto m = WaitForMessage('conf');
    ASSERT_TRUE(m != NULL);
    EXPECT_EQ(int32_of(*m, "index"), 0);
    void* source = NULL;
    EXPECT_EQ(m->FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, (void*)fSettings);
    EXPECT_TRUE(PopupGoneAt(BPoint(title.left, title.bottom + 4)));

    // A click on a disabled item or a separator chooses nothing and leaves
    // the menu open.
    OpenFile();
    kit::inject_click(ItemCentre(topLeft, fFile, 1));
    kit::inject_click(ItemCentre(topLeft, fFile, 3));
    Sync();
    snooze(20000);
    Sync();
    EXPECT_TRUE(fWindow->Received('off ').empty());
    EXPECT_EQ(ScreenPixel(BPoint(title.left, title.bottom + 4)), Border());
    // A click elsewhere in the window closes it; nothing is chosen.
    kit::inject_click(BPoint(title.left + 300, title.bottom + 200));
    EXPECT_TRUE(PopupGoneAt(BPoint(title.left, title.bottom + 4)));
    EXPECT_EQ(fWindow->Received('conf').size(), 1u);
    EXPECT_TRUE(fWindow->Received('quit').empty());
}

TEST_F(MenuTest, ActivatingAnotherWindowClosesTheMenu)
{
    MakeBar();
    BWindow* other = new BWindow(BRect(600, 400, 699, 499), "other", B_TITLED_WINDOW_LOOK,
                                 B_NORMAL_WINDOW_FEEL, 0);
    other->Show();
    ASSERT_TRUE(kit::sync_window(other));
    // Back to the bar's window, open a menu, then click the other window.
    kit::inject_click(BPoint(300, 200));
    Sync();
    OpenFile();
    BRect title = TitleFrame(fFile);
    kit::inject_click(BPoint(650, 450));
    ASSERT_TRUE(kit::sync_window(other));
    EXPECT_TRUE(PopupGoneAt(BPoint(title.left, title.bottom + 4)));
    if (other->Lock())
        other->Quit();
}

// Without a window manager a pop-up that appears takes the keyboard: its
// owner hears of the loss first, the pop-up of its activation a moment
// later. That must not close the menu; a loss that lasts does.
TEST_F(MenuTest, TheKeyboardMovingToThePopUpKeepsTheMenuOpen)
{
    MakeBar();
    OpenFile();
    BRect title = TitleFrame(fFile);
    BPoint border(title.left, title.bottom + 4);
    BWindow* popup = kit::window_at(BPoint(border.x + 10, border.y + 5));
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup, fWindow);
    auto activation = [](bool active) {
        BMessage m(B_WINDOW_ACTIVATED);
        m.AddBool("active", active);
        return m;
    };
    // The clock stands while the messages arrive, so a slow machine cannot
    // stretch the 40 ms between them; it then moves well past the time a
    // loss must last. A pulse due at a step has run by the second sync.
    kit::FrozenClock clock;
    auto settle = [&] {
        Sync(popup);
        Sync(popup);
        Sync();
    };
    BMessage lost = activation(false), gained = activation(true);
    fWindow->PostMessage(&lost);
    Sync();
    Sync(popup); // the pop-up learns of the owner's loss first
    clock.Step(40000);
    popup->PostMessage(&gained);
    settle();
    clock.Step(400000);
    settle();
    EXPECT_EQ(ScreenPixel(border), Border()) << "the menu closed";

    // The pop-up loses the keyboard too, and nothing of ours gets it: closed
    // once the loss has lasted, not before.
    BMessage popupLost = activation(false);
    popup->PostMessage(&popupLost);
    settle();
    clock.Step(100000);
    settle();
    EXPECT_EQ(ScreenPixel(border), Border()) << "closed after 100 ms of the loss";
    clock.Step(100000);
    EXPECT_TRUE(PopupGoneAt(border));
}

TEST_F(MenuTest, PressDragAndReleaseOnAnItemChoosesIt)
{
    MakeBar();
    BRect title = TitleFrame(fWindowMenu);
    BPoint topLeft(title.left, title.bottom + 1);
    kit::inject_mouse_down(BPoint(title.left + 5, title.top + 5));
    Sync();
    ASSERT_TRUE(PopupShownAt(BPoint(title.left, title.bottom + 4)));
    BPoint zoom = ItemCentre(topLeft, fWindowMenu, 0);
    BPoint full = ItemCentre(topLeft, fWindowMenu, 1);
    kit::inject_mouse_move(zoom);
    kit::inject_mouse_move(full);
    kit::inject_mouse_up(full);
    EXPECT_TRUE(WaitForMessage('fuls') != NULL);
    EXPECT_TRUE(fWindow->Received('zoom').empty());
}

TEST_F(MenuTest, KeyboardMovesChoosesAndCloses)
{
    MakeBar();
    OpenFile();
    BRect title = TitleFrame(fFile);
    // Down, Down: past the separator to Quit; Enter chooses it.
    Key("\x1f");
    Key("\x1f");
    Key("\n");
    EXPECT_TRUE(WaitForMessage('quit') != NULL);
    EXPECT_TRUE(PopupGoneAt(BPoint(title.left, title.bottom + 4)));

    // Escape closes without a choice; Right goes on to the next menu.
    OpenFile();
    Key("\x1d");
    BRect next = TitleFrame(fWindowMenu);
    ASSERT_TRUE(PopupShownAt(BPoint(next.left, next.bottom + 4)));
    Key("\x1f"); // opened by the keyboard, Zoom is selected already
    Key("\n");
    EXPECT_TRUE(WaitForMessage('fuls') != NULL);
    OpenFile();
    Key("\x1b");
    EXPECT_TRUE(PopupGoneAt(BPoint(title.left, title.bottom + 4)));
    EXPECT_EQ(fWindow->Received('conf').size(), 0u);
}

// With the keyboard in a text field: F10 opens the first menu, Alt with a
// title's letter opens that menu, and neither ever types into the field.
TEST_F(MenuTest, F10AndAltLetterOpenMenusAndNeverTypeIntoTheField)
{
    MakeBar();
    BTextControl* field = NULL;
    if (fWindow->Lock()) {
        field = new BTextControl(BRect(20, 60, 229, 81), "url", NULL, "http://cam/", NULL);
        fWindow->AddChild(field);
        field->MakeFocus(true);
        fWindow->Unlock();
    }
    Sync();
    BRect file = TitleFrame(fFile), window = TitleFrame(fWindowMenu);
    BPoint fileBorder(file.left, file.bottom + 4), windowBorder(window.left, window.bottom + 4);
    auto text = [&] {
        std::string t;
        if (fWindow->Lock()) {
            t = field->Text();
            fWindow->Unlock();
        }
        return t;
    };

    // F10, then Right to the next menu and Down, Enter: Fullscreen.
    kit::inject_key("\x10", B_F10_KEY);
    Sync();
    ASSERT_TRUE(PopupShownAt(fileBorder));
    Key("\x1d");
    ASSERT_TRUE(PopupShownAt(windowBorder));
    Key("\x1f");
    Key("\n");
    EXPECT_TRUE(WaitForMessage('fuls') != NULL);
    EXPECT_TRUE(PopupGoneAt(windowBorder));
    // A second F10 closes the menu the first opened.
    kit::inject_key("\x10", B_F10_KEY);
    Sync();
    ASSERT_TRUE(PopupShownAt(fileBorder));
    kit::inject_key("\x10", B_F10_KEY);
    EXPECT_TRUE(PopupGoneAt(fileBorder));

    // Alt+W opens Window; Alt with a letter no title has does nothing.
    Key("w", B_OPTION_KEY | B_LEFT_OPTION_KEY);
    ASSERT_TRUE(PopupShownAt(windowBorder));
    Key("\x1b");
    EXPECT_TRUE(PopupGoneAt(windowBorder));
    Key("q", B_OPTION_KEY);
    Key("f", B_OPTION_KEY);
    ASSERT_TRUE(PopupShownAt(fileBorder));
    Key("\x1b");
    EXPECT_TRUE(PopupGoneAt(fileBorder));
    EXPECT_EQ(text(), "http://cam/");
    // Plain letters still type.
    if (fWindow->Lock()) {
        field->MakeFocus(true);
        fWindow->Unlock();
    }
    Key("x");
    EXPECT_EQ(text(), "http://cam/x");
}

TEST_F(MenuTest, ShortcutsInvokeItemsAlsoThoseAddedLater)
{
    MakeBar();
    Key("s", B_COMMAND_KEY);
    EXPECT_TRUE(WaitForMessage('conf') != NULL);
    Key("Z", B_COMMAND_KEY);
    EXPECT_TRUE(WaitForMessage('zoom') != NULL);
    // Without the Command key a letter is no shortcut.
    Key("f");
    Sync();
    EXPECT_TRUE(fWindow->Received('fuls').empty());

    // An item added while the window runs, in a menu the bar holds.
    ASSERT_TRUE(fWindow->Lock());
    BMenu* history = new BMenu("History");
    fBar->AddItem(history);
    BMenuItem* later = new BMenuItem("http://cam/", new BMessage('hurl'), 'H');
    history->AddItem(later);
    fWindow->Unlock();
    Key("h", B_COMMAND_KEY);
    EXPECT_TRUE(WaitForMessage('hurl') != NULL);
    // Removed, it is no longer invoked.
    ASSERT_TRUE(fWindow->Lock());
    history->RemoveItem(later);
    delete later;
    fWindow->Unlock();
    Key("h", B_COMMAND_KEY);
    Sync();
    EXPECT_EQ(fWindow->Received('hurl').size(), 1u);
}

// A field that records its frame events, as the layout adapter does.
class RecordingField : public BMenuField
{
public:
    RecordingField(BRect frame, BMenu* menu)
        : BMenuField(frame, "field", NULL, menu, false, B_FOLLOW_LEFT | B_FOLLOW_TOP,
                     B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS)
    {
    }
    void FrameResized(float width, float) override { widths.push_back(width); }
    std::vector<float> widths;
};

TEST_F(MenuTest, RadioPopUpMarksTheChosenItemAndRenamesItsField)
{
    Make(400, 300);
    BPopUpMenu* popup = new BPopUpMenu("crap", true, true);
    popup->AddItem(new BMenuItem("no delay", new BMessage('u0s ')));
    popup->AddItem(new BMenuItem("1/2 second", new BMessage('u05s')));
    popup->AddItem(new BMenuItem("15 minute intervals", new BMessage('u15m')));
    RecordingField* field = new RecordingField(BRect(20, 20, 120, 41), popup);
    field->SetDivider(0);
    ASSERT_EQ(popup->Superitem(), field->MenuItem());
    popup->Superitem()->SetLabel("no delay");
    fWindow->AddChild(field);
    Show();
    float before = field->Frame().Width();

    Click(field);
    BPoint topLeft = At(field, BPoint(0, field->Bounds().bottom + 1));
    ASSERT_TRUE(PopupShownAt(topLeft + BPoint(0, 4)));
    kit::inject_click(ItemCentre(topLeft, popup, 2));
    auto m = WaitForMessage('u15m');
    ASSERT_TRUE(m != NULL);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_TRUE(popup->ItemAt(2)->IsMarked());
    EXPECT_FALSE(popup->ItemAt(0)->IsMarked());
    EXPECT_EQ(popup->FindMarked(), popup->ItemAt(2));
    EXPECT_STREQ(field->MenuItem()->Label(), "15 minute intervals");
    float w, h;
    field->GetPreferredSize(&w, &h);
    EXPECT_EQ(field->Frame().Width(), w) << "a field of no fixed size fits its label";
    EXPECT_GT(w, before);
    ASSERT_FALSE(field->widths.empty());
    EXPECT_EQ(field->widths.back(), w);
    fWindow->Unlock();

    // Chosen again by the keyboard: the mark moves.
    Click(field);
    ASSERT_TRUE(PopupShownAt(topLeft + BPoint(0, 4)));
    Key("\x1e"); // Up from the marked item
    Key("\n");
    EXPECT_TRUE(WaitForMessage('u05s') != NULL);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_TRUE(popup->ItemAt(1)->IsMarked());
    EXPECT_FALSE(popup->ItemAt(2)->IsMarked());
    EXPECT_STREQ(field->MenuItem()->Label(), "1/2 second");
    fWindow->Unlock();
}

TEST_F(MenuTest, MenuFieldPreferredWidthFollowsItsLabel)
{
    BPopUpMenu* popup = new BPopUpMenu("title");
    popup->AddItem(new BMenuItem("a", NULL));
    BMenuField field(BRect(0, 0, 10, 10), "f", NULL, popup, false);
    field.SetDivider(0);
    float w1, h1, w2, h2, w3, h3;
    field.MenuItem()->SetLabel("5 minute");
    field.GetPreferredSize(&w1, &h1);
    field.MenuItem()->SetLabel("a much longer label");
    field.GetPreferredSize(&w2, &h2);
    EXPECT_NEAR(w2 - w1, field.StringWidth("a much longer label") - field.StringWidth("5 minute"),
                1.5);
    EXPECT_EQ(h1, h2);
    // A label area adds its width.
    field.SetLabel("Refresh:");
    field.SetDivider(60);
    field.GetPreferredSize(&w3, &h3);
    EXPECT_EQ(w3, w2 + 60);
}

TEST_F(MenuTest, LongMenuFitsTheScreenAndStaysUsable)
{
    // Near the bottom of the screen, with more items than fit.
    fWindow = new RecordingWindow(BRect(100, 700, 399, 739));
    BPopUpMenu* popup = new BPopUpMenu("long");
    for (int i = 0; i < 300; i++) {
        BMessage* m = new BMessage('item');
        m->AddInt32("n", i);
        std::string label = "http://camera.example/" + std::to_string(i) + "/snapshot.jpg";
        popup->AddItem(new BMenuItem(label.c_str(), m));
    }
    BMenuField* field = new BMenuField(BRect(10, 10, 200, 31), "f", NULL, popup, true);
    fWindow->AddChild(field);
    Show();
    Click(field);
    // There is more room above the field: the menu opens upwards, clipped
    // to the screen.
    BPoint above = At(field, BPoint(0, -8));
    ASSERT_TRUE(PopupShownAt(above));
    EXPECT_EQ(ScreenPixel(BPoint(above.x, 2)), Border());
    Key("\x04"); // End: the last item, scrolled into view
    Key("\n");
    auto m = WaitForMessage('item');
    ASSERT_TRUE(m != NULL);
    EXPECT_EQ(int32_of(*m, "n"), 299);
}

TEST_F(MenuTest, ItemMovedWhileItsMenuIsOpenIsStillChosen)
{
    MakeBar();
    OpenFile();
    // The program moves history items while a menu may be open.
    ASSERT_TRUE(fWindow->Lock());
    fFile->RemoveItem(fSettings);
    fFile->AddItem(fSettings, 2);
    fWindow->Unlock();
    BRect title = TitleFrame(fFile);
    kit::inject_click(ItemCentre(BPoint(title.left, title.bottom + 1), fFile, 0));
    // The pop-up shows the items as they were when it opened.
    auto m = WaitForMessage('conf');
    ASSERT_TRUE(m != NULL);
    EXPECT_EQ(int32_of(*m, "index"), 2);
}

TEST_F(MenuTest, GoOpensAPopUpAndReturnsTheChosenItem)
{
    Make(100, 100);
    Show();
    BPopUpMenu* popup = new BPopUpMenu("go", true, false);
    popup->AddItem(new BMenuItem("first", new BMessage('frst')));
    popup->AddItem(new BMenuItem("second", new BMessage('scnd')));
    BMenuItem* chosen = NULL;
    std::thread go([&] { chosen = popup->Go(BPoint(500, 300)); });
    // The pop-up takes the keyboard: Down, Down, Enter.
    ASSERT_TRUE(PopupShownAt(BPoint(500, 310)));
    kit::inject_key("\x1f");
    kit::inject_key("\x1f");
    kit::inject_key("\n");
    go.join();
    EXPECT_EQ(chosen, popup->ItemAt(1));
    EXPECT_TRUE(popup->ItemAt(1)->IsMarked());
    EXPECT_TRUE(fWindow->Received('scnd').empty()) << "Go without delivering";
    // Escape: nothing. (The first pop-up must be gone, or the keys could
    // go to it.)
    ASSERT_TRUE(PopupGoneAt(BPoint(500, 310)));
    std::thread again([&] { chosen = popup->Go(BPoint(500, 300)); });
    ASSERT_TRUE(PopupShownAt(BPoint(500, 310)));
    kit::inject_key("\x1b");
    again.join();
    EXPECT_EQ(chosen, (BMenuItem*)NULL);
    delete popup;
}

TEST_F(MenuTest, ItemBookkeeping)
{
    BMenu menu("m");
    BMenuItem* a = new BMenuItem("a", new BMessage('aaaa'));
    BMenuItem* b = new BMenuItem("b", new BMessage('bbbb'));
    BMenu* sub = new BMenu("sub");
    BMenuItem* c = new BMenuItem("c", new BMessage('cccc'));
    sub->AddItem(c);
    EXPECT_TRUE(menu.AddItem(a));
    EXPECT_TRUE(menu.AddItem(b, 0));
    EXPECT_FALSE(menu.AddItem(a)) << "an item is in one menu only";
    BSeparatorItem* stray = new BSeparatorItem();
    EXPECT_FALSE(menu.AddItem(stray, 7)) << "past the end";
    delete stray;
    EXPECT_TRUE(menu.AddItem(sub, 1));
    // b, sub, a (and the separator that failed at index 7 is not there).
    ASSERT_EQ(menu.CountItems(), 3);
    EXPECT_EQ(menu.ItemAt(0), b);
    EXPECT_EQ(menu.IndexOf(a), 2);
    EXPECT_EQ(menu.SubmenuAt(1), sub);
    EXPECT_EQ(sub->Supermenu(), &menu);
    EXPECT_EQ(sub->Superitem(), menu.ItemAt(1));
    EXPECT_STREQ(menu.ItemAt(1)->Label(), "sub");
    EXPECT_EQ(menu.FindItem("c"), c);
    EXPECT_EQ(menu.FindItem('aaaa'), a);
    EXPECT_EQ(c->Menu(), sub);
    // Removing does not delete: the item can go elsewhere.
    EXPECT_TRUE(menu.RemoveItem(a));
    EXPECT_EQ(a->Menu(), (BMenu*)NULL);
    EXPECT_TRUE(menu.AddItem(a, 0));
    EXPECT_EQ(menu.RemoveItem(0), a);
    delete a;
    menu.SetRadioMode(true);
    b->SetMarked(true);
    EXPECT_EQ(menu.FindMarked(), b);
    BMenuItem* d = new BMenuItem("d", NULL);
    menu.AddItem(d);
    d->SetMarked(true);
    EXPECT_FALSE(b->IsMarked()) << "radio mode keeps one mark";
}

} // namespace
