// The input chooses the frame size, the row strides (any byte count, also
// odd ones), the reference (same size, none, another size, packed to 3
// bytes a pixel), the selection
// (anywhere, any size), the gain, the instruction set and the band height;
// its remaining bytes are the pixels. Every version must agree with the
// plain loop bit for bit and stay inside its buffers (each buffer is its own
// allocation of exactly the size described, so the sanitizer sees any
// overrun).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DeltaCompare.h"

namespace
{

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint32_t Take(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++)
            v = v << 8 | (pos < size ? data[pos++] : 0);
        return v;
    }
};

struct Buffer {
    uint8_t* bits = nullptr;
    explicit Buffer(size_t n) : bits((uint8_t*)malloc(n ? n : 1)) {}
    ~Buffer() { free(bits); }
};

void Fill(uint8_t* bits, size_t n, const Reader& r)
{
    size_t left = r.size - (r.pos < r.size ? r.pos : r.size);
    const uint8_t* src = r.data + (r.size - left);
    for (size_t i = 0; i < n; i++)
        bits[i] = left ? src[i % left] : (uint8_t)(i * 131);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    const int32 w = 1 + (int32)(r.Take(2) % 200);
    const int32 h = 1 + (int32)(r.Take(2) % 120);
    const int32 curBpr = w * 4 + (int32)(r.Take(1) % 17);
    const int32 refBpr = w * 4 + (int32)(r.Take(1) % 17);
    // 0 same size, 1 none, 2 another size, 3 packed (same size, 3 bytes a pixel)
    const int32 refKind = (int32)(r.Take(1) % 4);
    DeltaSelection sel;
    sel.x0 = (int32)r.Take(4);
    sel.y0 = (int32)r.Take(4);
    sel.x1 = (int32)r.Take(4);
    sel.y1 = (int32)r.Take(4);
    // Mostly selections near the frame, sometimes anything at all.
    if (r.Take(1) % 4 != 0) {
        sel.x0 = sel.x0 % (w + 8) - 4;
        sel.x1 = sel.x1 % (w + 8) - 4;
        sel.y0 = sel.y0 % (h + 8) - 4;
        sel.y1 = sel.y1 % (h + 8) - 4;
    }
    int32 gain = (int32)r.Take(4);
    if (r.Take(1) % 4 != 0)
        gain = gain % 40;
    const DeltaCompareIsa isas[] = {kDeltaIsaScalar, kDeltaIsaSse2, kDeltaIsaAvx2};
    const DeltaCompareIsa isa = isas[r.Take(1) % 3];
    const int32 band = 1 + (int32)(r.Take(1) % 20);
    const int32 deltaPad = (int32)(r.Take(1) % 9);

    Buffer cur((size_t)curBpr * h);
    Fill(cur.bits, (size_t)curBpr * h, r);
    const int32 rw = refKind == 2 ? w + 1 : w;
    Buffer ref((size_t)refBpr * h + 4 * h);
    Fill(ref.bits, (size_t)refBpr * h + 4 * h, Reader{data, size, r.pos / 2});
    DeltaFrame current = {cur.bits, w, h, curBpr};
    DeltaFrame reference = {ref.bits, rw, h, refKind == 2 ? refBpr + 4 : refBpr};
    const DeltaFrame* refp = refKind == 1 ? nullptr : &reference;
    // The packed one is its own allocation of exactly its rows; the plain
    // loop gets the same pixels at 4 bytes, the others the packed ones.
    const int32 packedBpr = w * 3 + (int32)(refBpr % 5);
    Buffer packed(refKind == 3 ? (size_t)packedBpr * h : 0);
    DeltaFrame packedRef = {packed.bits, w, h, packedBpr};
    packedRef.bytesPerPixel = 3;
    const DeltaFrame* testRef = refp;
    if (refKind == 3) {
        for (int32 y = 0; y < h; y++) {
            for (int32 x = 0; x < w; x++)
                memcpy(packed.bits + (size_t)y * packedBpr + x * 3,
                       ref.bits + (size_t)y * refBpr + x * 4, 3);
        }
        testRef = &packedRef;
    }

    const int32 dw = w / 2, dh = h / 2, dbpr = dw + deltaPad;
    // Without a difference image (a side under 2 pixels) nothing is written.
    const size_t dsize = dw && dh ? (size_t)dbpr * dh : 0;
    Buffer want(dsize), got(dsize), banded(dsize);
    memset(want.bits, 0xcd, dsize);
    memset(got.bits, 0x3c, dsize);
    memset(banded.bits, 0x5a, dsize);
    DeltaImage wi = {dw && dh ? want.bits : nullptr, dw, dh, dw && dh ? dbpr : 0};
    DeltaImage gi = {dw && dh ? got.bits : nullptr, dw, dh, dw && dh ? dbpr : 0};
    DeltaImage bi = {dw && dh ? banded.bits : nullptr, dw, dh, dw && dh ? dbpr : 0};

    uint8 fire[256];
    FillFireLevel(fire);
    DeltaResult rw0, rg, rb;
    if (!DeltaCompareScalar(current, refp, wi, sel, gain, fire, &rw0))
        abort(); // every description made here is usable
    if (DeltaCompareIsaSupported(isa)) {
        if (!DeltaCompareWith(isa, current, testRef, gi, sel, gain, fire, &rg))
            abort();
        if (rg.sum != rw0.sum || rg.area != rw0.area ||
            memcmp(&rg.value, &rw0.value, sizeof(float)) != 0 || memcmp(got.bits, want.bits, dsize))
            abort();
        DeltaStream stream;
        if (!stream.Start(isa, current, testRef, bi, sel, gain, fire))
            abort();
        for (int32 y = band; y < h; y += band)
            stream.RowsDone(y);
        if (!stream.Finish(&rb))
            abort();
        if (rb.sum != rw0.sum || memcmp(&rb.value, &rw0.value, sizeof(float)) != 0 ||
            memcmp(banded.bits, want.bits, dsize))
            abort();
    }
    return 0;
}
