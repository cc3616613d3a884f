// Kit-private: the FreeType faces behind BFont, their glyph caches and the
// fontconfig look-up. One engine for the process; every call is safe from
// any thread. Glyphs, once made, are never changed or freed, so a caller may
// use them after the call returns.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Font.h>
#include <SupportDefs.h>

namespace draw
{

// The fixed faces; user faces follow.
enum { kPlainFace = 0, kBoldFace = 1, kFixedFace = 2 };

struct Glyph {
    int32 width = 0; // coverage bitmap, one byte per pixel
    int32 rows = 0;
    int32 left = 0; // from the pen position to the bitmap's left column
    int32 top = 0;  // from the baseline up to the bitmap's top row
    float advance = 0.0f;
    std::vector<uint8> coverage;
};

class FontEngine
{
public:
    static FontEngine& Default();

    // The index of a face by family and style (fontconfig names), or -1.
    int32 FindFace(const char* family, const char* style);
    void FaceName(int32 face, std::string* family, std::string* style);

    // Appends the glyph of each code point of a UTF-8 string; a face that
    // could not be loaded gives glyphs with a fallback advance and no ink.
    void GetGlyphs(int32 face, float size, const char* utf8, int32 length,
                   std::vector<const Glyph*>* glyphs);
    float StringWidth(int32 face, float size, const char* utf8, int32 length);
    void GetHeight(int32 face, float size, font_height* height);

private:
    FontEngine();
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

// Decodes one code point at *p (advancing it, never past end); malformed
// bytes give U+FFFD.
uint32 next_code_point(const char*& p, const char* end);

} // namespace draw
