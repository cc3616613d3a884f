// BButton: a push button. Pressed while the mouse button is held over it,
// invoked on a release inside; Space (when focused) and Enter (when it is
// the window's default button) press it too.
#pragma once

#include <Control.h>

class BButton : public BControl
{
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    // From the label and the font; at least the usual button width.
    void GetPreferredSize(float* width, float* height) override;

    // The default button is drawn with a heavier frame and pressed by Enter
    // anywhere in the window. Before the button is in a window the wish is
    // kept and applied when it is attached.
    virtual void MakeDefault(bool isDefault);
    bool IsDefault() const;

    status_t Invoke(BMessage* message = NULL) override;

private:
    void _Flash(); // the pressed look for a moment, for key presses

    bool fDefault = false;
};
