#include <Painter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "DrawFontEngine.h"
#include "PainterRows.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{

inline uint32 pack(rgb_color c)
{
    return uint32(c.blue) | uint32(c.green) << 8 | uint32(c.red) << 16 | 0xff000000u;
}

inline int32 round_int(float v)
{
    double r = std::floor((double)v + 0.5);
    if (!(r > -1e9))
        return -1000000000;
    if (r > 1e9)
        return 1000000000;
    return (int32)r;
}

// (s * a + d * (255 - a)) / 255, rounded, per channel; the result is opaque.
inline uint32 blend(uint32 d, uint32 s, uint32 a)
{
    if (a == 0)
        return d;
    if (a >= 255)
        return s | 0xff000000u;
    uint32 na = 255 - a;
    uint32 rb = (s & 0x00ff00ff) * a + (d & 0x00ff00ff) * na + 0x00800080;
    rb = ((rb + ((rb >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
    uint32 g = ((s >> 8) & 0xff) * a + ((d >> 8) & 0xff) * na + 0x80;
    g = ((g + (g >> 8)) >> 8) & 0xff;
    return rb | g << 8 | 0xff000000u;
}

inline uint32 channel_op(uint32 d, uint32 s, drawing_mode mode)
{
    uint32 out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int dc = (d >> shift) & 0xff, sc = (s >> shift) & 0xff, r;
        switch (mode) {
        case B_OP_ADD:
            r = std::min(255, dc + sc);
            break;
        case B_OP_SUBTRACT:
            r = std::max(0, dc - sc);
            break;
        case B_OP_BLEND:
            r = (dc + sc + 1) / 2;
            break;
        case B_OP_MIN:
            r = std::min(dc, sc);
            break;
        case B_OP_MAX:
            r = std::max(dc, sc);
            break;
        default:
            r = sc;
            break;
        }
        out |= uint32(r) << shift;
    }
    return out;
}

// Puts colour s (alpha a for B_OP_ALPHA) onto d in the given mode.
inline uint32 compose(uint32 d, uint32 s, uint32 a, drawing_mode mode)
{
    switch (mode) {
    case B_OP_ALPHA:
        return blend(d, s, a);
    case B_OP_INVERT:
        return (~d & 0x00ffffff) | 0xff000000u;
    case B_OP_ADD:
    case B_OP_SUBTRACT:
    case B_OP_BLEND:
    case B_OP_MIN:
    case B_OP_MAX:
        return channel_op(d, s, mode);
    default:
        return s | 0xff000000u;
    }
}

inline bool pattern_bit(const pattern& p, int32 x, int32 y)
{
    return (p.data[y & 7] >> (7 - (x & 7))) & 1;
}

inline bool is_solid(const pattern& p, uint8 v)
{
    for (int i = 0; i < 8; i++)
        if (p.data[i] != v)
            return false;
    return true;
}

// Colours of an 8-bit colour space as opaque words.
const uint32* palette_for(color_space space)
{
    static const uint32* sCmap = [] {
        uint32* t = new uint32[256];
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++)
            t[i] = pack(map->color_list[i]);
        return t;
    }();
    static const uint32* sGray = [] {
        uint32* t = new uint32[256];
        for (uint32 i = 0; i < 256; i++)
            t[i] = i | i << 8 | i << 16 | 0xff000000u;
        return t;
    }();
    return space == B_CMAP8 ? sCmap : sGray;
}

inline int32 floor_mod(int32 a, int32 m)
{
    int32 r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

Painter::Painter()
    : fBits(nullptr), fWidth(0), fHeight(0), fBytesPerRow(0), fOrigin(0, 0),
      fHigh(make_color(0, 0, 0)), fLow(make_color(255, 255, 255)), fMode(B_OP_COPY), fPen(1)
{
}

void Painter::SetPenSize(float size)
{
    int32 pen = round_int(size);
    fPen = pen < 1 ? 1 : (pen > 1000 ? 1000 : pen);
}

Painter::Painter(void* bits, int32 width, int32 height, int32 bytesPerRow) : Painter()
{
    SetTarget(bits, width, height, bytesPerRow);
}

void Painter::SetTarget(void* bits, int32 width, int32 height, int32 bytesPerRow)
{
    if (bits == nullptr || width <= 0 || height <= 0 || bytesPerRow < width * 4) {
        fBits = nullptr;
        fWidth = fHeight = fBytesPerRow = 0;
        fClip.MakeEmpty();
        return;
    }
    fBits = (uint32*)bits;
    fWidth = width;
    fHeight = height;
    fBytesPerRow = bytesPerRow;
    SetClipping(nullptr);
}

void Painter::SetClipping(const BRegion* region)
{
    if (fBits == nullptr) {
        fClip.MakeEmpty();
        return;
    }
    clipping_rect all = {0, 0, fWidth - 1, fHeight - 1};
    if (region == nullptr) {
        fClip.Set(all);
        return;
    }
    fClip = *region;
    clipping_rect f = fClip.FrameInt();
    if (f.left >= 0 && f.top >= 0 && f.right < fWidth && f.bottom < fHeight)
        return; // already inside the buffer
    BRegion buffer;
    buffer.Set(all);
    fClip.IntersectWith(&buffer);
}

int32 Painter::BufX(float x) const
{
    return round_int(x + fOrigin.x);
}
int32 Painter::BufY(float y) const
{
    return round_int(y + fOrigin.y);
}

Painter::IRect Painter::ToBuffer(BRect r) const
{
    return IRect{BufX(r.left), BufY(r.top), BufX(r.right), BufY(r.bottom)};
}

// ---- solid fills ---------------------------------------------------------

void Painter::FillSpan(int32 x0, int32 x1, int32 y, uint32 pixel, uint8 alpha)
{
    uint32* row = (uint32*)((uint8*)fBits + (size_t)y * fBytesPerRow);
    bool plain = fMode == B_OP_COPY || fMode == B_OP_OVER || fMode == B_OP_ERASE ||
                 fMode == B_OP_SELECT || (fMode == B_OP_ALPHA && alpha == 255);
    if (plain) {
        std::fill(row + x0, row + x1 + 1, pixel);
        return;
    }
    for (int32 x = x0; x <= x1; x++)
        row[x] = compose(row[x], pixel, alpha, fMode);
}

void Painter::FillIRect(const IRect& r, rgb_color color)
{
    if (fBits == nullptr || r.left > r.right || r.top > r.bottom)
        return;
    uint32 pixel = pack(color);
    for (const clipping_rect& c : fClip.Rects()) {
        int32 l = std::max(r.left, c.left), t = std::max(r.top, c.top);
        int32 rr = std::min(r.right, c.right), b = std::min(r.bottom, c.bottom);
        for (int32 y = t; y <= b && l <= rr; y++)
            FillSpan(l, rr, y, pixel, color.alpha);
    }
}

void Painter::FillRect(BRect rect, rgb_color color)
{
    FillIRect(ToBuffer(rect), color);
}

void Painter::FillRegion(const BRegion& region, rgb_color color)
{
    for (const clipping_rect& c : region.Rects()) {
        BRect r((float)c.left, (float)c.top, (float)c.right, (float)c.bottom);
        FillIRect(ToBuffer(r), color);
    }
}

void Painter::InvertRect(BRect rect)
{
    drawing_mode old = fMode;
    fMode = B_OP_INVERT;
    FillIRect(ToBuffer(rect), fHigh);
    fMode = old;
}

void Painter::StrokeRect(BRect rect, rgb_color color)
{
    IRect r = ToBuffer(rect);
    if (r.left > r.right || r.top > r.bottom)
        return;
    if (fPen > 1) {
        // Bands of the pen's width centred on the edges, without overlaps.
        int32 lo = -(fPen - 1) / 2, hi = fPen / 2;
        IRect outer{r.left + lo, r.top + lo, r.right + hi, r.bottom + hi};
        IRect inner{r.left + hi + 1, r.top + hi + 1, r.right + lo - 1, r.bottom + lo - 1};
        if (inner.left > inner.right || inner.top > inner.bottom) {
            FillIRect(outer, color);
            return;
        }
        FillIRect(IRect{outer.left, outer.top, outer.right, inner.top - 1}, color);
        FillIRect(IRect{outer.left, inner.bottom + 1, outer.right, outer.bottom}, color);
        FillIRect(IRect{outer.left, inner.top, inner.left - 1, inner.bottom}, color);
        FillIRect(IRect{inner.right + 1, inner.top, outer.right, inner.bottom}, color);
        return;
    }
    // Each pixel of the outline exactly once, so blending modes stay even.
    FillIRect(IRect{r.left, r.top, r.right, r.top}, color);
    if (r.bottom > r.top)
        FillIRect(IRect{r.left, r.bottom, r.right, r.bottom}, color);
    if (r.bottom - r.top >= 2) {
        FillIRect(IRect{r.left, r.top + 1, r.left, r.bottom - 1}, color);
        if (r.right > r.left)
            FillIRect(IRect{r.right, r.top + 1, r.right, r.bottom - 1}, color);
    }
}

// ---- patterns ------------------------------------------------------------

void Painter::PlotPattern(int32 x, int32 y, const pattern& p)
{
    if (fBits == nullptr || x < 0 || y < 0 || x >= fWidth || y >= fHeight || !fClip.Contains(x, y))
        return;
    // Patterns are anchored at the origin (a view's left-top).
    bool high = pattern_bit(p, x - round_int(fOrigin.x), y - round_int(fOrigin.y));
    if (!high && fMode == B_OP_OVER)
        return;
    rgb_color c = high ? fHigh : fLow;
    uint32* row = (uint32*)((uint8*)fBits + (size_t)y * fBytesPerRow);
    row[x] = compose(row[x], pack(c), c.alpha, fMode);
}

void Painter::FillIRectPattern(const IRect& r, const pattern& p)
{
    if (is_solid(p, 0xff)) {
        FillIRect(r, fHigh);
        return;
    }
    if (is_solid(p, 0x00)) {
        if (fMode != B_OP_OVER)
            FillIRect(r, fLow);
        return;
    }
    if (fBits == nullptr)
        return;
    int32 ox = round_int(fOrigin.x), oy = round_int(fOrigin.y);
    uint32 hi = pack(fHigh), lo = pack(fLow);
    for (const clipping_rect& c : fClip.Rects()) {
        int32 l = std::max(r.left, c.left), t = std::max(r.top, c.top);
        int32 rr = std::min(r.right, c.right), b = std::min(r.bottom, c.bottom);
        for (int32 y = t; y <= b; y++) {
            uint32* row = (uint32*)((uint8*)fBits + (size_t)y * fBytesPerRow);
            for (int32 x = l; x <= rr; x++) {
                bool high = pattern_bit(p, x - ox, y - oy);
                if (!high && fMode == B_OP_OVER)
                    continue;
                row[x] = compose(row[x], high ? hi : lo, high ? fHigh.alpha : fLow.alpha, fMode);
            }
        }
    }
}

void Painter::FillRect(BRect rect, const pattern& p)
{
    FillIRectPattern(ToBuffer(rect), p);
}

void Painter::StrokeRect(BRect rect, const pattern& p)
{
    IRect r = ToBuffer(rect);
    if (r.left > r.right || r.top > r.bottom)
        return;
    FillIRectPattern(IRect{r.left, r.top, r.right, r.top}, p);
    if (r.bottom > r.top)
        FillIRectPattern(IRect{r.left, r.bottom, r.right, r.bottom}, p);
    if (r.bottom - r.top >= 2) {
        FillIRectPattern(IRect{r.left, r.top + 1, r.left, r.bottom - 1}, p);
        if (r.right > r.left)
            FillIRectPattern(IRect{r.right, r.top + 1, r.right, r.bottom - 1}, p);
    }
}

// ---- lines and points ----------------------------------------------------

void Painter::PlotClipped(int32 x, int32 y, rgb_color color)
{
    if (fBits == nullptr || x < 0 || y < 0 || x >= fWidth || y >= fHeight || !fClip.Contains(x, y))
        return;
    uint32* row = (uint32*)((uint8*)fBits + (size_t)y * fBytesPerRow);
    row[x] = compose(row[x], pack(color), color.alpha, fMode);
}

template <typename Plot> void Painter::WalkLine(int32 x0, int32 y0, int32 x1, int32 y1, Plot plot)
{
    // Bresenham, always walked from the same end so a line and its reverse
    // cover the same pixels.
    if (y0 > y1 || (y0 == y1 && x0 > x1)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int64 dx = std::abs((int64)x1 - x0), dy = -std::abs((int64)y1 - y0);
    int32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64 err = dx + dy;
    int32 x = x0, y = y0;
    while (true) {
        plot(x, y);
        if (x == x1 && y == y1)
            break;
        int64 e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

namespace
{

// Cuts a line with an end point far outside the buffer to a box around it,
// so that walking it costs at most a few buffer sizes. Lines that stay near
// the buffer are left alone and keep their exact Bresenham pixels.
bool cut_long_line(int32& x0, int32& y0, int32& x1, int32& y1, int32 w, int32 h)
{
    const int64 margin = 4 * (int64)(w + h) + 16;
    auto near = [&](int32 x, int32 y) {
        return x >= -margin && y >= -margin && x <= w + margin && y <= h + margin;
    };
    if (near(x0, y0) && near(x1, y1))
        return true;
    // Liang-Barsky against the box [-1, w] x [-1, h].
    double ax = x0, ay = y0, dx = (double)x1 - x0, dy = (double)y1 - y0;
    double t0 = 0.0, t1 = 1.0;
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {ax + 1, w - ax, ay + 1, h - ay};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    x0 = (int32)std::lround(ax + t0 * dx);
    y0 = (int32)std::lround(ay + t0 * dy);
    x1 = (int32)std::lround(ax + t1 * dx);
    y1 = (int32)std::lround(ay + t1 * dy);
    return true;
}

} // namespace

void Painter::StrokeLine(BPoint a, BPoint b, rgb_color color)
{
    int32 x0 = BufX(a.x), y0 = BufY(a.y), x1 = BufX(b.x), y1 = BufY(b.y);
    if (fPen > 1) {
        // A square brush: lo .. hi around each point of the thin line.
        int32 lo = -(fPen - 1) / 2, hi = fPen / 2;
        if (y0 == y1 || x0 == x1) {
            FillIRect(IRect{std::min(x0, x1) + lo, std::min(y0, y1) + lo, std::max(x0, x1) + hi,
                            std::max(y0, y1) + hi},
                      color);
            return;
        }
        if (cut_long_line(x0, y0, x1, y1, fWidth + fPen, fHeight + fPen))
            WalkLine(x0, y0, x1, y1, [&](int32 x, int32 y) {
                FillIRect(IRect{x + lo, y + lo, x + hi, y + hi}, color);
            });
        return;
    }
    if (y0 == y1) {
        FillIRect(IRect{std::min(x0, x1), y0, std::max(x0, x1), y0}, color);
        return;
    }
    if (x0 == x1) {
        FillIRect(IRect{x0, std::min(y0, y1), x0, std::max(y0, y1)}, color);
        return;
    }
    if (cut_long_line(x0, y0, x1, y1, fWidth, fHeight))
        WalkLine(x0, y0, x1, y1, [&](int32 x, int32 y) { PlotClipped(x, y, color); });
}

void Painter::StrokeLine(BPoint a, BPoint b, const pattern& p)
{
    int32 x0 = BufX(a.x), y0 = BufY(a.y), x1 = BufX(b.x), y1 = BufY(b.y);
    if (y0 == y1 || x0 == x1) {
        FillIRectPattern(
            IRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}, p);
        return;
    }
    if (cut_long_line(x0, y0, x1, y1, fWidth, fHeight))
        WalkLine(x0, y0, x1, y1, [&](int32 x, int32 y) { PlotPattern(x, y, p); });
}

void Painter::StrokePoint(BPoint p, rgb_color color)
{
    int32 x = BufX(p.x), y = BufY(p.y);
    FillIRect(IRect{x, y, x, y}, color);
}

// ---- ellipses ------------------------------------------------------------

namespace
{

// The pixel span of row y of the ellipse inscribed in the pixel box r
// (pixel centres inside the ellipse); false when the row has none.
bool ellipse_span(int32 l, int32 t, int32 r, int32 b, int32 y, int32* x0, int32* x1)
{
    if (y < t || y > b)
        return false;
    double cx = (l + r + 1) / 2.0, cy = (t + b + 1) / 2.0;
    double rx = (r - l + 1) / 2.0, ry = (b - t + 1) / 2.0;
    double v = (y + 0.5 - cy) / ry;
    double q = 1.0 - v * v;
    if (q < 0.0)
        return false;
    double hw = rx * std::sqrt(q);
    int32 a = (int32)std::ceil(cx - hw - 0.5), e = (int32)std::floor(cx + hw - 0.5);
    // Thin ellipses keep at least their middle pixel per row.
    if (a > e)
        a = e = (int32)std::floor(cx);
    *x0 = std::max(a, l);
    *x1 = std::min(e, r);
    return *x0 <= *x1;
}

} // namespace

template <typename Span>
void Painter::FillSpans(int32 top, int32 bottom, Span span, rgb_color color)
{
    int32 t = std::max(top, 0), b = std::min(bottom, fHeight - 1);
    for (int32 y = t; y <= b; y++) {
        int32 x0, x1;
        if (span(y, &x0, &x1))
            FillIRect(IRect{x0, y, x1, y}, color);
    }
}

// The outline of a shape given by its row spans: the pixels of the shape
// with a 4-neighbour outside it.
template <typename Span>
void Painter::StrokeSpans(int32 top, int32 bottom, Span span, rgb_color color)
{
    int32 t = std::max(top, -1), b = std::min(bottom, fHeight);
    for (int32 y = t; y <= b; y++) {
        int32 x0, x1, u0, u1, d0, d1;
        if (!span(y, &x0, &x1))
            continue;
        bool up = span(y - 1, &u0, &u1);
        bool down = span(y + 1, &d0, &d1);
        int32 in0 = x0 + 1, in1 = x1 - 1;
        if (up && down) {
            in0 = std::max(in0, std::max(u0, d0));
            in1 = std::min(in1, std::min(u1, d1));
        } else {
            in1 = in0 - 1;
        }
        if (in0 > in1) {
            FillIRect(IRect{x0, y, x1, y}, color);
        } else {
            FillIRect(IRect{x0, y, in0 - 1, y}, color);
            FillIRect(IRect{in1 + 1, y, x1, y}, color);
        }
    }
}

void Painter::FillEllipse(BRect rect, rgb_color color)
{
    IRect r = ToBuffer(rect);
    if (r.left > r.right || r.top > r.bottom)
        return;
    FillSpans(
        r.top, r.bottom,
        [&](int32 y, int32* x0, int32* x1) {
            return ellipse_span(r.left, r.top, r.right, r.bottom, y, x0, x1);
        },
        color);
}

void Painter::StrokeEllipse(BRect rect, rgb_color color)
{
    IRect r = ToBuffer(rect);
    if (r.left > r.right || r.top > r.bottom)
        return;
    StrokeSpans(
        r.top, r.bottom,
        [&](int32 y, int32* x0, int32* x1) {
            return ellipse_span(r.left, r.top, r.right, r.bottom, y, x0, x1);
        },
        color);
}

namespace
{

// Row y of a rectangle whose corners are quarter ellipses of the given
// radii (in pixels, limited to half the size).
bool round_rect_span(int32 l, int32 t, int32 r, int32 b, double rx, double ry, int32 y, int32* x0,
                     int32* x1)
{
    if (y < t || y > b)
        return false;
    *x0 = l;
    *x1 = r;
    double h = (b - t + 1) / 2.0, w = (r - l + 1) / 2.0;
    rx = std::min(std::max(rx, 0.0), w);
    ry = std::min(std::max(ry, 0.0), h);
    if (rx < 0.5 || ry < 0.5)
        return true;
    // Distance of the row's centre from the corner ellipses' centre line.
    double yc = y + 0.5, dy = 0.0;
    if (yc < t + ry)
        dy = t + ry - yc;
    else if (yc > b + 1 - ry)
        dy = yc - (b + 1 - ry);
    if (dy <= 0.0)
        return true;
    double q = 1.0 - (dy / ry) * (dy / ry);
    double inset = rx - rx * std::sqrt(std::max(q, 0.0));
    int32 in = (int32)std::floor(inset + 0.5);
    *x0 = l + in;
    *x1 = r - in;
    return *x0 <= *x1;
}

} // namespace

void Painter::FillRoundRect(BRect rect, float xRadius, float yRadius, rgb_color color)
{
    IRect r = ToBuffer(rect);
    if (r.left > r.right || r.top > r.bottom)
        return;
    FillSpans(
        r.top, r.bottom,
        [&](int32 y, int32* x0, int32* x1) {
            return round_rect_span(r.left, r.top, r.right, r.bottom, xRadius, yRadius, y, x0, x1);
        },
        color);
}

void Painter::StrokeRoundRect(BRect rect, float xRadius, float yRadius, rgb_color color)
{
    IRect r = ToBuffer(rect);
    if (r.left > r.right || r.top > r.bottom)
        return;
    StrokeSpans(
        r.top, r.bottom,
        [&](int32 y, int32* x0, int32* x1) {
            return round_rect_span(r.left, r.top, r.right, r.bottom, xRadius, yRadius, y, x0, x1);
        },
        color);
}

void Painter::FillTriangle(BPoint a, BPoint b, BPoint c, rgb_color color)
{
    double px[3] = {a.x + fOrigin.x, b.x + fOrigin.x, c.x + fOrigin.x};
    double py[3] = {a.y + fOrigin.y, b.y + fOrigin.y, c.y + fOrigin.y};
    for (int i = 0; i < 3; i++)
        if (!(std::fabs(px[i]) < 1e8 && std::fabs(py[i]) < 1e8))
            return;
    const double eps = 1e-9;
    double minY = std::min({py[0], py[1], py[2]}), maxY = std::max({py[0], py[1], py[2]});
    int32 t = std::max((int32)std::ceil(minY - eps), 0);
    int32 bt = std::min((int32)std::floor(maxY + eps), fHeight - 1);
    for (int32 y = t; y <= bt; y++) {
        double lo = 1e18, hi = -1e18;
        for (int e = 0; e < 3; e++) {
            double x0 = px[e], y0 = py[e], x1 = px[(e + 1) % 3], y1 = py[(e + 1) % 3];
            if (std::fabs(y1 - y0) < eps) {
                if (std::fabs(y - y0) < eps + 1e-7) {
                    lo = std::min(lo, std::min(x0, x1));
                    hi = std::max(hi, std::max(x0, x1));
                }
                continue;
            }
            if ((y < std::min(y0, y1) - eps) || (y > std::max(y0, y1) + eps))
                continue;
            double x = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (lo > hi)
            continue;
        FillIRect(IRect{(int32)std::ceil(lo - 1e-6), y, (int32)std::floor(hi + 1e-6), y}, color);
    }
}

// ---- text ----------------------------------------------------------------

float Painter::DrawString(const char* utf8, BPoint baseline, const BFont& font, rgb_color color,
                          int32 length)
{
    if (utf8 == nullptr)
        return 0.0f;
    std::vector<const draw::Glyph*> glyphs;
    draw::FontEngine::Default().GetGlyphs(font.FaceIndex(), font.Size(), utf8, length, &glyphs);
    float penX = baseline.x + fOrigin.x;
    int32 by = BufY(baseline.y);
    float advance = 0.0f;
    uint32 pixel = pack(color);
    for (const draw::Glyph* g : glyphs) {
        if (fBits != nullptr && g->width > 0) {
            int32 gx = round_int(penX + advance) + g->left;
            int32 gy = by - g->top;
            for (const clipping_rect& c : fClip.Rects()) {
                int32 l = std::max(gx, c.left), t = std::max(gy, c.top);
                int32 r = std::min(gx + g->width - 1, c.right);
                int32 b = std::min(gy + g->rows - 1, c.bottom);
                for (int32 y = t; y <= b; y++) {
                    uint32* row = (uint32*)((uint8*)fBits + (size_t)y * fBytesPerRow);
                    const uint8* cov = g->coverage.data() + (size_t)(y - gy) * g->width;
                    for (int32 x = l; x <= r; x++) {
                        uint32 a = cov[x - gx];
                        if (a == 0)
                            continue;
                        a = (a * color.alpha + 127) / 255;
                        row[x] = fMode == B_OP_INVERT ? compose(row[x], pixel, a, fMode)
                                                      : blend(row[x], pixel, a);
                    }
                }
            }
        }
        advance += g->advance;
    }
    return advance;
}

// ---- bitmaps -------------------------------------------------------------

void Painter::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    if (bitmap == nullptr || !bitmap->IsValid())
        return;
    BRect b = bitmap->Bounds();
    DrawBitmap(bitmap, b, b.OffsetToCopy(where));
}

void Painter::DrawBitmap(const BBitmap* bitmap, BRect src, BRect dst)
{
    if (fBits == nullptr || bitmap == nullptr || !bitmap->IsValid())
        return;
    color_space space = bitmap->ColorSpace();
    if (space != B_RGB32 && space != B_RGBA32 && space != B_CMAP8 && space != B_GRAY8)
        return;
    IRect s{round_int(src.left), round_int(src.top), round_int(src.right), round_int(src.bottom)};
    IRect d = ToBuffer(dst);
    if (s.left > s.right || s.top > s.bottom || d.left > d.right || d.top > d.bottom)
        return;
    // A source reaching beyond the bitmap is cut to it, and the destination
    // loses the matching part, so the bitmap keeps its place and scale.
    {
        double kx = ((double)d.right - d.left + 1) / ((double)s.right - s.left + 1);
        double ky = ((double)d.bottom - d.top + 1) / ((double)s.bottom - s.top + 1);
        int32 bw = bitmap->PixelWidth(), bh = bitmap->PixelHeight();
        // In doubles: a far-off source and a huge destination (a zoom of a
        // few pixels shown across the view) overflow 32 bits.
        double dl = d.left, dt = d.top, dr = d.right, db = d.bottom;
        if (s.left < 0) {
            dl += std::round(-(double)s.left * kx);
            s.left = 0;
        }
        if (s.top < 0) {
            dt += std::round(-(double)s.top * ky);
            s.top = 0;
        }
        if (s.right > bw - 1) {
            dr -= std::round(((double)s.right - (bw - 1)) * kx);
            s.right = bw - 1;
        }
        if (s.bottom > bh - 1) {
            db -= std::round(((double)s.bottom - (bh - 1)) * ky);
            s.bottom = bh - 1;
        }
        auto clamped = [](double v) { return (int32)std::max(-1e9, std::min(1e9, v)); };
        d = IRect{clamped(dl), clamped(dt), clamped(dr), clamped(db)};
    }
    if (s.left > s.right || s.top > s.bottom || d.left > d.right || d.top > d.bottom)
        return;
    int64 sw = (int64)s.right - s.left + 1, sh = (int64)s.bottom - s.top + 1;
    int64 dw = (int64)d.right - d.left + 1, dh = (int64)d.bottom - d.top + 1;
    if (sw == dw && sh == dh) {
        DrawUnscaled(bitmap, s, d.left, d.top);
        return;
    }
    if (space == B_RGB32 || space == B_RGBA32)
        DrawScaled32(bitmap, s, d);
    else
        DrawScaled8(bitmap, s, d);
}

namespace
{
// The plain copy of a row: the pointers never overlap (a bitmap is not the
// target), so the compiler may vectorize it.
// With inAhead, also asks for the bytes that far beyond in, and outAhead
// beyond out (to be written): the next rows.
void copy_opaque(uint32* __restrict out, const uint32* __restrict in, int32 n, size_t inAhead = 0,
                 size_t outAhead = 0)
{
    int32 i = 0;
#ifdef __SSE2__
    // A whole camera frame goes through here for every picture shown.
    const __m128i opaque = _mm_set1_epi32((int)0xff000000u);
    for (; i + 8 <= n; i += 8) {
        if (inAhead != 0 && (i & 15) == 0) {
            __builtin_prefetch((const char*)(in + i) + inAhead, 0, 3);
            __builtin_prefetch((const char*)(out + i) + outAhead, 1, 3);
        }
        __m128i a = _mm_loadu_si128((const __m128i*)(in + i));
        __m128i b = _mm_loadu_si128((const __m128i*)(in + i + 4));
        _mm_storeu_si128((__m128i*)(out + i), _mm_or_si128(a, opaque));
        _mm_storeu_si128((__m128i*)(out + i + 4), _mm_or_si128(b, opaque));
    }
#endif
    for (; i < n; i++)
        out[i] = in[i] | 0xff000000u;
}

// out[i] = palette[in[i]].
void copy_indexed(uint32* __restrict out, const uint8* __restrict in, const uint32* palette,
                  int32 n)
{
    int32 i = 0;
#ifdef __SSE2__
    // A difference image is mostly runs of one index (0 where nothing
    // changed): 16 equal indices become 16 copies of one colour.
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128((const __m128i*)(in + i));
        __m128i first = _mm_set1_epi8((char)in[i]);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, first)) == 0xffff) {
            __m128i c = _mm_set1_epi32((int)palette[in[i]]);
            _mm_storeu_si128((__m128i*)(out + i), c);
            _mm_storeu_si128((__m128i*)(out + i + 4), c);
            _mm_storeu_si128((__m128i*)(out + i + 8), c);
            _mm_storeu_si128((__m128i*)(out + i + 12), c);
            continue;
        }
        for (int32 k = i; k < i + 16; k += 4) {
            uint32 a = palette[in[k]], b = palette[in[k + 1]];
            uint32 c = palette[in[k + 2]], d = palette[in[k + 3]];
            out[k] = a;
            out[k + 1] = b;
            out[k + 2] = c;
            out[k + 3] = d;
        }
    }
#endif
    for (; i + 4 <= n; i += 4) {
        uint32 a = palette[in[i]], b = palette[in[i + 1]];
        uint32 c = palette[in[i + 2]], d = palette[in[i + 3]];
        out[i] = a;
        out[i + 1] = b;
        out[i + 2] = c;
        out[i + 3] = d;
    }
    for (; i < n; i++)
        out[i] = palette[in[i]];
}
} // namespace

void Painter::DrawUnscaled(const BBitmap* bitmap, const IRect& s, int32 dx, int32 dy)
{
    color_space space = bitmap->ColorSpace();
    const uint8* bits = (const uint8*)bitmap->Bits();
    int32 bpr = bitmap->BytesPerRow();
    bool alpha = space == B_RGBA32 && (fMode == B_OP_ALPHA || fMode == B_OP_OVER);
    bool skipMagic = fMode == B_OP_OVER || fMode == B_OP_ALPHA;
    const uint32* palette = bytes_per_pixel(space) == 1 ? palette_for(space) : nullptr;
    int32 w = s.right - s.left, h = s.bottom - s.top;
    for (const clipping_rect& c : fClip.Rects()) {
        int32 l = std::max(dx, c.left), t = std::max(dy, c.top);
        int32 r = std::min(dx + w, c.right), b = std::min(dy + h, c.bottom);
        if (l > r)
            continue;
        for (int32 y = t; y <= b; y++) {
            uint32* out = (uint32*)((uint8*)fBits + (size_t)y * fBytesPerRow);
            const uint8* in = bits + (size_t)(y - dy + s.top) * bpr;
            int32 sx = l - dx + s.left;
            if (palette != nullptr && !(skipMagic && space == B_CMAP8)) {
                copy_indexed(out + l, in + sx, palette, r - l + 1);
            } else if (palette != nullptr) {
                const uint8* p = in + sx;
                for (int32 x = l; x <= r; x++, p++) {
                    if (*p != B_TRANSPARENT_MAGIC_CMAP8)
                        out[x] = palette[*p];
                }
            } else if (alpha) {
                const uint32* p = (const uint32*)in + sx;
                for (int32 x = l; x <= r; x++, p++)
                    out[x] = blend(out[x], *p & 0x00ffffff, *p >> 24);
            } else if (fMode == B_OP_OVER) {
                const uint32* p = (const uint32*)in + sx;
                for (int32 x = l; x <= r; x++, p++)
                    if (*p != B_TRANSPARENT_MAGIC_RGBA32)
                        out[x] = *p | 0xff000000u;
            } else {
                // Asking for the next row of the frame and of the target
                // as the copy goes: 0.24-0.26 -> 0.17-0.19 ms a 720p frame.
                copy_opaque(out + l, (const uint32*)in + sx, r - l + 1, y < b ? (size_t)bpr : 0,
                            (size_t)fBytesPerRow);
            }
        }
    }
}

namespace
{

using painter_rows::Tap;

// Where destination pixel i (of n) samples a source of m pixels: pixel
// centres onto pixel centres, in 16.16 fixed point, clamped to the edges;
// the weight of i1 in 128ths (painter_rows).
// With shift, the source is the picture reduced by 2^shift (count pixels).
inline Tap make_tap(int64 i, int64 n, int64 m, int shift = 0, int64 count = -1)
{
    if (count < 0)
        count = m;
    int64 pos = ((2 * i + 1) * m * 65536) / ((2 * n) << shift) - 32768;
    Tap t;
    if (pos <= 0) {
        t.i0 = t.i1 = 0;
        t.w = 0;
        return t;
    }
    int64 i0 = pos >> 16;
    if (i0 >= count - 1) {
        t.i0 = t.i1 = (int32)(count - 1);
        t.w = 0;
        return t;
    }
    t.i0 = (int32)i0;
    t.i1 = (int32)i0 + 1;
    t.w = (uint32)(((pos & 0xffff) + 256) >> 9);
    if (t.w == 128) {
        // All of the next pixel.
        t.i0 = t.i1;
        t.w = 0;
    }
    return t;
}

} // namespace

namespace
{

// (a + b + 1) / 2 per channel.
inline uint32 avg_pixel(uint32 a, uint32 b)
{
    return (a | b) - (((a ^ b) & 0xfefefefeu) >> 1);
}

// out[i] = average of a[i] and b[i]. With ahead, also asks for the bytes
// that far beyond a and b (rows of the frame read later).
void average_rows(uint32* out, const uint32* a, const uint32* b, int32 n, size_t ahead = 0)
{
    int32 i = 0;
#ifdef __SSE2__
    for (; i + 4 <= n; i += 4) {
        if (ahead != 0 && (i & 15) == 0) {
            __builtin_prefetch((const char*)(a + i) + ahead, 0, 3);
            __builtin_prefetch((const char*)(b + i) + ahead, 0, 3);
        }
        _mm_storeu_si128((__m128i*)(out + i),
                         _mm_avg_epu8(_mm_loadu_si128((const __m128i*)(a + i)),
                                      _mm_loadu_si128((const __m128i*)(b + i))));
    }
#endif
    for (; i < n; i++)
        out[i] = avg_pixel(a[i], b[i]);
}

// out[i] = average of in[2i] and in[2i + 1], for n outputs (out may be in).
void halve_row(uint32* out, const uint32* in, int32 n)
{
    int32 i = 0;
#ifdef __SSE2__
    for (; i + 4 <= n; i += 4) {
        __m128 v0 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)(in + 2 * i)));
        __m128 v1 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)(in + 2 * i + 4)));
        __m128i even = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
        __m128i odd = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_si128((__m128i*)(out + i), _mm_avg_epu8(even, odd));
    }
