// BMenuItem: one entry of a menu: a label, a message (it is a BInvoker), an
// optional keyboard shortcut, a mark, and possibly a submenu it opens.
#pragma once

#include <Invoker.h>
#include <Rect.h>
#include <String.h>

class BMenu;
class BMenuField;
class BMessage;

namespace kit
{
class MenuSession;
struct MenuAccess;
} // namespace kit

class BMenuItem : public BInvoker
{
public:
    // Takes ownership of message. shortcut 0: none; modifiers are added to
    // the Command key (Ctrl on Linux), which a shortcut always needs.
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    // An item that opens submenu (owned); its label is the submenu's name.
    BMenuItem(BMenu* submenu, BMessage* message = NULL);
    // Deletes the submenu.
    ~BMenuItem() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.String(); }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return fMarked; }
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    char Shortcut(uint32* modifiers = NULL) const;

    BMenu* Submenu() const { return fSubmenu; }
    // The menu the item is in (NULL for a menu field's own item).
    BMenu* Menu() const { return fSuper; }
    BRect Frame() const { return fFrame; }
    bool IsSeparator() const { return fSeparator; }

    // Without a target the item's message goes to the window of the bar or
    // field its menu belongs to. Adds "index" (int32, the item's index).
    status_t Invoke(BMessage* message = NULL) override;
    // A new target or message also re-registers the item's shortcut.
    status_t SetTarget(const BHandler* handler, const BLooper* looper = NULL) override;
    status_t SetTarget(BMessenger messenger) override;
    status_t SetMessage(BMessage* message) override;

protected:
    const void* InvokerSource() const override { return this; }
    // The label's own width, for laying out; from the menu's font.
    virtual void GetContentSize(float* width, float* height);

private:
    friend class BMenu;
    friend class BMenuField;
    friend class BSeparatorItem;
    friend class kit::MenuSession;
    friend struct kit::MenuAccess;

    BMenuItem(); // a separator
    void _Changed();

    BString fLabel;
    BMenu* fSubmenu = NULL;
    BMenu* fSuper = NULL;
    BMenuField* fField = NULL; // the field whose label this item is
    char fShortcut = 0;
    uint32 fModifiers = 0;
    bool fMarked = false;
    bool fEnabled = true;
    bool fSeparator = false;
    BRect fFrame;
};

// A line between groups of items; it cannot be chosen.
class BSeparatorItem : public BMenuItem
{
public:
    BSeparatorItem();
    ~BSeparatorItem() override;
    void SetEnabled(bool enabled) override; // stays disabled
};
