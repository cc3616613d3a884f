/*
 * Adds to BMenu what a bar needs in its window: a place as the window's key menu bar, a size
 * fitted on attaching, its edges, and opening by key. Attaching claims the key bar role, and
 * detaching gives it up. MenuKey() turns F10 or Alt with a letter into a title index and passes it
 * through StartMenuBar() to BMenu's _OpenTitle(), which does the opening.
 */
#include "MenuBar.h"

#include <cctype>

#include <Font.h>
#include <InterfaceDefs.h>
#include <MenuItem.h>
#include <Window.h>

#include "ControlLook.h"
#include "MenuSession.h"

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout, resizeToFit)
{
}

BMenuBar::~BMenuBar() {}

void BMenuBar::SetBorder(menu_bar_border border)
{
    fBorder = border;
    Invalidate();
}

void BMenuBar::AttachedToWindow()
{
    BMenu::AttachedToWindow();
    // Claimed only while vacant, so a second bar in the same window does not take the menu keys
    // from the first.
    if (Window()->KeyMenuBar() == NULL)
        Window()->SetKeyMenuBar(this);
    if (IsResizeToFit()) {
        float w, h;
        GetPreferredSize(&w, &h);
        uint32 mode = ResizingMode();
        // The mode holds one edge in each four bits: the left edge in bits 12 to 15, the right in
        // bits 4 to 7.
        bool bothSides = ((mode >> 12) & 0xf) == _VIEW_LEFT_ && ((mode >> 4) & 0xf) == _VIEW_RIGHT_;
        // Width() is right minus left, so a bar at left 10 in a parent of Width() 399 gets 389 and
        // ends exactly at 399.
        if (bothSides)
            w = Parent() != NULL ? Parent()->Bounds().Width() - Frame().left
                                 : Window()->Bounds().Width() - Frame().left;
        ResizeTo(w, h);
    }
}

void BMenuBar::DetachedFromWindow()
{
    if (Window()->KeyMenuBar() == this)
        Window()->SetKeyMenuBar(NULL);
    BMenu::DetachedFromWindow();
}

void BMenuBar::Draw(BRect updateRect)
{
    BRect b = Bounds();
    rgb_color base = ViewColor();
    if (Layout() == B_ITEMS_IN_ROW) {
        // A slight lift from the window: light above, a line below.
        const float t = kit::look::Thickness();
        SetHighColor(tint_color(base, B_LIGHTEN_2_TINT));
        FillRect(BRect(b.left, b.top, b.right, b.top + t - 1));
        SetHighColor(tint_color(base, B_DARKEN_2_TINT));
        FillRect(BRect(b.left, b.bottom - t + 1, b.right, b.bottom));
    }
    BMenu::Draw(updateRect);
}

void BMenuBar::GetPreferredSize(float* width, float* height)
{
    BMenu::GetPreferredSize(width, height);
}

void BMenuBar::StartMenuBar(int32 menuIndex)
{
    if (Window() == NULL || menuIndex < 0 || menuIndex >= CountItems())
        return;
    _OpenTitle(menuIndex, true);
}

bool BMenuBar::MenuKey(const char* bytes, int32 key, uint32 modifiers)
{
    if (bytes == NULL || bytes[0] == 0 || bytes[1] != 0 || Window() == NULL || IsHidden())
        return false;
    const uint32 others = B_COMMAND_KEY | B_CONTROL_KEY | B_SHIFT_KEY | B_OPTION_KEY;
    // Just these four modifiers count, so Caps Lock does not stop F10.
    if ((uint8)bytes[0] == B_FUNCTION_KEY && key == B_F10_KEY && (modifiers & others) == 0) {
        // A second F10 closes what the first opened.
        if (fSession != NULL && fSession->IsOpen())
            _CloseMenus();
        else
            StartMenuBar(0);
        return true;
    }
    uint8 c = (uint8)bytes[0];
    if ((modifiers & B_OPTION_KEY) == 0 || (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) != 0 ||
        !isalnum(c))
        return false;
    for (int32 i = 0; i < CountItems(); i++) {
        BMenuItem* item = ItemAt(i);
        const char* label = item->Label();
        // Titles that are disabled or have no submenu are passed over; of two with the same first
        // letter, the left one wins.
        if (item->Submenu() != NULL && item->IsEnabled() && label != NULL &&
            tolower((uint8)label[0]) == tolower(c)) {
            StartMenuBar(i);
            return true;
        }
    }
    return false;
}
