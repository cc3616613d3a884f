// Buttons, check boxes and text controls driven by injected input.
#include "ControlsFixture.h"

#include <cstring>
#include <string>

#include <Button.h>
#include <CheckBox.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include "DisplayBackend.h"

namespace
{

// Drives buttons, check boxes and text fields with injected mouse and key input in a window on the
// headless display, then checks the messages the window recorded, the state of the controls and
// some pixels. A typical test builds its controls first, calls Show() and then sends input. The
// fixture's Click(), Key() and Type() sync the window before they return, so state can be read
// straight after them. Raw kit::inject_ calls do not sync in these tests, so a Sync(), a Type() or
// a wait has to follow before the result is looked at.
const uint32 kPressed = 'prsd';
const uint32 kToggled = 'tggl';
const uint32 kCommitted = 'cmmt';

// Records the modifiers of the message being dispatched during MouseDown,
// as a layout adapter that passes Shift-clicks on would read them.
class ModifierButton : public BButton
{
public:
    ModifierButton(BRect frame) : BButton(frame, "mods", "Mods", new BMessage(kPressed)) {}
    void MouseDown(BPoint where) override
    {
        // Stays -1 when there is no current message or it has no "modifiers" field, which tells
        // that case from 0, a click with no modifier held.
        int32 mods = -1;
        if (Window()->CurrentMessage() != NULL)
            Window()->CurrentMessage()->FindInt32("modifiers", &mods);
        seenModifiers = mods;
        // The value is stored before the base class handles the press, so it is there whatever the
        // button does next.
        BButton::MouseDown(where);
    }
    // Written while the window dispatches the press; the test reads it after Click() has synced
    // the window.
    int32 seenModifiers = -1;
};

TEST_F(ControlsTest, ClickOnButtonReachesTargetWithValueWhenAndSource)
{
    Make();
    BButton* button = new BButton(BRect(20, 20, 119, 43), "ok", "OK", new BMessage(kPressed));
    fWindow->AddChild(button);
    Show();

    // Taken before the click from the clock that "when" is compared with, so a stale or zero time
    // in the message fails the test.
    bigtime_t before = system_time();
    Click(button);
    auto m = WaitForMessage(kPressed);
    ASSERT_TRUE(m != NULL);
    int32 value = -1;
    int64 when = 0;
    void* source = NULL;
    // Just the presence of the value is checked here; its number does not matter to this test.
    EXPECT_EQ(m->FindInt32("be:value", &value), B_OK);
    EXPECT_EQ(m->FindInt64("when", &when), B_OK);
    EXPECT_GE(when, before);
    ASSERT_EQ(m->FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, (void*)button);
}

TEST_F(ControlsTest, ButtonIsPressedWhileHeldAndInvokedOnlyOnReleaseInside)
{
    Make();
    BButton* button = new BButton(BRect(20, 20, 119, 43), "ok", "OK", new BMessage(kPressed));
    fWindow->AddChild(button);
    Show();
    // The point lies inside the button (20..119 by 20..43), six rows below its top edge. Its
    // colour at rest is the reference for the pressed look and for the return to normal.
    rgb_color face = Pixel(70, 26);

    // Press and release are injected apart, because Click() does both and would leave no moment to
    // look at the held button.
    kit::inject_mouse_down(Centre(button));
    Sync();
    EXPECT_EQ(button->Value(), B_CONTROL_ON);
    EXPECT_NE(Pixel(70, 26), face) << "the pressed look";
    // Dragged off: released, and a release there does nothing.
    kit::inject_mouse_move(At(button, BPoint(200, 100)));
    // The button spans 100 by 24 pixels, so (200, 100) in its coordinates is well outside it, yet
    // still inside the window.
    Sync();
    EXPECT_EQ(button->Value(), B_CONTROL_OFF);
    kit::inject_mouse_up(At(button, BPoint(200, 100)));
    Sync();
    // A missing message cannot be waited for: the Sync() after the release is what makes the empty
    // list mean something.
    EXPECT_TRUE(fWindow->Received(kPressed).empty());
    EXPECT_EQ(Pixel(70, 26), face);

    // Back inside before the release: invoked.
    kit::inject_mouse_down(Centre(button));
    // The whole gesture is queued without a sync between its steps; the wait at the end covers it.
    // One message is enough, as the list was empty until now.
    kit::inject_mouse_move(At(button, BPoint(300, 10)));
    kit::inject_mouse_move(Centre(button));
    kit::inject_mouse_up(Centre(button));
    EXPECT_TRUE(WaitForMessage(kPressed) != NULL);
}

TEST_F(ControlsTest, ShiftClickReachesCurrentMessageWithTheShiftBit)
{
    Make();
    ModifierButton* button = new ModifierButton(BRect(20, 20, 119, 43));
    fWindow->AddChild(button);
    Show();
    Click(button, B_SHIFT_KEY);
    // This check has to come first: -1 has its bits all set, so the mask test below would also
    // pass if no modifiers had been found.
    EXPECT_NE(button->seenModifiers, -1);
    EXPECT_TRUE(button->seenModifiers & B_SHIFT_KEY);
    Click(button);
    // The plain click must overwrite the value. If the second press never reached MouseDown(), the
    // Shift bit of the first would still be there and fail this.
    EXPECT_FALSE(button->seenModifiers & B_SHIFT_KEY);
}

TEST_F(ControlsTest, DisabledButtonIgnoresClicksAndKeys)
{
    Make();
    BButton* button = new BButton(BRect(20, 20, 119, 43), "ok", "OK", new BMessage(kPressed));
    fWindow->AddChild(button);
    // Made the default so that Enter would press it if it were enabled. The click, Enter, and Tab
    // followed by Space then try three separate ways to invoke it.
    button->MakeDefault(true);
    button->SetEnabled(false);
    Show();
    Click(button);
    Key("\n");
    Key("\t"); // a disabled control is no stop for Tab
    Key(" ");
    EXPECT_TRUE(fWindow->Received(kPressed).empty());
    // The button is the one control in the window, so with it skipped Tab leaves the focus at
    // NULL.
    EXPECT_EQ(fWindow->CurrentFocus(), (BView*)NULL);
}

TEST_F(ControlsTest, EnterPressesTheDefaultButtonAndSpaceTheFocusedOne)
{
    Make();
    BButton* other = new BButton(BRect(20, 20, 119, 43), "other", "Other", new BMessage('othr'));
    BButton* save = new BButton(BRect(130, 20, 229, 43), "save", "Save", new BMessage('save'));
    BTextControl* text =
        new BTextControl(BRect(20, 60, 229, 81), "text", NULL, "x", new BMessage(kCommitted));
    fWindow->AddChild(other);
    fWindow->AddChild(save);
    fWindow->AddChild(text);
    save->MakeDefault(true); // before the window runs: kept until attached
    Show();
    EXPECT_TRUE(save->IsDefault());
    EXPECT_EQ(fWindow->DefaultButton(), save);

    // Enter with no focus.
    Key("\n");
    EXPECT_TRUE(WaitForMessage('save', 1) != NULL);
    // Enter in a text field: the field commits, the default button is pressed.
    Click(text);
    // The text has to change before Enter, since an unchanged field sends no message (see
    // EnterSendsTheMessageOnlyForAChangedText).
    Type("y");
    Key("\n");
    EXPECT_TRUE(WaitForMessage(kCommitted, 1) != NULL);
    // A count of 2 waits for a second message; the one from the Enter without focus is already
    // recorded.
    EXPECT_TRUE(WaitForMessage('save', 2) != NULL);
    // Space on the focused button.
    Key("\t"); // from the field: the first navigable view in order
    // The field was added last, so Tab wraps round to the view added first.
    ASSERT_EQ(fWindow->CurrentFocus(), other);
    Key(" ");
    EXPECT_TRUE(WaitForMessage('othr', 1) != NULL);
    // Still 2: Space pressed the focused button and not the default one as well. The wait for
    // 'othr' before it makes sure that the key has been handled.
    EXPECT_EQ(fWindow->Received('save').size(), 2u);
}

TEST_F(ControlsTest, CheckBoxTogglesOnClickAndOnSpaceWhenFocused)
{
    Make();
    BCheckBox* box =
        new BCheckBox(BRect(20, 20, 160, 40), "box", "Play sound", new BMessage(kToggled));
    fWindow->AddChild(box);
    Show();

    Click(box);
    auto m = WaitForMessage(kToggled, 1);
    ASSERT_TRUE(m != NULL);
    EXPECT_EQ(int32_of(*m, "be:value"), B_CONTROL_ON);
    EXPECT_EQ(box->Value(), B_CONTROL_ON);

    // One Tab is enough to reach the box, as there is no other control in the window.
    Key("\t");
    ASSERT_EQ(fWindow->CurrentFocus(), box);
    Key(" ");
    // Asks for the second message; with a count of 1 it would return the click's message again,
    // which says B_CONTROL_ON.
    m = WaitForMessage(kToggled, 2);
    ASSERT_TRUE(m != NULL);
    EXPECT_EQ(int32_of(*m, "be:value"), B_CONTROL_OFF);

    // A press released outside does not toggle.
    kit::inject_mouse_down(Centre(box));
    kit::inject_mouse_up(At(box, BPoint(300, 200)));
    // The release point is far outside the box (20..160 by 20..40). After the sync, both the value
    // and the count of messages must be what Space left behind.
    Sync();
    EXPECT_EQ(box->Value(), B_CONTROL_OFF);
    EXPECT_EQ(fWindow->Received(kToggled).size(), 2u);
}

// Measures controls that are never added to a window, so no layout or drawing can influence the
// sizes.
TEST_F(ControlsTest, PreferredSizesFollowLabelAndFont)
{
    Make();
    BCheckBox* plain = new BCheckBox(BRect(0, 0, 10, 10), "p", "Proxy", NULL);
    BCheckBox* bold = new BCheckBox(BRect(0, 0, 10, 10), "b", "Proxy", NULL);
    bold->SetFont(be_bold_font);
    BStringView* label = new BStringView(BRect(0, 0, 10, 10), "s", "Refresh:");
    BButton* shortButton = new BButton(BRect(0, 0, 10, 10), "s", "OK", NULL);
    BButton* longButton = new BButton(BRect(0, 0, 10, 10), "l", "A much longer button label", NULL);
    float w1, h1, w2, h2;
    plain->GetPreferredSize(&w1, &h1);
    bold->GetPreferredSize(&w2, &h2);
    EXPECT_GT(w2, w1) << "bold text is wider";
    label->GetPreferredSize(&w1, &h1);
    // Preferred sizes follow BRect, where a width is one less than the number of pixels, hence the
    // + 1. A text 47.3 wide rounds up to 48, so preferred widths from 46 to 48 pass.
    EXPECT_NEAR(w1 + 1, std::ceil(label->StringWidth("Refresh:")), 1);
    font_height fh;
    label->GetFontHeight(&fh);
    EXPECT_GE(h1 + 1, std::ceil(fh.ascent + fh.descent));
    shortButton->GetPreferredSize(&w1, &h1);
    longButton->GetPreferredSize(&w2, &h2);
    EXPECT_GT(w2, longButton->StringWidth("A much longer button label"));
    EXPECT_GT(w2, w1);
    // The labels differ in length but not in font, so the widths differ and the heights must not.
    EXPECT_EQ(h1, h2);
    // No window has taken these views over, so the test has to delete them itself.
    delete plain;
    delete bold;
    delete label;
    delete shortButton;
    delete longButton;
}

// ---- text controls ----------------------------------------------------

class TextControlTest : public ControlsTest
{
protected:
    // Makes and shows a window with the field and a button after it. The field does not have the
    // focus yet: tests click it or press Tab first.
    BTextControl* MakeField(const char* text = "", float width = 200)
    {
        Make();
        fField = new BTextControl(BRect(20, 20, 20 + width, 41), "field", NULL, text,
                                  new BMessage(kCommitted));
        // Without a label, this divider puts the text view near the left edge of the control;
        // DividerPlacesTheFieldAndTheLabel checks that it is less than 4 pixels in.
        fField->SetDivider(-3.0);
        fWindow->AddChild(fField);
        // Somewhere for Tab to go.
        fWindow->AddChild(new BButton(BRect(20, 60, 100, 83), "next", "Next", NULL));
        Show();
        return fField;
    }
    // Copies the text while the window is locked, because the control's own buffer may change as
    // soon as the window handles more input. The result is empty if the lock fails.
    std::string Text()
    {
        std::string t;
        if (fWindow->Lock()) {
            t = fField->Text();
            fWindow->Unlock();
        }
        return t;
    }
    // Owned by the window as its child, so it is gone once TearDown() has quit the window.
    BTextControl* fField = NULL;
};

TEST_F(TextControlTest, DigitsOnlyAndAtMostFiveBytes)
{
    MakeField();
    ASSERT_TRUE(fWindow->Lock());
    BTextView* view = fField->TextView();
    view->SetMaxBytes(5);
    // Closes the filter for the byte values 0 to 255 first and then opens it for the ten digits;
    // in the other order the digits would be shut out again.
    for (uint32 c = 0; c < 256; c++)
        view->DisallowChar(c);
    for (uint32 c = '0'; c <= '9'; c++)
        view->AllowChar(c);
    fWindow->Unlock();

    Click(fField);
    Type("a1b2c3d4e5f6g7");
    // The letters are dropped without using up room, 1 to 5 fill the five bytes, and 6 and 7 find
    // no space.
    EXPECT_EQ(Text(), "12345");
    // Pasting is filtered the same way.
    Key("\x08");
    // The backspace left "1234", with one byte free. Of "x98" the x is filtered out, the 9 fits
    // and the 8 is over the limit, which gives "12349".
    kit::set_clipboard_text("x98");
    Key("v", B_COMMAND_KEY);
    EXPECT_EQ(Text(), "12349");
}

TEST_F(TextControlTest, EnterSendsTheMessageOnlyForAChangedText)
{
    MakeField("http://cam/a.jpg");
    Click(fField);
    Key("\n");
    Sync();
    EXPECT_TRUE(fWindow->Received(kCommitted).empty()) << "nothing was changed";
    Key("\x04"); // End
    Type("pg");
    Key("\n");
    auto m = WaitForMessage(kCommitted, 1);
    ASSERT_TRUE(m != NULL);
    EXPECT_EQ(Text(), "http://cam/a.jpgpg");
    EXPECT_TRUE(m->HasInt32("be:value"));
    // A change committed by leaving the field.
    Type("x");
    Key("\t");
    EXPECT_TRUE(WaitForMessage(kCommitted, 2) != NULL);
    // Exactly two: leaving the field committed the "x", and the change that Enter had already
    // committed was not sent again.
    EXPECT_EQ(fWindow->Received(kCommitted).size(), 2u);
}

TEST_F(TextControlTest, ClipboardKeysCopyCutAndPaste)
{
    // The é takes two bytes in UTF-8, so a copy or cut that split characters would show up.
    MakeField("héllo");
    Click(fField);
    Key("a", B_COMMAND_KEY);
    Key("c", B_COMMAND_KEY);
    std::string clip;
    ASSERT_TRUE(kit::get_clipboard_text(&clip));
    EXPECT_EQ(clip, "héllo");
    // Copying leaves the selection in place, so the cut takes the whole text without selecting it
    // again.
    Key("x", B_COMMAND_KEY);
    EXPECT_EQ(Text(), "");
    // Line breaks arrive as blanks in a field of one line.
    kit::set_clipboard_text("wörld\nnext");
    Key("v", B_COMMAND_KEY);
    EXPECT_EQ(Text(), "wörld next");
}

// Keys typed after clicking into a field holding "abcdef": the result.
TEST_F(TextControlTest, EditingKeys)
{
    // A row gives the keys as bytes with their modifiers, and the text they must leave. "delete
    // before end", for example: End puts the caret at 6, two Lefts move it to 4, and Delete
    // removes the "e", giving "abcdf".
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, uint32>> keys;
        const char* result;
    } cases[] = {
        {"home and type", {{"\x01", 0}, {"X", 0}}, "Xabcdef"},
        {"shift-right replaces",
         {{"\x01", 0}, {"\x1d", B_SHIFT_KEY}, {"\x1d", B_SHIFT_KEY}, {"X", 0}},
         "Xcdef"},
        {"backspace at end", {{"\x04", 0}, {"\x08", 0}}, "abcde"},
        {"delete before end", {{"\x04", 0}, {"\x1c", 0}, {"\x1c", 0}, {"\x7f", 0}}, "abcdf"},
        {"shift-home deletes all", {{"\x04", 0}, {"\x01", B_SHIFT_KEY}, {"\x08", 0}}, ""},
        {"left collapses selection",
         {{"\x04", 0}, {"\x1c", B_SHIFT_KEY}, {"\x1c", 0}, {"Y", 0}},
         "abcdeYf"},
        {"multibyte backspace", {{"\x04", 0}, {"é", 0}, {"€", 0}, {"\x08", 0}}, "abcdefé"},
        {"multibyte left", {{"\x01", 0}, {"é", 0}, {"\x1c", 0}, {"Z", 0}}, "Zéabcdef"},
        {"ctrl-backspace deletes a word",
         {{"\x04", 0}, {" ", 0}, {"gh", 0}, {"\x08", B_COMMAND_KEY}},
         "abcdef "},
        {"control characters are ignored", {{"\x04", 0}, {"\x02", 0}, {"\x1b", 0}}, "abcdef"},
    };
    MakeField("abcdef");
    // The rows share one field, so the text is set back for each. The click leaves the caret
    // wherever it landed, which is why each row starts with Home or End.
    for (const Case& c : cases) {
        ASSERT_TRUE(fWindow->Lock());
        fField->SetText("abcdef");
        fWindow->Unlock();
        Click(fField);
        for (auto& k : c.keys)
            kit::inject_key(k.first, 0, k.second);
        Sync();
        EXPECT_EQ(Text(), c.result) << c.name;
    }
}

