#include "PainterRows.h"

#include <immintrin.h>

namespace painter_rows
{

namespace
{

Isa best_isa()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return kAvx2;
    if (__builtin_cpu_supports("ssse3"))
        return kSsse3;
    return kPlain;
}

Isa gIsa = best_isa();

// The weights of one pair as the bytes the multiply-add takes: 128 - w for
// the first pixel's byte, w for the second's.
//
// The multiply-add takes one side unsigned and the other signed, and a
// weight of 128 is no signed byte: so the weights are the unsigned side and
// the pixels are made signed by taking 128 off each byte (xor 0x80). Then
// the sum is mix * 128 - 128 * 128, within -16384 ... 16256 (no saturation),
// and adding 128 * 128 + 64 back gives exactly the plain rounding.
inline uint64 pair_bytes(uint32 w)
{
    uint64 two = (uint64)(128 - w) | (uint64)w << 8;
    return two * 0x0001000100010001ull;
}

// The bytes of two pixels a, b (one 8-byte pair) as a0 b0 a1 b1 a2 b2 a3 b3:
// the order the multiply-add pairs them in.
#define PAIR_ORDER 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15

__attribute__((target("ssse3"))) void filter_ssse3(uint32* out, const uint32* in, const int32* pair,
                                                   const uint64* bytes, int32 n, size_t ahead)
{
    const __m128i order = _mm_setr_epi8(PAIR_ORDER);
    const __m128i bias = _mm_set1_epi8((char)0x80);
    const __m128i half = _mm_set1_epi16(128 * 128 + 64);
    int32 i = 0;
    for (; i + 4 <= n; i += 4) {
        if (ahead != 0)
            _mm_prefetch((const char*)(in + pair[i]) + ahead, _MM_HINT_T0);
        __m128i p0 = _mm_loadl_epi64((const __m128i*)(in + pair[i]));
        __m128i p1 = _mm_loadl_epi64((const __m128i*)(in + pair[i + 1]));
        __m128i p2 = _mm_loadl_epi64((const __m128i*)(in + pair[i + 2]));
        __m128i p3 = _mm_loadl_epi64((const __m128i*)(in + pair[i + 3]));
        __m128i x01 = _mm_xor_si128(_mm_shuffle_epi8(_mm_unpacklo_epi64(p0, p1), order), bias);
        __m128i x23 = _mm_xor_si128(_mm_shuffle_epi8(_mm_unpacklo_epi64(p2, p3), order), bias);
        __m128i w01 = _mm_loadu_si128((const __m128i*)(bytes + i));
        __m128i w23 = _mm_loadu_si128((const __m128i*)(bytes + i + 2));
        __m128i s01 = _mm_srli_epi16(_mm_add_epi16(_mm_maddubs_epi16(w01, x01), half), 7);
        __m128i s23 = _mm_srli_epi16(_mm_add_epi16(_mm_maddubs_epi16(w23, x23), half), 7);
        _mm_storeu_si128((__m128i*)(out + i), _mm_packus_epi16(s01, s23));
    }
    for (; i < n; i++)
        out[i] = mix_pixel(in[pair[i]], in[pair[i] + 1], (uint32)(bytes[i] >> 8) & 0xff);
}

__attribute__((target("avx2"))) void filter_avx2(uint32* out, const uint32* in, const int32* pair,
                                                 const uint64* bytes,
                                                 const RowFilter::Group* groups, int32 n,
                                                 size_t ahead)
{
    const __m256i order = _mm256_setr_epi8(PAIR_ORDER, PAIR_ORDER);
    const __m256i bias = _mm256_set1_epi8((char)0x80);
    const __m256i half = _mm256_set1_epi16(128 * 128 + 64);
    auto two = [&](int32 k) __attribute__((target("avx2")))
    {
        return _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(in + pair[k])),
                                  _mm_loadl_epi64((const __m128i*)(in + pair[k + 1])));
    };
    int32 i = 0;
    for (const RowFilter::Group* g = groups; i + 8 <= n; i += 8, g++) {
        if (ahead != 0)
            _mm_prefetch((const char*)(in + pair[i]) + ahead, _MM_HINT_T0);
        __m256i y0, y1;
        if (g->base[0] >= 0) {
            // The pairs of pixels 0-3 lie within eight source pixels, and
            // those of 4-7 within another eight: one permute of each
            // eight puts the four pairs where the loads below put them.
            y0 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(in + g->base[0])),
                                             _mm256_loadu_si256((const __m256i*)g->index[0]));
            y1 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(in + g->base[1])),
                                             _mm256_loadu_si256((const __m256i*)g->index[1]));
        } else {
            // Pixels 0-3 in y0 and 4-7 in y1, two to a 128-bit lane.
            y0 = _mm256_inserti128_si256(_mm256_castsi128_si256(two(i)), two(i + 2), 1);
            y1 = _mm256_inserti128_si256(_mm256_castsi128_si256(two(i + 4)), two(i + 6), 1);
        }
        __m256i w0 = _mm256_loadu_si256((const __m256i*)(bytes + i));
        __m256i w1 = _mm256_loadu_si256((const __m256i*)(bytes + i + 4));
        y0 = _mm256_xor_si256(_mm256_shuffle_epi8(y0, order), bias);
        y1 = _mm256_xor_si256(_mm256_shuffle_epi8(y1, order), bias);
        __m256i s0 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(w0, y0), half), 7);
        __m256i s1 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(w1, y1), half), 7);
        // The pack works per lane (0 1 4 5 | 2 3 6 7): put the pairs in order.
        __m256i r = _mm256_permute4x64_epi64(_mm256_packus_epi16(s0, s1), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256((__m256i*)(out + i), r);
    }
    if (i < n) {
        // The tail goes through SSE code: without clearing the upper halves
        // first, a tail call leaves them dirty, and every SSE instruction
        // after it (on some processors) waits on them until the next
        // vzeroupper: the SSSE3 kernels ran at half speed after one AVX2 draw.
        _mm256_zeroupper();
        filter_ssse3(out + i, in, pair + i, bytes + i, n - i, 0);
    }
}

