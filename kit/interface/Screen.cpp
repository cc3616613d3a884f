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