#endif
    for (; i < n; i++)
        out[i] = avg_pixel(in[2 * i], in[2 * i + 1]);
}

// Each of count output pixels is the average of a block of 2^hx x 2^hy
// source pixels, made by halving pairs of rows, then pairs of columns
// (each halving rounds half up). Rows of the source are bpr bytes apart.
// With next, the rows of the next block down are asked for as these are
// read (DrawScaled32).
void reduce_row(uint32* out, const uint8* first, int32 bpr, int hx, int hy, int32 count,
                std::vector<uint32>& work, bool next)
{
    const size_t ahead = next ? ((size_t)bpr << hy) : 0;
    const int32 width = count << hx; // source pixels
    const int rows = 1 << hy;
#ifdef __SSE2__
    if (hx == 1 && hy == 1) {
        // The commonest reduction (a 1080p frame in a window on a smaller
        // screen) in one pass: the same two averages, without the row
        // between them going through memory.
        const uint32* a = (const uint32*)first;
        const uint32* b = (const uint32*)(first + bpr);
        int32 i = 0;
        for (; i + 4 <= count; i += 4) {
            if (ahead != 0 && (i & 7) == 0) {
                __builtin_prefetch((const char*)(a + 2 * i) + ahead, 0, 3);
                __builtin_prefetch((const char*)(b + 2 * i) + ahead, 0, 3);
            }
            __m128i r0 = _mm_avg_epu8(_mm_loadu_si128((const __m128i*)(a + 2 * i)),
                                      _mm_loadu_si128((const __m128i*)(b + 2 * i)));
            __m128i r1 = _mm_avg_epu8(_mm_loadu_si128((const __m128i*)(a + 2 * i + 4)),
                                      _mm_loadu_si128((const __m128i*)(b + 2 * i + 4)));
            __m128 v0 = _mm_castsi128_ps(r0), v1 = _mm_castsi128_ps(r1);
            __m128i even = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
            __m128i odd = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
            _mm_storeu_si128((__m128i*)(out + i), _mm_avg_epu8(even, odd));
        }
        for (; i < count; i++)
            out[i] = avg_pixel(avg_pixel(a[2 * i], b[2 * i]), avg_pixel(a[2 * i + 1], b[2 * i + 1]));
        return;
    }
#endif
    work.resize((size_t)width * rows);
    const uint32* line = (const uint32*)first;
    if (hy > 0) {
        // A tree of pairwise averages: level by level, in place in work.
        for (int r = 0; r < rows; r += 2)
            average_rows(&work[(size_t)(r / 2) * width], (const uint32*)(first + (size_t)r * bpr),
                         (const uint32*)(first + (size_t)(r + 1) * bpr), width, ahead);
        for (int left = rows / 2; left > 1; left /= 2)
            for (int r = 0; r < left; r += 2)
                average_rows(&work[(size_t)(r / 2) * width], &work[(size_t)r * width],
                             &work[(size_t)(r + 1) * width], width);
        line = work.data();
    }
    if (hx == 0) {
        memcpy(out, line, (size_t)count * 4);
        return;
    }
    int32 n = width;
    const uint32* in = line;
    for (int level = 0; level < hx; level++) {
        n /= 2;
        uint32* dst = level == hx - 1 ? out : work.data();
        halve_row(dst, in, n);
        in = dst;
    }
}

} // namespace

