// The fast frame comparison. Same results as DeltaCompareScalar, bit for
// bit, in one pass over both frames.
//
// Why it can be fast and still exact:
// - A difference pixel ends with gFirePalette[highest level of its frame
//   pixels], and the level grows with d, so it is enough to keep the highest
//   d of each difference pixel and turn that into a level once.
// - x * dW / W, with dW = W / 2, is x / 2 for an even width; for an odd width
//   pixel 0 joins difference column 0 and pixels 2k+1, 2k+2 make column k.
//   Rows go the same way. So frame pixels pair up at a fixed offset.
// - Gains from ceil(21 * 256 / g) on give level 21, so d can be capped
//   there first and d * g then fits 16 bits.
#include "DeltaCompareImpl.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DELTA_X86 1
#else
#define DELTA_X86 0
#endif

namespace
{

const int32 kTopProduct = 21 * 256; // d * g from here on is level 21

struct KernelArgs {
    const uint8* n[3];  // rows of the new frame, from the first paired pixel
    const uint8* r[3];  // the same rows of the reference (or a black row)
    int32 rbpp;         // bytes a pixel of r: 4, or 3 (packed)
    const uint8* pf[2]; // reference rows to prefetch along the chunks, or null
    bool inSel[3];      // row lies inside the selection
    int32 rows;         // 2, or 3 for the first row of an odd height
    int32 chunks;       // SIMD chunks to do
    int32 sx0, sx1;     // selected columns, relative to n[i]; empty when sx0 > sx1
    int32 gain;         // 0 .. kMaxDeltaGain
    int32 dmax;         // cap of d before the multiplication
    uint8* out;         // difference row, column 0
};

typedef uint64 (*Kernel)(const KernelArgs& a);

inline uint32 ReadPixel(const uint8* row, int32 x)
{
    uint32 p;
    memcpy(&p, row + (size_t)x * 4, 4);
    return p;
}

inline int32 PixelDelta(const uint8* n, const uint8* r, int32 x, int32 rbpp)
{
    uint32 a = ReadPixel(n, x), b = delta_ref_pixel(r, x, rbpp);
    int32 d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int32 c = (int32)((a >> shift) & 0xff) - (int32)((b >> shift) & 0xff);
        d += c < 0 ? -c : c;
    }
    return d;
}

inline uint8 PaletteFor(int32 d, int32 gain, int32 dmax)
{
    if (d > dmax)
        d = dmax;
    int32 level = (d * gain) >> 8;
    return gFirePalette[level > 21 ? 21 : level];
}

// Sum of d over the selected pixels of [from, to) in the rows inside the
// selection.
inline uint64 EdgeSum(const KernelArgs& a, int32 from, int32 to)
{
    if (from < a.sx0)
        from = a.sx0;
    if (to > a.sx1 + 1)
        to = a.sx1 + 1;
    uint64 s = 0;
    for (int32 i = 0; i < a.rows; i++) {
        if (!a.inSel[i])
            continue;
        for (int32 x = from; x < to; x++)
            s += (uint64)PixelDelta(a.n[i], a.r[i], x, a.rbpp);
    }
    return s;
}

#if DELTA_X86

