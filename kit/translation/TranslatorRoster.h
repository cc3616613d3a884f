// BTranslatorRoster: the image decoders of the kit. Default() is one roster
// for the whole process; Translate may be called from any thread.
#pragma once

#include <DataIO.h>
#include <TranslationDefs.h>

class BMessage;

class BTranslatorRoster
{
public:
    static BTranslatorRoster* Default();

    // Decodes source (from its position to its end) into destination as
    // wantOutType. Only B_TRANSLATOR_BITMAP (or 0, any) is made: JPEG and
    // PNG become a B_RGB32 bitmap, or B_RGBA32 when the picture has alpha.
    // A BBitmapStream destination receives the BBitmap itself; any other
    // stream gets the flattened bitmap bytes. info may name the translator
    // to use; ioExtension and the hints are not needed to tell the formats
    // apart and are ignored.
    // B_NO_TRANSLATOR: not an image this roster knows. B_BAD_DATA: damaged
    // or truncated. B_ILLEGAL_DATA: too large (over 16384 pixels on a side
    // or 7680 x 4320 pixels in all) or of an unsupported kind. B_NO_MEMORY.
    status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                       BPositionIO* destination, uint32 wantOutType, uint32 hintType = 0,
                       const char* hintMIME = nullptr);

    // Fills info about the translator that would take source (its
    // position is kept). B_NO_TRANSLATOR when none would.
    status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* info,
                      uint32 hintType = 0, const char* hintMIME = nullptr, uint32 wantType = 0);

    enum { kJPEGTranslator = 1, kPNGTranslator = 2 };

private:
    BTranslatorRoster() = default;
};
