// BBitmapStream: a BPositionIO that holds a BBitmap. BTranslatorRoster
// decodes into it; DetachBitmap hands the bitmap over to the caller.
//
// As bytes the stream is the kit's flattened bitmap: a 32-byte big-endian
// header (the 'bits' magic, the bounds as four floats, bytes per row,
// colour space, data size) followed by the rows. Reading serves the held
// bitmap that way; writing such bytes from offset 0 builds a new bitmap.
#pragma once

#include <DataIO.h>

class BBitmap;
class BTranslatorRoster;

class BBitmapStream : public BPositionIO
{
public:
    // The stream owns bitmap (if any) until it is detached.
    explicit BBitmapStream(BBitmap* bitmap = nullptr);
    ~BBitmapStream() override;

    BBitmapStream(const BBitmapStream&) = delete;
    BBitmapStream& operator=(const BBitmapStream&) = delete;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* data, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    off_t Size() const;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    // Hands the bitmap to the caller, who then owns it. B_ERROR when the
    // stream holds none (nothing decoded, or already detached).
    status_t DetachBitmap(BBitmap** outBitmap);

    static constexpr size_t kHeaderSize = 32;

private:
    friend class BTranslatorRoster;
    // Takes a decoded bitmap, replacing (and deleting) any held one.
    void SetBitmap(BBitmap* bitmap);
    void MakeHeader();
    status_t ParseHeader();

    BBitmap* fBitmap;
    off_t fPosition = 0;
    uint8 fHeader[kHeaderSize];
    size_t fHeaderBytes = 0; // how much of fHeader is valid while writing
};