// 16 pixels (8 difference columns) a step.
uint64 KernelSse2(const KernelArgs& a)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i evenPx = _mm_set_epi32(0, 0x00ffffff, 0, 0x00ffffff);
    const __m128i oddPx = _mm_set_epi32(0x00ffffff, 0, 0x00ffffff, 0);
    const __m128i dmax = _mm_set1_epi16((int16)a.dmax);
    const __m128i gain = _mm_set1_epi16((int16)a.gain);
    const __m128i top = _mm_set1_epi16(21);
    bool anySel = false;
    for (int32 i = 0; i < a.rows; i++)
        anySel |= a.inSel[i];

    __m128i sum = zero;
    uint64 edge = 0;
    alignas(16) uint8 levels[16];
    for (int32 c = 0; c < a.chunks; c++) {
        const int32 base = c * 16;
        const bool whole = anySel && base >= a.sx0 && base + 15 <= a.sx1;
        const bool partial = anySel && !whole && base <= a.sx1 && base + 15 >= a.sx0;
        __m128i pm[4] = {zero, zero, zero, zero};
        for (int32 i = 0; i < a.rows; i++) {
            const uint8* pn = a.n[i] + (size_t)base * 4;
            const uint8* pr = a.r[i] + (size_t)base * 4;
            const bool add = whole && a.inSel[i];
#pragma GCC unroll 4
            for (int v = 0; v < 4; v++) {
                __m128i x = _mm_loadu_si128((const __m128i*)(pn + 16 * v));
                __m128i y = _mm_loadu_si128((const __m128i*)(pr + 16 * v));
                __m128i ad = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
                // d of pixels 0 and 2, resp. 1 and 3, in the two 64-bit halves
                __m128i e = _mm_sad_epu8(_mm_and_si128(ad, evenPx), zero);
                __m128i o = _mm_sad_epu8(_mm_and_si128(ad, oddPx), zero);
                pm[v] = _mm_max_epi16(pm[v], _mm_max_epi16(e, o));
                if (add)
                    sum = _mm_add_epi64(sum, _mm_add_epi64(e, o));
            }
        }
        if (partial)
            edge += EdgeSum(a, base, base + 16);
        // pm[v] holds the pairs 2v and 2v + 1; put the eight in order.
        __m128i lo = _mm_or_si128(pm[0], _mm_slli_epi64(pm[1], 32));
        __m128i hi = _mm_or_si128(pm[2], _mm_slli_epi64(pm[3], 32));
        lo = _mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 2, 0));
        hi = _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 2, 0));
        __m128i d = _mm_packs_epi32(lo, hi);
        d = _mm_min_epi16(d, dmax);
        d = _mm_srli_epi16(_mm_mullo_epi16(d, gain), 8);
        d = _mm_min_epi16(d, top);
        _mm_storel_epi64((__m128i*)levels, _mm_packus_epi16(d, d));
        uint8* out = a.out + c * 8;
        for (int k = 0; k < 8; k++)
            out[k] = gFirePalette[levels[k]];
    }
    alignas(16) uint64 lanes[2];
    _mm_store_si128((__m128i*)lanes, sum);
    return lanes[0] + lanes[1] + edge;
}

// 32 pixels (16 difference columns) a step.
#define DELTA_AVX2 __attribute__((target("avx2"), always_inline)) inline

struct Avx2Consts {
    __m256i weights; // byte weights of blue, green, red, alpha
    __m256i low16;
    __m256i dmax, gain;
    __m256i unpack; // spreads 8 packed reference pixels to 32 bits (alpha 0)
};

// 8 reference pixels from p: 32-bit ones, or packed ones spread out. The
// packed load reads bytes 0-15 and 8-23, exactly the 8 pixels' 24 bytes.
template <int RB> DELTA_AVX2 __m256i LoadRefAvx2(const uint8* p, const Avx2Consts& k)
{
    if (RB == 4)
        return _mm256_loadu_si256((const __m256i*)p);
    __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)p)),
                                        _mm_loadu_si128((const __m128i*)(p + 8)), 1);
    return _mm256_shuffle_epi8(v, k.unpack);
}

struct Avx2Rows {
    const uint8* n[3];
    const uint8* r[3];
    const uint8* pf[2];
};

enum { kNoSum, kWholeSum, kMaskedSum };

