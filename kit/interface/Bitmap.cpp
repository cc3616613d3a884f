/*
 * Allocates a block of pixels and copies pixels into it, either byte for byte or converted from
 * another colour space. Each constructor ends in Init(), which resets the fields, checks the size,
 * allocates, and only then records the dimensions. SetBits() and ImportBits() test IsValid()
 * before they touch fBits, so a failed Init() leaves an object that refuses data. ImportBits()
 * takes each pixel through an rgb_color, the common step between the source and destination
 * layouts.
 */
#include <Bitmap.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

const int64 kMaxSide = 32768;
const int64 kMaxBytes = int64(1) << 30;

// Pixel count of an extent; 0 for an empty or unusable one.
int64 pixel_count(float extent)
{
    // The negated test also catches NaN, which fails every comparison. An extent above 65536
    // becomes 32769, one more than Init() accepts, so a huge float is never cast to an integer.
    if (!(extent >= 0.0f) || extent > (float)kMaxSide * 2)
        return extent >= 0.0f ? kMaxSide + 1 : 0;
    // Extents run from the first pixel to the last, hence the + 1: 99 gives 100 pixels, and 99.5
    // rounds up to give 101.
    return (int64)std::ceil(extent) + 1;
}

uint32 pixel_from_color(rgb_color c)
{
    // Opaque pure red becomes 0xffff0000. Stored little-endian, blue comes first in memory, which
    // is the order ImportBits() reads as p[0] to p[3].
    return uint32(c.blue) | uint32(c.green) << 8 | uint32(c.red) << 16 | uint32(c.alpha) << 24;
}

} // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
{
    Init(bounds, space,
         (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) |
             (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0),
         B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
    Init(bounds, space, flags, bytesPerRow);
}

BBitmap::BBitmap(const BBitmap* source)
{
    if (source == nullptr || !source->IsValid()) {
        Init(BRect(), B_NO_COLOR_SPACE, 0, B_ANY_BYTES_PER_ROW);
        return;
    }
    // The copy below overwrites the whole block, so clearing it first would be wasted. Passing on
    // the source's row length as well gives both blocks the same length, which the memcpy relies
    // on.
    Init(source->Bounds(), source->ColorSpace(), source->Flags() | B_BITMAP_NO_CLEAR,
         source->BytesPerRow());
    if (IsValid())
        memcpy(fBits, source->fBits, fBitsLength);
}

BBitmap::~BBitmap()
{
    // Init() allocates with malloc or calloc, so this must be free and not delete. For an invalid
    // bitmap the pointer is null and free does nothing.
    free(fBits);
}

void BBitmap::Init(BRect bounds, color_space space, uint32 flags, int32 bytesPerRow)
{
    // Everything is set to the empty state first, because the early returns below change only
    // fInitStatus. The colour space and flags are kept even when the call fails.
    fBounds = BRect();
    fSpace = space;
    fFlags = flags & ~uint32(B_BITMAP_NO_CLEAR);
    fWidth = 0;
    fHeight = 0;
    fBytesPerRow = 0;
    fBitsLength = 0;
    fBits = nullptr;
    fInitStatus = B_NO_INIT;

    int32 bpp = bytes_per_pixel(space);
    int64 w = pixel_count(bounds.right - bounds.left);
    int64 h = pixel_count(bounds.bottom - bounds.top);
    if (bpp == 0 || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        fInitStatus = B_BAD_VALUE;
        return;
    }
    // The arithmetic is in 64 bits so that row * h cannot overflow before it is compared with
    // kMaxBytes. That limit also makes the later casts to int32 lossless.
    int64 row = w * bpp;
    // Rounds up to a multiple of 4: five B_RGB24 pixels take 15 bytes, so the row is 16. Four-byte
    // pixels need no rounding.
    if (bpp != 4)
        row = (row + 3) & ~int64(3);
    if (bytesPerRow != B_ANY_BYTES_PER_ROW) {
        // The caller's row length is compared with the padded one. For those five B_RGB24 pixels
        // 15 is refused, while 16 or more is taken as given.
        if (bytesPerRow < row) {
            fInitStatus = B_BAD_VALUE;
            return;
        }
        row = bytesPerRow;
    }
    int64 length = row * h;
    if (length > kMaxBytes) {
        fInitStatus = B_BAD_VALUE;
        return;
    }
    // A frame of a few megabytes comes from the heap once the allocator has
    // seen a few of them, and calloc then clears it by hand: a pass over the
    // whole picture that a decoder about to write every pixel does not need.
    fBits = (uint8*)((flags & B_BITMAP_NO_CLEAR) ? malloc((size_t)length)
                                                   : calloc(1, (size_t)length));
    if (fBits == nullptr) {
        fInitStatus = B_NO_MEMORY;
        return;
    }
    if (flags & B_BITMAP_CLEAR_TO_WHITE) {
        if (bpp == 4) {
            for (int64 i = 0; i < length / 4; i++)
                ((uint32*)fBits)[i] = 0xffffffff;
        } else if (space == B_CMAP8) {
            memset(fBits, 31, (size_t)length);
        } else {
            memset(fBits, 0xff, (size_t)length);
        }
    }
    fWidth = (int32)w;
    fHeight = (int32)h;
    fBytesPerRow = (int32)row;
    fBitsLength = (int32)length;
    fBounds = BRect(0, 0, (float)(w - 1), (float)(h - 1));
    fInitStatus = B_OK;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
    if (!IsValid() || data == nullptr || length <= 0 || offset < 0 || offset >= fBitsLength)
        return;
    // Bytes are copied unconverted, so between B_RGB32 and B_RGBA32 the fourth byte arrives as it
    // is; ImportBits() sets alpha to 255 for a B_RGB32 source instead.
    bool compatible = space == fSpace || ((space == B_RGB32 || space == B_RGBA32) &&
                                          (fSpace == B_RGB32 || fSpace == B_RGBA32));
    if (!compatible)
        return;
    // Data running past the end is cut, not refused: with 100 bytes of bits, offset 90 and length
    // 20 copy 10 bytes. Subtracting avoids the overflow that offset + length could cause.
    if (length > fBitsLength - offset)
        length = fBitsLength - offset;
    memcpy(fBits + offset, data, (size_t)length);
}

status_t BBitmap::ImportBits(const BBitmap* source)
{
    if (source == nullptr || !source->IsValid() || !IsValid())
        return B_BAD_VALUE;
    if (source->fWidth != fWidth || source->fHeight != fHeight)
        return B_BAD_VALUE;
    return ImportBits(source->Bits(), source->BitsLength(), source->BytesPerRow(), 0,
                      source->ColorSpace());
}

status_t BBitmap::ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
                             color_space space)
{
    if (!IsValid() || data == nullptr || length <= 0 || offset < 0 || bytesPerRow <= 0)
        return B_BAD_VALUE;
    int32 sbpp = bytes_per_pixel(space);
    if (sbpp == 0 || space == B_RGB16 || space == B_RGB15 || space == B_RGBA15)
        return B_BAD_VALUE;
    int32 dbpp = bytes_per_pixel(fSpace);
    const uint8* src = (const uint8*)data;
    const color_map* map = system_colors();
    // This width includes any padding that makes up whole pixels. The extra pixels are dropped in
    // the inner loop by the test against fWidth.
    int32 srcWidth = bytesPerRow / sbpp;
    // offset counts bytes of source layout into this bitmap: it picks the
    // first destination pixel.
    int32 startPixel = offset / sbpp;
    // With B_RGB32 data, 16 bytes per row and offset 40, srcWidth is 4 and startPixel 10, so the
    // first pixel lands at column 2 of row 2.
    int32 x0 = startPixel % srcWidth;
    int32 y0 = startPixel / srcWidth;
    for (int32 sy = 0; y0 + sy < fHeight && (int64)sy * bytesPerRow < length; sy++) {
        const uint8* s = src + (int64)sy * bytesPerRow;
        uint8* d = fBits + (int64)(y0 + sy) * fBytesPerRow;
        // The last row may be incomplete: 20 bytes in rows of 16 leave 4 bytes for the second row,
        // which is one B_RGB32 pixel. Bytes that do not fill a pixel are ignored.
        int32 avail = (int32)std::min<int64>(bytesPerRow, length - (int64)sy * bytesPerRow) / sbpp;
        int32 first = sy == 0 ? x0 : 0;
        for (int32 x = 0; x < avail && first + x < fWidth; x++) {
            const uint8* p = s + x * sbpp;
            rgb_color c;
            switch (space) {
            case B_RGB32:
                c = make_color(p[2], p[1], p[0], 255);
                break;
            case B_RGBA32:
                c = make_color(p[2], p[1], p[0], p[3]);
                break;
            case B_RGB24:
                c = make_color(p[2], p[1], p[0], 255);
                break;
            case B_CMAP8:
                c = map->color_list[p[0]];
                break;
            default: // B_GRAY8
                c = make_color(p[0], p[0], p[0], 255);
                break;
            }
            uint8* q = d + (first + x) * dbpp;
            switch (fSpace) {
            case B_RGB32:
            case B_RGBA32: {
                uint32 v = pixel_from_color(c);
                memcpy(q, &v, 4);
                break;
            }
            case B_RGB24:
                q[0] = c.blue;
                q[1] = c.green;
                q[2] = c.red;
                break;
            // Between two B_CMAP8 layouts the index is copied directly, without a search for the
            // nearest colour.
            case B_CMAP8:
                *q = space == B_CMAP8 ? p[0] : index_for_color(c);
                break;
            // The weights add up to 256, so the shift by 8 keeps the full range: white gives 255 *
            // 256 >> 8 = 255.
            case B_GRAY8:
                *q = (uint8)((c.red * 77 + c.green * 150 + c.blue * 29) >> 8);
                break;
            // A destination layout without a case here fails at the first pixel, before anything
            // is written.
            default:
                return B_BAD_VALUE;
            }
        }
    }
    return B_OK;
}
