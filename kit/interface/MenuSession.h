// The running of open menus, private to the kit. A MenuSession lives in the
// thread of the window that holds the bar or field (its owner) and keeps the
// stack of open pop-ups. Each pop-up is a borderless window of its own
// (MenuWindow) that draws a copy of the menu's items and reports the
// pointer's doings to the owner by messages; the owner decides and invokes.
// Neither side ever locks the other: only messages pass between them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Messenger.h>
#include <Rect.h>

class BHandler;
class BMenu;
class BMenuItem;
class BMessage;
class BView;
class BWindow;

namespace kit
{

// Messages between pop-ups and their owner.
enum {
    kMsgMenuHovered = '_kMH',   // pop-up -> owner: "index", "rect" (screen, of the item)
    kMsgMenuChosen = '_kMC',    // pop-up -> owner: "index"
    kMsgMenuKey = '_kMK',       // pop-up -> owner: a key the pop-up got: "bytes", "modifiers"
    kMsgMenuLost = '_kML',      // pop-up -> owner: it lost the activation, or is not active
    kMsgMenuOwnerLost = '_kMO', // owner -> pop-up: the owner lost the activation
    kMsgMenuSelect = '_kMS',    // owner -> pop-up: "index"
    kMsgMenuPointer = '_kMP',   // owner -> pop-up: "screen" (point), "release" (bool)
};
// Every message carries "kit:level" and "kit:token" (int32), so that news
// from a pop-up that is already being closed is ignored.

// What a pop-up shows of one item.
struct MenuEntry {
    std::string label;
    std::string shortcut; // "Ctrl+S"
    bool enabled = true;
    bool marked = false;
    bool separator = false;
    bool submenu = false;
};

// Geometry shared by pop-ups and menus drawn in a column.
struct MenuMetrics {
    explicit MenuMetrics(const BFont& font);
    float itemHeight;
    float separatorHeight;
    float markWidth;   // left margin, where the mark goes
    float rightMargin; // right margin, where the submenu arrow goes
    float shortcutGap;
    float ascent;
    // Width and height of a column of entries.
    void Measure(const BFont& font, const std::vector<MenuEntry>& entries, float* width,
                 float* height) const;
    float Height(const MenuEntry& entry) const
    {
        return entry.separator ? separatorHeight : itemHeight;
    }
};

// The background colour of open menus.
rgb_color menu_background();
// Draws one entry into frame; the view's font is the menu's.
void draw_menu_entry(BView* view, BRect frame, const MenuEntry& entry, bool selected,
                     const MenuMetrics& metrics);
MenuEntry menu_entry_of(BMenuItem* item);
std::string shortcut_text(char shortcut, uint32 modifiers);

class MenuSession
{
public:
    // owner: the handler the pop-ups report to (in the owner's looper);
    // root: the view that borrows the keyboard focus while menus are open,
    // or NULL (a menu opened by Go, whose pop-up takes the keyboard).
    MenuSession(BHandler* owner, BView* root);
    ~MenuSession();

    bool IsOpen() const { return !fLevels.empty(); }
    BMenu* RootMenu() const { return fLevels.empty() ? NULL : fLevels[0].menu; }

    // Opens menu as the first level, below anchor (a screen rectangle), at
    // least minWidth wide. With selectFirst the first item is selected.
    void Open(BMenu* menu, BRect anchor, float minWidth, bool selectFirst);
    void Close();

    // A message from a pop-up; false when it is not one.
    bool HandleMessage(BMessage* message);
    // A key while open; true when the menus used it (they take all keys).
    bool KeyDown(const char* bytes, int32 numBytes, uint32 modifiers);
    // The pointer during a press that began in the owner: the pop-ups
    // highlight under it and a release over an item chooses it.
    void PointerAt(BPoint screen, bool release);
    bool Contains(BPoint screen) const;
    // The owner's window lost the activation: to another window, or to a
    // pop-up that a back end activated when it showed it. The newest
    // pop-up tells which (its own activation is queued before this news
    // reaches it) and the menus close unless it is active.
    void OwnerDeactivated();

    // Set by the owner. chosen replaces the usual choice (marking and
    // invoking, BMenu::_Chosen); closed runs after every close; switchMenu
    // gets -1 / +1 for Left / Right on the first level.
    std::function<void(BMenu*, BMenuItem*)> chosen;
    std::function<void()> closed;
    std::function<void(int)> switchMenu;
    // Pop-ups take the activation (a menu opened by Go).
    bool takeFocus = false;

    // True for a view that borrows the focus for its open menus.
    static bool IsMenuFocus(const BView* view);
    // The window a menu belongs to: that of its bar or field.
    static BWindow* WindowOf(BMenu* menu);

private:
    struct Level {
        BMenu* menu;
        std::vector<BMenuItem*> items;
        std::vector<MenuEntry> entries;
        BMessenger window;
        BRect frame; // on the screen
        int32 selected;
    };

    void _OpenLevel(BMenu* menu, BRect anchor, bool below, float minWidth, int32 selected);
    void _CloseFrom(size_t level);
    void _Select(size_t level, int32 index, bool tellPopup);
    void _Choose(size_t level, int32 index);
    int32 _Step(const Level& level, int32 from, int direction) const;
    void _OpenSubmenu(size_t level, BRect itemRect, bool selectFirst);
    void _BorrowFocus();
    void _ReturnFocus();

    BHandler* fOwner;
    BView* fRoot;
    BView* fOldFocus = NULL;
    bool fBorrowed = false;
    std::vector<Level> fLevels;
    int32 fToken = 0;
    bool fClosing = false;
};

} // namespace kit