// Separable bilinear filter: each source row needed is filtered across once
// into a small cache of two rows, and output rows mix the two. Rows of the
// clipping region are walked band by band (the region is canonical).
//
// Strong reductions first average blocks of 2 x 2, 4 x 4 ... source pixels
// (up to 16 in each direction), and the bilinear filter works on that
// reduced picture: otherwise a 3 : 1 reduction would sample only 4 of every
// 9 pixels, and fine detail of a camera picture would flicker and alias
// while the zoom animation changes the scale.
void Painter::DrawScaled32(const BBitmap* bitmap, const IRect& s, const IRect& d)
{
    const uint8* bits = (const uint8*)bitmap->Bits();
    int32 bpr = bitmap->BytesPerRow();
    int64 sw = (int64)s.right - s.left + 1, sh = (int64)s.bottom - s.top + 1;
    int64 dw = (int64)d.right - d.left + 1, dh = (int64)d.bottom - d.top + 1;
    bool alpha = bitmap->ColorSpace() == B_RGBA32 && (fMode == B_OP_ALPHA || fMode == B_OP_OVER);
    clipping_rect frame = fClip.FrameInt();
    int32 fl = std::max(d.left, frame.left), fr = std::min(d.right, frame.right);
    int32 ft = std::max(d.top, frame.top), fb = std::min(d.bottom, frame.bottom);
    if (fl > fr || ft > fb)
        return;
    int hx = 0, hy = 0;
    while (hx < 4 && (sw >> (hx + 1)) >= dw)
        hx++;
    while (hy < 4 && (sh >> (hy + 1)) >= dh)
        hy++;
    const bool reduce = hx > 0 || hy > 0;
    const int64 vw = sw >> hx, vh = sh >> hy; // the (reduced) picture filtered
    int32 n = fr - fl + 1;
    std::vector<Tap> cols((size_t)n);
    for (int32 i = 0; i < n; i++)
        cols[(size_t)i] = make_tap(fl + i - d.left, dw, sw, hx, vw);
    // Columns of the reduced picture in use; taps count from the first.
    const int32 vx0 = cols[0].i0, vx1 = cols[(size_t)n - 1].i1;
    for (Tap& t : cols) {
        t.i0 -= reduce ? vx0 : -s.left;
        t.i1 -= reduce ? vx0 : -s.left;
    }
    painter_rows::RowFilter filter;
    filter.Set(cols, reduce ? vx1 - vx0 + 1 : bitmap->PixelWidth());
    const painter_rows::Isa isa = painter_rows::current_isa();
    std::vector<uint32> reduced(reduce ? (size_t)(vx1 - vx0 + 1) : 0);
    std::vector<uint32> work;
    // Row j of the picture being filtered.
    auto source_row = [&](int64 j) -> const uint32* {
        if (!reduce)
            return (const uint32*)(bits + (size_t)(s.top + j) * bpr);
        const uint8* first =
            bits + (size_t)(s.top + (j << hy)) * bpr + ((size_t)s.left + ((size_t)vx0 << hx)) * 4;
        reduce_row(reduced.data(), first, bpr, hx, hy, vx1 - vx0 + 1, work, j + 1 < vh);
        return reduced.data();
    };
    // A row filtered straight from the frame asks for the next row as it
    // goes. The frame was just written by the fetcher thread, on another
    // core, and the filter waited on memory: in the program this halved
    // the filter's time (1080p headless: the window thread 1.29-1.38 ->
    // 0.92-0.93 ms a frame), while the hardware's own prefetching and
    // prefetching a whole row at once before filtering gained nothing.
    // The mix of two rows into the view asks for the next view row in the
    // same way, to be written (the backing store was last touched by the
    // thread presenting it): the mix 0.11 -> 0.07-0.08 ms a frame on Xvfb
    // at 720p.
    auto ahead = [&](int64 j) -> size_t { return !reduce && j + 1 < sh ? (size_t)bpr : 0; };
    std::vector<uint32> cache((size_t)n * 3);
    uint32* rowA = cache.data();
    uint32* rowB = rowA + n;
    uint32* mixed = rowB + n;
    int64 idxA = -1, idxB = -1;

    const std::vector<clipping_rect>& rects = fClip.Rects();
    size_t band = 0;
    for (int32 y = ft; y <= fb; y++) {
        while (band < rects.size() && rects[band].bottom < y)
            band++;
        if (band == rects.size())
            break;
        if (rects[band].top > y)
            continue;
        Tap ty = make_tap(y - d.top, dh, sh, hy, vh);
        int64 i0 = ty.i0, i1 = ty.i1;
        if (idxA != i0) {
            if (idxB == i0) {
                std::swap(rowA, rowB);
                std::swap(idxA, idxB);
            } else {
                filter.Run(isa, rowA, source_row(i0), ahead(i0));
                idxA = i0;
            }
        }
        if (ty.w != 0 && idxB != i1) {
            filter.Run(isa, rowB, source_row(i1), ahead(i1));
            idxB = i1;
        }
        uint32* out = (uint32*)((uint8*)fBits + (size_t)y * fBytesPerRow);
        for (size_t k = band; k < rects.size() && rects[k].top <= y; k++) {
            int32 l = std::max(fl, rects[k].left), r = std::min(fr, rects[k].right);
            if (l > r)
                continue;
            int32 count = r - l + 1;
            const uint32* a = rowA + (l - fl);
            if (!alpha) {
                if (ty.w == 0)
                    copy_opaque(out + l, a, count);
                else
                    painter_rows::mix_rows(isa, out + l, a, rowB + (l - fl), ty.w, count,
                                           0xff000000u, y < fb ? (size_t)fBytesPerRow : 0);
                continue;
            }
            const uint32* src = a;
            if (ty.w != 0) {
                painter_rows::mix_rows(isa, mixed, a, rowB + (l - fl), ty.w, count, 0);
                src = mixed;
            }
            for (int32 i = 0; i < count; i++)
                out[l + i] = blend(out[l + i], src[i] & 0x00ffffff, src[i] >> 24);
        }
    }
}

