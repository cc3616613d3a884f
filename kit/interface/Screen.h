// BScreen: the screen a window is on; here always the main screen, as the
// display back end reports it.
#pragma once

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BWindow;

class BScreen
{
public:
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
    explicit BScreen(BWindow* window);
    ~BScreen() {}

    bool IsValid() const { return fValid; }
    status_t SetToNext() { return B_ERROR; }
    screen_id ID() const { return B_MAIN_SCREEN_ID; }
    // The screen in screen coordinates: (0, 0) to (width - 1, height - 1).
    BRect Frame() const;
    // Kit extension: the part of the screen windows may use, without the
    // desktop's panels and docks (the whole screen when nothing says less).
    BRect WorkArea() const;
    color_space ColorSpace() const { return B_RGB32; }
    rgb_color DesktopColor() const { return ui_color(B_DESKTOP_COLOR); }

private:
    bool fValid;
};
