/*
 * Implements menus as views that own a list of items, shown either as a row of titles or as a
 * column. Changes to the items funnel into a fresh layout and into the shortcut table, which the
 * menu attached to a window keeps for the whole tree below it. In a row, pointer and key events go
 * through a lazily created MenuSession that shows the submenus, while this view tracks the open
 * title, the pressed button and whether the press became a drag. A chosen item is marked, may
 * rename the superitem, and is then invoked.
 */
#include "Menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <AppDefs.h>
#include <Font.h>
#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

#include "ControlLook.h"
#include "MenuSession.h"

namespace
{
const float kTitlePadding = 8; // each side of a title in a bar
} // namespace

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fLayout(layout)
{
    _Init();
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout,
             bool resizeToFit)
    : BView(frame, name, resizingMode, flags), fLayout(layout), fResizeToFit(resizeToFit)
{
    _Init();
}

void BMenu::_Init()
{
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
    SetLowColor(ui_color(B_MENU_BACKGROUND_COLOR));
    SetFont(be_plain_font);
}

BMenu::~BMenu()
{
    // The session goes first, while the fields and items that its callbacks reach through this
    // menu still exist.
    delete fSession;
    fSession = NULL;
    if (fSuperitem != NULL && fSuperitem->fSubmenu == this)
        fSuperitem->fSubmenu = NULL;
    // The menu owns its items. Emptying fItems and clearing fSuper before each delete means that
    // an item being destroyed no longer appears to belong to this menu.
    std::vector<BMenuItem*> items;
    items.swap(fItems);
    for (BMenuItem* item : items) {
        item->fSuper = NULL;
        delete item;
    }
}

// ---- items ----------------------------------------------------------------

bool BMenu::_AddItem(BMenuItem* item, int32 index)
{
    // An item sits in at most one menu, and an index equal to the count appends. On false nothing
    // has changed and the caller still owns the item.
    if (item == NULL || item->fSuper != NULL || index < 0 || index > CountItems())
        return false;
    fItems.insert(fItems.begin() + index, item);
    item->fSuper = this;
    // Radio mode allows one mark, so a marked newcomer takes it from the others; an unmarked one
    // leaves the present mark alone.
    if (fRadioMode && item->fMarked) {
        for (BMenuItem* other : fItems)
            if (other != item)
                other->fMarked = false;
    }
    ItemsChanged();
    _ShortcutsChanged();
    return true;
}

bool BMenu::AddItem(BMenuItem* item)
{
    return _AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    return _AddItem(item, index);
}

bool BMenu::AddItem(BMenu* submenu)
{
    return AddItem(submenu, CountItems());
}

bool BMenu::AddItem(BMenu* submenu, int32 index)
{
    if (submenu == NULL || submenu->fSuperitem != NULL || index < 0 || index > CountItems())
        return false;
    BMenuItem* item = new BMenuItem(submenu);
    if (!_AddItem(item, index)) {
        // Both links are cut before the wrapper item is deleted, so a failed add leaves the
        // submenu intact and with the caller.
        item->fSubmenu = NULL;
        submenu->fSuperitem = NULL;
        delete item;
        return false;
    }
    return true;
}

bool BMenu::AddSeparatorItem()
{
    return AddItem(new BSeparatorItem());
}

// Detaches an item without deleting it, so whoever asked for the removal becomes its owner. The
// layout and shortcuts are refreshed only after the item has left the list, which keeps it out of
// both.
void BMenu::_ItemRemoved(BMenuItem* item)
{
    auto it = std::find(fItems.begin(), fItems.end(), item);
    if (it == fItems.end())
        return;
    fItems.erase(it);
    item->fSuper = NULL;
    ItemsChanged();
    _ShortcutsChanged();
}

bool BMenu::RemoveItem(BMenuItem* item)
{
    if (item == NULL || item->fSuper != this)
        return false;
    _ItemRemoved(item);
    return true;
}

// The caller takes over the returned item; an index out of range gives NULL and changes nothing.
BMenuItem* BMenu::RemoveItem(int32 index)
{
    BMenuItem* item = ItemAt(index);
    if (item != NULL)
        _ItemRemoved(item);
    return item;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
    if (index < 0 || count < 0 || index + count > CountItems())
        return false;
    for (int32 i = 0; i < count; i++) {
        // The index stays the same because each removal moves the following items down: removing 2
        // items at index 1 takes the old items 1 and 2. Without deleteItems, the caller needs its
        // own pointers to them.
        BMenuItem* item = RemoveItem(index);
        if (deleteItems)
            delete item;
    }
    return true;
}

