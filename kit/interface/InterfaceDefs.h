// System colours, tints, alignments, key codes, modifiers and mouse buttons.
#pragma once

#include <GraphicsDefs.h>
#include <InputDefs.h>
#include <SupportDefs.h>

enum color_which {
    B_PANEL_BACKGROUND_COLOR = 1,
    B_MENU_BACKGROUND_COLOR,
    B_WINDOW_TAB_COLOR,
    B_KEYBOARD_NAVIGATION_COLOR,
    B_DESKTOP_COLOR,
    B_MENU_SELECTED_BACKGROUND_COLOR,
    B_MENU_ITEM_TEXT_COLOR,
    B_MENU_SELECTED_ITEM_TEXT_COLOR,
    B_MENU_SELECTED_BORDER_COLOR,
    B_PANEL_TEXT_COLOR,
    B_DOCUMENT_BACKGROUND_COLOR,
    B_DOCUMENT_TEXT_COLOR,
    B_CONTROL_BACKGROUND_COLOR,
    B_CONTROL_TEXT_COLOR,
    B_CONTROL_BORDER_COLOR,
    B_CONTROL_HIGHLIGHT_COLOR,
    B_CONTROL_MARK_COLOR,
    B_NAVIGATION_BASE_COLOR,
    B_NAVIGATION_PULSE_COLOR,
    B_SHINE_COLOR,
    B_SHADOW_COLOR,
    B_TOOLTIP_BACKGROUND_COLOR,
    B_TOOLTIP_TEXT_COLOR,
    B_WINDOW_TEXT_COLOR,
    B_WINDOW_INACTIVE_TAB_COLOR,
    B_WINDOW_INACTIVE_TEXT_COLOR,
    B_LIST_BACKGROUND_COLOR,
    B_LIST_SELECTED_BACKGROUND_COLOR,
    B_LIST_ITEM_TEXT_COLOR,
    B_LIST_SELECTED_ITEM_TEXT_COLOR,
    B_SCROLL_BAR_THUMB_COLOR,
    B_LINK_TEXT_COLOR,
    B_SUCCESS_COLOR,
    B_FAILURE_COLOR,
};

// The kit's fixed user-interface colours; opaque black for unknown values.
rgb_color ui_color(color_which which);

// Tints: below 1 mixes towards white (0 gives white), above 1 towards black
// (2 gives black), linearly in each channel; alpha is kept.
const float B_LIGHTEN_MAX_TINT = 0.0f;
const float B_LIGHTEN_2_TINT = 0.385f;
const float B_LIGHTEN_1_TINT = 0.590f;
const float B_NO_TINT = 1.0f;
const float B_DARKEN_1_TINT = 1.147f;
const float B_DARKEN_2_TINT = 1.295f;
const float B_DARKEN_3_TINT = 1.407f;
const float B_DARKEN_4_TINT = 1.555f;
const float B_DARKEN_MAX_TINT = 2.0f;
const float B_DISABLED_LABEL_TINT = B_DARKEN_3_TINT;
const float B_HIGHLIGHT_BACKGROUND_TINT = B_DARKEN_2_TINT;
const float B_DISABLED_MARK_TINT = B_LIGHTEN_2_TINT;

rgb_color tint_color(rgb_color color, float tint);

enum alignment {
    B_ALIGN_LEFT,
    B_ALIGN_RIGHT,
    B_ALIGN_CENTER,
    B_ALIGN_HORIZONTAL_UNSET = -1,
    B_ALIGN_USE_FULL_WIDTH = -2,
};

enum vertical_alignment {
    B_ALIGN_TOP = 0x10,
    B_ALIGN_MIDDLE = 0x20,
    B_ALIGN_BOTTOM = 0x30,
    B_ALIGN_VERTICAL_UNSET = -1,
    B_ALIGN_USE_FULL_HEIGHT = -2,
};

enum border_style {
    B_PLAIN_BORDER,
    B_FANCY_BORDER,
    B_NO_BORDER,
};

enum orientation {
    B_HORIZONTAL,
    B_VERTICAL,
};

// The special keys' characters, the function keys' codes, the modifier
// bits and the mouse buttons are the input contract's (InputDefs.h).

struct screen_id {
    int32 id;
    bool operator==(const screen_id& o) const { return id == o.id; }
    bool operator!=(const screen_id& o) const { return id != o.id; }
};

const screen_id B_MAIN_SCREEN_ID = {0};
