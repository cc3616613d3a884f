/*
 * Checks how fonts are found, measured, truncated and drawn. Measuring tests mostly compare widths
 * with each other, while drawing tests paint onto a small canvas and scan it for pixels that
 * differ from the background. The width that DrawString returns is held against StringWidth, which
 * ties drawing to measuring. One test draws from several threads at once, and the last one runs in
 * a process of its own, because the font setup has to be in place before a font is first used
 * there.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <String.h>

#include <gtest/gtest.h>

#include "DrawTestUtil.h"

namespace
{

// The start values lie outside a canvas, so the first ink pixel replaces all four edges. With no
// ink, count stays 0 and right and bottom stay -1, so upper-bound checks on those edges would pass
// by themselves; test count as well.
struct Ink {
    int32 left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

// Any difference from background counts as ink, even a faintly covered edge pixel. Pass the colour
// the canvas was filled with, or the whole canvas is counted.
Ink ink_of(const Canvas& c, uint32 background)
{
    Ink ink;
    for (int32 y = 0; y < c.height; y++)
        for (int32 x = 0; x < c.width; x++)
            if (c.At(x, y) != background) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ink.count++;
            }
    return ink;
}

const uint32 kWhite = rgb(255, 255, 255);

} // namespace

TEST(Font, SystemFontsAreDejaVu)
{
    font_family family;
    font_style style;
    be_plain_font->GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ("DejaVu Sans", family);
    EXPECT_STREQ("Book", style);
    be_bold_font->GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ("Bold", style);
    EXPECT_EQ(12.0f, be_plain_font->Size());

    font_height h;
    be_plain_font->GetHeight(&h);
    EXPECT_GT(h.ascent, 8.0f);
    EXPECT_LT(h.ascent, 14.0f);
    EXPECT_GT(h.descent, 1.5f);
    EXPECT_LT(h.descent, 5.0f);
    EXPECT_GE(h.leading, 0.0f);
}

TEST(Font, StringWidthGrowsWithTheText)
{
    const BFont& f = *be_plain_font;
    EXPECT_EQ(0.0f, f.StringWidth(""));
    float i1 = f.StringWidth("i"), i2 = f.StringWidth("ii"), i3 = f.StringWidth("iii");
    EXPECT_GT(i1, 0.0f);
    // Repeating a letter must add its advance exactly, with no rounding over the whole string.
    EXPECT_FLOAT_EQ(2 * i1, i2);
    EXPECT_FLOAT_EQ(3 * i1, i3);
    EXPECT_GT(f.StringWidth("W"), i1);
    // The second argument limits the measured bytes: the first 8 of the longer text are
    // "Fetching".
    EXPECT_FLOAT_EQ(f.StringWidth("Fetching"), f.StringWidth("Fetching bitmap...", 8));
    EXPECT_GT(be_bold_font->StringWidth("Fetching bitmap..."), f.StringWidth("Fetching bitmap..."));
    // Fixed: every character equally wide.
    EXPECT_FLOAT_EQ(be_fixed_font->StringWidth("iiii"), be_fixed_font->StringWidth("WWWW"));

    BFont big(be_plain_font);
    big.SetSize(24);
    float w12 = f.StringWidth("Quorvel watches"), w24 = big.StringWidth("Quorvel watches");
    // The ratio may lie between 1.8 and 2.2, so advances need not scale exactly with the size.
    EXPECT_NEAR(2.0f, w24 / w12, 0.2f);
    // Multi-byte characters count once: in the fixed font U+2026 and U+00E9
    // are as wide as any one letter.
    EXPECT_FLOAT_EQ(be_fixed_font->StringWidth("a"), be_fixed_font->StringWidth("\xe2\x80\xa6"));
    EXPECT_FLOAT_EQ(be_fixed_font->StringWidth("a"), be_fixed_font->StringWidth("\xc3\xa9"));
}

TEST(Font, UnknownFamilyKeepsTheFace)
{
    BFont f(be_bold_font);
    EXPECT_EQ(B_NAME_NOT_FOUND, f.SetFamilyAndStyle("No Such Family Qv", "Regular"));
    // A failed lookup must leave the font as it was, not half changed or reset to a default.
    EXPECT_EQ(*be_bold_font, f);
    EXPECT_EQ(B_OK, f.SetFamilyAndStyle("DejaVu Sans Mono", "Book"));
    EXPECT_FLOAT_EQ(be_fixed_font->StringWidth("abc"), f.StringWidth("abc"));
}

TEST(Font, TruncateStringFitsTheWidth)
{
    const BFont& f = *be_plain_font;
    const char* text = "http://camera.example.org/snapshot.jpg";
    const std::string ellipsis = "\xe2\x80\xa6";
    // Room for 17 of the 38 characters, so each mode has to cut.
    float width = f.StringWidth("http://camera.exa");
    struct Case {
        uint32 mode;
        bool atStart, atEnd;
    } cases[] = {{B_TRUNCATE_END, false, true},
                 {B_TRUNCATE_BEGINNING, true, false},
                 {B_TRUNCATE_MIDDLE, false, false}};
    for (const Case& c : cases) {
        BString s(text);
        f.TruncateString(&s, c.mode, width);
        std::string out = s.String();
        EXPECT_LE(f.StringWidth(out.c_str()), width) << out;
        EXPECT_GT(f.StringWidth(out.c_str()), width * 0.7f) << out; // not cut more than needed
        size_t at = out.find(ellipsis);
        // Has to stop here on failure: the checks below calculate with the position, and npos + 3
        // would wrap round to 2.
        ASSERT_NE(std::string::npos, at) << out;
        EXPECT_EQ(c.atStart, at == 0) << out;
        // The ellipsis is 3 bytes long, so it ends the string when at + 3 equals the size. In the
        // middle mode both this and the start check must be false.
        EXPECT_EQ(c.atEnd, at + ellipsis.size() == out.size()) << out;
    }
    BString fits("Ok");
    f.TruncateString(&fits, B_TRUNCATE_END, 100);
    EXPECT_STREQ("Ok", fits.String());
    BString none(text);
    // One pixel has no room even for the ellipsis, so nothing at all is left.
    f.TruncateString(&none, B_TRUNCATE_MIDDLE, 1);
    EXPECT_STREQ("", none.String());
    // Cuts never split a multi-byte character.
    BString accents("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    f.TruncateString(&accents, B_TRUNCATE_END, f.StringWidth("\xc3\xa9\xc3\xa9\xc3\xa9"));
    // Each accented letter takes 2 bytes and the ellipsis 3. Two whole letters give 7 - 3 = 4,
    // which is even; a split letter would leave an odd rest, as would a string returned uncut (12
    // - 3 = 9).
    EXPECT_EQ(0, (int)(std::string(accents.String()).size() - ellipsis.size()) % 2);
}

TEST(Font, OddInputDoesNotBreakMeasuringOrDrawing)
{
    const BFont& f = *be_plain_font;
    EXPECT_GT(f.StringWidth("\xff\xfe\xc3"), 0.0f); // malformed UTF-8
    EXPECT_EQ(0.0f, f.StringWidth(nullptr));
    BFont huge(be_plain_font);
    huge.SetSize(1e9f); // beyond any glyph size: a plain metric, no glyphs
    EXPECT_GT(huge.StringWidth("ab"), 0.0f);
    font_height h;
    huge.GetHeight(&h);
    EXPECT_GT(h.ascent, 0.0f);
    Canvas c(20, 20);
    c.painter.DrawString("ab", BPoint(0, 10), huge, make_color(0, 0, 0));
    BFont zero(be_plain_font);
    zero.SetSize(-3);
    // A negative size is clamped to 0 rather than kept or refused.
    EXPECT_EQ(0.0f, zero.Size());
    c.painter.DrawString("ab", BPoint(0, 10), zero, make_color(0, 0, 0));
    // Covers both draws above, the huge font and the zero one, since they share the canvas.
    EXPECT_EQ(0, ink_of(c, kWhite).count);
}

TEST(DrawString, InkLiesInTheTextBox)
{
    Canvas c(80, 30, kWhite);
    const char* text = "Hxg";
    BPoint base(5, 20);
    float adv = c.painter.DrawString(text, base, *be_plain_font, make_color(0, 0, 0));
    EXPECT_FLOAT_EQ(be_plain_font->StringWidth(text), adv);
    font_height h;
    be_plain_font->GetHeight(&h);
    Ink ink = ink_of(c, kWhite);
    EXPECT_GT(ink.count, 30);
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 5 + (int32)adv + 1);
    // The cast drops the fraction of the ascent, and the extra row makes up for it: an ascent of
    // 11.1 would allow ink from row 20 - 11 - 1 = 8.
    EXPECT_GE(ink.top, 20 - (int32)h.ascent - 1);
    EXPECT_LE(ink.bottom, 20 + (int32)h.descent + 1);
    EXPECT_GT(ink.bottom, 20); // the g descends below the baseline
    // Anti-aliased: some pixels are partly covered.
    bool grey = false;
    // Looks for at least one pixel that is neither pure background nor pure text colour.
    for (uint32 p : c.pixels)
        grey = grey || (p != kWhite && p != rgb(0, 0, 0));
    EXPECT_TRUE(grey);
    if (HasFailure())
        SavePicture(c, "drawstring-box");

    // "H" alone sits on the baseline: its ink ends on the row above it.
    Canvas hc(30, 30, kWhite);
    hc.painter.DrawString("H", base, *be_plain_font, make_color(0, 0, 0));
    EXPECT_EQ(19, ink_of(hc, kWhite).bottom);
}

TEST(DrawString, IsClippedAndColoured)
{
    Canvas c(60, 20, kWhite);
    BRegion left(BRect(0, 0, 14, 19));
    c.painter.SetClipping(&left);
    // The origin moves the text but not the clipping region, which stays in canvas pixels. So ink
    // starts at column 2 or later and still ends at column 14.
    c.painter.SetOrigin(BPoint(2, 0));
    c.painter.DrawString("MMMMMM", BPoint(0, 15), *be_bold_font, make_color(255, 0, 0));
    Ink ink = ink_of(c, kWhite);
    EXPECT_GT(ink.count, 10);
    EXPECT_LE(ink.right, 14);
    EXPECT_GE(ink.left, 2);
    // Fully covered pixels take the text colour exactly.
    int red = 0;
    for (uint32 p : c.pixels)
        red += p == rgb(255, 0, 0);
    EXPECT_GT(red, 5);
}

TEST(DrawString, SameResultFromManyThreads)
{
    Canvas ref(220, 20, kWhite);
    const char* text = "Threads share one glyph cache 0123456789";
    // Drawn before the threads start and only read by them, so the reference needs no lock.
    ref.painter.DrawString(text, BPoint(1, 15), *be_plain_font, make_color(0, 0, 0));
    std::atomic<int> mismatches(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; round++) {
                BFont f(be_plain_font);
                // Sizes run from 10 to 14, and the threads are out of step with one another, so
                // different sizes are measured while the size 12 text is drawn.
                f.SetSize(10.0f + (t + round) % 5); // new sizes while others draw
                f.StringWidth(text);
                Canvas c(220, 20, kWhite);
                c.painter.DrawString(text, BPoint(1, 15), *be_plain_font, make_color(0, 0, 0));
                if (c.pixels != ref.pixels)
                    mismatches++;
            }
        });
    // The threads use ref, text and mismatches by reference, so all must be joined before these go
    // out of scope. Destroying a thread that is still joinable would end the process.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(0, mismatches.load());
}

// With no font to be found, text is measured with a plain metric and draws
// no ink, and nothing fails. Run in a fresh process: the faces are looked up
// once per process.
TEST(FontFallback, NoFontsStillMeasureAndDraw)
{
    // The threadsafe style starts the test program again for the child, so it inherits no faces
    // already looked up by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string conf = std::string(QV_BUILD_DIR) + "/draw-no-fonts.conf";
    FILE* f = fopen(conf.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", f);
    fclose(f);
    // The child sets FONTCONFIG_FILE before its first font call, since a later change would come
    // after the lookup. It reports through its exit code: 0 only if widths and ascent are
    // positive, the advance equals the measured width and no pixel was touched.
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", conf.c_str(), 1);
            float w1 = be_plain_font->StringWidth("abc");
            float w2 = be_bold_font->StringWidth("abcdef");
            font_height h;
            be_plain_font->GetHeight(&h);
            Canvas c(60, 20, kWhite);
            float adv =
                c.painter.DrawString("abc", BPoint(2, 15), *be_plain_font, make_color(0, 0, 0));
            bool ok =
                w1 > 0 && w2 > w1 && h.ascent > 0 && adv == w1 && ink_of(c, kWhite).count == 0;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
