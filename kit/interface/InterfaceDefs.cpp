/*
 * Supplies the kit's fixed palette and the arithmetic that shades it. ui_color turns a role into
 * an opaque colour through one switch, where roles that look alike share a return, and tint_color
 * moves a colour towards white or black. Neither keeps state, so they can be called in any order
 * and one's result fed to the other.
 */
#include <InterfaceDefs.h>

rgb_color ui_color(color_which which)
{
    switch (which) {
    case B_PANEL_BACKGROUND_COLOR:
    case B_MENU_BACKGROUND_COLOR:
        return make_color(216, 216, 216);
    case B_PANEL_TEXT_COLOR:
    case B_DOCUMENT_TEXT_COLOR:
    case B_CONTROL_TEXT_COLOR:
    case B_MENU_ITEM_TEXT_COLOR:
    case B_TOOLTIP_TEXT_COLOR:
    case B_WINDOW_TEXT_COLOR:
    case B_LIST_ITEM_TEXT_COLOR:
    case B_NAVIGATION_PULSE_COLOR:
    case B_SHADOW_COLOR:
        return make_color(0, 0, 0);
    case B_DOCUMENT_BACKGROUND_COLOR:
    case B_LIST_BACKGROUND_COLOR:
    case B_SHINE_COLOR:
    case B_MENU_SELECTED_ITEM_TEXT_COLOR:
    case B_LIST_SELECTED_ITEM_TEXT_COLOR:
        return make_color(255, 255, 255);
    case B_CONTROL_BACKGROUND_COLOR:
        return make_color(245, 245, 245);
    case B_CONTROL_BORDER_COLOR:
        return make_color(172, 172, 172);
    case B_CONTROL_HIGHLIGHT_COLOR:
        return make_color(102, 152, 203);
    case B_CONTROL_MARK_COLOR:
        return make_color(27, 82, 140);
    case B_NAVIGATION_BASE_COLOR:
    case B_KEYBOARD_NAVIGATION_COLOR:
        return make_color(0, 0, 229);
    case B_MENU_SELECTED_BACKGROUND_COLOR:
    case B_LIST_SELECTED_BACKGROUND_COLOR:
        return make_color(115, 120, 184);
    case B_MENU_SELECTED_BORDER_COLOR:
        return make_color(96, 96, 96);
    case B_TOOLTIP_BACKGROUND_COLOR:
        return make_color(255, 255, 208);
    case B_SUCCESS_COLOR:
        return make_color(0, 255, 0);
    case B_FAILURE_COLOR:
        return make_color(255, 0, 0);
    case B_WINDOW_TAB_COLOR:
        return make_color(255, 203, 0);
    case B_WINDOW_INACTIVE_TAB_COLOR:
        return make_color(232, 232, 232);
    case B_WINDOW_INACTIVE_TEXT_COLOR:
        return make_color(80, 80, 80);
    case B_DESKTOP_COLOR:
        return make_color(51, 102, 152);
    case B_SCROLL_BAR_THUMB_COLOR:
        return make_color(216, 216, 216);
    case B_LINK_TEXT_COLOR:
        return make_color(0, 0, 200);
    }
    // Reached only by values outside the enumeration, such as 0, because its members start at 1
    // and each has a case above.
    return make_color(0, 0, 0);
}

rgb_color tint_color(rgb_color color, float tint)
{
    if (tint == B_NO_TINT)
        return color;
    // Clamping keeps the results below within 0 to 255; a tint of 3 would make the factor -1, and
    // converting a negative float to uint8 is undefined.
    if (tint < 0.0f)
        tint = 0.0f;
    if (tint > 2.0f)
        tint = 2.0f;
    rgb_color r;
    r.alpha = color.alpha;
    if (tint < 1.0f) {
        // c + (255 - c) * (1 - tint): tint 0 gives white.
        r.red = (uint8)(255.0f - (255.0f - color.red) * tint + 0.5f);
        // Adding 0.5 rounds to nearest, since the cast truncates: 216 at tint 0.385 is 255 - 39 *
        // 0.385 = 239.985, stored as 240.
        r.green = (uint8)(255.0f - (255.0f - color.green) * tint + 0.5f);
        r.blue = (uint8)(255.0f - (255.0f - color.blue) * tint + 0.5f);
    } else {
        // c * (2 - tint): tint 2 gives black.
        float f = 2.0f - tint;
        // For example, 216 at tint 1.147 is 216 * 0.853 = 184.25, stored as 184.
        r.red = (uint8)(color.red * f + 0.5f);
        r.green = (uint8)(color.green * f + 0.5f);
        r.blue = (uint8)(color.blue * f + 0.5f);
    }
    return r;
}
