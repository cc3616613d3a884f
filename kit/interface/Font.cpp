/*
 * Defines the three shared interface fonts, the interface scale, and BFont, which is just a face
 * index and a size. Measuring and face look-ups go to the one FontEngine, so a BFont is cheap to
 * copy and holds no glyph data. apply_ui_scale must run before scaled, ui_scale and the shared
 * fonts reflect the display's scale; until then they act as at scale 1.
 */
#include <Font.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <string>
#include <vector>

#include <String.h>

#include "DrawFontEngine.h"
#include "ScaleFactor.h"

namespace
{
// Constant-initialised, so they are usable from any static constructor;
// the first window sizes them by the scale factor.
BFont sPlainFont(draw::kPlainFace, 12.0f);
BFont sBoldFont(draw::kBoldFace, 12.0f);
BFont sFixedFont(draw::kFixedFace, 12.0f);
std::once_flag sScaled;
float sScale = 1.0f;
} // namespace

namespace kit
{
void apply_ui_scale()
{
    // Runs once however many windows call it; a caller on another thread waits until the fonts
    // have their sizes. A scale of 1.3 gives 15.6, rounded to 16.
    std::call_once(sScaled, [] {
        float s = scale_factor();
        sScale = s;
        if (s == 1.0f)
            return;
        // Whole pixels, so text at 2x is exactly twice the size at 1x.
        float size = std::round(12.0f * s);
        sPlainFont.SetSize(size);
        sBoldFont.SetSize(size);
        sFixedFont.SetSize(size);
    });
}

float ui_scale()
{
    return sScale;
}

float scaled(float pixels)
{
    // Rounds to whole pixels but keeps a length of at least 1 from vanishing: at a scale of 0.4,
    // scaled(1) would round to 0 and gives 1 instead. Lengths below 1 may still become 0.
    float v = std::round(pixels * sScale);
    return pixels >= 1 && v < 1 ? 1 : v;
}
} // namespace kit

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

// Takes the plain font's size as it is now, so a BFont made before apply_ui_scale stays at 12.
BFont::BFont() : fFace(be_plain_font->fFace), fSize(be_plain_font->fSize) {}

BFont::BFont(const BFont* font)
    : fFace(font != nullptr ? font->fFace : draw::kPlainFace),
      fSize(font != nullptr ? font->fSize : 12.0f)
{
}

bool BFont::operator==(const BFont& font) const
{
    return fFace == font.fFace && fSize == font.fSize;
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
    std::string curFamily, curStyle;
    draw::FontEngine::Default().FaceName(fFace, &curFamily, &curStyle);
    // A missing family or style keeps the current one, as the platform does.
    int32 face =
        draw::FontEngine::Default().FindFace(family != nullptr ? family : curFamily.c_str(),
                                             style != nullptr ? style : curStyle.c_str());
    // The face is assigned only after a successful look-up, so a failed call leaves the font as it
    // was.
    if (face < 0)
        return B_NAME_NOT_FOUND;
    fFace = face;
    return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
    std::string f, s;
    draw::FontEngine::Default().FaceName(fFace, &f, &s);
    if (family != nullptr) {
        // strncpy adds no terminator when the name fills the buffer, so the last byte is set by
        // hand; longer names are cut.
        strncpy(*family, f.c_str(), B_FONT_FAMILY_LENGTH);
        (*family)[B_FONT_FAMILY_LENGTH] = '\0';
    }
    if (style != nullptr) {
        strncpy(*style, s.c_str(), B_FONT_STYLE_LENGTH);
        (*style)[B_FONT_STYLE_LENGTH] = '\0';
    }
}

void BFont::SetSize(float size)
{
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(size >= 0.0f))
        size = 0.0f;
    if (size > 10000.0f)
        size = 10000.0f;
    fSize = size;
}

float BFont::StringWidth(const char* string) const
{
    // The -1 asks the engine for the whole terminated string.
    return draw::FontEngine::Default().StringWidth(fFace, fSize, string, -1);
}

float BFont::StringWidth(const char* string, int32 length) const
{
    // A negative length means no text here; passed on, it would measure the whole string as the
    // overload above does.
    if (length < 0)
        length = 0;
    return draw::FontEngine::Default().StringWidth(fFace, fSize, string, length);
}

void BFont::GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
                            float widths[]) const
{
    for (int32 i = 0; i < count; i++)
        widths[i] = StringWidth(strings[i], lengths[i]);
}

void BFont::GetHeight(font_height* height) const
{
    if (height != nullptr)
        draw::FontEngine::Default().GetHeight(fFace, fSize, height);
}

void BFont::PrintToStream() const
{
    font_family f;
    font_style s;
    GetFamilyAndStyle(&f, &s);
    printf("BFont(\"%s\" \"%s\", %.1f)\n", f, s, fSize);
}

// Shortens the string to the given width by trying ever fewer characters, longest first, and
// measuring each candidate with its ellipsis. A string that already fits is left untouched.
void BFont::TruncateString(BString* string, uint32 mode, float width) const
{
    if (string == nullptr || StringWidth(string->String()) <= width)
        return;
    static const char kEllipsis[] = "\xe2\x80\xa6";
    const std::string text = string->String();
    // Byte offsets of the character boundaries.
    std::vector<int32> bounds;
    const char* p = text.c_str();
    const char* end = p + text.size();
    // Holds one offset more than there are characters, so that the end can be looked up too: a
    // one-byte and a two-byte character give 0, 1, 3. Cutting only at these offsets never splits a
    // UTF-8 sequence.
    bounds.push_back(0);
    while (p < end) {
        draw::next_code_point(p, end);
        bounds.push_back((int32)(p - text.c_str()));
    }
    int32 chars = (int32)bounds.size() - 1;
    auto fits = [&](const std::string& s) { return StringWidth(s.c_str()) <= width; };
    std::string best;
    if (mode == B_TRUNCATE_BEGINNING) {
        for (int32 keep = chars - 1; keep >= 0; keep--) {
            std::string s = kEllipsis + text.substr((size_t)bounds[chars - keep]);
            // At keep 0 only the ellipsis is left; if even that is too wide, the result is an
            // empty string. The other two modes end the same way.
            if (fits(s) || keep == 0) {
                best = fits(s) ? s : "";
                break;
            }
        }
    } else if (mode == B_TRUNCATE_MIDDLE || mode == B_TRUNCATE_SMART) {
        for (int32 keep = chars - 1; keep >= 0; keep--) {
            // The odd character goes to the front: keep 5 takes 3 from the start and 2 from the
            // end.
            int32 head = (keep + 1) / 2, tail = keep - head;
            std::string s = text.substr(0, (size_t)bounds[head]) + kEllipsis +
                            text.substr((size_t)bounds[chars - tail]);
            if (fits(s) || keep == 0) {
                best = fits(s) ? s : "";
                break;
            }
        }
    } else {
        // Any other mode cuts at the end.
        for (int32 keep = chars - 1; keep >= 0; keep--) {
            std::string s = text.substr(0, (size_t)bounds[keep]) + kEllipsis;
            if (fits(s) || keep == 0) {
                best = fits(s) ? s : "";
                break;
            }
        }
    }
    string->SetTo(best.c_str());
}
