// BFont: a typeface at a size, drawn with FreeType from fonts found through
// fontconfig. Sizes are pixels per em. The three system fonts are loaded on
// first use; when no font file can be found, measuring and drawing still
// work with a fallback metric (no ink is drawn).
#pragma once

#include <SupportDefs.h>

#define B_FONT_FAMILY_LENGTH 63
#define B_FONT_STYLE_LENGTH 63
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

struct font_height {
    float ascent;
    float descent;
    float leading;
};

class BString;

enum {
    B_TRUNCATE_END = 0,
    B_TRUNCATE_BEGINNING = 1,
    B_TRUNCATE_MIDDLE = 2,
    B_TRUNCATE_SMART = 3,
};

enum {
    B_FONT_FAMILY_AND_STYLE = 0x1,
    B_FONT_SIZE = 0x2,
    B_FONT_ALL = 0xff,
};

class BFont
{
public:
    BFont();
    BFont(const BFont& font) = default;
    BFont(const BFont* font);
    // Kit-internal: a font of the face table.
    constexpr BFont(int32 face, float size) : fFace(face), fSize(size) {}

    BFont& operator=(const BFont& font) = default;
    bool operator==(const BFont& font) const;
    bool operator!=(const BFont& font) const { return !(*this == font); }

    // B_OK, or B_NAME_NOT_FOUND when fontconfig has no such face (the font
    // then keeps its face).
    status_t SetFamilyAndStyle(const char* family, const char* style);
    void GetFamilyAndStyle(font_family* family, font_style* style) const;

    void SetSize(float size);
    float Size() const { return fSize; }

    // Advance width of a UTF-8 string (or of its first length bytes).
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    // widths[i] = StringWidth(strings[i], lengths[i]).
    void GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
                         float widths[]) const;
    void GetHeight(font_height* height) const;
    // Shortens string in place to fit width, putting U+2026 where text
    // was cut (at the end, the beginning or the middle; B_TRUNCATE_SMART
    // cuts the middle). Cuts fall between whole UTF-8 characters.
    void TruncateString(BString* string, uint32 mode, float width) const;

    void PrintToStream() const;

    // Kit-internal: the face table index.
    int32 FaceIndex() const { return fFace; }

private:
    int32 fFace;
    float fSize;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

namespace kit
{
// Sizes the three fonts above by the user interface's scale factor
// (kit::scale_factor), once; the first window does it, before any view of
// it takes a font.
void apply_ui_scale();
// That scale factor, for sizes drawn by hand (1 before the first window):
// layout numbers, line widths, controls.
float ui_scale();
// A size in pixels at the scale factor, rounded to whole pixels (at least
// 1 for a size of at least 1).
float scaled(float pixels);
} // namespace kit
