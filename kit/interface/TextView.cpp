/*
 * Edits and draws a single line of UTF-8 text that scrolls sideways when it is wider than its
 * rectangle. Offsets are byte positions that must lie on character boundaries; the selection runs
 * from fSelStart to fSelEnd, and fAnchor is the end that stays put while the other moves. Typed
 * and pasted text passes through _Filter and then _ReplaceSelection, which changes the string
 * through the virtual DeleteText and InsertText so that a subclass can follow. Drawing and hit
 * testing both take their positions from _TextX, which accounts for alignment and fScrollX.
 */
#include "TextView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <AppDefs.h>
#include <Message.h>
#include <Window.h>

#include "ControlLook.h"
#include "DisplayBackend.h"

namespace
{

const float kMargin = 3; // between the view's edge and the text

bool is_continuation(uint8 c)
{
    return (c & 0xC0) == 0x80;
}

// Decodes one UTF-8 character at s[i] (of n bytes); returns its length, or
// 0 for a malformed sequence.
int32 decode_utf8(const char* s, int32 n, int32 i, uint32* code)
{
    uint8 c = (uint8)s[i];
    int32 len;
    uint32 value;
    if (c < 0x80) {
        *code = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        value = c & 0x07;
    } else {
        // A continuation byte in the lead position, or a byte from 0xF8 up, starts no character.
        return 0;
    }
    // A sequence cut off by the end of the buffer is malformed; the loop below may then read all
    // len bytes.
    if (i + len > n)
        return 0;
    for (int32 k = 1; k < len; k++) {
        uint8 cc = (uint8)s[i + k];
        if (!is_continuation(cc))
            return 0;
        // Each continuation byte adds six bits: 0xC3 0xA9 starts as 3 and becomes (3 << 6) | 0x29
        // = 0xE9.
        value = (value << 6) | (cc & 0x3F);
    }
    // Overlong forms and surrogates are not text.
    if ((len == 2 && value < 0x80) || (len == 3 && value < 0x800) ||
        (len == 4 && (value < 0x10000 || value > 0x10FFFF)) || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return len;
}

// Bytes from 0x80 up count as word characters, so accented letters do not split a word; non-ASCII
// punctuation joins it as well.
bool is_word_char(const std::string& text, int32 offset)
{
    uint8 c = (uint8)text[offset];
    return c >= 0x80 || isalnum(c) || c == '_';
}

// Reads the modifiers from the message the window is handling, so the answer fits the event and
// not the keyboard's present state. Outside of a message it is 0.
uint32 current_modifiers(const BView* view)
{
    int32 mods = 0;
    if (view->Window() != NULL && view->Window()->CurrentMessage() != NULL)
        view->Window()->CurrentMessage()->FindInt32("modifiers", &mods);
    return (uint32)mods;
}

} // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags), fTextRect(textRect)
{
    SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
    SetLowColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
    SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
}

BTextView::~BTextView() {}

void BTextView::AttachedToWindow() {}

// ---- text -----------------------------------------------------------------

void BTextView::SetText(const char* text)
{
    SetText(text, text != NULL ? (int32)strlen(text) : 0);
}

// Replaces the text without _Filter, so the byte limit and the disallowed characters are not
// applied here. A NUL before length ends the text early.
void BTextView::SetText(const char* text, int32 length)
{
    if (fText.size() > 0)
        DeleteText(0, TextLength());
    // The old offsets may lie past the end of the emptied text, so they are reset before
    // InsertText, which a subclass may override, runs.
    fSelStart = fSelEnd = fAnchor = 0;
    if (text != NULL && length > 0) {
        // Kept in one line, as typed text is.
        std::string line(text, strnlen(text, length));
        for (char& c : line)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        InsertText(line.c_str(), (int32)line.size(), 0);
    }
    // The caret goes to the end, but without the focus the view stays scrolled to the start, so a
    // long text shows its beginning.
    fSelStart = fSelEnd = fAnchor = TextLength();
    fScrollX = 0;
    if (IsFocus())
        ScrollToOffset(fSelEnd);
    _InvalidateText();
}

// Changes the string and nothing else: the caller must adjust the selection, the scrolling and the
// drawing. Offsets outside the text are clamped to its ends.
void BTextView::InsertText(const char* text, int32 length, int32 offset)
{
    offset = std::max<int32>(0, std::min(offset, TextLength()));
    fText.insert((size_t)offset, text, (size_t)length);
}

void BTextView::DeleteText(int32 fromOffset, int32 toOffset)
{
    fromOffset = std::max<int32>(0, std::min(fromOffset, TextLength()));
    // An inverted range deletes nothing: from 5 to 2 becomes 5 to 5.
    toOffset = std::max(fromOffset, std::min(toOffset, TextLength()));
    fText.erase((size_t)fromOffset, (size_t)(toOffset - fromOffset));
}

// Returns the part of the input that may enter the text: valid UTF-8 without control or disallowed
// characters, cut to the byte limit. Line breaks and tabs become spaces before the check, so
// disallowing the space drops them too.
std::string BTextView::_Filter(const char* text, int32 length) const
{
    std::string out;
    int32 i = 0;
    while (i < length) {
        uint32 code;
        int32 n = decode_utf8(text, length, i, &code);
        if (n == 0) {
            i++; // not text: dropped
            continue;
        }
        if (code == '\n' || code == '\r' || code == '\t')
            code = ' ';
        bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0);
        if (!control && fDisallowed.count(code) == 0) {
            if (code == ' ' && n == 1 && text[i] != ' ')
                out += ' ';
            else
                out.append(text + i, (size_t)n);
        }
        i += n;
    }
    // Cut to the room that is left, on a character boundary.
    int32 selected = fSelEnd - fSelStart;
    // Selected bytes count as free because _ReplaceSelection deletes the selection: with a limit
    // of 10, 8 bytes of text and 3 selected, 5 may come in. The result is negative if SetText
    // stored more than the limit.
    int64 room = (int64)fMaxBytes - ((int64)TextLength() - selected);
    if (room < 0)
        room = 0;
    if ((int64)out.size() > room) {
        // With room for 5 bytes and four ASCII letters followed by a two-byte character, byte 5 is
        // a continuation, so the cut moves back to 4 and drops that character whole.
        size_t cut = (size_t)room;
        while (cut > 0 && is_continuation((uint8)out[cut]))
            cut--;
        out.resize(cut);
    }
    return out;
}

