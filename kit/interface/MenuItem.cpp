/*
 * Keeps the state of one menu entry and sends its message when it is chosen. Setters compare
 * first, then tell the surroundings: _Changed() reaches the field that shows the item and the menu
 * that holds it, while changes of shortcut, target or message make the menu renew its shortcuts.
 * Invoke() works on a copy of the message and finds a window itself when the item has no target.
 */
#include "MenuItem.h"

#include <cmath>

#include <Menu.h>
#include <MenuField.h>
#include <Message.h>
#include <Window.h>

#include "MenuSession.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, NULL, NULL), fLabel(label != NULL ? label : ""), fShortcut(shortcut),
      fModifiers(modifiers)
{
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BInvoker(message, NULL, NULL), fSubmenu(submenu)
{
    if (submenu != NULL) {
        fLabel = submenu->Name() != NULL ? submenu->Name() : "";
        // The submenu points back at its item; Supermenu() and the search for a window climb along
        // this link.
        submenu->fSuperitem = this;
    }
}

BMenuItem::BMenuItem() : fSeparator(true)
{
    // A separator is disabled from the start, so code that looks for an enabled entry skips it
    // without a special case.
    fEnabled = false;
}

BMenuItem::~BMenuItem()
{
    // The menu is told while the item is still whole, before its submenu goes.
    if (fSuper != NULL)
        fSuper->_ItemRemoved(this);
    if (fSubmenu != NULL) {
        // Cut first, so the submenu's destructor finds no link to an item that is half destroyed.
        fSubmenu->fSuperitem = NULL;
        delete fSubmenu;
    }
}

void BMenuItem::SetLabel(const char* label)
{
    BString next(label != NULL ? label : "");
    if (next == fLabel)
        return;
    fLabel = next;
    _Changed();
}

void BMenuItem::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    if (fSubmenu != NULL)
        fSubmenu->SetEnabled(enabled);
    _Changed();
}

bool BMenuItem::IsEnabled() const
{
    if (!fEnabled)
        return false;
    // A disabled menu disables its items without touching their own flags, which count again once
    // the menu is enabled.
    return fSuper == NULL || fSuper->IsEnabled();
}

void BMenuItem::SetMarked(bool marked)
{
    if (marked == fMarked)
        return;
    fMarked = marked;
    // In radio mode one mark at a time.
    if (marked && fSuper != NULL && fSuper->IsRadioMode()) {
        for (BMenuItem* other : fSuper->fItems)
            if (other != this && other->fMarked) {
                // The flag is cleared directly; each item that loses its mark still reports its
                // own change, so it is redrawn.
                other->fMarked = false;
                other->_Changed();
            }
    }
    _Changed();
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
    if (shortcut == fShortcut && modifiers == fModifiers)
        return;
    fShortcut = shortcut;
    fModifiers = modifiers;
    if (fSuper != NULL)
        fSuper->_ShortcutsChanged();
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers != NULL)
        *modifiers = fModifiers;
    return fShortcut;
}

void BMenuItem::_Changed()
{
    if (fField != NULL)
        fField->_ItemLabelChanged();
    if (fSuper != NULL)
        fSuper->_ItemChanged(this);
}

void BMenuItem::GetContentSize(float* width, float* height)
{
    BFont font(be_plain_font);
    if (fSuper != NULL)
        fSuper->GetFont(&font);
    font_height fh;
    font.GetHeight(&fh);
    if (width != NULL)
        *width = std::ceil(font.StringWidth(fLabel.String()));
    if (height != NULL)
        *height = std::ceil(fh.ascent + fh.descent + fh.leading);
}

status_t BMenuItem::Invoke(BMessage* message)
{
    // A message passed in replaces the item's own for this call.
    BMessage* model = message != NULL ? message : Message();
    if (model == NULL)
        return B_BAD_VALUE;
    if (!IsEnabled())
        return B_NOT_ALLOWED;
    BMessage copy(*model);
    copy.RemoveName("index");
    // Any "index" already in the message is replaced by the item's present place; an item in no
    // menu, such as a field's own, sends 0.
    copy.AddInt32("index", fSuper != NULL ? fSuper->IndexOf(this) : 0);
    if (Messenger().IsValid())
        return BInvoker::Invoke(&copy);
    // No target of its own: the window of the bar or field the menu is in.
    BWindow* window = kit::MenuSession::WindowOf(fSuper);
    if (window == NULL)
        return B_BAD_VALUE;
    // BInvoker is bypassed on this path, so "when" and "source" are added here by hand, replacing
    // old values.
    copy.RemoveName("when");
    copy.AddInt64("when", system_time());
    copy.RemoveName("source");
    copy.AddPointer("source", InvokerSource());
    return BMessenger(window).SendMessage(&copy);
}

status_t BMenuItem::SetTarget(const BHandler* handler, const BLooper* looper)
{
    status_t status = BInvoker::SetTarget(handler, looper);
    if (fSuper != NULL)
        fSuper->_ShortcutsChanged();
    return status;
}

status_t BMenuItem::SetTarget(BMessenger messenger)
{
    status_t status = BInvoker::SetTarget(messenger);
    if (fSuper != NULL)
        fSuper->_ShortcutsChanged();
    return status;
}

status_t BMenuItem::SetMessage(BMessage* message)
{
    status_t status = BInvoker::SetMessage(message);
    if (fSuper != NULL)
        fSuper->_ShortcutsChanged();
    return status;
}

BSeparatorItem::BSeparatorItem() : BMenuItem() {}

BSeparatorItem::~BSeparatorItem() {}

void BSeparatorItem::SetEnabled(bool) {}