TEST_F(TextControlTest, MouseSelectsAndShiftClickExtends)
{
    MakeField("one two three");
    BTextView* view = fField->TextView();
    // The screen point of a character boundary of the text shown now.
    auto at = [&](int32 offset) {
        BPoint p;
        if (fWindow->Lock()) {
            p = view->PointAt(offset) + BPoint(0, 6);
            fWindow->Unlock();
        }
        return At(view, p);
    };
    // Dragged from before "two" to after it.
    kit::inject_mouse_down(at(4));
    // A stop on the way makes this a drag with movement in it. Offsets 4 to 7 of "one two three"
    // are "two".
    kit::inject_mouse_move(at(6));
    kit::inject_mouse_move(at(7));
    kit::inject_mouse_up(at(7));
    Sync();
    int32 s, e;
    ASSERT_TRUE(fWindow->Lock());
    view->GetSelection(&s, &e);
    fWindow->Unlock();
    EXPECT_EQ(s, 4);
    EXPECT_EQ(e, 7);
    Type("2");
    EXPECT_EQ(Text(), "one 2 three");
    // A click, then a Shift-click further on: the text between.
    kit::inject_click(at(0));
    kit::inject_click(at(3), 1, B_SHIFT_KEY);
    // Typing replaces the selection, so the result shows what was selected: offsets 0 to 3, the
    // word "one", become "1".
    Type("1");
    EXPECT_EQ(Text(), "1 2 three");
    // A double click selects a word.
    kit::inject_click(at(6), 1, 0, 2);
    // The text is now "1 2 three", where offset 6 falls inside "three" (4 to 9), so the whole word
    // is replaced and not just its tail.
    Type("3");
    EXPECT_EQ(Text(), "1 2 3");
}

