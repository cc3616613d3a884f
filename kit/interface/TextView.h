// BTextView: an editable line of UTF-8 text with a caret and a selection.
// Mouse: click places the caret, drag selects, Shift-click extends, double
// click selects a word. Keys: arrows (Shift extends, Ctrl by word),
// Home/End, Backspace/Delete, Ctrl+A/C/X/V with the desktop clipboard.
// The text scrolls sideways when it is longer than the view; the caret
// blinks with the window's pulse. This kit's
// text view holds one line: line breaks that arrive are turned into blanks.
#pragma once

#include <set>
#include <string>

#include <View.h>

class BTextView : public BView
{
public:
    // textRect: where the text goes, in the view's coordinates; an invalid
    // rectangle means the whole view with a small margin.
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextView() override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void MessageReceived(BMessage* message) override; // B_CUT, B_COPY, B_PASTE, B_SELECT_ALL
    void FrameResized(float width, float height) override;
    void WindowActivated(bool active) override;
    void Pulse() override; // blinks the caret
    // One line of text plus the margins.
    void GetPreferredSize(float* width, float* height) override;
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

    void SetText(const char* text);
    void SetText(const char* text, int32 length);
    const char* Text() const { return fText.c_str(); }
    int32 TextLength() const { return (int32)fText.size(); }
    // At the caret, replacing the selection; filtered like typed text.
    void Insert(const char* text);
    // Deletes the selection / the bytes from start to finish.
    void Delete();
    void Delete(int32 start, int32 finish);

    // Byte offsets; they are moved to the nearest character boundary.
    void Select(int32 start, int32 finish);
    void SelectAll();
    void GetSelection(int32* start, int32* finish) const;

    // Typed and pasted text is cut to fit; SetText is not limited.
    void SetMaxBytes(int32 max);
    int32 MaxBytes() const { return fMaxBytes; }
    // Characters (Unicode code points) the user may not type or paste.
    void DisallowChar(uint32 c);
    void AllowChar(uint32 c);

    void MakeEditable(bool editable = true);
    bool IsEditable() const { return fEditable; }
    void MakeSelectable(bool selectable = true);
    bool IsSelectable() const { return fSelectable; }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return fAlign; }
    void SetTextRect(BRect rect);
    BRect TextRect() const;

    void Cut();
    void Copy();
    void Paste();

    // The offset of the character boundary nearest to a point, and the
    // point (left of the caret, at the top of the line) of an offset.
    int32 OffsetAt(BPoint point) const;
    BPoint PointAt(int32 offset, float* height = NULL) const;
    float LineHeight() const;
    void ScrollToOffset(int32 offset);
    void ScrollToSelection();

protected:
    // Every change of the text by the user or by Insert/Delete passes
    // through these two; a subclass can watch them.
    virtual void InsertText(const char* text, int32 length, int32 offset);
    virtual void DeleteText(int32 fromOffset, int32 toOffset);
    // True while a caret or selection is to be drawn as active.
    bool IsActiveFocus() const;

private:
    std::string _Filter(const char* text, int32 length) const;
    void _ReplaceSelection(const std::string& text);
    void _SetCaret(int32 offset, bool extend);
    void _OfferSelection();            // the selection becomes the primary one
    void _PastePrimary(BPoint where); // a middle click
    int32 _PrevChar(int32 offset) const;
    int32 _NextChar(int32 offset) const;
    int32 _WordStart(int32 offset) const;
    int32 _WordEnd(int32 offset) const;
    float _TextX(int32 offset) const; // view x of an offset, scrolling applied
    float _Baseline() const;
    BRect _TextRect() const;
    void _InvalidateText();
    bool _CaretShown() const;

    std::string fText;
    int32 fSelStart = 0;
    int32 fSelEnd = 0;
    int32 fAnchor = 0; // the fixed end of a selection made by Shift or drag
    float fScrollX = 0;
    int32 fMaxBytes = 0x7fffffff;
    std::set<uint32> fDisallowed;
    bool fEditable = true;
    bool fSelectable = true;
    bool fSelecting = false;  // dragging a selection
    bool fCaretOn = true;     // the caret's blink phase
    bool fPulseWasOn = false; // the view had B_PULSE_NEEDED of its own
    alignment fAlign = B_ALIGN_LEFT;
    BRect fTextRect;
};