// Undoes AddItem for a submenu: the wrapper item is deleted, but the links are cut first so that
// the submenu itself survives and returns to the caller.
bool BMenu::RemoveItem(BMenu* submenu)
{
    int32 index = IndexOf(submenu);
    if (index < 0)
        return false;
    BMenuItem* item = RemoveItem(index);
    item->fSubmenu = NULL;
    submenu->fSuperitem = NULL;
    delete item;
    return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return NULL;
    return fItems[index];
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
    BMenuItem* item = ItemAt(index);
    return item != NULL ? item->Submenu() : NULL;
}

int32 BMenu::IndexOf(BMenuItem* item) const
{
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : (int32)(it - fItems.begin());
}

int32 BMenu::IndexOf(BMenu* submenu) const
{
    // Plain items have a NULL fSubmenu, so without the NULL test a search for NULL would report
    // the first of them.
    for (int32 i = 0; i < CountItems(); i++)
        if (fItems[i]->fSubmenu == submenu && submenu != NULL)
            return i;
    return -1;
}

// Searches depth first: an item is compared before its own submenu is entered, and that submenu
// before the next item. With duplicate labels the first in this order is returned.
BMenuItem* BMenu::FindItem(const char* label) const
{
    if (label == NULL)
        return NULL;
    for (BMenuItem* item : fItems) {
        if (!item->IsSeparator() && strcmp(item->Label(), label) == 0)
            return item;
        if (item->Submenu() != NULL)
            if (BMenuItem* found = item->Submenu()->FindItem(label))
                return found;
    }
    return NULL;
}

// Follows the same depth-first order as the search by label; items without a message cannot match,
// but their submenus are still searched.
BMenuItem* BMenu::FindItem(uint32 command) const
{
    for (BMenuItem* item : fItems) {
        if (item->Message() != NULL && item->Message()->what == command)
            return item;
        if (item->Submenu() != NULL)
            if (BMenuItem* found = item->Submenu()->FindItem(command))
                return found;
    }
    return NULL;
}

BMenuItem* BMenu::FindMarked()
{
    for (BMenuItem* item : fItems)
        if (item->IsMarked())
            return item;
    return NULL;
}

// Gives -1 when nothing is marked, because FindMarked then returns NULL, which is not in the list.
// Submenus are not looked at.
int32 BMenu::FindMarkedIndex()
{
    return IndexOf(FindMarked());
}

// Every item is tried even after a failure, and the last error is the one returned. The shortcuts
// are registered again because each registration holds the target found at that time.
status_t BMenu::SetTargetForItems(BHandler* target)
{
    status_t result = B_OK;
    for (BMenuItem* item : fItems) {
        status_t s = item->SetTarget(target);
        if (s != B_OK)
            result = s;
    }
    _ShortcutsChanged();
    return result;
}

status_t BMenu::SetTargetForItems(BMessenger messenger)
{
    for (BMenuItem* item : fItems)
        item->SetTarget(messenger);
    _ShortcutsChanged();
    return B_OK;
}

void BMenu::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    ItemsChanged();
    _ShortcutsChanged();
}

// A menu counts as enabled only if each menu above it is too, so disabling one disables its whole
// subtree without touching the flags below.
bool BMenu::IsEnabled() const
{
    if (!fEnabled)
        return false;
    BMenu* super = Supermenu();
    return super == NULL || super->IsEnabled();
}

void BMenu::SetRadioMode(bool on)
{
    fRadioMode = on;
    if (!on)
        fLabelFromMarked = false;
}

// Taking the label from the marked item needs a single mark, so this switches radio mode on.
// Switching it off leaves radio mode as it is, whereas leaving radio mode also drops the label
// setting.
void BMenu::SetLabelFromMarked(bool on)
{
    fLabelFromMarked = on;
    if (on)
        fRadioMode = true;
}

BMenu* BMenu::Supermenu() const
{
    return fSuperitem != NULL ? fSuperitem->fSuper : NULL;
}

