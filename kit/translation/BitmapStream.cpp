/*
 * Presents a bitmap as a flat stream: a big-endian header, then the raw pixel rows. Reading takes
 * the header from fHeader and the rest directly from the bitmap's memory. Writing works the other
 * way: once the header is complete, ParseHeader creates the matching bitmap, and later bytes land
 * in its rows. The stream owns its bitmap until DetachBitmap hands it over.
 */
#include "BitmapStream.h"

#include <cmath>
#include <cstring>

#include <Bitmap.h>
#include <TranslationDefs.h>

#include "ImageDecoders.h"

namespace
{

// Shifts make the byte order independent of the machine: 0x01020304 is stored as 01 02 03 04.
void put_be32(uint8* out, uint32 value)
{
    out[0] = uint8(value >> 24);
    out[1] = uint8(value >> 16);
    out[2] = uint8(value >> 8);
    out[3] = uint8(value);
}

uint32 get_be32(const uint8* in)
{
    return uint32(in[0]) << 24 | uint32(in[1]) << 16 | uint32(in[2]) << 8 | in[3];
}

void put_float(uint8* out, float value)
{
    uint32 word;
    // Copies the bits instead of converting the value, so 1.0 becomes 0x3f800000 and is stored as
    // 3f 80 00 00.
    memcpy(&word, &value, 4);
    put_be32(out, word);
}

float get_float(const uint8* in)
{
    uint32 word = get_be32(in);
    float value;
    memcpy(&value, &word, 4);
    return value;
}

} // namespace

BBitmapStream::BBitmapStream(BBitmap* bitmap) : fBitmap(bitmap)
{
    if (fBitmap != nullptr)
        MakeHeader();
}

BBitmapStream::~BBitmapStream()
{
    delete fBitmap;
}

void BBitmapStream::SetBitmap(BBitmap* bitmap)
{
    // Passing the bitmap already held must not delete it; its header is then just built afresh.
    if (bitmap != fBitmap)
        delete fBitmap;
    fBitmap = bitmap;
    fPosition = 0;
    // Counts only header bytes received through WriteAt, so it is zero even though MakeHeader
    // fills the whole header.
    fHeaderBytes = 0;
    if (fBitmap != nullptr)
        MakeHeader();
}

status_t BBitmapStream::DetachBitmap(BBitmap** outBitmap)
{
    if (outBitmap == nullptr)
        return B_BAD_VALUE;
    if (fBitmap == nullptr)
        return B_ERROR;
    *outBitmap = fBitmap;
    // Ownership passes to the caller here; without this the destructor would delete the bitmap a
    // second time.
    fBitmap = nullptr;
    fPosition = 0;
    fHeaderBytes = 0;
    return B_OK;
}

void BBitmapStream::MakeHeader()
{
    BRect bounds = fBitmap->Bounds();
    put_be32(fHeader, B_TRANSLATOR_BITMAP);
    put_float(fHeader + 4, bounds.left);
    put_float(fHeader + 8, bounds.top);
    put_float(fHeader + 12, bounds.right);
    put_float(fHeader + 16, bounds.bottom);
    put_be32(fHeader + 20, uint32(fBitmap->BytesPerRow()));
    put_be32(fHeader + 24, uint32(fBitmap->ColorSpace()));
    put_be32(fHeader + 28, uint32(fBitmap->BitsLength()));
}

// A complete header from the writer: make the bitmap it describes, so that
// the rows written next land in it.
status_t BBitmapStream::ParseHeader()
{
    if (get_be32(fHeader) != B_TRANSLATOR_BITMAP)
        return B_BAD_DATA;
    float left = get_float(fHeader + 4), top = get_float(fHeader + 8);
    float right = get_float(fHeader + 12), bottom = get_float(fHeader + 16);
    // NaN makes both order tests false, so it has to be caught by isfinite before the sizes are
    // computed.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom) || right < left || bottom < top)
        return B_BAD_DATA;
    // Edges are inclusive: left 0 and right 639 give a width of 640.
    double width = std::floor(right) - std::floor(left) + 1;
    double height = std::floor(bottom) - std::floor(top) + 1;
    if (!kit::translation::image_size_acceptable(uint64(width), uint64(height)))
        return B_ILLEGAL_DATA;
    color_space space = color_space(get_be32(fHeader + 24));
    if (space != B_RGB32 && space != B_RGBA32 && space != B_RGB24 && space != B_CMAP8 &&
        space != B_GRAY8)
        return B_ILLEGAL_DATA;

    // Only the size is taken over, with the corner moved to the origin: edges 10 to 19 become 0 to
    // 9.
    BBitmap* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), space);
    // Rows are later copied by plain byte offset, so the writer's row length and total must equal
    // those of the new bitmap; otherwise pixels would land in the wrong rows.
    if (!bitmap->IsValid() || uint32(bitmap->BytesPerRow()) != get_be32(fHeader + 20) ||
        uint32(bitmap->BitsLength()) != get_be32(fHeader + 28)) {
        delete bitmap;
        return B_BAD_DATA;
    }
    // The old bitmap goes only after the new one has passed its checks, so a bad header leaves it
    // in place.
    delete fBitmap;
    fBitmap = bitmap;
    return B_OK;
}

