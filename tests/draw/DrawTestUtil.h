// A small picture to paint into, and comparisons that leave PNGs behind.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Painter.h>

inline uint32 rgb(uint8 r, uint8 g, uint8 b)
{
    return 0xff000000u | r << 16 | g << 8 | b;
}
inline uint32 word(rgb_color c)
{
    return rgb(c.red, c.green, c.blue);
}

struct Canvas {
    int32 width;
    int32 height;
    std::vector<uint32> pixels;
    Painter painter;

    Canvas(int32 w, int32 h, uint32 background = rgb(255, 255, 255))
        : width(w), height(h), pixels((size_t)w * h, background),
          painter(pixels.data(), w, h, w * 4)
    {
    }
    uint32 At(int32 x, int32 y) const { return pixels[(size_t)y * width + x]; }
};

// Compares the canvas with rows of characters, each standing for the colour
// the legend gives it. On a mismatch writes <build>/test-pictures/<name>-
// actual.png and -expected.png and shows the actual picture in characters.
testing::AssertionResult PictureIs(const Canvas& canvas, const std::vector<std::string>& rows,
                                   const std::map<char, uint32>& legend, const std::string& name);

// Writes the canvas to <build>/test-pictures/<name>.png; returns the path.
std::string SavePicture(const Canvas& canvas, const std::string& name);