// Climbs from this menu to the nearest one attached to a window, which may be this menu itself.
// NULL means that the tree is not in a window and has nowhere to register shortcuts.
BMenu* BMenu::RootMenu()
{
    for (BMenu* m = this; m != NULL; m = m->Supermenu())
        if (m->Window() != NULL)
            return m;
    return NULL;
}

void BMenu::_ItemChanged(BMenuItem*)
{
    ItemsChanged();
    _ShortcutsChanged();
}

void BMenu::ItemsChanged()
{
    // A detached menu has nothing to lay out yet; AttachedToWindow does it later.
    if (Window() == NULL)
        return;
    LayoutItems();
    Invalidate();
}

// The mark and the superitem's label are updated before Invoke, so the menu already shows the
// choice when the message is sent.
void BMenu::_Chosen(BMenuItem* item)
{
    if (fRadioMode)
        item->SetMarked(true);
    if (fLabelFromMarked && fSuperitem != NULL)
        fSuperitem->SetLabel(item->Label());
    item->Invoke();
}

// ---- shortcuts ------------------------------------------------------------

void BMenu::_ShortcutsChanged()
{
    BMenu* root = RootMenu();
    if (root != NULL)
        root->_RegisterShortcuts();
}

// Gathers items in menu order, each ahead of its submenu's items; _RegisterShortcuts depends on
// that order to settle duplicate keys.
void BMenu::_CollectShortcuts(std::vector<BMenuItem*>* items)
{
    for (BMenuItem* item : fItems) {
        if (item->fShortcut != 0 && item->IsEnabled() && item->Message() != NULL)
            items->push_back(item);
        if (item->Submenu() != NULL)
            item->Submenu()->_CollectShortcuts(items);
    }
}

// Rebuilds the table from scratch: the pairs recorded last time are taken out of the window, then
// the current items are registered and their pairs recorded for the next rebuild.
void BMenu::_RegisterShortcuts()
{
    BWindow* window = Window();
    if (window == NULL)
        return;
    if (fShortcutWindow == window) {
        for (auto& s : fShortcuts)
            window->RemoveShortcut(s.first, s.second);
    }
    fShortcuts.clear();
    fShortcutWindow = window;
    std::vector<BMenuItem*> items;
    _CollectShortcuts(&items);
    // The first item with a key wins, as it comes first in the menus.
    for (size_t i = items.size(); i-- > 0;) {
        // Walking backwards registers the earliest item last, so that it replaces later ones: if
        // items 0 and 3 share a key, 3 is added first and 0 then overrides it.
        BMenuItem* item = items[i];
        // The step through uint8 keeps the key within 0 to 255; a negative character would
        // otherwise be sign-extended into a huge value.
        uint32 key = (uint32)(uint8)item->fShortcut;
        uint32 mods = item->fModifiers | B_COMMAND_KEY;
        // The message is copied so that adding "source" does not alter the item's own message.
        BMessage* message = new BMessage(*item->Message());
        message->AddPointer("source", item);
        BLooper* looper = NULL;
        BHandler* target = item->Messenger().IsValid() ? item->Target(&looper) : NULL;
        // A messenger can name a looper without a particular handler; the looper then serves as
        // the target. With neither, the shortcut is added without a target.
        if (target == NULL && looper != NULL)
            target = looper;
        if (target != NULL)
            window->AddShortcut(key, mods, message, target);
        else
            window->AddShortcut(key, mods, message);
        fShortcuts.push_back(std::make_pair(key, mods));
    }
}

// ---- the menu as a view ---------------------------------------------------

void BMenu::AttachedToWindow()
{
    LayoutItems();
    _RegisterShortcuts();
}

void BMenu::DetachedFromWindow()
{
    // The shortcuts stay with the window: the window may take the menu back
    // (a layout swapped out), and they hold no pointer to this menu.
    _CloseMenus();
}

// Recomputes every item's frame from the bounds and the current font; drawing and hit testing both
// rely on these frames.
void BMenu::LayoutItems()
{
    BRect b = Bounds();
    if (fLayout == B_ITEMS_IN_ROW) {
        float x = 2;
        for (BMenuItem* item : fItems) {
            // Frames include their last pixel, hence the - 1. At scale 1 a label 30.4 wide gives
            // 31 + 16 = 47, so the first frame spans 2 to 48 and the next starts at 49.
            float w = std::ceil(StringWidth(item->Label())) + 2 * kit::scaled(kTitlePadding);
            item->fFrame = BRect(x, b.top, x + w - 1, b.bottom);
            x += w;
        }
        return;
    }
    BFont font;
    GetFont(&font);
    kit::MenuMetrics metrics(font);
    float y = b.top;
    for (BMenuItem* item : fItems) {
        float h = item->IsSeparator() ? metrics.separatorHeight : metrics.itemHeight;
        item->fFrame = BRect(b.left, y, b.right, y + h - 1);
        y += h;
    }
}