// Nearest pixel, through a table of source columns made once per call (a
// difference image is drawn scaled with every frame); runs of one index
// are filled 16 pixels at a time (painter_rows::nearest_row).
void Painter::DrawScaled8(const BBitmap* bitmap, const IRect& s, const IRect& d)
{
    const uint8* bits = (const uint8*)bitmap->Bits();
    int32 bpr = bitmap->BytesPerRow();
    const uint32* palette = palette_for(bitmap->ColorSpace());
    bool skipMagic = bitmap->ColorSpace() == B_CMAP8 && (fMode == B_OP_OVER || fMode == B_OP_ALPHA);
    int64 sw = (int64)s.right - s.left + 1, sh = (int64)s.bottom - s.top + 1;
    int64 dw = (int64)d.right - d.left + 1, dh = (int64)d.bottom - d.top + 1;
    clipping_rect frame = fClip.FrameInt();
    int32 fl = std::max(d.left, frame.left), fr = std::min(d.right, frame.right);
    if (fl > fr)
        return;
    const painter_rows::Isa isa = painter_rows::current_isa();
    std::vector<int32> cols((size_t)(fr - fl + 1));
    for (int32 x = fl; x <= fr; x++)
        cols[(size_t)(x - fl)] = (int32)(s.left + ((2 * (int64)(x - d.left) + 1) * sw) / (2 * dw));
    // The source row of view row y, nearest as the columns are.
    auto source_row = [&](int32 y) {
        return s.top + ((2 * (int64)(y - d.top) + 1) * sh) / (2 * dh);
    };
    for (const clipping_rect& c : fClip.Rects()) {
        int32 l = std::max(d.left, c.left), t = std::max(d.top, c.top);
        int32 r = std::min(d.right, c.right), b = std::min(d.bottom, c.bottom);
        if (l > r)
            continue;
        const int32* col = cols.data() - fl;
        for (int32 y = t; y <= b; y++) {
            int64 sy = source_row(y);
            const uint8* in = bits + (size_t)sy * bpr;
            uint32* out = (uint32*)((uint8*)fBits + (size_t)y * fBytesPerRow);
            if (!skipMagic) {
                // The next row's source and target are asked for as this
                // one is drawn (the image comes from the fetcher thread):
                // 0.08-0.10 -> 0.06 ms a frame at 1080p.
                bool ahead = y < b;
                painter_rows::nearest_row(isa, out + l, in, col + l, r - l + 1, bpr, palette,
                                          ahead ? (ptrdiff_t)(source_row(y + 1) - sy) * bpr : 0,
                                          ahead ? (size_t)fBytesPerRow : 0);
                continue;
            }
            for (int32 x = l; x <= r; x++) {
                uint8 p = in[col[x]];
                if (p != B_TRANSPARENT_MAGIC_CMAP8)
                    out[x] = palette[p];
            }
        }
    }
}