// The shared last step of typing, pasting and deleting; an empty text just deletes. The text must
// already be filtered. The caret ends up behind the inserted text.
void BTextView::_ReplaceSelection(const std::string& text)
{
    if (fSelEnd > fSelStart)
        DeleteText(fSelStart, fSelEnd);
    if (!text.empty())
        InsertText(text.c_str(), (int32)text.size(), fSelStart);
    fSelStart = fSelEnd = fAnchor = fSelStart + (int32)text.size();
    // Less text may need less scrolling.
    float textWidth = StringWidth(fText.c_str());
    BRect tr = _TextRect();
    // With a text 120 wide in a rectangle of 100, a scroll of 50 shrinks to 20; a text that fits
    // gives 0. ScrollToOffset comes after this, as the caret may still need a little more.
    fScrollX = std::max(0.0f, std::min(fScrollX, textWidth - tr.Width()));
    ScrollToOffset(fSelEnd);
    _InvalidateText();
}

void BTextView::Insert(const char* text)
{
    if (text == NULL)
        return;
    std::string filtered = _Filter(text, (int32)strlen(text));
    // If the filter leaves nothing, a selection is still deleted, unlike in Paste. fEditable is
    // not checked, so a program can insert into a read-only view.
    if (filtered.empty() && fSelEnd == fSelStart)
        return;
    _ReplaceSelection(filtered);
}

void BTextView::Delete()
{
    if (fSelEnd > fSelStart)
        _ReplaceSelection(std::string());
}

// Going through Select clamps and orders the offsets and widens them to whole characters, so a
// character is not cut in half.
void BTextView::Delete(int32 start, int32 finish)
{
    Select(start, finish);
    Delete();
}

// ---- selection ------------------------------------------------------------

int32 BTextView::_PrevChar(int32 offset) const
{
    if (offset <= 0)
        return 0;
    offset--;
    // Steps back over continuation bytes to the lead byte: behind a two-byte character at 1,
    // offset 3 goes through 2 to 1.
    while (offset > 0 && is_continuation((uint8)fText[offset]))
        offset--;
    return offset;
}

