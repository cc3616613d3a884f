// BMenuField: an optional label and a pop-up button that shows the label of
// its super-item (MenuItem(), which is also menu->Superitem()); a click (or
// Space/Down when focused) opens the menu under the field. A field that is
// not of fixed size resizes itself to fit a new label, and with
// B_FRAME_EVENTS that is reported as FrameResized.
#pragma once

#include <String.h>
#include <View.h>

class BMenu;
class BMenuItem;

namespace kit
{
class MenuSession;
}

class BMenuField : public BView
{
public:
    // Takes ownership of menu. label may be NULL.
    BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
               uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    BMenuField(BRect frame, const char* name, const char* label, BMenu* menu, bool fixedSize,
               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
               uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BMenuField() override;

    BMenu* Menu() const { return fMenu; }
    BMenuItem* MenuItem() const { return fItem; }
    virtual void SetLabel(const char* label);
    const char* Label() const; // NULL without a label
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    // The x where the pop-up button begins; 0: no label area.
    virtual void SetDivider(float position);
    float Divider() const { return fDivider; }
    void SetAlignment(alignment label);
    alignment Alignment() const { return fAlign; }

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void SetViewColor(rgb_color color) override;
    using BView::SetViewColor;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void MessageReceived(BMessage* message) override;
    void WindowActivated(bool active) override;
    // The divider plus the current item's label and the button's frame.
    void GetPreferredSize(float* width, float* height) override;

private:
    friend class BMenuItem;
    friend class kit::MenuSession;

    void _Init(const char* label, BMenu* menu, bool fixedSize);
    void _ItemLabelChanged();
    BRect _ButtonFrame() const;
    void _Open(bool byKeyboard);

    BString fLabel;
    bool fHasLabel = false;
    BMenu* fMenu = NULL;
    BMenuItem* fItem = NULL;
    float fDivider = 0;
    alignment fAlign = B_ALIGN_LEFT;
    bool fFixedSize = false;
    bool fEnabled = true;
    bool fViewColorSet = false;
    kit::MenuSession* fSession = NULL;
    bool fPressed = false; // the press that opened the menu is held
    bool fDragged = false;
};
