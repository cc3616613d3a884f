// Kit-private: 32-bit pictures to and from PNG files, for headless
// screenshots and for the pictures failed pixel tests leave behind.
#pragma once

#include <vector>

#include <SupportDefs.h>

class BBitmap;

// Writes a picture of width x height words (blue in the low byte, alpha
// ignored: the file is opaque RGB), rows bytesPerRow apart.
status_t WritePngFile(const char* path, const void* bits, int32 width, int32 height,
                      int32 bytesPerRow);
// Writes any valid B_RGB32, B_RGBA32, B_CMAP8 or B_GRAY8 bitmap (through
// the system colour map for B_CMAP8).
status_t WriteBitmapPngFile(const char* path, const BBitmap* bitmap);
// Reads a PNG into words (blue in the low byte, alpha in the high byte),
// rows packed width words apart.
status_t ReadPngFile(const char* path, std::vector<uint32>* pixels, int32* width, int32* height);