int32 BTextView::_NextChar(int32 offset) const
{
    int32 n = TextLength();
    if (offset >= n)
        return n;
    offset++;
    while (offset < n && is_continuation((uint8)fText[offset]))
        offset++;
    return offset;
}

// In "foo bar" followed by two blanks, offset 9 first moves back to 7 and then to 4, the start of
// "bar".
int32 BTextView::_WordStart(int32 offset) const
{
    // Skip blanks to the left, then the word.
    while (offset > 0 && !is_word_char(fText, _PrevChar(offset)))
        offset = _PrevChar(offset);
    while (offset > 0 && is_word_char(fText, _PrevChar(offset)))
        offset = _PrevChar(offset);
    return offset;
}

// Mirrors _WordStart: in "foo bar", offset 3 skips the blank and ends at 7. From inside a word the
// first loop does nothing.
int32 BTextView::_WordEnd(int32 offset) const
{
    int32 n = TextLength();
    while (offset < n && !is_word_char(fText, offset))
        offset = _NextChar(offset);
    while (offset < n && is_word_char(fText, offset))
        offset = _NextChar(offset);
    return offset;
}

// Offsets inside a character are widened outward. With a two-byte character at 1 and 2, Select(2,
// 2) selects 1 to 3. The view is not scrolled.
void BTextView::Select(int32 start, int32 finish)
{
    int32 n = TextLength();
    start = std::max<int32>(0, std::min(start, n));
    finish = std::max<int32>(0, std::min(finish, n));
    if (start > finish)
        std::swap(start, finish);
    while (start > 0 && start < n && is_continuation((uint8)fText[start]))
        start--;
    while (finish < n && is_continuation((uint8)fText[finish]))
        finish++;
    // Selecting the same range again also keeps fAnchor, which may be at the right end after a
    // drag to the left.
    if (start == fSelStart && finish == fSelEnd)
        return;
    fSelStart = start;
    fSelEnd = finish;
    fAnchor = start;
    _InvalidateText();
}

void BTextView::SelectAll()
{
    Select(0, TextLength());
}

void BTextView::GetSelection(int32* start, int32* finish) const
{
    if (start != NULL)
        *start = fSelStart;
    if (finish != NULL)
        *finish = fSelEnd;
}

// Extending keeps fAnchor and orders the two ends: with the anchor at 5, offset 2 gives 2 to 5 and
// offset 8 then gives 5 to 8. The offset is not clamped, so it must be a character boundary within
// the text.
void BTextView::_SetCaret(int32 offset, bool extend)
{
    if (extend) {
        fSelStart = std::min(fAnchor, offset);
        fSelEnd = std::max(fAnchor, offset);
    } else {
        fSelStart = fSelEnd = fAnchor = offset;
    }
    ScrollToOffset(offset);
    _InvalidateText();
}

// ---- settings -------------------------------------------------------------

void BTextView::SetMaxBytes(int32 max)
{
    fMaxBytes = std::max<int32>(0, max);
    if (TextLength() > fMaxBytes) {
        // The text is longer than the limit here, so fText[cut] exists. The cut moves back to a
        // character boundary, and the selection and anchor are then pulled inside the shorter
        // text.
        int32 cut = fMaxBytes;
        while (cut > 0 && is_continuation((uint8)fText[cut]))
            cut--;
        DeleteText(cut, TextLength());
        fSelStart = std::min(fSelStart, cut);
        fSelEnd = std::min(fSelEnd, cut);
        fAnchor = std::min(fAnchor, cut);
        _InvalidateText();
    }
}

void BTextView::DisallowChar(uint32 c)
{
    fDisallowed.insert(c);
}

void BTextView::AllowChar(uint32 c)
{
    fDisallowed.erase(c);
}

void BTextView::MakeEditable(bool editable)
{
    if (editable == fEditable)
        return;
    fEditable = editable;
    _InvalidateText();
}

void BTextView::MakeSelectable(bool selectable)
{
    if (selectable == fSelectable)
        return;
    fSelectable = selectable;
    // The selection collapses to its end, since one that the user can no longer change should not
    // stay visible.
    if (!selectable)
        fSelStart = fSelEnd = fAnchor = std::min(fSelEnd, TextLength());
    _InvalidateText();
}

