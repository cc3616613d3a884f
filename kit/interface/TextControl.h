// BTextControl: an optional label left of the divider and an editable text
// field (a BTextView) right of it. The control's message is sent when the
// user commits a changed text: Enter, or leaving the field after a change.
#pragma once

#include <Control.h>

class BTextView;
class TextControlInput; // the field, private to the control

class BTextControl : public BControl
{
public:
    // label and initialText may be NULL.
    BTextControl(BRect frame, const char* name, const char* label, const char* initialText,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    virtual void SetText(const char* text);
    const char* Text() const;
    // The x where the field begins; 0 or less: at the control's left edge
    // (no label area).
    virtual void SetDivider(float position);
    float Divider() const { return fDivider; }
    void SetAlignment(alignment label, alignment text);
    BTextView* TextView() const;
    // Sent (a copy) on every change the user makes; owned. NULL: none.
    void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return fModificationMessage; }

    void SetLabel(const char* label) override;
    void SetEnabled(bool enabled) override;
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;
    void MakeFocus(bool focus = true) override; // gives the focus to the field

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void FrameResized(float width, float height) override;
    // One line of text plus the field's frame; a width for some 20
    // characters plus the label.
    void GetPreferredSize(float* width, float* height) override;

private:
    friend class TextControlInput;

    void _LayoutField();
    BRect _FieldFrame() const; // the bevelled frame around the text view
    void _Committed(bool byEnter);
    void _Modified();

    TextControlInput* fText;
    float fDivider;
    alignment fLabelAlign = B_ALIGN_LEFT;
    BMessage* fModificationMessage = NULL;
    bool fNavigable = false; // the field's B_NAVIGABLE, taken away while disabled
};