void Painter::TileBitmap(const BBitmap* bitmap, BRect area, BPoint origin)
{
    if (fBits == nullptr || bitmap == nullptr || !bitmap->IsValid())
        return;
    color_space space = bitmap->ColorSpace();
    if (space != B_RGB32 && space != B_RGBA32 && space != B_CMAP8 && space != B_GRAY8)
        return;
    IRect a = ToBuffer(area);
    int32 ox = BufX(origin.x), oy = BufY(origin.y);
    int32 bw = bitmap->PixelWidth(), bh = bitmap->PixelHeight();
    const uint8* bits = (const uint8*)bitmap->Bits();
    int32 bpr = bitmap->BytesPerRow();
    const uint32* palette = bytes_per_pixel(space) == 1 ? palette_for(space) : nullptr;
    for (const clipping_rect& c : fClip.Rects()) {
        int32 l = std::max(a.left, c.left), t = std::max(a.top, c.top);
        int32 r = std::min(a.right, c.right), b = std::min(a.bottom, c.bottom);
        if (l > r)
            continue;
        for (int32 y = t; y <= b; y++) {
            const uint8* in = bits + (size_t)floor_mod(y - oy, bh) * bpr;
            uint32* out = (uint32*)((uint8*)fBits + (size_t)y * fBytesPerRow);
            int32 sx = floor_mod(l - ox, bw);
            for (int32 x = l; x <= r; x++) {
                out[x] =
                    palette != nullptr ? palette[in[sx]] : (((const uint32*)in)[sx] | 0xff000000u);
                if (++sx == bw)
                    sx = 0;
            }
        }
    }
}