void BTextView::SetAlignment(alignment flag)
{
    fAlign = flag;
    _InvalidateText();
}

void BTextView::SetTextRect(BRect rect)
{
    fTextRect = rect;
    _InvalidateText();
}

BRect BTextView::TextRect() const
{
    return _TextRect();
}

BRect BTextView::_TextRect() const
{
    // A valid rectangle given by the owner wins. Otherwise the text area follows the view's
    // bounds, with a margin at the left and right but not above or below.
    if (fTextRect.IsValid())
        return fTextRect;
    BRect r = Bounds();
    r.InsetBy(kMargin, 0);
    return r;
}

void BTextView::SetFont(const BFont* font, uint32 mask)
{
    BView::SetFont(font, mask);
    _InvalidateText();
}

// ---- clipboard ------------------------------------------------------------

void BTextView::Copy()
{
    // With nothing selected the clipboard keeps its content.
    if (fSelEnd > fSelStart)
        kit::set_clipboard_text(fText.substr(fSelStart, fSelEnd - fSelStart).c_str());
}

void BTextView::Cut()
{
    // Checked before Copy, so that cutting in a read-only view leaves the clipboard alone.
    if (!fEditable || fSelEnd <= fSelStart)
        return;
    Copy();
    Delete();
}

void BTextView::Paste()
{
    if (!fEditable)
        return;
    std::string text;
    if (!kit::get_clipboard_text(&text))
        return;
    std::string filtered = _Filter(text.c_str(), (int32)text.size());
    // A paste that filters down to nothing keeps the selection instead of deleting it.
    if (filtered.empty())
        return;
    _ReplaceSelection(filtered);
}

// Called from the mouse and key handlers. Select and SelectAll do not call it, so selecting by
// program leaves the primary selection as it is.
void BTextView::_OfferSelection()
{
    // What the user selects becomes the primary selection, which a middle
    // click pastes (here or in another program).
    if (fSelEnd > fSelStart)
        kit::set_primary_text(fText.substr(fSelStart, fSelEnd - fSelStart).c_str());
}

void BTextView::_PastePrimary(BPoint where)
{
    if (!fEditable)
        return;
    std::string text;
    if (!kit::get_primary_text(&text) || text.empty())
        return;
    std::string filtered = _Filter(text.c_str(), (int32)text.size());
    if (filtered.empty())
        return;
    // At the click, as X programs paste it; the selection stays what it was
    // elsewhere in the text.
    _SetCaret(OffsetAt(where), false);
    // The selection has been collapsed to the click, so this inserts without deleting.
    _ReplaceSelection(filtered);
}

// ---- geometry -------------------------------------------------------------

float BTextView::LineHeight() const
{
    return kit::look::LineHeight(this);
}

float BTextView::_Baseline() const
{
    return kit::look::CenteredBaseline(this, Bounds());
}

// Gives the x in view coordinates of the left edge of the character at a byte offset. Alignment
// counts only while the text is narrower than its rectangle: with a left edge of 3, a width of 100
// and a text 40 wide, right alignment starts at 63 and centring at 33. A wider text starts at the
// left edge less fScrollX.
float BTextView::_TextX(int32 offset) const
{
    BRect tr = _TextRect();
    float x = tr.left - fScrollX;
    float width = StringWidth(fText.c_str());
    if (fAlign != B_ALIGN_LEFT && width < tr.Width()) {
        if (fAlign == B_ALIGN_RIGHT)
            x = tr.right - width;
        else
            x = std::floor(tr.left + (tr.Width() - width) / 2);
    }
    return x + (offset > 0 ? StringWidth(fText.c_str(), offset) : 0);
}

// Returns the character boundary nearest to the point: with boundaries at 3, 10 and 17, x = 7 is
// nearer to 10 and gives the offset behind the first character. A tie goes to the left one.
int32 BTextView::OffsetAt(BPoint point) const
{
    // Walk the characters once, adding up their advances: a pasted text can
    // be long, and this runs on every move of a drag.
    int32 n = TextLength();
    float x = _TextX(0);
    int32 best = 0;
    float bestDistance = std::fabs(point.x - x);
    for (int32 i = 0; i < n;) {
        int32 next = _NextChar(i);
        x += StringWidth(fText.c_str() + i, next - i);
        float d = std::fabs(point.x - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = next;
        } else if (x > point.x) {
            break;
        }
        i = next;
    }
    return best;
}

