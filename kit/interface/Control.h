// BControl: a view with a label, an int32 value and an enabled state that
// sends its model message (a BInvoker) when the user operates it.
#pragma once

#include <Invoker.h>
#include <String.h>
#include <View.h>

enum {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker
{
public:
    // Takes ownership of message. label may be NULL (no label).
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    // Makes the window the target when no target was set, and takes the
    // parent's view colour unless one was set. Derived classes call it.
    void AttachedToWindow() override;
    // Redraws, so that the focus mark follows the focus.
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;
    void SetViewColor(rgb_color color) override;
    using BView::SetViewColor;

    // Stores the value and redraws when it changed.
    virtual void SetValue(int32 value);
    int32 Value() const { return fValue; }
    virtual void SetLabel(const char* label);
    // NULL when the control has no label.
    const char* Label() const;
    // A disabled control is drawn greyed, takes no input and is skipped by
    // keyboard navigation.
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

    // Sends a copy of message (or of the model message) with "be:value"
    // (int32) and, through BInvoker, "when" and "source" (this control).
    status_t Invoke(BMessage* message = NULL) override;

protected:
    const void* InvokerSource() const override { return this; }
    // Sets the value without redrawing.
    void SetValueNoUpdate(int32 value) { fValue = value; }
    bool IsTracking() const { return fTracking; }
    void SetTracking(bool tracking) { fTracking = tracking; }
    // True while the keyboard focus mark is to be drawn.
    bool ShowsFocus() const;

private:
    BString fLabel;
    bool fHasLabel;
    int32 fValue = 0;
    bool fEnabled = true;
    bool fTracking = false;
    bool fViewColorSet = false;
    bool fWasNavigable = false; // B_NAVIGABLE taken away while disabled
};
