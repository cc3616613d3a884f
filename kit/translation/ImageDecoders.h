// Kit-private: the JPEG and PNG decoders behind BTranslatorRoster. They
// write straight into rows that the caller's target provides, so the
// picture is never copied after decoding.
#pragma once

#include <cstddef>

#include <SupportDefs.h>

namespace kit
{
namespace translation
{

// Pictures larger than this are refused from their header alone, before
// any memory is taken for them. Cameras send at most 8K (7680 x 4320,
// about 33 megapixels); a small file claiming more is a decompression bomb.
constexpr uint32 kMaxImageSide = 16384;
constexpr uint64 kMaxImagePixels = 7680ull * 4320;

bool image_size_acceptable(uint64 width, uint64 height);

// Receives the decoded picture: one little-endian 32-bit word per pixel,
// blue in the low byte, then green, red and alpha.
class DecodeTarget
{
public:
    virtual ~DecodeTarget() = default;
    // Called once, when the size is known. Returns the first byte of the
    // first row and sets the row stride, or returns NULL to give up.
    virtual uint8* Allocate(uint32 width, uint32 height, bool hasAlpha, size_t* bytesPerRow) = 0;
    // Rows 0 to rows - 1 are final (told as they are, for a reader that
    // wants them while they are in the cache).
    virtual void RowsDone(uint32 rows) { (void)rows; }
};

enum ImageFormat { kImageUnknown, kImageJPEG, kImagePNG };

ImageFormat sniff_image(const uint8* data, size_t size);

// B_OK, B_NO_TRANSLATOR (not this format), B_BAD_DATA (damaged or
// truncated), B_ILLEGAL_DATA (too large or unsupported), B_NO_MEMORY.
status_t decode_jpeg(const uint8* data, size_t size, DecodeTarget& target);
status_t decode_png(const uint8* data, size_t size, DecodeTarget& target);

} // namespace translation
} // namespace kit