TEST_F(TextControlTest, LongTextScrollsToKeepTheCaretInView)
{
    MakeField("", 80);
    Click(fField);
    Type("the quick brown fox jumps over the lazy dog");
    ASSERT_TRUE(fWindow->Lock());
    BTextView* view = fField->TextView();
    // PointAt() and Bounds() both use the view's own coordinates. Scrolling moves the bounds and
    // not the text, so a start that is out of view lies left of bounds.left.
    float caret = view->PointAt(view->TextLength()).x;
    float first = view->PointAt(0).x;
    BRect bounds = view->Bounds();
    fWindow->Unlock();
    EXPECT_LE(caret, bounds.right);
    EXPECT_GE(caret, bounds.left);
    EXPECT_LT(first, bounds.left) << "the start has scrolled out";
    Key("\x01");
    ASSERT_TRUE(fWindow->Lock());
    first = view->PointAt(0).x;
    fWindow->Unlock();
    EXPECT_GE(first, bounds.left);
}

TEST_F(TextControlTest, CaretBlinksWhileFocusedAndTypingShowsIt)
{
    MakeField("");
    ASSERT_TRUE(fWindow->Lock());
    // A pulse every 20 ms makes the caret blink fast enough for both phases to be seen within the
    // 3 seconds WaitFor() allows.
    fWindow->SetPulseRate(20000);
    BTextView* view = fField->TextView();
    BPoint caret = view->PointAt(0) + BPoint(0, 4);
    // Two steps up, from the text view to the field and from the field to the window, because
    // Pixel() takes window coordinates.
    view->ConvertToParent(&caret);
    fField->ConvertToParent(&caret);
    fWindow->Unlock();
    auto caretDrawn = [&] { return luminance_of(Pixel((int32)caret.x, (int32)caret.y)) < 100; };
    EXPECT_FALSE(caretDrawn()) << "no caret without the focus";
    Click(fField);
    EXPECT_TRUE(WaitFor(caretDrawn));
    EXPECT_TRUE(WaitFor([&] { return !caretDrawn(); })) << "it blinks";
    ASSERT_TRUE(fWindow->Lock());
    // Ten seconds, longer than the rest of the test should take, so a blink cannot be what shows
    // the caret below. It was last seen switched off.
    fWindow->SetPulseRate(10000000); // no more blinking for a while
    fWindow->Unlock();
    Type(" ");
    // Back to offset 0, the one place caretDrawn() looks at; after the blank the caret stands
    // further right.
    Key("\x01");
    EXPECT_TRUE(caretDrawn()) << "typing shows it at once";
}