BPoint BTextView::PointAt(int32 offset, float* height) const
{
    offset = std::max<int32>(0, std::min(offset, TextLength()));
    if (height != NULL)
        *height = LineHeight();
    font_height fh;
    GetFontHeight(&fh);
    // The top of the text line, computed as in Draw: a baseline of 15 and an ascent of 9.3 give 15
    // - 10 + 1 = 6.
    return BPoint(_TextX(offset), _Baseline() - std::ceil(fh.ascent) + 1);
}

// To the right it scrolls as little as needed and leaves a pixel for the caret: with a right edge
// of 103, x = 110 adds 8. To the left it goes a third of the width further, so that text before
// the caret comes into view, but not below 0.
void BTextView::ScrollToOffset(int32 offset)
{
    BRect tr = _TextRect();
    float x = _TextX(offset);
    float old = fScrollX;
    if (x > tr.right - 1)
        fScrollX += x - (tr.right - 1);
    else if (x < tr.left)
        fScrollX = std::max(0.0f, fScrollX - (tr.left - x) - tr.Width() / 3);
    if (fScrollX != old)
        _InvalidateText();
}

void BTextView::ScrollToSelection()
{
    ScrollToOffset(fSelEnd);
}

void BTextView::FrameResized(float, float)
{
    float textWidth = StringWidth(fText.c_str());
    // Widening the view lowers the largest useful scroll, so the text moves right to fill the new
    // room.
    fScrollX = std::max(0.0f, std::min(fScrollX, textWidth - _TextRect().Width()));
    _InvalidateText();
}

void BTextView::_InvalidateText()
{
    // Any change shows the caret at once and restarts its blinking.
    fCaretOn = true;
    Invalidate();
}

bool BTextView::_CaretShown() const
{
    return fCaretOn;
}

void BTextView::Pulse()
{
    // No caret blinks in these states. It is left switched on so that it shows at once when
    // blinking resumes.
    if (!IsActiveFocus() || !fEditable || fSelEnd != fSelStart) {
        fCaretOn = true;
        return;
    }
    fCaretOn = !fCaretOn;
    // The whole view: its text is drawn anti-aliased over the erased
    // background, so it is not drawn over itself.
    Invalidate();
}

// ---- drawing --------------------------------------------------------------

bool BTextView::IsActiveFocus() const
{
    return IsFocus() && Window() != NULL && Window()->IsActive();
}

void BTextView::Draw(BRect)
{
    BRect tr = _TextRect();
    // Scrolled text reaches beyond its rectangle, so drawing is clipped to keep the margins free.
    // The NULL at the end lifts the clipping again for later drawing.
    BRegion clip(tr & Bounds());
    ConstrainClippingRegion(&clip);
    float baseline = _Baseline();
    font_height fh;
    GetFontHeight(&fh);
    float top = baseline - std::ceil(fh.ascent) + 1;
    float bottom = top + LineHeight() - 1;
    bool active = IsActiveFocus();
    // The highlight is filled before the text is drawn, or it would cover it. Its right side stops
    // one pixel short because FillRect includes the edge.
    if (active && fSelEnd > fSelStart) {
        SetHighColor(tint_color(ui_color(B_CONTROL_HIGHLIGHT_COLOR), 0.55f));
        FillRect(BRect(_TextX(fSelStart), top, _TextX(fSelEnd) - 1, bottom));
    }
    rgb_color textColor = fEditable || fSelectable
                              ? ui_color(B_DOCUMENT_TEXT_COLOR)
                              : tint_color(kit::look::Panel(), B_DISABLED_LABEL_TINT);
    if (!fText.empty()) {
        SetHighColor(textColor);
        DrawString(fText.c_str(), BPoint(_TextX(0), baseline));
    }
    if (active && fEditable && fSelEnd == fSelStart && _CaretShown()) {
        // A frame's line wide, as thick as the text's strokes on a 2x screen.
        const float t = kit::look::Thickness();
        float x = _TextX(fSelEnd);
        // A caret just at the right end would be clipped away.
        x = std::min(x, tr.right - (t - 1));
        SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
        FillRect(BRect(x, top, x + t - 1, bottom));
    }
    ConstrainClippingRegion(NULL);
}

