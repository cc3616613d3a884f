/*
 * Draws a label and a pop-up button, and runs a MenuSession that shows the menu under the button.
 * _Init() wraps the menu in an item of the field's own, whose label is the button's text; when
 * that label changes, the item calls back to _ItemLabelChanged(). Mouse and key hooks open the
 * session through _Open() while it is closed, and feed it or close it while it is open. Answers
 * from the pop-up windows arrive as messages, so MessageReceived() must offer each message to the
 * session first.
 */
#include "MenuField.h"

#include <cmath>

#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include <Font.h>

#include "ControlLook.h"
#include "MenuSession.h"

namespace
{
const float kLabelGap = 8;   // between a label and the button
const float kTextInset = 8;  // the item's label inside the button
const float kArrowArea = 22; // the pop-up mark at the button's right
} // namespace

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
                       uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags)
{
    _Init(label, menu, true);
}

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
                       bool fixedSize, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags)
{
    _Init(label, menu, fixedSize);
}

void BMenuField::_Init(const char* label, BMenu* menu, bool fixedSize)
{
    BView::SetViewColor(kit::look::Panel());
    SetLowColor(kit::look::Panel());
    fHasLabel = label != NULL;
    fLabel = label != NULL ? label : "";
    // The divider is measured once from the first label. With a label 40 wide and an unscaled gap
    // of 8 the button starts at x 48; without a label it starts at 0.
    fDivider = fHasLabel ? std::ceil(StringWidth(label)) + kit::scaled(kLabelGap) : 0;
    fFixedSize = fixedSize;
    fMenu = menu;
    if (menu != NULL) {
        fItem = new BMenuItem(menu);
        // The back pointer lets the item report label changes to this field, as it sits in no menu
        // that could pass them on.
        fItem->fField = this;
        BMenuItem* marked = menu->FindMarked();
        // Written straight to the item's fLabel: SetLabel() would end in _ItemLabelChanged() and
        // resize a field that is still being built.
        if (marked != NULL && menu->IsLabelFromMarked())
            fItem->fLabel = marked->Label();
    }
}

BMenuField::~BMenuField()
{
    // The session goes first, while the menu and this view, which closing still uses, exist.
    delete fSession;
    if (fItem != NULL) {
        // Cleared before the delete so that the dying item can no longer call into this field.
        fItem->fField = NULL;
        delete fItem; // and with it the menu
    } else {
        // Without an item nothing else would own the menu.
        delete fMenu;
    }
}

void BMenuField::SetLabel(const char* label)
{
    fHasLabel = label != NULL;
    fLabel = label != NULL ? label : "";
    Invalidate();
}

const char* BMenuField::Label() const
{
    return fHasLabel ? fLabel.String() : NULL;
}

void BMenuField::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    if (!enabled) {
        if (fSession != NULL)
            fSession->Close();
        // Goes to the base class directly, since dropping the focus needs none of the checks in
        // MakeFocus() below.
        if (IsFocus())
            BView::MakeFocus(false);
        SetFlags(Flags() & ~B_NAVIGABLE);
    } else {
        SetFlags(Flags() | B_NAVIGABLE);
    }
    Invalidate();
}

void BMenuField::SetDivider(float position)
{
    fDivider = std::max(0.0f, std::floor(position));
    Invalidate();
}

void BMenuField::SetAlignment(alignment label)
{
    fAlign = label;
    Invalidate();
}

