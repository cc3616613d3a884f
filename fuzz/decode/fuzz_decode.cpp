// Feeds arbitrary bytes to the roster as the program does: the result must
// be a valid 32-bit bitmap of sane size or an error, never a crash.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <TranslatorRoster.h>

#ifdef QV_FUZZ_FIX_PNG_CRC
namespace
{

uint32_t crc32(const uint8_t* data, size_t size)
{
    static uint32_t table[256];
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; i++)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// Almost every mutation of a PNG breaks a checksum, and the decoder
// rightly stops there; repairing them lets the fuzzer reach the chunk
// contents. A final chunk cut short keeps its (broken) state.
void fix_crcs(std::vector<uint8_t>& png)
{
    size_t at = 8;
    while (at + 12 <= png.size()) {
        uint32_t length =
            uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (length > png.size() - at - 12)
            return;
        uint32_t crc = crc32(&png[at + 4], size_t(length) + 4);
        uint8_t* out = &png[at + 8 + length];
        out[0] = uint8_t(crc >> 24), out[1] = uint8_t(crc >> 16);
        out[2] = uint8_t(crc >> 8), out[3] = uint8_t(crc);
        at += 12 + size_t(length);
    }
}

} // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#ifdef QV_FUZZ_FIX_PNG_CRC
    std::vector<uint8_t> repaired(data, data + size);
    fix_crcs(repaired);
    data = repaired.data();
#endif
    BMemoryIO input(static_cast<const void*>(data), size);
    BBitmapStream stream;
    status_t status = BTranslatorRoster::Default()->Translate(&input, nullptr, nullptr, &stream,
                                                              B_TRANSLATOR_BITMAP);
    BBitmap* bitmap = nullptr;
    if (status != B_OK) {
        if (status > 0 || stream.DetachBitmap(&bitmap) != B_ERROR)
            abort();
        return 0;
    }
    if (stream.DetachBitmap(&bitmap) != B_OK || bitmap == nullptr || !bitmap->IsValid())
        abort();
    BRect bounds = bitmap->Bounds();
    int32 width = int32(bounds.Width()) + 1, height = int32(bounds.Height()) + 1;
    if ((bitmap->ColorSpace() != B_RGB32 && bitmap->ColorSpace() != B_RGBA32) || width < 1 ||
        height < 1 || width > 16384 || height > 16384 || bitmap->BytesPerRow() < width * 4)
        abort();
    // Touch the first and the last pixel so the sanitizer checks the rows.
    const uint8_t* bits = static_cast<const uint8_t*>(bitmap->Bits());
    uint32_t first, last;
    memcpy(&first, bits, 4);
    memcpy(&last, bits + size_t(height - 1) * bitmap->BytesPerRow() + size_t(width - 1) * 4, 4);
    volatile uint32_t sink = first ^ last;
    (void)sink;
    delete bitmap;
    return 0;
}
