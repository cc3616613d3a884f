/*
 * Turns UTF-8 text into cached glyph bitmaps and measures: fontconfig finds the font file,
 * FreeType opens it and renders from it. A face is at first just a name or a file and is opened
 * when first used; it then caches its sizes, and each size its glyphs. The engine's methods take
 * the lock and call into Impl, whose own methods take none and rely on the caller holding it.
 * Without a usable font, or at a size out of range, text still gets advances and heights computed
 * from the size, but no bitmaps.
 */
#include "DrawFontEngine.h"

#include <cmath>
#include <cstring>
#include <map>
#include <strings.h>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

namespace draw
{

namespace
{

// Sizes beyond these draw nothing and measure with the fallback metric, so
// an absurd size cannot make huge glyph bitmaps.
const float kMinSize = 0.5f;
const float kMaxSize = 1024.0f;

// One face at one size. Glyphs are held by unique_ptr and not removed one by one, so the pointers
// handed out survive a rehash of the map.
struct SizeEntry {
    FT_Size size = nullptr;
    font_height height = {0, 0, 0};
    std::unordered_map<uint32, std::unique_ptr<Glyph>> glyphs;
};

// Both flags record the attempt and not its success, so a missing font is not searched for or
// opened again with each string.
struct FaceEntry {
    std::string family;
    std::string style;
    std::string file;
    int index = 0;
    bool resolved = false; // fontconfig asked (file may still be empty)
    bool opened = false;   // FT_New_Face tried
    FT_Face face = nullptr;
    std::map<int32, std::unique_ptr<SizeEntry>> sizes;
    std::unordered_map<uint32, std::unique_ptr<Glyph>> fallback;
};

} // namespace

struct FontEngine::Impl {
    // Guards the caches and the FreeType calls alike: an FT_Face must not be used by two threads
    // at once.
    std::mutex lock;
    FT_Library library = nullptr;
    bool libraryTried = false;
    std::vector<std::unique_ptr<FaceEntry>> faces;

    // Look-ups use a configuration of their own, destroyed right after:
    // fontconfig's shared one is never freed, and its memory is invisible
    // to leak checkers. Look-ups are rare (once per face), so loading the
    // configuration each time costs little.
    struct Config {
        FcConfig* config = FcInitLoadConfigAndFonts();
        ~Config()
        {
            if (config != nullptr)
                FcConfigDestroy(config);
        }
    };