// ---- copying within the buffer --------------------------------------------

void Painter::CopyBits(BRect src, BRect dst)
{
    if (fBits == nullptr)
        return;
    IRect s = ToBuffer(src), d = ToBuffer(dst);
    if (s.left > s.right || s.top > s.bottom || d.left > d.right || d.top > d.bottom)
        return;
    int64 w = std::min((int64)s.right - s.left, (int64)d.right - d.left) + 1;
    int64 h = std::min((int64)s.bottom - s.top, (int64)d.bottom - d.top) + 1;
    // The readable part of the source. With several clipping rectangles it
    // is copied aside first so that overlap and clip order do not matter.
    int32 sl = std::max(s.left, 0), st = std::max(s.top, 0);
    int32 sr = (int32)std::min<int64>(s.left + w - 1, fWidth - 1);
    int32 sb = (int32)std::min<int64>(s.top + h - 1, fHeight - 1);
    if (sl > sr || st > sb)
        return;
    int32 cw = sr - sl + 1, ch = sb - st + 1;
    // Destination of the readable source part.
    int32 dl = d.left + (sl - s.left), dt = d.top + (st - s.top);
    const std::vector<clipping_rect>& rects = fClip.Rects();
    if (rects.size() == 1) {
        // One clipping rectangle (a view in plain sight, the graph scrolling
        // every frame): move the rows in place, in the order that reads each
        // row before it is overwritten; memmove takes care of the overlap
        // within a row.
        const clipping_rect& c = rects[0];
        int32 l = std::max(dl, c.left), t = std::max(dt, c.top);
        int32 r = std::min(dl + cw - 1, c.right), b = std::min(dt + ch - 1, c.bottom);
        if (l > r || t > b)
            return;
        size_t bytes = (size_t)(r - l + 1) * 4;
        int32 fromX = sl + (l - dl);
        auto move_row = [&](int32 y) {
            memmove((uint8*)fBits + (size_t)y * fBytesPerRow + (size_t)l * 4,
                    (uint8*)fBits + (size_t)(st + (y - dt)) * fBytesPerRow + (size_t)fromX * 4,
                    bytes);
        };
        if (dt > st) {
            for (int32 y = b; y >= t; y--)
                move_row(y);
        } else {
            for (int32 y = t; y <= b; y++)
                move_row(y);
        }
        return;
    }
    std::vector<uint32> tmp((size_t)cw * ch);
    for (int32 y = 0; y < ch; y++)
        memcpy(&tmp[(size_t)y * cw], (uint8*)fBits + (size_t)(st + y) * fBytesPerRow + sl * 4,
               (size_t)cw * 4);
    for (const clipping_rect& c : rects) {
        int32 l = std::max(dl, c.left), t = std::max(dt, c.top);
        int32 r = std::min(dl + cw - 1, c.right), b = std::min(dt + ch - 1, c.bottom);
        if (l > r)
            continue;
        for (int32 y = t; y <= b; y++)
            memcpy((uint8*)fBits + (size_t)y * fBytesPerRow + l * 4,
                   &tmp[(size_t)(y - dt) * cw + (l - dl)], (size_t)(r - l + 1) * 4);
    }
}