// Returns -1 for separators as well as for empty space, so callers treat both as no item.
int32 BMenu::_ItemAt(BPoint where) const
{
    for (int32 i = 0; i < CountItems(); i++)
        if (fItems[i]->fFrame.Contains(where) && !fItems[i]->IsSeparator())
            return i;
    return -1;
}

void BMenu::Draw(BRect)
{
    // Laying out again here picks up a change of font or bounds that did not go through
    // ItemsChanged.
    LayoutItems();
    if (fLayout == B_ITEMS_IN_ROW) {
        bool enabled = IsEnabled();
        for (int32 i = 0; i < CountItems(); i++) {
            BMenuItem* item = fItems[i];
            BRect f = item->fFrame;
            bool open = i == fHighlight;
            bool itemEnabled = enabled && item->IsEnabled();
            if (open && itemEnabled) {
                SetHighColor(ui_color(B_MENU_SELECTED_BACKGROUND_COLOR));
                FillRect(f.InsetByCopy(0, 1));
            }
            SetHighColor(open && itemEnabled ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR)
                                             : kit::look::Text(itemEnabled));
            DrawString(item->Label(), BPoint(f.left + kit::scaled(kTitlePadding),
                                             kit::look::CenteredBaseline(this, f)));
        }
        return;
    }
    BFont font;
    GetFont(&font);
    kit::MenuMetrics metrics(font);
    for (int32 i = 0; i < CountItems(); i++)
        kit::draw_menu_entry(this, fItems[i]->fFrame, kit::menu_entry_of(fItems[i]),
                             i == fHighlight, metrics);
}

void BMenu::_OpenTitle(int32 index, bool byKeyboard)
{
    BMenuItem* item = ItemAt(index);
    // A title that cannot be opened closes whatever is open, so moving from an open title to a
    // disabled one leaves no menu showing.
    if (item == NULL || item->Submenu() == NULL || !item->IsEnabled() || Window() == NULL) {
        _CloseMenus();
        return;
    }
    if (fSession == NULL) {
        // One session is created on first use and then serves all titles until the menu is
        // destroyed, so its callbacks may capture this.
        fSession = new kit::MenuSession(this, this);
        fSession->closed = [this]() {
            fHighlight = -1;
            fPressed = false;
            SetEventMask(0);
            Invalidate();
        };
        fSession->switchMenu = [this](int direction) {
            int32 n = CountItems();
            int32 i = fHighlight;
            for (int32 k = 0; k < n; k++) {
                // Adding n keeps the remainder from going negative: with 3 titles, index 0 and
                // direction -1, (0 - 1 + 3) % 3 gives 2. The loop makes at most n steps, so it
                // ends even when no title can be opened.
                i = (i + direction + n) % n;
                if (fItems[i]->Submenu() != NULL && fItems[i]->IsEnabled()) {
                    _OpenTitle(i, true);
                    return;
                }
            }
        };
    }
    BRect anchor = ConvertToScreen(item->fFrame);
    // The closed callback clears fPressed, the highlight and the event mask. Saving the press and
    // setting the other two after Open keeps them right if switching titles runs that callback.
    bool pressed = fPressed;
    fSession->Open(item->Submenu(), anchor, 0, byKeyboard);
    fPressed = pressed;
    fHighlight = index;
    // With this mask the view also receives pointer events outside its bounds, which MouseDown,
    // MouseMoved and MouseUp need to close the menus or follow a drag into them.
    SetEventMask(B_POINTER_EVENTS);
    Invalidate();
}

void BMenu::_CloseMenus()
{
    if (fSession != NULL && fSession->IsOpen())
        fSession->Close();
    fHighlight = -1;
    fPressed = false;
}

