#include <Font.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "DrawFontEngine.h"

namespace {
// Constant-initialised, so they are usable from any static constructor.
constexpr BFont sPlainFont(draw::kPlainFace, 12.0f);
constexpr BFont sBoldFont(draw::kBoldFace, 12.0f);
constexpr BFont sFixedFont(draw::kFixedFace, 12.0f);
} // namespace

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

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
    int32 face = draw::FontEngine::Default().FindFace(
        family != nullptr ? family : curFamily.c_str(),
        style != nullptr ? style : curStyle.c_str());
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
    if (!(size >= 0.0f))
        size = 0.0f;
    if (size > 10000.0f)
        size = 10000.0f;
    fSize = size;
}

float BFont::StringWidth(const char* string) const
{
    return draw::FontEngine::Default().StringWidth(fFace, fSize, string, -1);
}

float BFont::StringWidth(const char* string, int32 length) const
{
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
