/*
 * Pairs a label with a one-line edit field and turns what happens in the field into the control's
 * messages. The field is a child view that holds the text; it calls back into the control after an
 * edit and on Enter or loss of focus, and the control then invokes a message. Text set through the
 * control goes in quietly: it reports nothing and becomes the new baseline for deciding whether a
 * commit has anything to send. The field's place follows from the bounds and fDivider, so code
 * that changes either must call _LayoutField.
 */
#include "TextControl.h"

#include <cmath>
#include <cstring>
#include <string>

#include <Message.h>
#include <TextView.h>
#include <Window.h>

#include <Font.h>

#include "ControlLook.h"
#include "MenuSession.h"

namespace
{
const float kFrameInset = 2; // the sunken frame around the field
const float kLabelGap = 6;   // between a label and its field
} // namespace

// The field of a text control: a text view that tells its control of
// commits (Enter, losing the focus) and of the user's changes.
class TextControlInput : public BTextView
{
public:
    TextControlInput(BRect frame, BTextControl* control)
        : BTextView(frame, "_input_", BRect(), B_FOLLOW_NONE, B_WILL_DRAW), fControl(control)
    {
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        // Enter does not reach BTextView::KeyDown. The field commits, selects its text so that
        // typing replaces it, and passes the key to BView if the window has a default button.
        if (numBytes == 1 && bytes[0] == B_ENTER) {
            if (!fControl->IsEnabled())
                return;
            fControl->_Committed(true);
            SelectAll();
            // Enter also presses the window's default button.
            if (Window() != NULL && Window()->DefaultButton() != NULL)
                BView::KeyDown(bytes, numBytes);
            return;
        }
        BTextView::KeyDown(bytes, numBytes);
    }

    void MakeFocus(bool focus) override
    {
        // The window moves its focus before telling the old view, so what
        // counts is whether this view had it.
        BTextView::MakeFocus(focus);
        bool now = IsFocus();
        if (now == fFocused)
            return;
        fFocused = now;
        // A menu that borrows the keyboard while it is open is no commit,
        // and the field still looks focused.
        fLent = !now && Window() != NULL && kit::MenuSession::IsMenuFocus(Window()->CurrentFocus());
        // A focus lent to a menu leaves the change pending: fCommitted stays as it was, so a later
        // Enter can still send it.
        if (!now && !fLent)
            fControl->_Committed(false);
        fControl->Invalidate();
    }

    void WindowActivated(bool active) override
    {
        BTextView::WindowActivated(active);
        if (IsFocus())
            fControl->Invalidate();
    }

    // SetText works through the virtual InsertText and DeleteText, so fQuiet keeps those from
    // calling _Modified. The baseline is read back from the view because SetText may alter its
    // input: a line break is stored as a space.
    void SetTextQuietly(const char* text)
    {
        fQuiet = true;
        SetText(text);
        fQuiet = false;
        fCommitted = Text();
    }

    bool Changed() const { return fCommitted != Text(); }
    bool LooksFocused() const { return fFocused || fLent; }
    void MarkCommitted() { fCommitted = Text(); }

protected:
    // The base class changes the text first, so _Modified runs with the new text in place. Typing
    // over a selection reports twice, once from DeleteText and once from here.
    void InsertText(const char* text, int32 length, int32 offset) override
    {
        BTextView::InsertText(text, length, offset);
        if (!fQuiet)
            fControl->_Modified();
    }
    void DeleteText(int32 from, int32 to) override
    {
        BTextView::DeleteText(from, to);
        if (!fQuiet)
            fControl->_Modified();
    }

private:
    BTextControl* fControl;
    std::string fCommitted; // the text at the last commit or SetText
    bool fQuiet = false;
    bool fFocused = false;
    bool fLent = false; // the focus is with an open menu
};

BTextControl::BTextControl(BRect frame, const char* name, const char* label,
                           const char* initialText, BMessage* message, uint32 resizingMode,
                           uint32 flags)
    : BControl(frame, name, label, message, resizingMode, (flags & ~B_NAVIGABLE) | B_FRAME_EVENTS)
{
    // Rounded up to whole pixels: at scale 1 a label 40.3 wide gives 41 + 6 = 47. With no label
    // the field takes the full width.
    fDivider = label != NULL ? std::ceil(StringWidth(label)) + kit::scaled(kLabelGap) : 0;
    fText = new TextControlInput(BRect(0, 0, 10, 10), this);
    // The field, not the control, is where Tab stops.
    if (flags & B_NAVIGABLE)
        fText->SetFlags(fText->Flags() | B_NAVIGABLE);
    fText->SetTextQuietly(initialText);
    AddChild(fText);
    _LayoutField();
}

BTextControl::~BTextControl()
{
    // The field is not deleted here; as a child view it goes with the view tree.
    delete fModificationMessage;
}

BTextView* BTextControl::TextView() const
{
    return fText;
}

void BTextControl::SetText(const char* text)
{
    fText->SetTextQuietly(text);
}

const char* BTextControl::Text() const
{
    return fText->Text();
}

void BTextControl::SetDivider(float position)
{
    fDivider = position;
    _LayoutField();
    Invalidate();
}

void BTextControl::SetAlignment(alignment label, alignment text)
{
    fLabelAlign = label;
    fText->SetAlignment(text);
    Invalidate();
}

