// BBitmap: a picture in memory.
//
// Layouts: B_RGB32 and B_RGBA32 hold one little-endian word per pixel (blue
// in the low byte, then green, red, alpha), rows width * 4 bytes long.
// B_CMAP8 and B_GRAY8 hold one byte per pixel, rows padded to a multiple of
// 4 bytes. B_RGB24 holds three bytes per pixel (blue, green, red), rows
// padded to a multiple of 4. Always step rows by BytesPerRow().
//
// The bounds are kept with their left-top at (0, 0); the size in pixels is
// IntegerWidth() + 1 by IntegerHeight() + 1 of the bounds given. A bitmap
// with no pixels, an absurd size (more than 32768 pixels on a side or more
// than 1 GiB) or a failed allocation is invalid: InitCheck() tells why,
// Bits() is NULL and BitsLength() 0. New pixels are all bytes 0 unless
// B_BITMAP_NO_CLEAR is asked for.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>

enum {
    B_BITMAP_ACCEPTS_VIEWS = 0x1,
    B_BITMAP_IS_CONTIGUOUS = 0x2,
    B_BITMAP_CLEAR_TO_WHITE = 0x4,
    // The kit's own: the new pixels are left as the allocator gives them,
    // for a caller that writes every one before anything reads them (the
    // image decoders, a copy). Not kept in Flags().
    B_BITMAP_NO_CLEAR = 0x10000,
};

const int32 B_ANY_BYTES_PER_ROW = -1;

class BBitmap
{
public:
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
            bool needsContiguous = false);
    BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow = B_ANY_BYTES_PER_ROW);
    // A copy of source's pixels (an invalid bitmap when source is invalid).
    explicit BBitmap(const BBitmap* source);
    virtual ~BBitmap();

    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;

    status_t InitCheck() const { return fInitStatus; }
    bool IsValid() const { return fInitStatus == B_OK; }

    BRect Bounds() const { return fBounds; }
    void* Bits() const { return fBits; }
    int32 BitsLength() const { return fBitsLength; }
    int32 BytesPerRow() const { return fBytesPerRow; }
    color_space ColorSpace() const { return fSpace; }
    uint32 Flags() const { return fFlags; }
    // Size in pixels (0 when invalid).
    int32 PixelWidth() const { return fWidth; }
    int32 PixelHeight() const { return fHeight; }

    // Copies length bytes of data, laid out as this bitmap's rows, to byte
    // offset of the bits. Only data in this bitmap's own colour space (or
    // B_RGB32 into B_RGBA32 and back) is accepted.
    void SetBits(const void* data, int32 length, int32 offset, color_space space);
    // Copies pixels from source, converting colour spaces where needed;
    // both must have the same size.
    status_t ImportBits(const BBitmap* source);
    // Copies rows of bytesPerRow bytes of data in the given space into the
    // bitmap, converting to its colour space.
    status_t ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
                        color_space space);

    // Not supported: no drawing into bitmaps.
    bool Lock() { return true; }
    void Unlock() {}

private:
    void Init(BRect bounds, color_space space, uint32 flags, int32 bytesPerRow);

    BRect fBounds;
    color_space fSpace;
    uint32 fFlags;
    int32 fWidth;
    int32 fHeight;
    int32 fBytesPerRow;
    int32 fBitsLength;
    uint8* fBits;
    status_t fInitStatus;
};
