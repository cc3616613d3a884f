/*
 * Reports the main screen's rectangles from the display back end, or BRect() for any other id; the
 * - 1 gives inclusive edges, so 1920 columns end at 1919.
 */
#include "Screen.h"

#include "DisplayBackend.h"

BScreen::BScreen(screen_id id) : fValid(id == B_MAIN_SCREEN_ID) {}

BScreen::BScreen(BWindow*) : fValid(true) {}

BRect BScreen::Frame() const
{
    if (!fValid)
        return BRect();
    int32 w, h;
    kit::display()->ScreenSize(&w, &h);
    return BRect(0, 0, (float)(w - 1), (float)(h - 1));
}

BRect BScreen::WorkArea() const
{
    if (!fValid)
        return BRect();
    kit::ScreenArea a = kit::display()->WorkArea();
    return BRect((float)a.x, (float)a.y, (float)(a.x + a.width - 1), (float)(a.y + a.height - 1));
}