// One chunk of NR rows: writes the 16 levels (not yet in column order, not
// yet capped at 21) and adds d to acc16 in 16-bit places (the caller widens
// them before they can overflow): every pixel for kWholeSum, those under the
// masks in the rows inside the selection for kMaskedSum.
template <int NR, int MODE, int RB>
DELTA_AVX2 void ChunkAvx2(const Avx2Rows& rows, const bool* inSel, int32 c, uint8* out,
                          const Avx2Consts& k, __m256i& acc16, __m256i m01, __m256i m23)
{
    const size_t offset = (size_t)c * 128;
    const size_t refOffset = (size_t)c * 32 * RB;
    // The same columns of the reference rows a few rows on: asked for a
    // few at a time along the row, they arrive while libjpeg makes the
    // next rows (all of a row's at once, they stall on the miss buffers).
    if (rows.pf[0] != NULL) {
        __builtin_prefetch(rows.pf[0] + refOffset, 0, 3);
        __builtin_prefetch(rows.pf[0] + refOffset + 64, 0, 3);
        __builtin_prefetch(rows.pf[1] + refOffset, 0, 3);
        __builtin_prefetch(rows.pf[1] + refOffset + 64, 0, 3);
    }
    __m256i dm01, dm23;
    // Unrolled on purpose: at -O2 the compiler would keep m[] in memory and
    // loop.
#pragma GCC unroll 3
    for (int i = 0; i < NR; i++) {
        const uint8* pn = rows.n[i] + offset;
        const uint8* pr = rows.r[i] + refOffset;
        __m256i m[4];
#pragma GCC unroll 4
        for (int v = 0; v < 4; v++) {
            __m256i x = _mm256_loadu_si256((const __m256i*)(pn + 32 * v));
            __m256i y = LoadRefAvx2<RB>(pr + 8 * RB * v, k);
            // Keeps the compiler from loading each vector twice, once for
            // each direction of the difference.
            __asm__("" : "+x"(x), "+x"(y));
            __m256i ad = _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
            m[v] = _mm256_maddubs_epi16(ad, k.weights);
        }
        // d of every pixel, 16 bits each, pixels 0-3, 8-11 | 4-7, 12-15 (+16)
        __m256i h01 = _mm256_hadd_epi16(m[0], m[1]);
        __m256i h23 = _mm256_hadd_epi16(m[2], m[3]);
        if (i == 0) {
            dm01 = h01;
            dm23 = h23;
        } else {
            dm01 = _mm256_max_epi16(dm01, h01);
            dm23 = _mm256_max_epi16(dm23, h23);
        }
        if (MODE == kWholeSum) {
            acc16 = _mm256_add_epi16(acc16, _mm256_add_epi16(h01, h23));
        } else if (MODE == kMaskedSum && inSel[i]) {
            acc16 = _mm256_add_epi16(
                acc16, _mm256_add_epi16(_mm256_and_si256(h01, m01), _mm256_and_si256(h23, m23)));
        }
    }
    // Pairs of neighbours share a difference pixel.
    __m256i p01 = _mm256_and_si256(_mm256_max_epi16(dm01, _mm256_srli_epi32(dm01, 16)), k.low16);
    __m256i p23 = _mm256_and_si256(_mm256_max_epi16(dm23, _mm256_srli_epi32(dm23, 16)), k.low16);
    __m256i d = _mm256_packus_epi32(p01, p23);
    d = _mm256_min_epu16(d, k.dmax);
    d = _mm256_srli_epi16(_mm256_mullo_epi16(d, k.gain), 8);
    d = _mm256_packus_epi16(d, d);
    d = _mm256_permute4x64_epi64(d, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128((__m128i*)(out + c * 16), _mm256_castsi256_si128(d));
}

// Puts each 16 levels written by ChunkAvx2 in column order, caps them at
// 21 and turns them into palette indices.
__attribute__((target("avx2"))) void PaletteAvx2(uint8* out, int32 count)
{
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                           1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i top = _mm256_set1_epi8(21);
    const __m256i bias = _mm256_set1_epi8(0x70);
    const __m256i sixteen = _mm256_set1_epi8(16);
    const __m256i lo = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)gFirePalette));
    const __m256i hi = _mm256_broadcastsi128_si256(
        _mm_setr_epi8((char)gFirePalette[16], (char)gFirePalette[17], (char)gFirePalette[18],
                      (char)gFirePalette[19], (char)gFirePalette[20], (char)gFirePalette[21], 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0));
    auto map = [&](__m256i v) __attribute__((target("avx2")))
    {
        v = _mm256_min_epu8(_mm256_shuffle_epi8(v, order), top);
        return _mm256_or_si256(_mm256_shuffle_epi8(lo, _mm256_adds_epu8(v, bias)),
                               _mm256_shuffle_epi8(hi, _mm256_sub_epi8(v, sixteen)));
    };
    int32 i = 0;
    for (; i + 32 <= count; i += 32)
        _mm256_storeu_si256((__m256i*)(out + i),
                            map(_mm256_loadu_si256((const __m256i*)(out + i))));
    if (i < count) { // one block of 16 left
        __m256i v = map(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)(out + i))));
        _mm_storeu_si128((__m128i*)(out + i), _mm256_castsi256_si128(v));
    }
}

