/*
 * Gates what the decoders take on: a limit on a picture's declared size and recognition of its
 * format from the leading bytes.
 */
#include "ImageDecoders.h"

#include <cstring>

namespace kit
{
namespace translation
{

bool image_size_acceptable(uint64 width, uint64 height)
{
    // Both sides are bounded before multiplying, so the product cannot overflow.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

ImageFormat sniff_image(const uint8* data, size_t size)
{
    static const uint8 kPng[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (data == nullptr)
        return kImageUnknown;
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
        return kImageJPEG;
    if (size >= 8 && memcmp(data, kPng, 8) == 0)
        return kImagePNG;
    return kImageUnknown;
}

} // namespace translation
} // namespace kit
