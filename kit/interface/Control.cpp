/*
 * Keeps the label, value, enabled state and focus look that the controls share, and asks for a
 * redraw when one of them changes. Invoke reads the stored value at the moment of the call, so a
 * derived class must set the value before it invokes.
 */
#include "Control.h"

#include <Message.h>
#include <Window.h>

#include "ControlLook.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, NULL, NULL),
      fLabel(label != NULL ? label : ""), fHasLabel(label != NULL)
{
    // Calls the base class so that fViewColorSet stays false: this colour is a default that the
    // parent's may replace on attaching.
    BView::SetViewColor(kit::look::Panel());
    SetLowColor(kit::look::Panel());
    SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
}

BControl::~BControl() {}

void BControl::AttachedToWindow()
{
    if (!fViewColorSet && Parent() != NULL && Parent()->ViewColor() != B_TRANSPARENT_COLOR) {
        BView::SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
    if (!Messenger().IsValid())
        SetTarget(Window());
}

void BControl::SetViewColor(rgb_color color)
{
    fViewColorSet = true;
    BView::SetViewColor(color);
}

void BControl::MakeFocus(bool focus)
{
    // Only gaining the focus is refused while disabled; giving it up still goes through.
    if (focus && !fEnabled)
        return;
    bool was = IsFocus();
    BView::MakeFocus(focus);
    // Losing the focus: the window has moved it already.
    if (was != IsFocus() || !focus)
        Invalidate();
}

void BControl::WindowActivated(bool active)
{
    if (IsFocus())
        Invalidate();
}

bool BControl::ShowsFocus() const
{
    return fEnabled && IsFocus() && Window() != NULL && Window()->IsActive();
}

void BControl::SetValue(int32 value)
{
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

void BControl::SetLabel(const char* label)
{
    BString next(label != NULL ? label : "");
    // NULL and "" both store an empty string, so the flag is compared too.
    if (fHasLabel == (label != NULL) && next == fLabel)
        return;
    fLabel = next;
    fHasLabel = label != NULL;
    Invalidate();
}

const char* BControl::Label() const
{
    return fHasLabel ? fLabel.String() : NULL;
}

void BControl::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    // A disabled control is left out of keyboard navigation.
    if (!enabled) {
        // Remembered so that enabling does not make a control navigable that was not so before.
        fWasNavigable = (Flags() & B_NAVIGABLE) != 0;
        if (fWasNavigable)
            SetFlags(Flags() & ~B_NAVIGABLE);
        if (IsFocus())
            BView::MakeFocus(false);
    } else if (fWasNavigable) {
        SetFlags(Flags() | B_NAVIGABLE);
        fWasNavigable = false;
    }
    Invalidate();
}

status_t BControl::Invoke(BMessage* message)
{
    BMessage* model = message != NULL ? message : Message();
    if (model == NULL)
        return B_BAD_VALUE;
    BMessage copy(*model);
    // An entry already in the message would stay first and hide the new value from a reader of
    // index 0. Working on a copy leaves the model unchanged for the next call.
    copy.RemoveName("be:value");
    copy.AddInt32("be:value", fValue);
    return BInvoker::Invoke(&copy);
}