// Adds the 16-bit sums to the 32-bit ones and clears them.
DELTA_AVX2 void WidenAvx2(__m256i& acc16, __m256i& sum32, const Avx2Consts& k)
{
    sum32 = _mm256_add_epi32(sum32, _mm256_and_si256(acc16, k.low16));
    sum32 = _mm256_add_epi32(sum32, _mm256_srli_epi32(acc16, 16));
    acc16 = _mm256_setzero_si256();
}

// 3 rows x 2 pixels x 765 a chunk a 16-bit place: 14 chunks fit; widen
// after 8. A widening adds at most 2 x 8 x 4590 to a 32-bit place; those
// go to 64 bits after 32768 widenings.
const int32 kWidenEvery = 8;
const int32 kFlushEvery = 32768;

DELTA_AVX2 uint64 FlushAvx2(__m256i& sum32)
{
    alignas(32) uint32 lanes[8];
    _mm256_store_si256((__m256i*)lanes, sum32);
    sum32 = _mm256_setzero_si256();
    uint64 total = 0;
    for (int v = 0; v < 8; v++)
        total += lanes[v];
    return total;
}

template <int NR, int RB> __attribute__((target("avx2"))) uint64 KernelAvx2Rows(const KernelArgs& a)
{
    Avx2Consts k;
    k.unpack = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 4, 5,
                                6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128);
    k.weights = _mm256_set1_epi32(0x00010101);
    k.low16 = _mm256_set1_epi32(0xffff);
    k.dmax = _mm256_set1_epi16((int16)a.dmax);
    k.gain = _mm256_set1_epi16((int16)a.gain);
    // Local copies: the stores to the difference row may not alias them.
    Avx2Rows rows;
    bool inSel[3] = {false, false, false};
    bool all = true, none = true;
    rows.pf[0] = a.pf[0];
    rows.pf[1] = a.pf[1];
    for (int i = 0; i < NR; i++) {
        rows.n[i] = a.n[i];
        rows.r[i] = a.r[i];
        inSel[i] = a.inSel[i];
        all = all && a.inSel[i];
        none = none && !a.inSel[i];
    }
    uint8* const out = a.out;
    const int32 chunks = a.chunks, sx0 = a.sx0, sx1 = a.sx1;
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc16 = zero, sum32 = zero;
    uint64 total = 0;
    if (none || sx1 < 0 || sx0 > sx1) {
        for (int32 c = 0; c < chunks; c++)
            ChunkAvx2<NR, kNoSum, RB>(rows, inSel, c, out, k, acc16, zero, zero);
        PaletteAvx2(out, chunks * 16);
        return 0;
    }
    // Chunks wholly inside the selected columns: [w0, w1).
    int32 w0 = sx0 <= 0 ? 0 : (sx0 + 31) / 32;
    int32 w1 = (sx1 + 1) / 32;
    w0 = w0 > chunks ? chunks : w0;
    w1 = w1 > chunks ? chunks : (w1 < w0 ? w0 : w1);
    if (!all) {
        w0 = 0; // rows of both kinds: every chunk the masked way
        w1 = 0;
    }
    int32 pending = 0, widened = 0;
    auto widen = [&]() __attribute__((target("avx2")))
    {
        WidenAvx2(acc16, sum32, k);
        pending = 0;
        if (++widened == kFlushEvery) {
            total += FlushAvx2(sum32);
            widened = 0;
        }
    };
    const __m256i place01 = _mm256_setr_epi16(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i place23 = _mm256_add_epi16(place01, _mm256_set1_epi16(16));
    for (int32 c = 0; c < chunks; c++) {
        if (c == w0 && w1 > w0) {
            for (; c < w1; c++) {
                ChunkAvx2<NR, kWholeSum, RB>(rows, inSel, c, out, k, acc16, zero, zero);
                if (++pending == kWidenEvery)
                    widen();
            }
            if (c == chunks)
                break;
        }
        const int32 base = c * 32;
        if (base > sx1 || base + 31 < sx0) {
            ChunkAvx2<NR, kNoSum, RB>(rows, inSel, c, out, k, acc16, zero, zero);
            continue;
        }
        int32 lo = sx0 - base, hi = sx1 - base;
        lo = lo < 0 ? 0 : lo;
        hi = hi > 31 ? 31 : hi;
        __m256i vlo = _mm256_set1_epi16((int16)(lo - 1));
        __m256i vhi = _mm256_set1_epi16((int16)(hi + 1));
        __m256i m01 =
            _mm256_and_si256(_mm256_cmpgt_epi16(place01, vlo), _mm256_cmpgt_epi16(vhi, place01));
        __m256i m23 =
            _mm256_and_si256(_mm256_cmpgt_epi16(place23, vlo), _mm256_cmpgt_epi16(vhi, place23));
        ChunkAvx2<NR, kMaskedSum, RB>(rows, inSel, c, out, k, acc16, m01, m23);
        if (++pending == kWidenEvery)
            widen();
    }
    WidenAvx2(acc16, sum32, k);
    PaletteAvx2(out, chunks * 16);
    return total + FlushAvx2(sum32);
}

