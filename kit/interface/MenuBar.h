// BMenuBar: a row of menu titles at the top of a window. A click on a title
// opens its menu. When the bar is attached, the shortcuts of its items (at
// any depth, also items added later) are registered with the window as
// Command (Ctrl) + letter; a shortcut invokes its item as a choice would.
#pragma once

#include <Menu.h>

enum menu_bar_border {
    B_BORDER_FRAME,
    B_BORDER_CONTENTS,
    B_BORDER_EACH_ITEM,
};

class BMenuBar : public BMenu
{
public:
    // resizeToFit: when attached, the bar takes its preferred height (and,
    // when it follows both sides, its parent's width).
    BMenuBar(BRect frame, const char* name,
             uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
             menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~BMenuBar() override;

    void SetBorder(menu_bar_border border);
    menu_bar_border Border() const { return fBorder; }

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect updateRect) override;
    // The height of a title; the width of all titles.
    void GetPreferredSize(float* width, float* height) override;

    // Opens the menu of title menuIndex for the keyboard: its first item is
    // selected, the arrows move through the items and the menus.
    void StartMenuBar(int32 menuIndex);
    // A key the window offers its key menu bar before the focus view: F10
    // opens the first menu, Alt with a title's first letter that title's
    // menu. True when the bar used it.
    bool MenuKey(const char* bytes, int32 key, uint32 modifiers);

private:
    menu_bar_border fBorder = B_BORDER_FRAME;
};