void BTextView::GetPreferredSize(float* width, float* height)
{
    BRect tr = _TextRect();
    // The space beside the text rectangle is kept as it is: with the default margins it is 6, so
    // digits 7 wide give 140 + 6 = 146 pixels, reported as 145.
    float margins = Bounds().Width() - tr.Width();
    float w = std::ceil(StringWidth("0") * 20) + margins;
    float h = LineHeight() + 4;
    if (width != NULL)
        *width = w - 1;
    if (height != NULL)
        *height = h - 1;
}

// ---- input ----------------------------------------------------------------

void BTextView::MakeFocus(bool focus)
{
    if (focus && !fEditable && !fSelectable)
        return;
    bool was = IsFocus();
    BView::MakeFocus(focus);
    // A repeated MakeFocus(true) must stop here: it would find B_PULSE_NEEDED set by the first
    // call, save it in fPulseWasOn, and the pulse would stay on after the focus is lost.
    if (focus && was)
        return;
    // The pulse blinks the caret only while the view has the focus.
    if (IsFocus()) {
        fPulseWasOn = (Flags() & B_PULSE_NEEDED) != 0;
        SetFlags(Flags() | B_PULSE_NEEDED);
    } else if (!fPulseWasOn) {
        SetFlags(Flags() & ~B_PULSE_NEEDED);
    }
    if (IsFocus() && !was) {
        // Tabbing into a field selects its text, as users expect.
        BMessage* m = Window()->CurrentMessage();
        const char* bytes;
        // Tests the key that is being handled, so focus gained by a click or by program leaves the
        // selection unchanged.
        if (m != NULL && m->what == B_KEY_DOWN && m->FindString("bytes", &bytes) == B_OK &&
            bytes[0] == B_TAB)
            SelectAll();
        ScrollToSelection();
    }
    _InvalidateText();
}

void BTextView::WindowActivated(bool)
{
    if (IsFocus())
        _InvalidateText();
}

void BTextView::MouseDown(BPoint where)
{
    if (!fSelectable && !fEditable)
        return;
    if (!IsFocus())
        MakeFocus(true);
    // Without a current message, or without these fields in it, the call counts as a single
    // primary click.
    int32 clicks = 1;
    int32 buttons = B_PRIMARY_MOUSE_BUTTON;
    uint32 mods = current_modifiers(this);
    if (Window()->CurrentMessage() != NULL) {
        Window()->CurrentMessage()->FindInt32("clicks", &clicks);
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
    }
    // Returns before the caret code and the event mask, so a middle click starts no drag.
    if ((buttons & B_TERTIARY_MOUSE_BUTTON) != 0 &&
        (buttons & B_PRIMARY_MOUSE_BUTTON) == 0) {
        _PastePrimary(where);
        return;
    }
    int32 offset = OffsetAt(where);
    // Double and triple clicks leave fSelecting alone, so moving the mouse afterwards does not
    // disturb the selected word or text.
    if (clicks >= 3) {
        SelectAll();
        _OfferSelection();
    } else if (clicks == 2) {
        int32 start = offset, end = offset;
        if (offset < TextLength() && is_word_char(fText, offset)) {
            while (start > 0 && is_word_char(fText, _PrevChar(start)))
                start = _PrevChar(start);
            end = _WordEnd(offset);
        }
        Select(start, end);
        _OfferSelection();
    } else {
        _SetCaret(offset, (mods & B_SHIFT_KEY) != 0);
        fSelecting = true;
    }
    // Keeps pointer events coming while the button is held, even outside the view, so a drag can
    // go past the edge and MouseUp still ends it.
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BTextView::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fSelecting)
        return;
    _SetCaret(OffsetAt(where), true);
}