    // Asks fontconfig for the file of family/style. With exact, the match
    // must be of that family.
    bool Resolve(FcConfig* config, const std::string& family, const std::string& style, bool exact,
                 std::string* file, int* index)
    {
        if (config == nullptr)
            return false;
        FcPattern* pat = FcPatternCreate();
        if (pat == nullptr)
            return false;
        FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)family.c_str());
        if (!style.empty())
            FcPatternAddString(pat, FC_STYLE, (const FcChar8*)style.c_str());
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        // Both substitutions have to come before FcFontMatch, which expects a pattern completed by
        // the configuration's rules and the defaults.
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pat, &result);
        FcPatternDestroy(pat);
        if (match == nullptr)
            return false;
        bool ok = false;
        FcChar8* path = nullptr;
        FcChar8* matchFamily = nullptr;
        int idx = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            ok = true;
            // fontconfig offers its nearest font even for an unknown family, so the family it
            // returns is compared. The style is not, and may differ from the one asked for.
            if (exact) {
                ok = FcPatternGetString(match, FC_FAMILY, 0, &matchFamily) == FcResultMatch &&
                     strcasecmp((const char*)matchFamily, family.c_str()) == 0;
            }
            // path points into match, so the copy must be made before match is destroyed. The
            // outputs stay untouched on failure.
            if (ok) {
                *file = (const char*)path;
                if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) != FcResultMatch)
                    idx = 0;
                *index = idx;
            }
        }
        FcPatternDestroy(match);
        return ok;
    }

    FaceEntry* Face(int32 face)
    {
        // This also catches the -1 of a failed FindFace, which is then drawn in the plain face.
        if (face < 0 || face >= (int32)faces.size())
            face = kPlainFace;
        FaceEntry* e = faces[face].get();
        if (!e->resolved) {
            // The system faces are resolved together, with one configuration.
            Config config;
            for (auto& other : faces) {
                if (other->resolved)
                    continue;
                other->resolved = true;
                // Not exact: a substitute font is better here than none. Faces added by FindFace
                // are already resolved and are skipped above.
                if (!Resolve(config.config, other->family, other->style, false, &other->file,
                             &other->index))
                    other->file.clear();
            }
        }
        if (!e->opened) {
            e->opened = true;
            if (!libraryTried) {
                libraryTried = true;
                if (FT_Init_FreeType(&library) != 0)
                    library = nullptr;
            }
            if (library != nullptr && !e->file.empty()) {
                if (FT_New_Face(library, e->file.c_str(), e->index, &e->face) != 0)
                    e->face = nullptr;
            }
        }
        return e;
    }

    // The size entry, or null when the face has no outline font or the size
    // is out of range.
    SizeEntry* Size(FaceEntry* e, float size)
    {
        // The negated comparison also turns away NaN, which would pass a plain size < kMinSize.
        if (e->face == nullptr || !(size >= kMinSize) || size > kMaxSize)
            return nullptr;
        // FreeType counts sizes in 64ths, so 12.5 becomes 800. Sizes that round to the same key
        // share one entry.
        int32 key = (int32)std::lround(size * 64.0f);
        auto it = e->sizes.find(key);
        if (it != e->sizes.end())
            return it->second.get();
        std::unique_ptr<SizeEntry> s(new SizeEntry());
        if (FT_New_Size(e->face, &s->size) != 0)
            return nullptr;
        // FT_Set_Char_Size changes the face's active size; without this call it would alter
        // another entry's.
        FT_Activate_Size(s->size);
        // At 72 dpi a point is a pixel, so the size is in pixels.
        if (FT_Set_Char_Size(e->face, 0, key, 72, 72) != 0) {
            FT_Done_Size(s->size);
            return nullptr;
        }
        // Converts font units to pixels. With 2048 units per em and size 16 the scale is 1/128, so
        // an ascender of 1536, a descender of -512 and a height of 2304 give 12, 4 and a leading
        // of 2. FreeType's descender is negative below the baseline, hence the sign change.
        float scale = (key / 64.0f) / (float)e->face->units_per_EM;
        s->height.ascent = e->face->ascender * scale;
        s->height.descent = -e->face->descender * scale;
        float leading = e->face->height * scale - s->height.ascent - s->height.descent;
        s->height.leading = leading > 0.0f ? leading : 0.0f;
        SizeEntry* raw = s.get();
        e->sizes[key] = std::move(s);
        return raw;
    }

    const Glyph* FallbackGlyph(FaceEntry* e, float size, uint32 cp)
    {
        // Advance only; keyed by the size so each size gets its own.
        uint32 key = (uint32)std::lround(std::fmax(0.0f, std::fmin(size, 1e6f)) * 64.0f);
        auto it = e->fallback.find(key);
        if (it != e->fallback.end())
            return it->second.get();
        std::unique_ptr<Glyph> g(new Glyph());
        g->advance = std::floor(std::fmax(0.0f, std::fmin(size, 1e6f)) * 0.6f + 0.5f);
        const Glyph* raw = g.get();
        e->fallback[key] = std::move(g);
        return raw;
    }

    const Glyph* GetGlyph(FaceEntry* e, SizeEntry* s, float size, uint32 cp)
    {
        if (s == nullptr)
            return FallbackGlyph(e, size, cp);
        auto it = s->glyphs.find(cp);
        if (it != s->glyphs.end())
            return it->second.get();
        std::unique_ptr<Glyph> g(new Glyph());
        // Another size of this face may have been used since, and loading works with the active
        // one.
        FT_Activate_Size(s->size);
        // A character the font lacks gives index 0, the font's missing-glyph shape, which is then
        // cached under this code point.
        FT_UInt index = FT_Get_Char_Index(e->face, cp);
        if (FT_Load_Glyph(e->face, index, FT_LOAD_TARGET_LIGHT) == 0 &&
            FT_Render_Glyph(e->face->glyph, FT_RENDER_MODE_LIGHT) == 0) {
            FT_GlyphSlot slot = e->face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            g->advance = slot->advance.x / 64.0f;
            // A space has an advance but an empty bitmap; its coverage stays empty.
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
                g->width = (int32)bm.width;
                g->rows = (int32)bm.rows;
                g->left = slot->bitmap_left;
                g->top = slot->bitmap_top;
                g->coverage.resize((size_t)g->width * g->rows);
                for (int32 y = 0; y < g->rows; y++) {
                    // Rows are copied one at a time because the pitch may exceed the width. A
                    // negative pitch means that the bottom row is stored first: of 10 rows, the
                    // top one starts at 9 times the pitch's size.
                    const uint8* row =
                        bm.pitch >= 0 ? bm.buffer + (size_t)y * bm.pitch
                                      : bm.buffer + (size_t)(bm.rows - 1 - y) * (size_t)(-bm.pitch);
                    memcpy(&g->coverage[(size_t)y * g->width], row, (size_t)g->width);
                }
            }
        } else {
            g->advance = std::floor(size * 0.6f + 0.5f);
        }
        const Glyph* raw = g.get();
        s->glyphs[cp] = std::move(g);
        return raw;
    }
};

