// Small images encoded in the tests with libjpeg and libpng, so every kind
// of file the decoders must read is made on the spot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef std::vector<uint8_t> Bytes;

enum class JpegKind { kBaseline, kProgressive, kGray, kCmykAdobe, kYcck };

// pixels: width * height * components bytes (3 RGB, 1 gray, 4 CMYK as
// stored in the file: Adobe's inverted inks).
Bytes encode_jpeg(int width, int height, const uint8_t* pixels, JpegKind kind, int quality = 95);

// libjpeg's own decode of jpeg as BGRX rows (width * 4 bytes each), for
// comparing the kit's decoder with.
std::vector<uint8_t> reference_decode_jpeg(const Bytes& jpeg, int* width, int* height);

struct PngShape {
    int width = 0;
    int height = 0;
    int colorType = 0; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> palette; // RGB triplets
    std::vector<uint8_t> trns;    // palette alphas, or one 16-bit grey/RGB key
    std::vector<uint8_t> rows;    // packed rows, as libpng wants them
};

Bytes encode_png(const PngShape& shape);

// A smooth, photo-like RGB picture: gradients, a few hard edges and noise.
std::vector<uint8_t> photo_pixels(int width, int height, unsigned seed = 1);

// Rewrites a chunk's CRC after its data was patched.
void fix_png_crc(Bytes& png, size_t chunkOffset);
// Offset of the first chunk of the given type, or 0.
size_t find_png_chunk(const Bytes& png, const char* type);
// Offset of the height field of the first SOFn marker, or 0.
size_t find_jpeg_sof(const Bytes& jpeg);
