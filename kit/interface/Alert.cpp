/*
 * Shows a modal alert with wrapped text, a mark for its type and one to three buttons, and reports
 * which button ended it. The constructor does the whole layout once: it measures buttons and
 * lines, sizes the window and places the buttons from the right. A caller then either waits for
 * the answer on a semaphore or leaves an invoker to be sent it. Buttons, keys and closing the
 * window all end in one method, which passes on the first answer only, and the alert then quits in
 * its own thread.
 */
#include "Alert.h"

#include <Diagnostics.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Button.h>
#include <Font.h>
#include <Invoker.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>

#include "ControlLook.h"

namespace
{

enum { kMsgAlertButton = '_kAB' };

const float kMargin = 12;
const float kStripe = 44;     // the coloured band with the type's mark
const float kTextWidth = 300; // where the text wraps

// The text in lines that fit width: broken at blanks, or inside a word
// that is wider than a whole line.
std::vector<std::string> wrap_text(const BView* view, const char* text, float width)
{
    std::vector<std::string> lines;
    std::string all = text != NULL ? text : "";
    size_t start = 0;
    // Equality is allowed so that an empty text, or the empty piece after a final newline, still
    // makes a line: "a\n" gives "a" and "".
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        std::string paragraph = all.substr(start, end == std::string::npos ? end : end - start);
        std::string line;
        size_t i = 0;
        while (i < paragraph.size()) {
            size_t wordEnd = paragraph.find(' ', i);
            if (wordEnd == std::string::npos)
                wordEnd = paragraph.size();
            std::string word = paragraph.substr(i, wordEnd - i);
            // Two blanks in a row yield an empty word, which adds one blank here, so spacing
            // inside a line is kept.
            std::string candidate = line.empty() ? word : line + " " + word;
            // The first word of a line is taken whatever its width; otherwise a word wider than
            // the line would never be placed.
            if (view->StringWidth(candidate.c_str()) <= width || line.empty()) {
                line = candidate;
                // A single word too wide for a line is cut by characters.
                while (view->StringWidth(line.c_str()) > width && line.size() > 1) {
                    size_t cut = line.size() - 1;
                    // Shortens the piece byte by byte until it fits, but keeps at least one byte
                    // so that the outer loop gets on.
                    while (cut > 1 && view->StringWidth(line.c_str(), (int32)cut) > width)
                        cut--;
                    // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves
                    // back to the character's start.
                    while (cut > 1 && ((uint8)line[cut] & 0xC0) == 0x80)
                        cut--;
                    lines.push_back(line.substr(0, cut));
                    line = line.substr(cut);
                }
            } else {
                lines.push_back(line);
                line = word;
            }
            i = wordEnd + 1;
        }
        // The rest of the paragraph; an empty paragraph gives an empty line, which keeps blank
        // lines in the text.
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The alert's only direct child, holding the buttons as its own children. It draws lines that the
// constructor of BAlert has already wrapped, so it never measures or breaks text itself.
class AlertView : public BView
{
public:
    AlertView(BRect frame, alert_type type)
        : BView(frame, "alert", B_FOLLOW_ALL, B_WILL_DRAW), fType(type)
    {
        SetViewColor(kit::look::Panel());
        SetLowColor(kit::look::Panel());
    }

    void Draw(BRect) override
    {
        // The same sums as in the BAlert constructor; change both together, or the text no longer
        // fits the window's width.
        float textLeft = kit::scaled(kMargin);
        if (fType != B_EMPTY_ALERT) {
            // A BRect includes its right edge, so a band of 44 pixels ends at 43.
            BRect stripe(0, 0, kit::scaled(kStripe) - 1, Bounds().bottom);
            SetHighColor(tint_color(kit::look::Panel(), B_DARKEN_1_TINT));
            FillRect(stripe);
            // The badge begins at the middle of the band and reaches over its edge: at scale 1 it
            // covers 21 to 52, and the text starts at 44 + 12 + 14 = 70.
            const float side = kit::scaled(32), left = kit::scaled(kStripe) / 2 - 1;
            DrawMark(BRect(left, kit::scaled(kMargin), left + side - 1,
                           kit::scaled(kMargin) + side - 1));
            textLeft = kit::scaled(kStripe) + kit::scaled(kMargin) + kit::scaled(14);
        }
        font_height fh;
        GetFontHeight(&fh);
        float line = kit::look::LineHeight(this);
        // DrawString() takes the baseline, so the first line lies one ascent below the margin.
        float y = kit::scaled(kMargin) + std::ceil(fh.ascent);
        SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
        for (const std::string& l : fLines) {
            DrawString(l.c_str(), BPoint(textLeft, y));
            y += line;
        }
    }

    // A rounded badge with a sign: i, !, ? or x by the alert's type.
    void DrawMark(BRect r)
    {
        rgb_color color;
        const char* sign;
        switch (fType) {
        case B_WARNING_ALERT:
            color = make_color(230, 160, 20);
            sign = "!";
            break;
        case B_STOP_ALERT:
            color = make_color(200, 40, 40);
            sign = "\xC3\x97";
            break;
        case B_IDEA_ALERT:
            color = make_color(60, 150, 60);
            sign = "?";
            break;
        default:
            color = ui_color(B_CONTROL_MARK_COLOR);
            sign = "i";
            break;
        }
        // The rounded corners and the darker edge in a frame's lines.
        const float t = kit::look::Thickness();
        SetHighColor(tint_color(color, B_DARKEN_2_TINT));
        // Three overlapping rectangles leave steps at the corners that look round. The same shape
        // one line further in, in the lighter colour, leaves the darker edge visible.
        FillRect(r.InsetByCopy(2 * t, 0));
        FillRect(r.InsetByCopy(0, 2 * t));
        FillRect(r.InsetByCopy(t, t));
        SetHighColor(color);
        FillRect(r.InsetByCopy(3 * t, t));
        FillRect(r.InsetByCopy(t, 3 * t));
        FillRect(r.InsetByCopy(2 * t, 2 * t));
        BFont font(be_bold_font);
        font.SetSize(kit::scaled(22));
        // Kept to be put back at the end, since Draw() goes on to the text with this view's font.
        BFont old;
        GetFont(&old);
        SetFont(&font);
        font_height fh;
        font.GetHeight(&fh);
        float w = StringWidth(sign);
        SetHighColor(make_color(255, 255, 255));
        // Width() is one less than the pixels covered, hence the + 1. For a badge 32 high, ascent
        // 18 and descent 4 put the baseline at (32 + 14) / 2 = 23, which leaves 5 above and below.
        DrawString(sign, BPoint(std::floor(r.left + (r.Width() + 1 - w) / 2),
                                std::floor(r.top + (r.Height() + 1 + fh.ascent - fh.descent) / 2)));
        SetFont(&old);
    }

    std::vector<std::string> fLines;
    alert_type fType;
};

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(0, 0, 100, 100), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE | B_ASYNCHRONOUS_CONTROLS),
      fType(type)
{
    AlertView* view = new AlertView(Bounds(), type);
    AddChild(view);

    const char* labels[3] = {button0, button1, button2};
    // Ends at the first missing label, so a third label after a missing second one is not used.
    for (int32 i = 0; i < 3 && labels[i] != NULL; i++) {
        BMessage* message = new BMessage(kMsgAlertButton);
        // The index travels in the button's message, and MessageReceived() reads the answer from
        // it.
        message->AddInt32("which", i);
        fButtons[i] = new BButton(BRect(0, 0, 10, 10), labels[i], labels[i], message,
                                  B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        fCount = i + 1;
    }
    if (fCount == 0) {
        // An alert must have a way out.
        BMessage* message = new BMessage(kMsgAlertButton);
        message->AddInt32("which", 0);
        fButtons[0] =
            new BButton(BRect(0, 0, 10, 10), "OK", "OK", message, B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        fCount = 1;
    }

    // Button sizes by the width rule.
    float widths[3], height = 0, widest = 0;
    for (int32 i = 0; i < fCount; i++) {
        float w, h;
        fButtons[i]->GetPreferredSize(&w, &h);
        // Only the label and a fixed addition count here, not the width the button itself would
        // prefer.
        if (width == B_WIDTH_FROM_LABEL)
            w = std::ceil(fButtons[i]->StringWidth(fButtons[i]->Label())) + kit::scaled(23);
        widths[i] = w;
        widest = std::max(widest, w);
        // One height serves the whole row: the last button's.
        height = h;
    }
    if (width == B_WIDTH_FROM_WIDEST)
        for (int32 i = 0; i < fCount; i++)
            widths[i] = widest;
    float buttonsWidth = 0;
    // Each button covers its width plus one pixel, and the gap of 8 stands only between buttons.
    for (int32 i = 0; i < fCount; i++)
        buttonsWidth += widths[i] + 1 + (i > 0 ? kit::scaled(8) : 0);

    float textLeft = type != B_EMPTY_ALERT
                         ? kit::scaled(kStripe) + kit::scaled(kMargin) + kit::scaled(14)
                         : kit::scaled(kMargin);
    view->fLines = wrap_text(view, text, kit::scaled(kTextWidth));
    float textWidth = 0;
    for (const std::string& l : view->fLines)
        textWidth = std::max(textWidth, std::ceil(view->StringWidth(l.c_str())));
    float lineHeight = kit::look::LineHeight(view);
    float textHeight = view->fLines.size() * lineHeight;
    // At scale 1, a type with a mark, text 200 wide and two buttons of 75 give 70 + 200 + 12 = 282
    // against 70 + 160 + 12 = 242, so the window is 282 wide. Very short texts count as 160.
    float windowWidth =
        std::max(textLeft + std::max(textWidth, kit::scaled(160)) + kit::scaled(kMargin),
                 textLeft + buttonsWidth + kit::scaled(kMargin));
    // A short text still leaves room for the badge, which is 32 high.
    float contentHeight = std::max(textHeight, type != B_EMPTY_ALERT ? kit::scaled(32) : 0.0f);
    float windowHeight = kit::scaled(kMargin) + contentHeight + kit::scaled(kMargin) + height + 1 +
                         kit::scaled(kMargin);
    // A window's size is one less than its pixels: 282 pixels are a width of 281.
    ResizeTo(std::ceil(windowWidth) - 1, std::ceil(windowHeight) - 1);

    // The last button is rightmost and the default.
    float x = Bounds().right - kit::scaled(kMargin);
    float y = Bounds().bottom - kit::scaled(kMargin) - height;
    for (int32 i = fCount - 1; i >= 0; i--) {
        x -= widths[i];
        fButtons[i]->MoveTo(x, y);
        fButtons[i]->ResizeTo(widths[i], height);
        view->AddChild(fButtons[i]);
        // The gap plus the one pixel by which a button covers more than its width.
        x -= kit::scaled(8) + 1;
    }
    fButtons[fCount - 1]->MakeDefault(true);
    CenterOnScreen();
}

BAlert::~BAlert()
{
    // The invoker given to Go() belongs to the alert from then on; the caller must not delete it.
    delete fInvoker;
}

int32 BAlert::Go()
{
    if (Thread() >= 0 && Thread() == find_thread(NULL)) {
        // Waiting here would wait for this very thread.
        Diagnose("BAlert::Go(): called in the alert's own thread\n");
        return -1;
    }
    sem_id sem = create_sem(0, "alert");
    int32 result = -1;
    // Set before Show(), so that even an immediate answer finds where to write and what to
    // release.
    if (Lock()) {
        fSem = sem;
        fResult = &result;
        Unlock();
    }
    // Made while the alert surely exists. It deletes itself after the answer, so the loop below
    // must not use the object, only this messenger.
    BMessenger alert(this);
    // NULL when the calling thread runs no looper; there is then no queue to watch.
    BLooper* caller = BLooper::LooperForThread(find_thread(NULL));
    Show();
    // The alert's own thread does the rest; it releases the semaphore when
    // a button is pressed and then deletes itself. A looper that waits here
    // (the application showing its About box) still has to be able to quit:
    // a quit request in its queue closes the alert, as its close button
    // would.
    bool closing = false;
    for (;;) {
        // Waits 50000 microseconds at a time, so the queue is looked at about twenty times a
        // second.
        status_t st = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 50000);
        if (st == B_OK || st == B_BAD_SEM_ID)
            break;
        if (st != B_TIMED_OUT && st != B_WOULD_BLOCK && st != B_INTERRUPTED)
            break;
        // The quit request is only looked at and stays in the queue, so the caller handles it
        // itself after Go() returns.
        if (!closing && caller != NULL && caller->MessageQueue() != NULL &&
            caller->MessageQueue()->FindMessage(B_QUIT_REQUESTED, 0) != NULL) {
            // Asks once; the loop goes on until the alert has answered, which it does with button
            // 0 in QuitRequested().
            closing = true;
            alert.SendMessage(B_QUIT_REQUESTED);
        }
    }
    delete_sem(sem);
    return result;
}

status_t BAlert::Go(BInvoker* invoker)
{
    // Returns without waiting: the answer comes later through the invoker, which is in place
    // before the window can be used.
    if (Lock()) {
        fInvoker = invoker;
        Unlock();
    }
    Show();
    return B_OK;
}

void BAlert::SetShortcut(int32 index, char key)
{
    // Any of the three places can be set, whether or not it has a button; MessageReceived() looks
    // only at those that do.
    if (index >= 0 && index < 3)
        fShortcuts[index] = key;
}

char BAlert::Shortcut(int32 index) const
{
    return index >= 0 && index < 3 ? fShortcuts[index] : 0;
}

BButton* BAlert::ButtonAt(int32 index) const
{
    return index >= 0 && index < fCount ? fButtons[index] : NULL;
}

void BAlert::_Done(int32 index)
{
    // The first answer counts. A close request that follows a button press would otherwise report
    // a second one.
    if (fDone)
        return;
    fDone = true;
    if (fResult != NULL) {
        *fResult = index;
        // Cleared before the release: it points into the stack of the waiting Go(), which may
        // return as soon as the semaphore is free.
        fResult = NULL;
        release_sem(fSem);
    } else if (fInvoker != NULL) {
        BMessage* model = fInvoker->Message();
        if (model != NULL) {
            // The index goes into a copy, so the invoker's own message stays as the caller made
            // it. Without a message nothing is sent.
            BMessage copy(*model);
            copy.AddInt32("which", index);
            fInvoker->Invoke(&copy);
        }
    }
}

void BAlert::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kMsgAlertButton: {
        int32 which = 0;
        message->FindInt32("which", &which);
        _Done(which);
        // Quit() in the alert's own thread deletes the object, so nothing may touch a member after
        // it.
        Quit();
        return;
    }
    case B_KEY_DOWN: {
        const char* bytes = NULL;
        if (message->FindString("bytes", &bytes) != B_OK || bytes == NULL)
            break;
        // Escape stands for the first button and is looked at before the shortcuts.
        if (bytes[0] == B_ESCAPE && bytes[1] == '\0') {
            _Done(0);
            Quit();
            return;
        }
        for (int32 i = 0; i < fCount; i++) {
            // Only single-byte keys can match, and case does not matter: a shortcut of 'y' also
            // answers to 'Y'.
            if (fShortcuts[i] != 0 && bytes[1] == '\0' &&
                tolower((uint8)bytes[0]) == tolower((uint8)fShortcuts[i])) {
                _Done(i);
                Quit();
                return;
            }
        }
        break;
    }
    }
    // Keys that are no shortcut, and other messages, get the window's usual handling.
    BWindow::MessageReceived(message);
}

bool BAlert::QuitRequested()
{
    // Closing the window counts as Escape.
    _Done(0);
    return true;
}
