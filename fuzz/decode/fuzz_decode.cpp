// Feeds arbitrary bytes to the roster as the program does: the result must
// be a valid 32-bit bitmap of sane size or an error, never a crash.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <TranslatorRoster.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