TEST_F(TextControlTest, DisabledFieldTakesNoInputAndIsSkippedByTab)
{
    MakeField("8080");
    ASSERT_TRUE(fWindow->Lock());
    fField->SetEnabled(false);
    fWindow->Unlock();
    Sync();
    Click(fField);
    Type("1");
    Key("\t");
    EXPECT_EQ(Text(), "8080");
    // The focus is held by the text view inside the control, not by the control, so that is the
    // view to compare with.
    EXPECT_NE(fWindow->CurrentFocus(), fField->TextView());
    ASSERT_TRUE(fWindow->Lock());
    fField->SetEnabled(true);
    fWindow->Unlock();
    Key("\t"); // from the button round to the field
    EXPECT_EQ(fWindow->CurrentFocus(), fField->TextView());
    // Puts the caret at the end and drops a selection that Tab may have made, so the digit is
    // appended.
    Key("\x04");
    Type("1");
    EXPECT_EQ(Text(), "80801");
}

TEST_F(TextControlTest, DividerPlacesTheFieldAndTheLabel)
{
    Make();
    BTextControl* labelled = new BTextControl(BRect(10, 10, 209, 31), "l", "Host:", "h", NULL);
    BTextControl* bare = new BTextControl(BRect(10, 50, 209, 71), "b", NULL, "h", NULL);
    bare->SetDivider(-3.0);
    fWindow->AddChild(labelled);
    fWindow->AddChild(bare);
    Show();
    // The lock is held to the end of the test, so the measurements belong to one state of the
    // window.
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_GT(labelled->Divider(), labelled->StringWidth("Host:"));
    EXPECT_GT(labelled->TextView()->Frame().left, labelled->Divider());
    EXPECT_LT(bare->TextView()->Frame().left, 4);
    float w, h;
    bare->GetPreferredSize(&w, &h);
    font_height fh;
    bare->GetFontHeight(&fh);
    // Allows 4 to 12 pixels beyond the text height. With ascent and descent adding up to 14.2,
    // rounded up to 15, heights from 19 to 27 pixels pass.
    EXPECT_GE(h + 1, std::ceil(fh.ascent + fh.descent) + 4);
    EXPECT_LE(h + 1, std::ceil(fh.ascent + fh.descent) + 12);
    fWindow->Unlock();
}

} // namespace