uint64 KernelAvx2(const KernelArgs& a)
{
    if (a.rbpp == 3)
        return a.rows == 3 ? KernelAvx2Rows<3, 3>(a) : KernelAvx2Rows<2, 3>(a);
    return a.rows == 3 ? KernelAvx2Rows<3, 4>(a) : KernelAvx2Rows<2, 4>(a);
}

#endif // DELTA_X86

} // namespace

bool delta_have_sse2()
{
    return DELTA_X86 != 0;
}

bool delta_have_avx2()
{
#if DELTA_X86
    // cpu_init first: this may run before the library's own constructor.
    static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return have;
#else
    return false;
#endif
}

bool delta_standard_fire_level(const uint8 fireLevel[256])
{
    uint8 standard[256];
    FillFireLevel(standard);
    for (int32 i = 0; i < kFireLevels; i++) {
        if (fireLevel[gFirePalette[i]] != standard[gFirePalette[i]])
            return false;
    }
    return true;
}

bool delta_fast_begin(DeltaCompareIsa isa, const DeltaJob& job, int32 gain, DeltaFast* f)
{
    Kernel kernel = NULL;
    int32 chunkPixels = 0;
#if DELTA_X86
    if (isa == kDeltaIsaAvx2 && delta_have_avx2()) {
        kernel = KernelAvx2;
        chunkPixels = 32;
    } else if (isa == kDeltaIsaSse2 && (job.ref == NULL || job.refBpp == 4)) {
        // The SSE2 version reads 32-bit references only.
        kernel = KernelSse2;
        chunkPixels = 16;
    }
#else
    (void)isa;
#endif
    if (kernel == NULL)
        return false;
    f->job = job;
    f->kernel = (void*)kernel;
    f->chunkPixels = chunkPixels;
    const int32 W = job.w, H = job.h;
    // A missing reference reads as one black row, used for every row. Short
    // of memory for it, the plain loop still gives the result.
    f->black = NULL;
    if (job.ref == NULL) {
        f->black = (uint8*)calloc((size_t)W, 4);
        if (f->black == NULL)
            return false;
    }
    f->g = gain < 0 ? 0 : (gain > kMaxDeltaGain ? kMaxDeltaGain : gain);
    f->dmax = f->g > 0 ? (kTopProduct + f->g - 1) / f->g : 0;
    f->sx0 = job.sel.x0 < 0 ? 0 : job.sel.x0;
    f->sx1 = job.sel.x1 > W - 1 ? W - 1 : job.sel.x1;
    f->sy0 = job.sel.y0 < 0 ? 0 : job.sel.y0;
    f->sy1 = job.sel.y1 > H - 1 ? H - 1 : job.sel.y1;
    f->refBpp = job.ref != NULL ? job.refBpp : 4;
    f->ox = W & 1;
    f->oy = H & 1;
    f->chunks = job.dw > 0 ? 2 * job.dw / chunkPixels : 0;
    return true;
}

void delta_fast_end(DeltaFast* f)
{
    free(f->black);
    f->black = NULL;
}

int32 delta_fast_units(const DeltaFast& f)
{
    return f.job.dw == 0 || f.job.dh == 0 ? f.job.h : f.job.dh;
}

int32 delta_fast_units_ready(const DeltaFast& f, int32 rows)
{
    if (f.job.dw == 0 || f.job.dh == 0)
        return rows;
    // Difference row j reads frame rows up to 2j + 1 + oy.
    if (rows < 2 + f.oy)
        return 0;
    int32 j = (rows - 2 - f.oy) / 2 + 1;
    return j > f.job.dh ? f.job.dh : j;
}

// How far ahead the reference is fetched, in difference rows.
const int32 kPrefetchRows = 4;

