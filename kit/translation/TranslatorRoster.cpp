/*
 * Turns encoded pictures into bitmaps along two paths that share the format sniffing and the
 * decoders. Translate gathers the source's remaining bytes, decodes them through a BitmapTarget
 * and either gives the bitmap to a BBitmapStream or writes it flattened to another stream.
 * kit::decode_frame works from memory through a ReuseTarget, which can fill the caller's bitmap
 * and report rows to a listener. In both, the decoder calls the target's Allocate once the size is
 * known and writes into the rows it returned; the target owns a bitmap it created until Release,
 * so a failed decode frees it on return.
 */
#include "TranslatorRoster.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <Bitmap.h>

#include "BitmapStream.h"
#include "FrameDecoder.h"
#include "ImageDecoders.h"

using namespace kit::translation;

namespace
{

// Decodes into a new BBitmap of the picture's size; the caller owns it.
class BitmapTarget : public DecodeTarget
{
public:
    ~BitmapTarget() override { delete fBitmap; }

    uint8* Allocate(uint32 width, uint32 height, bool hasAlpha, size_t* bytesPerRow) override
    {
        // A target serves one picture: a second call is refused, since replacing fBitmap would
        // lose the first bitmap.
        if (fBitmap != nullptr || !image_size_acceptable(width, height))
            return nullptr;
        // The decoders write every pixel of a picture they accept, and a
        // failed decode deletes the bitmap unread.
        fBitmap = new BBitmap(BRect(0, 0, float(width) - 1, float(height) - 1), B_BITMAP_NO_CLEAR,
                              hasAlpha ? B_RGBA32 : B_RGB32);
        if (!fBitmap->IsValid())
            return nullptr;
        *bytesPerRow = size_t(fBitmap->BytesPerRow());
        return static_cast<uint8*>(fBitmap->Bits());
    }

    BBitmap* Release()
    {
        // Clearing fBitmap passes ownership on; otherwise the destructor would delete the bitmap
        // the caller has just received.
        BBitmap* bitmap = fBitmap;
        fBitmap = nullptr;
        return bitmap;
    }

private:
    BBitmap* fBitmap = nullptr;
};

// Decodes into a reused bitmap of the right size, else into a new one;
// tells a listener about the rows as they come.
class ReuseTarget : public DecodeTarget
{
public:
    ReuseTarget(BBitmap* reuse, kit::DecodeListener* listener)
        : fReuse(reuse), fListener(listener)
    {
    }
    ~ReuseTarget() override
    {
        // A reused bitmap belongs to the caller and must survive a failed decode; only one made in
        // Allocate is deleted here. After Release fBitmap is NULL, and deleting that does nothing.
        if (fBitmap != fReuse)
            delete fBitmap;
    }
    uint8* Allocate(uint32 width, uint32 height, bool hasAlpha, size_t* bytesPerRow) override
    {
        if (fBitmap != nullptr || !image_size_acceptable(width, height))
            return nullptr;
        color_space space = hasAlpha ? B_RGBA32 : B_RGB32;
        // Colour space counts as well as size: a 640 x 480 picture with alpha does not go into a
        // B_RGB32 bitmap of that size but gets a new B_RGBA32 one.
        if (fReuse != nullptr && fReuse->IsValid() && fReuse->ColorSpace() == space &&
            uint32(fReuse->PixelWidth()) == width && uint32(fReuse->PixelHeight()) == height) {
            fBitmap = fReuse;
        } else {
            // BRect edges are inclusive, so a width of 640 becomes 0 to 639.
            fBitmap = new BBitmap(BRect(0, 0, float(width) - 1, float(height) - 1),
                                  B_BITMAP_NO_CLEAR, space);
            if (!fBitmap->IsValid())
                return nullptr;
        }
        *bytesPerRow = size_t(fBitmap->BytesPerRow());
        if (fListener != nullptr)
            fListener->DecodeBegins(fBitmap);
        return static_cast<uint8*>(fBitmap->Bits());
    }
    void RowsDone(uint32 rows) override
    {
        if (fListener != nullptr)
            fListener->RowsDecoded(int32(rows));
    }
    BBitmap* Release()
    {
        BBitmap* bitmap = fBitmap;
        fBitmap = nullptr;
        return bitmap;
    }

private:
    BBitmap* fReuse;
    kit::DecodeListener* fListener;
    BBitmap* fBitmap = nullptr;
};

// The bytes from source's position to its end. A BMallocIO (what the
// program downloads into) is used in place; other streams are read.
status_t source_bytes(BPositionIO* source, std::vector<uint8>& storage, const uint8** data,
                      size_t* size)
{
    off_t position = source->Position();
    if (position < 0)
        return B_BAD_VALUE;
    if (BMallocIO* memory = dynamic_cast<BMallocIO*>(source)) {
        size_t length = memory->BufferLength();
        // A position past the end is clamped and yields zero bytes instead of a wrapped length.
        size_t start = min_c(size_t(position), length);
        *data = static_cast<const uint8*>(memory->Buffer()) + start;
        *size = length - start;
        // Leaves the source at its end, as reading it through would.
        memory->Seek(off_t(length), SEEK_SET);
        return B_OK;
    }
    // Read straight into the storage: worker threads may have small stacks.
    const size_t kChunk = 65536;
    off_t total = 0;
    // The spare chunk covers the final read that finds the end: with 100000 bytes left and full
    // reads, they return 65536, 34464 and 0, and the last resize asks for 165536, just what was
    // reserved, so the vector need not move.
    if (source->GetSize(&total) == B_OK && total > position)
        storage.reserve(size_t(total - position) + kChunk);
    for (;;) {
        size_t used = storage.size();
        storage.resize(used + kChunk);
        ssize_t n = source->Read(storage.data() + used, kChunk);
        // Cut back to what arrived, so that used is right in the next round and no zero padding
        // reaches the decoder.
        storage.resize(used + (n > 0 ? size_t(n) : 0));
        if (n < 0)
            return status_t(n);
        if (n == 0)
            break;
    }
    *data = storage.data();
    *size = storage.size();
    return B_OK;
}

int32 translator_for(const uint8* data, size_t size)
{
    switch (sniff_image(data, size)) {
    case kImageJPEG:
        return BTranslatorRoster::kJPEGTranslator;
    case kImagePNG:
        return BTranslatorRoster::kPNGTranslator;
    default:
        return 0;
    }
}

} // namespace

