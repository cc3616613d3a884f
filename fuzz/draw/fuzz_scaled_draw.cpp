// A picture of any size drawn scaled into a view of any size, as the image
// views do it: where it fits (with its aspect kept), its letterbox bars,
// the mapping of view points to its grid, and the scaled copy itself, also
// of zoom rectangles and destinations that are absurd (huge, inverted, NaN).
// Nothing may be written outside the target, and the fit must lie inside
// the view, its bars beside it; the scaled copy is the same on every
// instruction set as the plain row kernels make it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <Bitmap.h>
#include <Painter.h>
#include <PainterRows.h>

#include "PictureFit.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t U16()
    {
        uint32_t v = 0;
        for (int i = 0; i < 2; i++)
            v = v << 8 | Byte();
        return v;
    }
    uint8_t Byte()
    {
        if (n == 0)
            return 0;
        n--;
        return *p++;
    }
    float Float()
    {
        uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
        float f;
        memcpy(&f, b, 4);
        return f;
    }
};

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    // A picture up to 4096 on a side, a view up to 10000 (the layout's
    // largest), both kept to a million pixels so each input runs quickly.
    int32 pw = 1 + in.U16() % 4096, ph = 1 + in.U16() % 4096;
    int32 vw = 1 + in.U16() % 10000, vh = 1 + in.U16() % 10000;
    while ((int64_t)pw * ph > 1000000)
        (pw > ph ? pw : ph) /= 2;
    while ((int64_t)vw * vh > 1000000)
        (vw > vh ? vw : vh) /= 2;
    uint8_t mode = in.Byte();
    color_space space = (mode & 1) ? B_CMAP8 : B_RGB32;

    BBitmap picture(BRect(0, 0, pw - 1, ph - 1), space);
    uint8_t* bits = (uint8_t*)picture.Bits();
    for (int32 y = 0; y < ph; y++) {
        uint8_t* row = bits + (size_t)y * picture.BytesPerRow();
        memset(row, (uint8_t)(y * 7 + mode), (size_t)picture.BytesPerRow());
        // 32-bit pictures vary along the row too, so mixing neighbours shows;
        // 8-bit ones are runs of one index broken now and then, as a
        // difference image is.
        if (space == B_RGB32)
            for (int32 x = 0; x < pw; x++)
                ((uint32_t*)row)[x] = (uint32_t)(x * 2654435761u) ^ (uint32_t)(y * 40503u + mode);
        else
            for (int32 x = 0; x < pw; x++)
                if (((uint32_t)(x * 2654435761u) ^ (uint32_t)(y * 40503u)) % 61 == 0)
                    row[x] = (uint8_t)(x + y);
    }

    // The source: the whole picture, or a zoom rectangle from the input.
    BRect src = picture.Bounds();
    if (mode & 2)
        src = BRect(in.Float(), in.Float(), in.Float(), in.Float());
    double sw = src.IsValid() ? (double)src.Width() + 1 : 0;
    double sh = src.IsValid() ? (double)src.Height() + 1 : 0;
    PictureFit fit(sw, sh, vw, vh);
    BRect dest = fit.Dest();
    if (!fit.IsEmpty()) {
        Check(dest.left >= 0 && dest.top >= 0 && dest.right <= vw - 1 && dest.bottom <= vh - 1);
        Check(dest.Width() >= 0 && dest.Height() >= 0);
    }
    BRect bars[4];
    int n = fit.Bars(bars);
    Check(n >= 0 && n <= 4);
    double area = fit.IsEmpty() ? 0 : ((double)dest.Width() + 1) * ((double)dest.Height() + 1);
    for (int i = 0; i < n; i++) {
        Check(bars[i].left >= 0 && bars[i].top >= 0 && bars[i].right <= vw - 1 &&
              bars[i].bottom <= vh - 1);
        Check(fit.IsEmpty() || !bars[i].Intersects(dest));
        area += ((double)bars[i].Width() + 1) * ((double)bars[i].Height() + 1);
    }
    Check(area == (double)vw * vh);
    BPoint probe(in.Float(), in.Float());
    BPoint grid = fit.ToGrid(probe);
    (void)grid;
    if (!fit.IsEmpty() && std::isfinite(sw) && sw < 1e7) {
        float x0 = fit.ViewX(0), x1 = fit.ViewX(sw);
        Check(x0 == dest.left && x1 == dest.right + 1);
    }

    // Draw into a target with a guard row above and below: the painter
    // must keep to its buffer.
    const int32 bpr = vw * 4;
    std::vector<uint32_t> buffer((size_t)vw * (vh + 2), 0x5a5a5a5au);
    uint32_t* target = buffer.data() + vw;
    Painter painter(target, vw, vh, bpr);
    for (int i = 0; i < n; i++)
        painter.FillRect(bars[i], rgb_color{0, 0, 0, 255});
    if (!fit.IsEmpty())
        painter.DrawBitmap(&picture, src, dest);
    // And a destination straight from the input, absurd ones included.
    if (mode & 4)
        painter.DrawBitmap(&picture, src, BRect(in.Float(), in.Float(), in.Float(), in.Float()));
    for (int32 x = 0; x < vw; x++) {
        Check(buffer[(size_t)x] == 0x5a5a5a5au);
        Check(buffer[(size_t)(vh + 1) * vw + x] == 0x5a5a5a5au);
    }

    // The fast row kernels give the plain version's pixels, bit for bit.
    if (!fit.IsEmpty()) {
        const painter_rows::Isa best = painter_rows::current_isa();
        auto drawWith = [&](painter_rows::Isa isa) {
            painter_rows::use_isa(isa);
            std::vector<uint32_t> out((size_t)vw * vh, 0);
            Painter p(out.data(), vw, vh, bpr);
            p.DrawBitmap(&picture, src, dest);
            return out;
        };
        const std::vector<uint32_t> plain = drawWith(painter_rows::kPlain);
        for (painter_rows::Isa isa : {painter_rows::kSsse3, painter_rows::kAvx2})
            if (painter_rows::isa_supported(isa))
                Check(drawWith(isa) == plain);
        painter_rows::use_isa(best);
    }
    return 0;
}