off_t BBitmapStream::Size() const
{
    // While a header is still arriving, the size is what has been written of it so far.
    if (fBitmap == nullptr)
        return off_t(fHeaderBytes);
    return off_t(kHeaderSize) + fBitmap->BitsLength();
}

ssize_t BBitmapStream::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0 || buffer == nullptr)
        return B_BAD_VALUE;
    if (fBitmap == nullptr)
        return B_NO_INIT;
    off_t end = Size();
    if (position >= end)
        return 0;
    // Clips the request at the end of the stream; a read starting there or beyond returns 0.
    if (off_t(size) > end - position)
        size = size_t(end - position);
    uint8* out = static_cast<uint8*>(buffer);
    size_t done = 0;
    // One read may span both parts. With a 32-byte header, 10 bytes from position 30 take 2 from
    // the header and 8 from the start of the rows.
    if (position < off_t(kHeaderSize)) {
        size_t n = min_c(size, kHeaderSize - size_t(position));
        memcpy(out, fHeader + position, n);
        done = n;
    }
    if (done < size) {
        off_t offset = position + off_t(done) - off_t(kHeaderSize);
        memcpy(out + done, static_cast<uint8*>(fBitmap->Bits()) + offset, size - done);
    }
    return ssize_t(size);
}

ssize_t BBitmapStream::WriteAt(off_t position, const void* data, size_t size)
{
    if (position < 0 || (data == nullptr && size > 0))
        return B_BAD_VALUE;
    const uint8* in = static_cast<const uint8*>(data);
    size_t done = 0;
    if (position < off_t(kHeaderSize) && size > 0) {
        // A header is taken only as written in order from its first byte.
        if (size_t(position) > fHeaderBytes)
            return B_BAD_VALUE;
        size_t n = min_c(size, kHeaderSize - size_t(position));
        memcpy(fHeader + position, in, n);
        fHeaderBytes = max_c(fHeaderBytes, size_t(position) + n);
        done = n;
        // Parsing happens only when a write reaches the last header byte. Rewriting earlier bytes
        // alone changes fHeader but not the bitmap.
        if (fHeaderBytes == kHeaderSize && size_t(position) + n == kHeaderSize) {
            status_t status = ParseHeader();
            if (status != B_OK) {
                // The writer must start again from byte 0. An existing bitmap gets its own header
                // back, because the rejected bytes have overwritten it.
                fHeaderBytes = 0;
                if (fBitmap != nullptr)
                    MakeHeader();
                return status;
            }
        }
    }
    if (done < size) {
        if (fBitmap == nullptr)
            return B_NO_INIT;
        off_t offset = position + off_t(done) - off_t(kHeaderSize);
        // Becomes negative for an offset past the rows. Pixel data that doesn't fit is refused
        // whole, not clipped, since the bitmap can't grow.
        off_t room = off_t(fBitmap->BitsLength()) - offset;
        if (room < off_t(size - done))
            return B_BAD_VALUE;
        memcpy(static_cast<uint8*>(fBitmap->Bits()) + offset, in + done, size - done);
    }
    return ssize_t(size);
}

off_t BBitmapStream::Seek(off_t position, uint32 seekMode)
{
    off_t base = 0;
    if (seekMode == SEEK_CUR)
        base = fPosition;
    else if (seekMode == SEEK_END)
        base = Size();
    else if (seekMode != SEEK_SET)
        return B_BAD_VALUE;
    if (base + position < 0)
        return B_BAD_VALUE;
    // Positions beyond the end are accepted, and a failed seek leaves the old position unchanged.
    fPosition = base + position;
    return fPosition;
}

status_t BBitmapStream::SetSize(off_t size)
{
    // The bitmap fixes the size, so only a request for the current one succeeds.
    return size == Size() ? B_OK : B_NOT_ALLOWED;
}

status_t BBitmapStream::GetSize(off_t* size) const
{
    if (size == nullptr)
        return B_BAD_VALUE;
    *size = Size();
    return B_OK;
}