__attribute__((target("ssse3"))) void mix_ssse3(uint32* out, const uint32* a, const uint32* b,
                                                uint32 w, int32 n, uint32 orMask, size_t ahead)
{
    const __m128i weights = _mm_set1_epi16((short)((128 - w) | w << 8));
    const __m128i bias = _mm_set1_epi8((char)0x80);
    const __m128i half = _mm_set1_epi16(128 * 128 + 64);
    const __m128i mask = _mm_set1_epi32((int)orMask);
    int32 i = 0;
    for (; i + 4 <= n; i += 4) {
        if (ahead != 0 && (i & 15) == 0)
            __builtin_prefetch((const char*)(out + i) + ahead, 1, 3);
        __m128i va = _mm_xor_si128(_mm_loadu_si128((const __m128i*)(a + i)), bias);
        __m128i vb = _mm_xor_si128(_mm_loadu_si128((const __m128i*)(b + i)), bias);
        __m128i lo = _mm_maddubs_epi16(weights, _mm_unpacklo_epi8(va, vb));
        __m128i hi = _mm_maddubs_epi16(weights, _mm_unpackhi_epi8(va, vb));
        lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 7);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 7);
        _mm_storeu_si128((__m128i*)(out + i), _mm_or_si128(_mm_packus_epi16(lo, hi), mask));
    }
    for (; i < n; i++)
        out[i] = mix_pixel(a[i], b[i], w) | orMask;
}

// prfchw: the prefetches ahead are for writing.
__attribute__((target("avx2,prfchw"))) void mix_avx2(uint32* out, const uint32* a, const uint32* b,
                                                     uint32 w, int32 n, uint32 orMask, size_t ahead)
{
    const __m256i weights = _mm256_set1_epi16((short)((128 - w) | w << 8));
    const __m256i bias = _mm256_set1_epi8((char)0x80);
    const __m256i half = _mm256_set1_epi16(128 * 128 + 64);
    const __m256i mask = _mm256_set1_epi32((int)orMask);
    int32 i = 0;
    for (; i + 8 <= n; i += 8) {
        if (ahead != 0 && (i & 15) == 0)
            __builtin_prefetch((const char*)(out + i) + ahead, 1, 3);
        __m256i va = _mm256_xor_si256(_mm256_loadu_si256((const __m256i*)(a + i)), bias);
        __m256i vb = _mm256_xor_si256(_mm256_loadu_si256((const __m256i*)(b + i)), bias);
        // Unpacking and packing both work per lane, so the order comes back.
        __m256i lo = _mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(va, vb));
        __m256i hi = _mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(va, vb));
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, half), 7);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, half), 7);
        _mm256_storeu_si256((__m256i*)(out + i),
                            _mm256_or_si256(_mm256_packus_epi16(lo, hi), mask));
    }
    if (i < n) {
        _mm256_zeroupper(); // as in filter_avx2
        mix_ssse3(out + i, a + i, b + i, w, n - i, orMask, 0);
    }
}

} // namespace

bool isa_supported(Isa isa)
{
    static const Isa best = best_isa();
    return isa >= kPlain && isa <= best;
}

Isa current_isa()
{
    return gIsa;
}

void use_isa(Isa isa)
{
    if (isa_supported(isa))
        gIsa = isa;
}