BTranslatorRoster* BTranslatorRoster::Default()
{
    static BTranslatorRoster roster;
    return &roster;
}

status_t BTranslatorRoster::Identify(BPositionIO* source, BMessage*, translator_info* info, uint32,
                                     const char*, uint32 wantType)
{
    if (source == nullptr || info == nullptr)
        return B_BAD_VALUE;
    if (wantType != B_TRANSLATOR_BITMAP && wantType != B_TRANSLATOR_ANY_TYPE)
        return B_NO_TRANSLATOR;
    uint8 head[8];
    // ReadAt leaves the position alone, and eight bytes are enough for the longer of the two
    // signatures, PNG's. The sniffer gets the count actually read.
    ssize_t n = source->ReadAt(source->Position(), head, sizeof(head));
    if (n < 0)
        return status_t(n);
    int32 id = translator_for(head, size_t(n));
    if (id == 0)
        return B_NO_TRANSLATOR;
    memset(info, 0, sizeof(*info));
    info->translator = id;
    info->group = B_TRANSLATOR_BITMAP;
    info->quality = 0.8f;
    info->capability = 0.8f;
    bool jpeg = id == kJPEGTranslator;
    info->type = jpeg ? 'JPEG' : 'PNG ';
    snprintf(info->name, sizeof(info->name), "%s", jpeg ? "JPEG image" : "PNG image");
    snprintf(info->MIME, sizeof(info->MIME), "%s", jpeg ? "image/jpeg" : "image/png");
    return B_OK;
}

status_t BTranslatorRoster::Translate(BPositionIO* source, const translator_info* info, BMessage*,
                                      BPositionIO* destination, uint32 wantOutType, uint32,
                                      const char*)
{
    if (source == nullptr || destination == nullptr)
        return B_BAD_VALUE;
    if (wantOutType != B_TRANSLATOR_BITMAP && wantOutType != B_TRANSLATOR_ANY_TYPE)
        return B_NO_TRANSLATOR;

    // Must outlive the decode, because data may point into it.
    std::vector<uint8> storage;
    const uint8* data = nullptr;
    size_t size = 0;
    status_t status = source_bytes(source, storage, &data, &size);
    if (status != B_OK)
        return status;

    int32 id = translator_for(data, size);
    // A translator of 0 in info leaves the choice open; a named one must agree with what the bytes
    // show, so kPNGTranslator with JPEG data is refused.
    if (info != nullptr && info->translator != 0 && info->translator != translator_id(id))
        return B_NO_TRANSLATOR;

    BitmapTarget target;
    if (id == kJPEGTranslator)
        status = decode_jpeg(data, size, target);
    else if (id == kPNGTranslator)
        status = decode_png(data, size, target);
    else
        return B_NO_TRANSLATOR;
    if (status != B_OK)
        return status;

    if (BBitmapStream* stream = dynamic_cast<BBitmapStream*>(destination)) {
        stream->SetBitmap(target.Release());
        return B_OK;
    }
    // Another kind of stream: write the flattened bitmap into it.
    BBitmapStream flat(target.Release());
    std::vector<uint8> chunk(65536);
    for (off_t offset = 0;;) {
        ssize_t n = flat.ReadAt(offset, chunk.data(), chunk.size());
        if (n < 0)
            return status_t(n);
        if (n == 0)
            return B_OK;
        status = destination->WriteExactly(chunk.data(), size_t(n));
        if (status != B_OK)
            return status;
        offset += n;
    }
}

status_t kit::decode_frame(const void* data, size_t size, BBitmap* reuse, BBitmap** frame,
                           DecodeListener* listener)
{
    if (frame == nullptr)
        return B_BAD_VALUE;
    *frame = nullptr;
    const uint8* bytes = static_cast<const uint8*>(data);
    // With reuse, rows go straight into it, so after a failed decode it may hold part of the new
    // picture.
    ReuseTarget target(reuse, listener);
    status_t status;
    switch (sniff_image(bytes, size)) {
    case kImageJPEG:
        status = decode_jpeg(bytes, size, target);
        break;
    case kImagePNG:
        status = decode_png(bytes, size, target);
        break;
    default:
        return B_NO_TRANSLATOR;
    }
    if (status != B_OK)
        return status;
    *frame = target.Release();
    return B_OK;
}
