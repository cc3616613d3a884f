// BMenu: a list of BMenuItems. A menu in a row (a BMenuBar) is a view of its
// window; a menu in a column opens, when its title in a bar or its field is
// clicked, as a pop-up window of the kit placed below the title. A pop-up
// works with the mouse (click, or press-drag-release) and the keyboard (Up,
// Down, Home, End, Enter, Escape; Left/Right go to the neighbouring menu of
// a bar); a menu longer than the screen scrolls (arrows at its ends, the
// wheel, the keys). Choosing an item invokes it in the thread of the window
// the bar or field is in.
#pragma once

#include <utility>
#include <vector>

#include <String.h>
#include <View.h>

class BMenuItem;
class BMenuField;
class BMessenger;

enum menu_layout {
    B_ITEMS_IN_ROW = 0,
    B_ITEMS_IN_COLUMN,
    B_ITEMS_IN_MATRIX,
};

namespace kit
{
class MenuSession;
struct MenuAccess;
} // namespace kit

class BMenu : public BView
{
public:
    BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    // Deletes the items (and with them their submenus).
    ~BMenu() override;

    // The menu takes ownership of the item. False for NULL, an item that is
    // in a menu already, or a bad index.
    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    // Adds an item that opens submenu, labelled with the submenu's name.
    bool AddItem(BMenu* submenu);
    bool AddItem(BMenu* submenu, int32 index);
    bool AddSeparatorItem();
    // The caller gets the item back and must delete it.
    bool RemoveItem(BMenuItem* item);
    BMenuItem* RemoveItem(int32 index);
    bool RemoveItems(int32 index, int32 count, bool deleteItems = false);
    // Removes the item of this submenu and deletes it, but not the submenu.
    bool RemoveItem(BMenu* submenu);

    BMenuItem* ItemAt(int32 index) const;
    BMenu* SubmenuAt(int32 index) const;
    int32 CountItems() const { return (int32)fItems.size(); }
    int32 IndexOf(BMenuItem* item) const;
    int32 IndexOf(BMenu* submenu) const;
    // Searched at every depth.
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindItem(uint32 command) const;
    BMenuItem* FindMarked();
    int32 FindMarkedIndex();

    status_t SetTargetForItems(BHandler* target);
    status_t SetTargetForItems(BMessenger messenger);
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;

    // In radio mode choosing an item marks it and unmarks the others.
    virtual void SetRadioMode(bool on);
    bool IsRadioMode() const { return fRadioMode; }
    // The super-item (a bar title, a field's label) takes the label of the
    // chosen item. Turns radio mode on.
    virtual void SetLabelFromMarked(bool on);
    bool IsLabelFromMarked() const { return fLabelFromMarked; }

    // The item that shows this menu in its supermenu, bar or field.
    BMenuItem* Superitem() const { return fSuperitem; }
    BMenu* Supermenu() const;
    menu_layout Layout() const { return fLayout; }

    // A menu that is a view in a window (a bar) draws its items and opens
    // them; these hooks do that.
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(BMessage* message) override;
    void WindowActivated(bool active) override;
    void GetPreferredSize(float* width, float* height) override;

protected:
    BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout,
          bool resizeToFit);

    // Frames of the items as this menu lays them out, in its coordinates.
    void LayoutItems();
    bool IsResizeToFit() const { return fResizeToFit; }
    // Called after an item was added, removed or changed (label, marks).
    virtual void ItemsChanged();
    // The menu whose view is in a window and runs the pop-ups (a bar), or
    // NULL.
    BMenu* RootMenu();

private:
    friend class BMenuItem;
    friend class BMenuField;
    friend class BMenuBar;
    friend class kit::MenuSession;
    friend struct kit::MenuAccess;

    void _Init();
    bool _AddItem(BMenuItem* item, int32 index);
    void _ItemRemoved(BMenuItem* item);
    void _ItemChanged(BMenuItem* item);
    void _ShortcutsChanged();
    void _Chosen(BMenuItem* item);
    int32 _ItemAt(BPoint where) const;
    void _RegisterShortcuts();
    void _CollectShortcuts(std::vector<BMenuItem*>* items);
    void _OpenTitle(int32 index, bool byKeyboard);
    void _CloseMenus();

    std::vector<BMenuItem*> fItems;
    menu_layout fLayout;
    bool fRadioMode = false;
    bool fLabelFromMarked = false;
    bool fEnabled = true;
    bool fResizeToFit = false;
    BMenuItem* fSuperitem = NULL;
    kit::MenuSession* fSession = NULL; // when this menu runs pop-ups
    int32 fHighlight = -1;             // the title shown open
    bool fPressed = false;             // a press that opened a title is held
    bool fDragged = false;             // ... and the pointer has left the title
    // Shortcuts this menu registered with its window (key, modifiers).
    std::vector<std::pair<uint32, uint32>> fShortcuts;
    BWindow* fShortcutWindow = NULL;
};
