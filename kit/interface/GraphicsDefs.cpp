/*
 * Gives the shared colour and pattern constants their storage and looks up pixel sizes; B_RGBA32
 * and B_RGB32 share a case because an ignored alpha byte still takes space, while B_GRAY1 falls to
 * the default.
 */
#include <GraphicsDefs.h>

const rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
const rgb_color B_TRANSPARENT_32_BIT = {0x77, 0x74, 0x77, 0x00};

const pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
const pattern B_SOLID_LOW = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
const pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

int32 bytes_per_pixel(color_space space)
{
    switch (space) {
    case B_RGB32:
    case B_RGBA32:
        return 4;
    case B_RGB24:
        return 3;
    case B_RGB16:
    case B_RGB15:
    case B_RGBA15:
        return 2;
    case B_CMAP8:
    case B_GRAY8:
        return 1;
    default:
        return 0;
    }
}