void BTextControl::SetModificationMessage(BMessage* message)
{
    // The control owns the message, so a pointer got earlier from ModificationMessage() ends here.
    delete fModificationMessage;
    fModificationMessage = message;
}

void BTextControl::SetLabel(const char* label)
{
    BControl::SetLabel(label);
    Invalidate();
}

void BTextControl::SetEnabled(bool enabled)
{
    // Also protects fNavigable: a second SetEnabled(false) would find the flag already cleared and
    // save that.
    if (enabled == IsEnabled())
        return;
    BControl::SetEnabled(enabled);
    fText->MakeEditable(enabled);
    fText->MakeSelectable(enabled);
    rgb_color face =
        enabled ? ui_color(B_DOCUMENT_BACKGROUND_COLOR) : tint_color(kit::look::Panel(), 0.8f);
    fText->SetViewColor(face);
    fText->SetLowColor(face);
    if (!enabled) {
        // Dropping the focus runs TextControlInput::MakeFocus, which commits a pending change.
        if (fText->IsFocus())
            fText->MakeFocus(false);
        fNavigable = (fText->Flags() & B_NAVIGABLE) != 0;
        fText->SetFlags(fText->Flags() & ~B_NAVIGABLE);
    } else if (fNavigable) {
        fText->SetFlags(fText->Flags() | B_NAVIGABLE);
    }
    fText->Invalidate();
    Invalidate();
}

void BTextControl::SetFont(const BFont* font, uint32 mask)
{
    BControl::SetFont(font, mask);
    fText->SetFont(font, mask);
    _LayoutField();
    Invalidate();
}

void BTextControl::MakeFocus(bool focus)
{
    fText->MakeFocus(focus);
}

void BTextControl::AttachedToWindow()
{
    BControl::AttachedToWindow();
    _LayoutField();
}

void BTextControl::FrameResized(float, float)
{
    _LayoutField();
    Invalidate();
}

BRect BTextControl::_FieldFrame() const
{
    BRect r = Bounds();
    if (fDivider > 0)
        r.left = std::floor(fDivider);
    return r;
}

// At scale 1, bounds from 0 to 199 with a divider of 60.4 give a frame starting at 60 and a field
// from 62 to 197. A control too small for its frame gets a field of zero width or height, not an
// inverted rectangle.
void BTextControl::_LayoutField()
{
    BRect field = _FieldFrame();
    field.InsetBy(kit::scaled(kFrameInset), kit::scaled(kFrameInset));
    if (field.right < field.left)
        field.right = field.left;
    if (field.bottom < field.top)
        field.bottom = field.top;
    BRect now = fText->Frame();
    if (now == field)
        return;
    fText->MoveTo(field.LeftTop());
    fText->ResizeTo(field.Width(), field.Height());
}

void BTextControl::Draw(BRect)
{
    // The layout may have moved the control from another thread.
    BRect field = _FieldFrame();
    if (fText->Frame() != field.InsetByCopy(kit::scaled(kFrameInset), kit::scaled(kFrameInset)))
        _LayoutField();
    // The focus look needs an active window too, which is why WindowActivated invalidates the
    // control.
    bool focused = fText->LooksFocused() && Window() != NULL && Window()->IsActive();
    kit::look::DrawTextFieldFrame(this, field, IsEnabled(), focused);
    const char* label = Label();
    // With a divider at 100, a gap of 6 and a label 40 wide, right alignment starts the label at
    // 54 and centring at 27.
    if (label != NULL && fDivider > 0) {
        float width = StringWidth(label);
        float x = 0;
        if (fLabelAlign == B_ALIGN_RIGHT)
            x = fDivider - kit::scaled(kLabelGap) - width;
        else if (fLabelAlign == B_ALIGN_CENTER)
            x = std::floor((fDivider - kit::scaled(kLabelGap) - width) / 2);
        kit::look::DrawLabel(this, label, BPoint(x, kit::look::CenteredBaseline(this, Bounds())),
                             IsEnabled());
    }
}

// Reached by clicks on the label or the frame; the field handles those on its own area.
void BTextControl::MouseDown(BPoint where)
{
    if (IsEnabled())
        fText->MakeFocus(true);
}

void BTextControl::GetPreferredSize(float* width, float* height)
{
    float labelWidth = 0;
    if (Label() != NULL && fDivider > 0)
        labelWidth = std::max(fDivider, std::ceil(StringWidth(Label())) + kit::scaled(kLabelGap));
    // Room for 20 zeros, plus the frame and a text margin on both sides. A BRect's width is one
    // less than its pixel count, hence the - 1 below: 210 pixels are reported as 209.
    float w = labelWidth + std::ceil(StringWidth("0") * 20) +
              2 * (kit::scaled(kFrameInset) + kit::scaled(3));
    float h = kit::look::LineHeight(this) + 2 * kit::scaled(kFrameInset) + kit::scaled(4);
    if (width != NULL)
        *width = w - 1;
    if (height != NULL)
        *height = h - 1;
}

void BTextControl::_Committed(bool)
{
    if (!fText->Changed())
        return;
    // Marked before the message goes out, so that Enter followed by leaving the field sends one
    // message, not two.
    fText->MarkCommitted();
    Invoke();
}

void BTextControl::_Modified()
{
    if (fModificationMessage != NULL)
        Invoke(fModificationMessage);
}