void BTextView::MouseUp(BPoint where)
{
    if (!fSelecting)
        return;
    // The selection is offered once, at the end of the drag. After a plain click it is empty and
    // nothing is offered.
    _SetCaret(OffsetAt(where), true);
    fSelecting = false;
    _OfferSelection();
}

void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes <= 0) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    uint32 mods = current_modifiers(this);
    bool shift = (mods & B_SHIFT_KEY) != 0;
    bool command = (mods & B_COMMAND_KEY) != 0;
    uint8 c = (uint8)bytes[0];

    // Alt with a key is a command for the window (a menu's letter), never
    // text.
    if ((mods & B_OPTION_KEY) != 0 && !command && numBytes == 1 && c >= 0x20 && c < 0x7f) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    // Arrows and backspace lie below 0x20, so with the command key they pass this block and work
    // by words further down. tolower makes the shortcuts work with Shift or Caps Lock as well.
    if (command && numBytes == 1 && c >= 0x20) {
        switch (tolower(c)) {
        case 'a':
            SelectAll();
            _OfferSelection();
            return;
        case 'c':
            Copy();
            return;
        case 'x':
            Cut();
            return;
        case 'v':
            Paste();
            return;
        }
        BView::KeyDown(bytes, numBytes);
        return;
    }

    if (numBytes == 1) {
        switch (c) {
        case B_LEFT_ARROW: {
            int32 to;
            // The end that moves is the one opposite fAnchor: with 2 to 5 selected and the anchor
            // at 5, Shift and left give 1 to 5. Without Shift a selection collapses to its left
            // edge and the caret goes no further.
            if (command)
                to = _WordStart(fSelEnd == fAnchor ? fSelStart : fSelEnd);
            else if (!shift && fSelEnd > fSelStart)
                to = fSelStart;
            else
                to = _PrevChar(fSelEnd == fAnchor ? fSelStart : fSelEnd);
            _SetCaret(to, shift);
            if (shift)
                _OfferSelection();
            return;
        }
        case B_RIGHT_ARROW: {
            // The moving end again, this time with the right one preferred when the selection is
            // empty.
            int32 from = fSelStart == fAnchor ? fSelEnd : fSelStart;
            int32 to;
            if (command)
                to = _WordEnd(from);
            else if (!shift && fSelEnd > fSelStart)
                to = fSelEnd;
            else
                to = _NextChar(from);
            _SetCaret(to, shift);
            if (shift)
                _OfferSelection();
            return;
        }
        case B_HOME:
            _SetCaret(0, shift);
            if (shift)
                _OfferSelection();
            return;
        case B_END:
            _SetCaret(TextLength(), shift);
            if (shift)
                _OfferSelection();
            return;
        case B_BACKSPACE:
            if (!fEditable)
                return;
            // With nothing selected, the selection is first stretched over what is to go, and
            // _ReplaceSelection then deletes it. At the start of the text it returns before
            // anything is changed or redrawn.
            if (fSelEnd == fSelStart) {
                if (fSelStart == 0)
                    return;
                fSelStart = command ? _WordStart(fSelStart) : _PrevChar(fSelStart);
            }
            _ReplaceSelection(std::string());
            return;
        case B_DELETE:
            if (!fEditable)
                return;
            if (fSelEnd == fSelStart) {
                if (fSelEnd >= TextLength())
                    return;
                fSelEnd = command ? _WordEnd(fSelEnd) : _NextChar(fSelEnd);
            }
            _ReplaceSelection(std::string());
            return;
        }
    }
    // Keys that are not text go on: Tab navigates, Enter reaches the
    // default button, others the window.
    if (c < 0x20 || c == B_DELETE || !fEditable) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    std::string filtered = _Filter(bytes, numBytes);
    // A key whose character is disallowed, or for which there is no room, leaves the selection in
    // place.
    if (filtered.empty())
        return;
    _ReplaceSelection(filtered);
}

void BTextView::MessageReceived(BMessage* message)
{
    // Lets menu items and other senders reach the same commands as the keys. Cut and Paste check
    // fEditable themselves.
    switch (message->what) {
    case B_CUT:
        Cut();
        return;
    case B_COPY:
        Copy();
        return;
    case B_PASTE:
        Paste();
        return;
    case B_SELECT_ALL:
        SelectAll();
        return;
    }
    BView::MessageReceived(message);
}
