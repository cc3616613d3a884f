// The kit's own way to decode a camera frame: into a bitmap that is reused
// when the picture's size matches (no fresh pages per frame), with the rows
// handed to a listener as they are written.
#pragma once

#include <cstddef>

#include <Bitmap.h>
#include <SupportDefs.h>

namespace kit
{

class DecodeListener
{
public:
    virtual ~DecodeListener() = default;
    // The size is known; the picture's rows go into bitmap from now on.
    virtual void DecodeBegins(BBitmap* bitmap) = 0;
    // Rows 0 to rows - 1 of that bitmap are final.
    virtual void RowsDecoded(int32 rows) = 0;
};

// Decodes the JPEG or PNG picture in data. When reuse has the picture's
// size and colour space, the picture goes into it (every pixel written;
// the caller must be its only user) and *frame is reuse; otherwise *frame
// is a new bitmap the caller owns. On failure *frame is NULL. The statuses
// are those of BTranslatorRoster::Translate.
status_t decode_frame(const void* data, size_t size, BBitmap* reuse, BBitmap** frame,
                      DecodeListener* listener = nullptr);

} // namespace kit