void BMenuField::AttachedToWindow()
{
    // A colour set by the caller wins over the parent's, and a transparent parent has no colour
    // worth taking.
    if (!fViewColorSet && Parent() != NULL && Parent()->ViewColor() != B_TRANSPARENT_COLOR) {
        BView::SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
}

void BMenuField::DetachedFromWindow()
{
    if (fSession != NULL)
        fSession->Close();
}

void BMenuField::SetViewColor(rgb_color color)
{
    fViewColorSet = true;
    BView::SetViewColor(color);
}

BRect BMenuField::_ButtonFrame() const
{
    BRect r = Bounds();
    // A divider beyond the right edge gives a button of no width rather than an invalid rectangle.
    r.left = std::min(r.right, r.left + fDivider);
    return r;
}

void BMenuField::Draw(BRect)
{
    BRect button = _ButtonFrame();
    bool open = fSession != NULL && fSession->IsOpen();
    kit::look::DrawButton(this, button, open, false, fEnabled);
    float baseline = kit::look::CenteredBaseline(this, Bounds());
    if (fHasLabel && fDivider > 0) {
        float width = StringWidth(fLabel.String());
        float x = 0;
        // With a divider of 100, a gap of 8 and a label 40 wide, right alignment gives x 52 and
        // centring gives x 26.
        if (fAlign == B_ALIGN_RIGHT)
            x = fDivider - kit::scaled(kLabelGap) - width;
        else if (fAlign == B_ALIGN_CENTER)
            x = std::floor((fDivider - kit::scaled(kLabelGap) - width) / 2);
        kit::look::DrawLabel(this, fLabel.String(), BPoint(x, baseline), fEnabled);
    }
    float textLeft = button.left + kit::scaled(kTextInset);
    float textRight = button.right - kit::scaled(kArrowArea);
    if (fItem != NULL) {
        char label[1024];
        kit::look::TruncateEnd(this, fItem->Label(), textRight - textLeft, label, sizeof label);
        kit::look::DrawLabel(this, label, BPoint(textLeft, baseline), fEnabled);
        // The focus line is left out while the menu is open, because the session then borrows the
        // focus and the pop-up shows the selection.
        if (fEnabled && IsFocus() && !open && Window() != NULL && Window()->IsActive())
            kit::look::DrawFocusLine(this, textLeft, textLeft + StringWidth(label) - 1, baseline);
    }
    // The pop-up mark, set off from the text by a groove.
    float grooveX = button.right - kit::scaled(kArrowArea) + kit::scaled(4);
    rgb_color base = kit::look::Panel();
    const float t = kit::look::Thickness(), inset = kit::scaled(4);
    SetHighColor(tint_color(base, B_DARKEN_1_TINT));
    FillRect(BRect(grooveX, button.top + inset, grooveX + t - 1, button.bottom - inset));
    SetHighColor(tint_color(base, B_LIGHTEN_MAX_TINT));
    FillRect(BRect(grooveX + t, button.top + inset, grooveX + 2 * t - 1, button.bottom - inset));
    // The arrow is centred between the end of the two-line groove and the button's right frame, on
    // whole pixels.
    float cx = std::floor((grooveX + 2 * t + button.right - 2 * t) / 2);
    float cy = std::floor((button.top + button.bottom) / 2);
    const float ax = kit::scaled(4), ay = kit::scaled(2);
    kit::look::DrawArrow(this, BRect(cx - ax, cy - ay, cx + ax, cy + ay), kit::look::kArrowDown,
                         kit::look::Text(fEnabled));
}

void BMenuField::_Open(bool byKeyboard)
{
    if (fMenu == NULL || Window() == NULL)
        return;
    // One session is made at the first opening and used again for later ones, so its closed hook
    // is set just once.
    if (fSession == NULL) {
        fSession = new kit::MenuSession(this, this);
        fSession->closed = [this]() {
            SetEventMask(0);
            Invalidate();
        };
    }
    BRect button = _ButtonFrame();
    // The marked item starts selected, so Up and Down go on from it.
    bool select = byKeyboard || fMenu->FindMarked() != NULL;
    // Width() is one less than the number of pixels covered, hence the 1 added to make the pop-up
    // at least as wide as the button.
    fSession->Open(fMenu, ConvertToScreen(button), button.Width() + 1, select);
    // Brings pointer events from outside the view, so a press elsewhere can close the menu. Set
    // after Open(), which first closes a session still open; the closed hook would reset the mask
    // to 0.
    SetEventMask(B_POINTER_EVENTS);
    Invalidate();
}

void BMenuField::MouseDown(BPoint where)
{
    bool open = fSession != NULL && fSession->IsOpen();
    // Forgets the earlier press, so the release that follows a closing press is ignored by
    // MouseUp().
    fPressed = false;
    if (open) {
        // Whether on the button or elsewhere in the window: a press closes.
        fSession->Close();
        return;
    }
    if (!fEnabled || !_ButtonFrame().Contains(where))
        return;
    fPressed = true;
    fDragged = false;
    _Open(false);
}

void BMenuField::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (fSession == NULL || !fSession->IsOpen() || !fPressed)
        return;
    BPoint screen = ConvertToScreen(where);
    if (!Bounds().Contains(where)) {
        // Remembers that the pointer left the field. This tells a drag from a plain click when the
        // button is released.
        fDragged = true;
        fSession->PointerAt(screen, false);
    }
}

