// The kit's system colour map for B_CMAP8 bitmaps.
//
//   0 ... 31   a grey ramp from black to white: grey(i) = round(i * 255 / 31);
//              16 is a middle grey (132), 24 a light grey (197), 31 white.
//   the fire ramp, in level order 0, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42,
//              157, 125, 93, 249, 250, 251, 252, 253, 254, 31: black, then red
//              rising from dark red to full red (levels 1-10), green rising
//              through orange to yellow (11-15), blue rising through pale
//              yellow to white (16-21). 0 and 31 belong
//              to the grey ramp and are black and white already; 157 serves
//              levels 11 and 12 and holds the colour between them.
//   255        the transparent magic colour (0x77, 0x74, 0x77, alpha 0).
//   the rest   in index order, a 6 x 6 x 6 colour cube (steps of 51, red
//              slowest) without its six greys and without the six colours
//              (255, g, 0), which the fire ramp already covers: 204 colours.
//
// Every entry but 255 is opaque.
#include <GraphicsDefs.h>

#include <climits>
#include <cmath>

namespace
{

const int kFireIndices[22] = {0,   51,  50,  49, 48,  47,  46,  45,  44,  43,  42,
                              157, 157, 125, 93, 249, 250, 251, 252, 253, 254, 31};

uint8 clamp255(double v)
{
    if (v <= 0.0)
        return 0;
    if (v >= 255.0)
        return 255;
    return (uint8)std::lround(v);
}

// The fire ramp by level: red rises over levels 1-10 (starting at a
// visible dark red), green over 10-15 (orange), blue over 15-21 (pale
// yellow to white). The steps avoid multiples of 51, so no fire colour
// repeats a colour of the cube.
rgb_color fire_color(double level)
{
    double red = level <= 0.0 ? 0.0 : 40.0 + (level - 1.0) * 215.0 / 9.0;
    return make_color(clamp255(red), clamp255((level - 10.0) * 51.0),
                      clamp255((level - 15.0) * 42.5));
}

struct SystemMap {
    color_map map;

    SystemMap()
    {
        map.id = 0;
        bool used[256] = {};
        for (int i = 0; i < 32; i++) {
            uint8 g = (uint8)std::lround(i * 255.0 / 31.0);
            map.color_list[i] = make_color(g, g, g);
            used[i] = true;
        }
        for (int level = 1; level < 21; level++) {
            int index = kFireIndices[level];
            double l = index == 157 ? 11.5 : level;
            map.color_list[index] = fire_color(l);
            used[index] = true;
        }
        map.color_list[255] = B_TRANSPARENT_COLOR;
        used[255] = true;

        int next = 0;
        for (int r = 0; r < 6; r++)
            for (int g = 0; g < 6; g++)
                for (int b = 0; b < 6; b++) {
                    if (r == g && g == b)
                        continue;
                    if (r == 5 && b == 0)
                        continue;
                    while (used[next])
                        next++;
                    map.color_list[next] = make_color(r * 51, g * 51, b * 51);
                    used[next] = true;
                }

        for (int i = 0; i < 256; i++) {
            rgb_color c = map.color_list[i];
            map.inversion_map[i] = Nearest(255 - c.red, 255 - c.green, 255 - c.blue);
        }
        for (int i = 0; i < 32768; i++) {
            // Centre of the 15-bit cell, spread over 0..255.
            int r = ((i >> 10) & 31) * 255 / 31;
            int g = ((i >> 5) & 31) * 255 / 31;
            int b = (i & 31) * 255 / 31;
            map.index_map[i] = Nearest(r, g, b);
        }
    }

    uint8 Nearest(int r, int g, int b) const
    {
        int best = 0;
        int bestDist = INT_MAX;
        for (int i = 0; i < 255; i++) {
            const rgb_color& c = map.color_list[i];
            int dr = c.red - r, dg = c.green - g, db = c.blue - b;
            // Weighted towards green, as the eye is.
            int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        return (uint8)best;
    }
};

const SystemMap& system_map()
{
    static const SystemMap* sMap = new SystemMap();
    return *sMap;
}

// Colours of the map found exactly, before the 15-bit table (which cannot
// tell apart entries closer than its cells): an open-addressed hash of the
// 255 opaque entries.
struct ExactIndex {
    uint32 keys[1024];
    int16 values[1024];

    ExactIndex()
    {
        for (int i = 0; i < 1024; i++)
            values[i] = -1;
        const color_map& map = system_map().map;
        for (int i = 0; i < 255; i++) {
            uint32 key = Key(map.color_list[i]);
            uint32 slot = Hash(key);
            while (values[slot] >= 0)
                slot = (slot + 1) & 1023;
            keys[slot] = key;
            values[slot] = (int16)i;
        }
    }
    static uint32 Key(rgb_color c) { return uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue; }
    static uint32 Hash(uint32 key) { return (key * 2654435761u) >> 22; }
    int Find(rgb_color c) const
    {
        uint32 key = Key(c);
        for (uint32 slot = Hash(key); values[slot] >= 0; slot = (slot + 1) & 1023)
            if (keys[slot] == key)
                return values[slot];
        return -1;
    }
};

const ExactIndex& exact_index()
{
    static const ExactIndex* sIndex = new ExactIndex();
    return *sIndex;
}

} // namespace

const color_map* system_colors()
{
    return &system_map().map;
}

uint8 index_for_color(rgb_color color)
{
    if (color.red == B_TRANSPARENT_COLOR.red && color.green == B_TRANSPARENT_COLOR.green &&
        color.blue == B_TRANSPARENT_COLOR.blue && color.alpha == B_TRANSPARENT_COLOR.alpha)
        return B_TRANSPARENT_MAGIC_CMAP8;
    int exact = exact_index().Find(color);
    if (exact >= 0)
        return (uint8)exact;
    return system_colors()
        ->index_map[((color.red >> 3) << 10) | ((color.green >> 3) << 5) | (color.blue >> 3)];
}

uint8 index_for_color(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
    return index_for_color(make_color(red, green, blue, alpha));
}