// Reads one code point and moves p past it; p must be below end, as the first byte is read
// unchecked. A bad lead byte or a broken sequence gives U+FFFD and moves p by one byte only, so
// decoding picks up again at the next byte and the caller's loop cannot stall.
uint32 next_code_point(const char*& p, const char* end)
{
    const uint8* s = (const uint8*)p;
    const uint8* e = (const uint8*)end;
    uint8 c = *s;
    if (c < 0x80) {
        p++;
        return c;
    }
    int n;
    uint32 cp;
    if ((c & 0xe0) == 0xc0) {
        n = 1;
        cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        n = 2;
        cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        n = 3;
        cp = c & 0x07;
    } else {
        p++;
        return 0xfffd;
    }
    // The lead byte needs n more bytes, so at least n + 1 must be left.
    if (e - s <= n) {
        p++;
        return 0xfffd;
    }
    for (int i = 1; i <= n; i++) {
        if ((s[i] & 0xc0) != 0x80) {
            p++;
            return 0xfffd;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
        cp = cp << 6 | (s[i] & 0x3f);
    }
    p += n + 1;
    static const uint32 kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values beyond Unicode and surrogates. p is already past the whole
    // sequence here, so C0 80 yields a single U+FFFD.
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0xfffd;
    return cp;
}

FontEngine& FontEngine::Default()
{
    // Never destroyed: fonts may be measured from threads still running at
    // exit.
    static FontEngine* sEngine = new FontEngine();
    return *sEngine;
}

FontEngine::FontEngine() : fImpl(new Impl())
{
    // A face's number is its position in the list, so changing this order renumbers the faces. No
    // font is looked up until one is used.
    const char* names[3][2] = {
        {"DejaVu Sans", "Book"}, {"DejaVu Sans", "Bold"}, {"DejaVu Sans Mono", "Book"}};
    for (auto& n : names) {
        std::unique_ptr<FaceEntry> e(new FaceEntry());
        e->family = n[0];
        e->style = n[1];
        fImpl->faces.push_back(std::move(e));
    }
}

int32 FontEngine::FindFace(const char* family, const char* style)
{
    if (family == nullptr)
        return -1;
    std::string fam = family;
    std::string sty = style != nullptr ? style : "";
    std::lock_guard<std::mutex> guard(fImpl->lock);
    for (size_t i = 0; i < fImpl->faces.size(); i++) {
        FaceEntry* e = fImpl->faces[i].get();
        // The style counts too: "DejaVu Sans" without a style matches none of the initial faces
        // and gets an entry of its own, which later calls with the same names find.
        if (strcasecmp(e->family.c_str(), fam.c_str()) == 0 &&
            strcasecmp(e->style.c_str(), sty.c_str()) == 0)
            return (int32)i;
    }
    std::string file;
    int index = 0;
    Impl::Config config;
    if (!fImpl->Resolve(config.config, fam, sty, true, &file, &index))
        return -1;
    std::unique_ptr<FaceEntry> e(new FaceEntry());
    e->family = fam;
    e->style = sty;
    e->file = file;
    e->index = index;
    e->resolved = true;
    // Faces are only appended, which keeps the numbers already given out valid. The file itself is
    // opened at the first use.
    fImpl->faces.push_back(std::move(e));
    return (int32)fImpl->faces.size() - 1;
}

void FontEngine::FaceName(int32 face, std::string* family, std::string* style)
{
    std::lock_guard<std::mutex> guard(fImpl->lock);
    if (face < 0 || face >= (int32)fImpl->faces.size())
        face = kPlainFace;
    *family = fImpl->faces[face]->family;
    *style = fImpl->faces[face]->style;
}

void FontEngine::GetGlyphs(int32 face, float size, const char* utf8, int32 length,
                           std::vector<const Glyph*>* glyphs)
{
    if (utf8 == nullptr)
        return;
    const char* p = utf8;
    const char* end = utf8 + (length < 0 ? (int32)strlen(utf8) : length);
    std::lock_guard<std::mutex> guard(fImpl->lock);
    FaceEntry* e = fImpl->Face(face);
    SizeEntry* s = fImpl->Size(e, size);
    // Stops at a zero byte even when length reaches further. Results are appended, so what the
    // vector held before stays in front.
    while (p < end && *p != '\0') {
        uint32 cp = next_code_point(p, end);
        glyphs->push_back(fImpl->GetGlyph(e, s, size, cp));
    }
}

float FontEngine::StringWidth(int32 face, float size, const char* utf8, int32 length)
{
    std::vector<const Glyph*> glyphs;
    // GetGlyphs takes the lock, which is not recursive; holding it here would deadlock.
    GetGlyphs(face, size, utf8, length, &glyphs);
    float w = 0.0f;
    // A plain sum of advances, without kerning.
    for (const Glyph* g : glyphs)
        w += g->advance;
    return w;
}

void FontEngine::GetHeight(int32 face, float size, font_height* height)
{
    std::lock_guard<std::mutex> guard(fImpl->lock);
    FaceEntry* e = fImpl->Face(face);
    SizeEntry* s = fImpl->Size(e, size);
    if (s != nullptr) {
        *height = s->height;
        return;
    }
    // The two shares add up to the size: 10 gives 7.6 and 2.4. A negative size or NaN counts as 0.
    float sz = std::fmax(0.0f, size);
    height->ascent = sz * 0.76f;
    height->descent = sz * 0.24f;
    height->leading = 0.0f;
}

} // namespace draw