void BMenu::MouseDown(BPoint where)
{
    bool open = fSession != NULL && fSession->IsOpen();
    if (!Bounds().Contains(where)) {
        // A press elsewhere in the window closes the menus; it does nothing
        // else.
        if (open)
            _CloseMenus();
        return;
    }
    int32 index = _ItemAt(where);
    if (fLayout != B_ITEMS_IN_ROW) {
        // A column menu shown in place: a click chooses.
        BMenuItem* item = ItemAt(index);
        if (item != NULL && item->IsEnabled() && item->Submenu() == NULL)
            _Chosen(item);
        return;
    }
    // A press on the title that is already open toggles it shut.
    if (open && index == fHighlight) {
        _CloseMenus();
        return;
    }
    // Set before _OpenTitle, which carries the press across the opening, so that a drag straight
    // from the title into the menu is followed.
    fPressed = true;
    fDragged = false;
    BMenuItem* item = ItemAt(index);
    if (item != NULL && item->Submenu() == NULL) {
        // A plain item in a bar is chosen at once.
        _CloseMenus();
        if (item->IsEnabled())
            _Chosen(item);
        return;
    }
    if (index >= 0)
        _OpenTitle(index, false);
    else
        _CloseMenus();
}

// While menus are open, passing over another title switches to it with or without the button held.
// Outside the bar, movement is passed to the session only during a press.
void BMenu::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (fSession == NULL || !fSession->IsOpen())
        return;
    if (Bounds().Contains(where)) {
        int32 index = _ItemAt(where);
        if (index >= 0 && index != fHighlight) {
            fDragged = fDragged || fPressed;
            _OpenTitle(index, false);
        }
        return;
    }
    if (!fPressed)
        return;
    fDragged = true;
    fSession->PointerAt(ConvertToScreen(where), false);
}

// Ends a press that opened a menu. A release over the menus is handed to the session as the final
// pointer position; one on the bar leaves the menu open, so a simple click on a title keeps it
// showing.
void BMenu::MouseUp(BPoint where)
{
    if (fSession == NULL || !fSession->IsOpen() || !fPressed)
        return;
    fPressed = false;
    BPoint screen = ConvertToScreen(where);
    if (fSession->Contains(screen)) {
        fSession->PointerAt(screen, true);
        return;
    }
    // Released away from the menus after a drag: nothing was chosen.
    if (fDragged && !Bounds().Contains(where))
        _CloseMenus();
}

void BMenu::KeyDown(const char* bytes, int32 numBytes)
{
    if (fSession != NULL && fSession->IsOpen()) {
        // The modifiers come from the message being handled and stay 0 when there is none or it
        // lacks the field.
        uint32 mods = 0;
        int32 m = 0;
        if (Window()->CurrentMessage() != NULL &&
            Window()->CurrentMessage()->FindInt32("modifiers", &m) == B_OK)
            mods = (uint32)m;
        // Keys that the session does not use continue to the ordinary view handling.
        if (fSession->KeyDown(bytes, numBytes, mods))
            return;
    }
    BView::KeyDown(bytes, numBytes);
}

void BMenu::MessageReceived(BMessage* message)
{
    if (fSession != NULL && fSession->HandleMessage(message))
        return;
    BView::MessageReceived(message);
}

void BMenu::WindowActivated(bool active)
{
    if (!active && fSession != NULL)
        fSession->OwnerDeactivated();
}

void BMenu::GetPreferredSize(float* width, float* height)
{
    float w = 0, h = 0;
    if (fLayout == B_ITEMS_IN_ROW) {
        // Stands for the 2 pixels that LayoutItems leaves before the first title and the same
        // after the last.
        w = 4;
        for (BMenuItem* item : fItems)
            w += std::ceil(StringWidth(item->Label())) + 2 * kit::scaled(kTitlePadding);
        h = kit::look::LineHeight(this) + kit::scaled(6);
    } else {
        std::vector<kit::MenuEntry> entries;
        for (BMenuItem* item : fItems)
            entries.push_back(kit::menu_entry_of(item));
        BFont font;
        GetFont(&font);
        kit::MenuMetrics(font).Measure(font, entries, &w, &h);
    }
    // Sizes follow the frame convention of extent minus one: titles of 47 and 39 give 4 + 47 + 39
    // = 90, reported as 89. Either pointer may be NULL.
    if (width != NULL)
        *width = w - 1;
    if (height != NULL)
        *height = h - 1;
}
