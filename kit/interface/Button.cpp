/*
 * Draws a push button and turns clicks, Space and Enter into Invoke(). The control's value serves
 * only as the pressed look: it is on while the mouse holds the button or during _Flash(), and goes
 * off before the action runs. Which button is the default is decided by the window; fDefault keeps
 * the wish from MakeDefault() until AttachedToWindow() can pass it on.
 */
#include "Button.h"

#include <cmath>

#include <Message.h>
#include <Window.h>

#include <Font.h>

#include "ControlLook.h"

namespace
{
// Space between the label and the frame, and the usual smallest width.
const float kLabelPadding = 12;
const float kMinWidth = 75;
} // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() {}

void BButton::AttachedToWindow()
{
    BControl::AttachedToWindow();
    if (fDefault)
        Window()->SetDefaultButton(this);
}

void BButton::DetachedFromWindow()
{
    // Keeps the window from holding a pointer to a button that is leaving. fDefault is untouched,
    // so attaching it again restores the role.
    if (Window() != NULL && Window()->DefaultButton() == this)
        Window()->SetDefaultButton(NULL);
}

void BButton::Draw(BRect)
{
    BRect r = Bounds();
    bool pressed = Value() != 0;
    kit::look::DrawButton(this, r, pressed, IsDefault(), IsEnabled());
    const char* label = Label();
    if (label == NULL)
        return;
    float width = StringWidth(label);
    // Width() is one less than the pixel count, hence the + 1: a 40 pixel label in a 76 pixel
    // button starts 18 pixels in.
    float x = std::floor(r.left + (r.Width() + 1 - width) / 2);
    float baseline = kit::look::CenteredBaseline(this, r);
    if (pressed) {
        x += kit::look::Thickness();
        baseline += kit::look::Thickness();
    }
    kit::look::DrawLabel(this, label, BPoint(x, baseline), IsEnabled());
    if (ShowsFocus())
        kit::look::DrawFocusLine(this, x, x + width - 1, baseline);
}

void BButton::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    SetTracking(true);
    SetValue(B_CONTROL_ON);
    // Asks for pointer events outside the button too, so that a release elsewhere still reaches
    // MouseUp() and ends the tracking.
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!IsTracking())
        return;
    SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}

void BButton::MouseUp(BPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    bool inside = Bounds().Contains(where);
    // Only a release inside invokes, so dragging off cancels the click. The enabled state is
    // tested again because it may have changed during the press.
    SetValue(B_CONTROL_OFF);
    if (inside && IsEnabled())
        Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        if (IsEnabled()) {
            _Flash();
            Invoke();
        }
        // A disabled button also swallows these keys; they do not reach BControl.
        return;
    }
    BControl::KeyDown(bytes, numBytes);
}

void BButton::_Flash()
{
    // Show the pressed look before the action, so the user sees what Enter
    // or Space did.
    if (Window() == NULL)
        return;
    SetValue(B_CONTROL_ON);
    // Draws at once; otherwise the redraw would wait until this key is handled, when the value is
    // off again. The snooze then blocks the window's thread for 40 ms.
    Window()->UpdateIfNeeded();
    Sync();
    snooze(40000);
    SetValue(B_CONTROL_OFF);
}

void BButton::GetPreferredSize(float* width, float* height)
{
    float labelWidth = Label() != NULL ? std::ceil(StringWidth(Label())) : 0;
    // Before scaling, a 40 pixel label needs 40 + 24 + 4 = 68, so the minimum of 75 applies; a 60
    // pixel label gives 88.
    float w = std::max(kit::scaled(kMinWidth),
                       labelWidth + 2 * kit::scaled(kLabelPadding) + kit::scaled(4));
    float h = kit::look::LineHeight(this) + kit::scaled(10);
    if (width != NULL)
        *width = w - 1;
    if (height != NULL)
        *height = h - 1;
}

void BButton::MakeDefault(bool isDefault)
{
    fDefault = isDefault;
    BWindow* window = Window();
    if (window == NULL)
        return;
    // Giving up the role clears the window's default only if it is this button, so another
    // button's role is left alone.
    if (isDefault)
        window->SetDefaultButton(this);
    else if (window->DefaultButton() == this)
        window->SetDefaultButton(NULL);
}

bool BButton::IsDefault() const
{
    if (Window() != NULL)
        return Window()->DefaultButton() == this;
    return fDefault;
}

status_t BButton::Invoke(BMessage* message)
{
    return BControl::Invoke(message);
}