void BMenuField::MouseUp(BPoint where)
{
    if (fSession == NULL || !fSession->IsOpen() || !fPressed)
        return;
    fPressed = false;
    BPoint screen = ConvertToScreen(where);
    // A release over a pop-up chooses there. After a drag, a release outside both field and
    // pop-ups closes the menu; a plain click on the button leaves it open for a second click.
    if (fSession->Contains(screen))
        fSession->PointerAt(screen, true);
    else if (fDragged && !Bounds().Contains(where))
        fSession->Close();
}

void BMenuField::KeyDown(const char* bytes, int32 numBytes)
{
    int32 mods = 0;
    if (Window()->CurrentMessage() != NULL)
        Window()->CurrentMessage()->FindInt32("modifiers", &mods);
    if (fSession != NULL && fSession->IsOpen()) {
        // An open session gets the keys first; a key it does not use goes on to BView.
        if (fSession->KeyDown(bytes, numBytes, (uint32)mods))
            return;
    } else if (numBytes == 1 && fEnabled &&
               (bytes[0] == B_SPACE || bytes[0] == B_DOWN_ARROW || bytes[0] == B_UP_ARROW)) {
        _Open(true);
        return;
    }
    BView::KeyDown(bytes, numBytes);
}

void BMenuField::MakeFocus(bool focus)
{
    if (focus && !fEnabled)
        return;
    bool was = IsFocus();
    BView::MakeFocus(focus);
    if (was != IsFocus() || !focus)
        Invalidate();
}

void BMenuField::MessageReceived(BMessage* message)
{
    if (fSession != NULL && fSession->HandleMessage(message))
        return;
    BView::MessageReceived(message);
}

void BMenuField::WindowActivated(bool active)
{
    if (!active && fSession != NULL)
        fSession->OwnerDeactivated();
    Invalidate();
}

void BMenuField::_ItemLabelChanged()
{
    if (!fFixedSize) {
        float w, h;
        GetPreferredSize(&w, &h);
        ResizeTo(w, Bounds().Height());
    }
    Invalidate();
}

void BMenuField::GetPreferredSize(float* width, float* height)
{
    float labelWidth = fDivider;
    float itemWidth = fItem != NULL ? std::ceil(StringWidth(fItem->Label())) : 0;
    // The parts in order are divider, left inset, text, a gap of 6 and the arrow area. Unscaled,
    // with no label and text 50 wide, that is 0 + 8 + 50 + 6 + 22 = 86 pixels, returned as 85
    // because frames count right minus left.
    float w =
        labelWidth + kit::scaled(kTextInset) + itemWidth + kit::scaled(6) + kit::scaled(kArrowArea);
    float h = kit::look::LineHeight(this) + kit::scaled(8);
    if (width != NULL)
        *width = w - 1;
    if (height != NULL)
        *height = h - 1;
}