void RowFilter::Set(const std::vector<Tap>& taps, int32 readable)
{
    const size_t n = taps.size();
    fTaps = taps;
    fPair.resize(n);
    fBytes.resize(n);
    fFast = 0;
    bool safe = true;
    for (size_t i = 0; i < n; i++) {
        const Tap& t = taps[i];
        fPair[i] = t.i0;
        // A pixel mixed with itself is that pixel, at any weight: the pair's
        // second pixel then gets none.
        fBytes[i] = pair_bytes(t.i1 == t.i0 ? 0 : t.w);
        safe = safe && t.i0 >= 0 && t.i0 + 1 < readable && (t.i1 == t.i0 || t.i1 == t.i0 + 1);
        if (safe)
            fFast = (int32)i + 1;
    }
    fGroups.resize((size_t)fFast / 8);
    for (size_t g = 0; g < fGroups.size(); g++) {
        Group& group = fGroups[g];
        const int32* p = &fPair[g * 8];
        // Pairs are in order, so the last of each four reaches furthest.
        bool near = true;
        for (int half = 0; half < 2; half++) {
            const int32* q = p + 4 * half;
            near = near && q[3] + 1 - q[0] < 8 && q[0] + 8 <= readable;
        }
        for (int half = 0; half < 2; half++) {
            const int32* q = p + 4 * half;
            group.base[half] = near ? q[0] : -1;
            for (int k = 0; k < 4; k++) {
                group.index[half][2 * k] = q[k] - q[0];
                group.index[half][2 * k + 1] = q[k] - q[0] + 1;
            }
        }
    }
}

void RowFilter::Run(Isa isa, uint32* out, const uint32* in, size_t ahead) const
{
    const int32 n = Count();
    int32 i = 0;
    if (isa == kAvx2 && fFast > 0)
        filter_avx2(out, in, fPair.data(), fBytes.data(), fGroups.data(), i = fFast, ahead);
    else if (isa == kSsse3 && fFast > 0)
        filter_ssse3(out, in, fPair.data(), fBytes.data(), i = fFast, ahead);
    for (; i < n; i++)
        out[i] = mix_pixel(in[fTaps[i].i0], in[fTaps[i].i1], fTaps[i].w);
}

void mix_rows(Isa isa, uint32* out, const uint32* a, const uint32* b, uint32 w, int32 n,
              uint32 orMask, size_t ahead)
{
    if (isa == kAvx2)
        return mix_avx2(out, a, b, w, n, orMask, ahead);
    if (isa == kSsse3)
        return mix_ssse3(out, a, b, w, n, orMask, ahead);
    for (int32 i = 0; i < n; i++)
        out[i] = mix_pixel(a[i], b[i], w) | orMask;
}

// ---- nearest-pixel rows of 8-bit bitmaps ----------------------------------

namespace
{

// Sixteen outputs whose source bytes (from in[col[i]] to in[col[i + 15]])
// are all one index are one colour: a difference image is mostly index 0.
// Returns false when the bytes differ or the 32-byte test would reach past
// the readable ones.
__attribute__((target("sse2"))) inline bool fill_if_uniform(uint32* out, const uint8* in,
                                                            const int32* col, int32 readable,
                                                            const uint32* palette)
{
    const int32 s0 = col[0], span = col[15] - s0;
    if (span >= 32 || s0 + 32 > readable)
        return false;
    const __m128i first = _mm_set1_epi8((char)in[s0]);
    const uint32 same = (uint32)_mm_movemask_epi8(
                            _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(in + s0)), first)) |
                        (uint32)_mm_movemask_epi8(
                            _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(in + s0 + 16)), first))
                            << 16;
    const uint32 need = span == 31 ? 0xffffffffu : (2u << span) - 1;
    if ((same & need) != need)
        return false;
    const __m128i c = _mm_set1_epi32((int)palette[in[s0]]);
    _mm_storeu_si128((__m128i*)out, c);
    _mm_storeu_si128((__m128i*)(out + 4), c);
    _mm_storeu_si128((__m128i*)(out + 8), c);
    _mm_storeu_si128((__m128i*)(out + 12), c);
    return true;
}

} // namespace

void nearest_row(Isa isa, uint32* out, const uint8* in, const int32* col, int32 n, int32 readable,
                 const uint32* palette, ptrdiff_t inAhead, size_t outAhead)
{
    int32 i = 0;
    if (isa != kPlain) {
        for (; i + 16 <= n; i += 16) {
            if (outAhead != 0) {
                __builtin_prefetch(in + col[i] + inAhead, 0, 3);
                __builtin_prefetch((const char*)(out + i) + outAhead, 1, 3);
            }
            if (fill_if_uniform(out + i, in, col + i, readable, palette))
                continue;
            for (int32 k = i; k < i + 16; k += 4) {
                uint32 a = palette[in[col[k]]], b = palette[in[col[k + 1]]];
                uint32 c = palette[in[col[k + 2]]], d = palette[in[col[k + 3]]];
                out[k] = a;
                out[k + 1] = b;
                out[k + 2] = c;
                out[k + 3] = d;
            }
        }
    }
    for (; i < n; i++)
        out[i] = palette[in[col[i]]];
}

} // namespace painter_rows
