// BPopUpMenu: a column menu meant for a BMenuField (radio mode and
// label-from-marked by default) or to be opened at a point with Go().
#pragma once

#include <Menu.h>

class BPopUpMenu : public BMenu
{
public:
    BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
               menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BPopUpMenu() override;

    // Opens the menu with its left-top corner at a screen point and waits
    // until an item is chosen or the menu is closed; returns the item or
    // NULL. With deliversMessage the item is also invoked. With async it
    // returns NULL at once and the choice, if any, is delivered. Must not be
    // called in the thread of the window the menu belongs to.
    BMenuItem* Go(BPoint where, bool deliversMessage = false, bool openAnyway = false,
                  bool async = false);
    BMenuItem* Go(BPoint where, bool deliversMessage, bool openAnyway, BRect clickToOpen,
                  bool async = false);
    // With async Go: delete the menu when it closes.
    void SetAsyncAutoDestruct(bool on) { fAutoDestruct = on; }
    bool AsyncAutoDestruct() const { return fAutoDestruct; }

private:
    bool fAutoDestruct = false;
};