uint64 delta_fast_rows(const DeltaFast& f, int32 from, int32 to)
{
    const DeltaJob& job = f.job;
    const int32 dW = job.dw, dH = job.dh;
    const int32 g = f.g, dmax = f.dmax, sx0 = f.sx0, sx1 = f.sx1, sy0 = f.sy0, sy1 = f.sy1;
    const int32 ox = f.ox, oy = f.oy, chunks = f.chunks, chunkPixels = f.chunkPixels;
    Kernel kernel = (Kernel)f.kernel;
    auto curRow = [&](int32 y) { return job.cur + (size_t)y * job.curBpr; };
    auto refRow = [&](int32 y) {
        return job.ref != NULL ? job.ref + (size_t)y * job.refBpr : (const uint8*)f.black;
    };

    uint64 S = 0;
    if (dW == 0 || dH == 0) {
        // No difference image: only the sum, frame row by frame row.
        for (int32 y = from < sy0 ? sy0 : from; y < to && y <= sy1; y++) {
            for (int32 x = sx0; x <= sx1; x++)
                S += (uint64)PixelDelta(curRow(y), refRow(y), x, f.refBpp);
        }
        return S;
    }

    for (int32 j = from; j < to; j++) {
        KernelArgs a;
        // The reference rows of a difference row a few on, prefetched by
        // the kernel along its chunks: during a decode they then come in
        // while libjpeg makes the next rows instead of stalling the kernel
        // (in one run switching every 8 frames, the kernel 0.46-0.54 ->
        // 0.26-0.36 ms a frame at 720p, 0.94-1.04 -> 0.55-0.62 at 1080p;
        // the watcher's thread 3 to 5 % less CPU).
        a.pf[0] = a.pf[1] = NULL;
        if (j + kPrefetchRows < dH && job.ref != NULL) {
            a.pf[0] = refRow(2 * (j + kPrefetchRows) + oy) + (size_t)ox * f.refBpp;
            a.pf[1] = a.pf[0] + job.refBpr;
        }
        const int32 first = j == 0 ? 0 : 2 * j + oy;
        a.rows = 2 * j + 1 + oy - first + 1;
        for (int32 i = 0; i < a.rows; i++) {
            const int32 y = first + i;
            a.n[i] = curRow(y) + (size_t)ox * 4;
            a.r[i] = refRow(y) + (size_t)ox * f.refBpp;
            a.inSel[i] = sy0 <= y && y <= sy1;
        }
        a.rbpp = f.refBpp;
        a.chunks = chunks;
        a.sx0 = sx0 - ox;
        a.sx1 = sx1 - ox;
        a.gain = g;
        a.dmax = dmax;
        a.out = job.delta + (size_t)j * job.deltaBpr;
        S += kernel(a);

        // Columns after the last whole chunk.
        const int32 tailFrom = chunks * chunkPixels;
        S += EdgeSum(a, tailFrom, 2 * dW);
        for (int32 k = tailFrom / 2; k < dW; k++) {
            int32 d = 0;
            for (int32 i = 0; i < a.rows; i++) {
                int32 d0 = PixelDelta(a.n[i], a.r[i], 2 * k, a.rbpp);
                int32 d1 = PixelDelta(a.n[i], a.r[i], 2 * k + 1, a.rbpp);
                d = d0 > d ? d0 : d;
                d = d1 > d ? d1 : d;
            }
            a.out[k] = PaletteFor(d, g, dmax);
        }
        // Pixel 0 of an odd width belongs to column 0 as well.
        if (ox) {
            int32 d = 0;
            for (int32 i = 0; i < a.rows; i++) {
                const uint8* n = a.n[i] - 4;
                const uint8* r = a.r[i] - a.rbpp;
                for (int32 x = 0; x < 3; x++) {
                    int32 dx = PixelDelta(n, r, x, a.rbpp);
                    d = dx > d ? dx : d;
                }
                if (a.inSel[i] && sx0 == 0 && sx1 >= 0)
                    S += (uint64)PixelDelta(n, r, 0, a.rbpp);
            }
            a.out[0] = PaletteFor(d, g, dmax);
        }
        if (job.deltaBpr > dW)
            memset(a.out + dW, 0, (size_t)(job.deltaBpr - dW));
    }
    return S;
}
