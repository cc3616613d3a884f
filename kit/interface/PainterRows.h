// Kit-private: the row kernels behind Painter's scaled drawing of 32-bit
// bitmaps. Each has a plain version, written pixel by pixel, which the
// faster ones (SSSE3, AVX2) must match bit for bit; the tests hold them to
// it on every instruction set the processor has.
//
// A mix of two pixels a and b with weight w (0 ... 127 of 128, the weight
// of b) is, for each of the four bytes, (a * (128 - w) + b * w + 64) >> 7.
// Seven bits of weight fit the processor's byte multiply-add, and are finer
// than the eye can tell on a picture scaled to a window.
#pragma once

#include <SupportDefs.h>

#include <cstddef>
#include <vector>

namespace painter_rows
{

enum Isa { kPlain = 0, kSsse3, kAvx2 };

bool isa_supported(Isa isa);
// What the painter uses: the widest the processor has, unless a test asked
// for another (use_isa). Not for use while another thread draws.
Isa current_isa();
void use_isa(Isa isa);

// One output pixel of a horizontal pass: the mix of in[i0] and in[i1].
struct Tap {
    int32 i0, i1;
    uint32 w; // 0 ... 127; a weight of 128 is given as i0 = i1 = the next pixel
};

// The horizontal pass over one row, laid out for the fast versions: each
// output pixel reads the pair in[i0], in[i0 + 1] as one 8-byte load.
class RowFilter
{
public:
    // taps[i] for output pixel i; every index is below `readable`, the
    // pixels the input rows hold.
    void Set(const std::vector<Tap>& taps, int32 readable);
    int32 Count() const { return (int32)fTaps.size(); }
    // out[i] = mix(in[i0], in[i1], w) for each tap, all four bytes. With
    // ahead, the fast versions also ask for the bytes that far beyond
    // those they read (a later row), spread over the row.
    void Run(Isa isa, uint32* out, const uint32* in, size_t ahead = 0) const;

    // Eight output pixels: when the pairs of the first four lie within
    // eight pixels from base[0] and those of the last four within eight
    // from base[1] (any scale down to 0.5), the AVX2 version loads those
    // eight pixels and permutes the pairs out of them.
    struct Group {
        int32 base[2];     // -1: the pairs lie further apart
        int32 index[2][8]; // each pair's two pixels, from its base
    };

private:
    std::vector<Tap> fTaps;
    std::vector<int32> fPair;   // first pixel of each output pixel's pair
    std::vector<uint64> fBytes; // its byte weights: 128 - w, w, four times
    std::vector<Group> fGroups; // outputs [8 g, 8 g + 8) of [0, fFast)
    int32 fFast = 0;            // outputs [0, fFast) are safe for pair loads
};

// out[i] = mix(a[i], b[i], w) | orMask, 0 <= w <= 127. With ahead, the
// fast versions also ask for the bytes that far beyond out, to be written.
void mix_rows(Isa isa, uint32* out, const uint32* a, const uint32* b, uint32 w, int32 n,
              uint32 orMask, size_t ahead = 0);

// Nearest-pixel row of an 8-bit bitmap: out[i] = palette[in[col[i]]], the
// columns ascending, the bytes in[0 ... readable - 1] readable. The fast
// versions fill 16 outputs at once where their source bytes are all one
// index (a difference image is mostly index 0).
// With outAhead, the fast versions also ask for the source bytes inAhead
// beyond those they read and the pixels outAhead beyond out (the next row's).
void nearest_row(Isa isa, uint32* out, const uint8* in, const int32* col, int32 n, int32 readable,
                 const uint32* palette, ptrdiff_t inAhead = 0, size_t outAhead = 0);

// The plain mix of one pixel, the definition the others follow.
inline uint32 mix_pixel(uint32 a, uint32 b, uint32 w)
{
    uint32 r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32 ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
        r |= ((ca * (128 - w) + cb * w + 64) >> 7) << shift;
    }
    return r;
}

} // namespace painter_rows
