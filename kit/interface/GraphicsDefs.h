// Colours, colour spaces, patterns and drawing modes.
#pragma once

#include <SupportDefs.h>

struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
    {
        red = r;
        green = g;
        blue = b;
        alpha = a;
        return *this;
    }
    bool operator==(const rgb_color& c) const
    {
        return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
    }
    bool operator!=(const rgb_color& c) const { return !(*this == c); }
};

inline rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
    rgb_color c = {red, green, blue, alpha};
    return c;
}

// The platform's magic "transparent" colour: a view with this view colour is
// not erased, a bitmap pixel of this value is skipped by B_OP_OVER.
extern const rgb_color B_TRANSPARENT_COLOR;
extern const rgb_color B_TRANSPARENT_32_BIT;
// The same colour as a B_RGB32/B_RGBA32 pixel word and as a B_CMAP8 index.
const uint32 B_TRANSPARENT_MAGIC_RGBA32 = 0x00777477;
const uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;

enum color_space {
    B_NO_COLOR_SPACE = 0,
    // One little-endian word per pixel: blue in bits 0-7, green 8-15,
    // red 16-23, alpha (ignored for B_RGB32) 24-31.
    B_RGB32,
    B_RGBA32,
    // Three bytes per pixel: blue, green, red.
    B_RGB24,
    // One byte per pixel: an index into system_colors().
    B_CMAP8,
    // One byte per pixel: a grey level.
    B_GRAY8,
    B_GRAY1,
    B_RGB16,
    B_RGB15,
    B_RGBA15,
};

// Bytes per pixel of a colour space; 0 for B_NO_COLOR_SPACE and B_GRAY1.
int32 bytes_per_pixel(color_space space);

// An 8 x 8 one-bit pattern: a set bit draws the high colour, a clear bit the
// low colour. Row y is data[y], column x is bit (7 - x).
struct pattern {
    uint8 data[8];
};

extern const pattern B_SOLID_HIGH;
extern const pattern B_SOLID_LOW;
extern const pattern B_MIXED_COLORS;

inline bool operator==(const pattern& a, const pattern& b)
{
    for (int i = 0; i < 8; i++)
        if (a.data[i] != b.data[i])
            return false;
    return true;
}
inline bool operator!=(const pattern& a, const pattern& b)
{
    return !(a == b);
}

enum drawing_mode {
    B_OP_COPY,
    B_OP_OVER,
    B_OP_ERASE,
    B_OP_INVERT,
    B_OP_ADD,
    B_OP_SUBTRACT,
    B_OP_BLEND,
    B_OP_MIN,
    B_OP_MAX,
    B_OP_SELECT,
    B_OP_ALPHA,
};

// The colour map of B_CMAP8 bitmaps. index_map is indexed by a 15-bit colour
// (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3) and gives the nearest
// opaque entry of color_list.
struct color_map {
    int32 id;
    rgb_color color_list[256];
    uint8 inversion_map[256];
    uint8 index_map[32768];
};

// The kit's system colour map (layout described in SystemColors.cpp):
// index 0 black, 0-31 a grey ramp (16 middle grey, 24 light grey, 31 white),
// the fire ramp 0, 51, 50 ... 42, 157, 125, 93, 249 ... 254, 31 from black
// through red, orange and yellow to white, index 255 the transparent magic
// colour, and a colour cube in the remaining entries.
const color_map* system_colors();

// The index of the nearest opaque colour of the system map;
// B_TRANSPARENT_MAGIC_CMAP8 for B_TRANSPARENT_COLOR.
uint8 index_for_color(rgb_color color);
uint8 index_for_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
