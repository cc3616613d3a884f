#include "MenuBar.h"

#include <Window.h>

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
    if (Window()->KeyMenuBar() == NULL)
        Window()->SetKeyMenuBar(this);
    if (IsResizeToFit()) {
        float w, h;
        GetPreferredSize(&w, &h);
        uint32 mode = ResizingMode();
        bool bothSides = ((mode >> 12) & 0xf) == _VIEW_LEFT_ && ((mode >> 4) & 0xf) == _VIEW_RIGHT_;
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
        SetHighColor(tint_color(base, B_LIGHTEN_2_TINT));
        StrokeLine(BPoint(b.left, b.top), BPoint(b.right, b.top));
        SetHighColor(tint_color(base, B_DARKEN_2_TINT));
        StrokeLine(BPoint(b.left, b.bottom), BPoint(b.right, b.bottom));
    }
    BMenu::Draw(updateRect);
}

void BMenuBar::GetPreferredSize(float* width, float* height)
{
    BMenu::GetPreferredSize(width, height);
}
