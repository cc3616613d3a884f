/*
 * Encodes raw pixel rows as JPEG or PNG in memory, decodes JPEG with libjpeg as a reference, and
 * locates or reseals parts of encoded files so that tests can damage them precisely. Each call
 * sets up and destroys its own codec state, so nothing carries over between calls. To alter a PNG
 * chunk, take its offset from find_png_chunk(), patch the data, then pass the same offset to
 * fix_png_crc(). A libjpeg error ends the process through the library's default handler, while a
 * libpng error in encode_png() yields empty Bytes.
 */
#include "ImageFixtures.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <random>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

Bytes encode_jpeg(int width, int height, const uint8_t* pixels, JpegKind kind, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates this buffer and replaces it as the file grows. Pointer and size are final
    // only after jpeg_finish_compress(), and the caller must free() the buffer.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    int components = 3;
    switch (kind) {
    case JpegKind::kGray:
        components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        break;
    // Both kinds take four-component CMYK input; they differ only in the colour space stored in
    // the file, chosen after the defaults are set.
    case JpegKind::kCmykAdobe:
    case JpegKind::kYcck:
        components = 4;
        cinfo.in_color_space = JCS_CMYK;
        break;
    default:
        cinfo.in_color_space = JCS_RGB;
    }
    cinfo.input_components = components;
    // The defaults depend on in_color_space and overwrite earlier settings, so this comes after
    // the input description and before the colour space, quality and progression calls.
    jpeg_set_defaults(&cinfo);
    if (kind == JpegKind::kCmykAdobe)
        jpeg_set_colorspace(&cinfo, JCS_CMYK);
    if (kind == JpegKind::kYcck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (kind == JpegKind::kProgressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<uint8_t*>(pixels) + size_t(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes result(out, out + outSize);
    free(out);
    return result;
}

std::vector<uint8_t> reference_decode_jpeg(const Bytes& jpeg, int* width, int* height)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header() picks a default output space, so the override belongs between it and
    // jpeg_start_decompress(), which also computes the output size used below.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    std::vector<uint8_t> out(size_t(*width) * *height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out[size_t(cinfo.output_scanline) * *width * 4];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

namespace
{
void png_write_vector(png_structp png, png_bytep data, png_size_t length)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void png_flush_nothing(png_structp) {}
} // namespace

Bytes encode_png(const PngShape& shape)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler installed, libpng reports a failure in the calls below by jumping back
    // here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, png_write_vector, png_flush_nothing);
    png_set_IHDR(png, info, shape.width, shape.height, shape.bitDepth, shape.colorType,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // An incomplete last triplet is dropped: 7 bytes give two entries.
    for (size_t i = 0; i + 2 < shape.palette.size(); i += 3)
        palette.push_back({shape.palette[i], shape.palette[i + 1], shape.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!shape.trns.empty()) {
        if (shape.colorType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, shape.trns.data(), int(shape.trns.size()), nullptr);
        } else {
            // Two big-endian bytes fill every channel, so {0x12, 0x34} becomes 0x1234 in grey,
            // red, green and blue alike. An RGB key can therefore only be a shade of grey.
            png_color_16 key = {};
            key.gray = key.red = uint16_t(shape.trns[0] << 8 | shape.trns[1]);
            key.green = key.blue = key.red;
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    // libpng derives the packed row size from width, depth and colour type: 3 RGBA pixels at 8
    // bits take 12 bytes. shape.rows must hold height times this many.
    size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(shape.height);
    for (int y = 0; y < shape.height; y++)
        rows[y] = const_cast<uint8_t*>(shape.rows.data()) + size_t(y) * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> photo_pixels(int width, int height, unsigned seed)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    // A fixed seed makes the picture repeatable from run to run with the same standard library.
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            float fx = float(x) / width, fy = float(y) / height;
            // Sky-like gradient, a soft blob, and two hard-edged shapes.
            float r = 90 + 120 * fy + 30 * std::sin(fx * 9.0f);
            float g = 110 + 80 * fx + 25 * std::cos(fy * 7.0f + fx * 3.0f);
            float b = 200 - 120 * fy;
            float dx = fx - 0.6f, dy = fy - 0.4f;
            // The blob is 1 at (0.6, 0.4) and falls to about 0.37 at a distance of 0.16.
            float blob = std::exp(-(dx * dx + dy * dy) * 40.0f);
            r += 60 * blob;
            g += 40 * blob;
            if (fx > 0.15f && fx < 0.35f && fy > 0.55f && fy < 0.9f) {
                r = 60, g = 45, b = 30;
            }
            if ((x / 16 + y / 16) % 2 == 0 && fy > 0.8f && fx > 0.6f) {
                r = 230, g = 230, b = 220;
            }
            float values[3] = {r, g, b};
            for (int c = 0; c < 3; c++) {
                float v = values[c] + noise(random);
                // Noise can push a value outside 0..255, and converting such a float to uint8_t is
                // undefined, so it is clamped first.
                rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return rgb;
}

void fix_png_crc(Bytes& png, size_t chunkOffset)
{
    uint32_t length = uint32_t(png[chunkOffset]) << 24 | png[chunkOffset + 1] << 16 |
                      png[chunkOffset + 2] << 8 | png[chunkOffset + 3];
    // The CRC covers type and data but not the length field. For an IHDR at 8 with 13 data bytes,
    // it runs over bytes 12 to 28 and is stored at 29.
    uLong crc = crc32(0, png.data() + chunkOffset + 4, length + 4);
    size_t at = chunkOffset + 8 + length;
    png[at] = uint8_t(crc >> 24);
    png[at + 1] = uint8_t(crc >> 16);
    png[at + 2] = uint8_t(crc >> 8);
    png[at + 3] = uint8_t(crc);
}

size_t find_png_chunk(const Bytes& png, const char* type)
{
    // Chunks start after the 8-byte signature, which is why 0 can mean "not found". Each step adds
    // 12 bytes for length, type and CRC: from 8, a 13-byte IHDR leads to 33.
    for (size_t at = 8; at + 8 <= png.size();) {
        uint32_t length =
            uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (memcmp(&png[at + 4], type, 4) == 0)
            return at;
        at += 12 + size_t(length);
    }
    return 0;
}

size_t find_jpeg_sof(const Bytes& jpeg)
{
    for (size_t at = 2; at + 9 < jpeg.size();) {
        if (jpeg[at] != 0xff)
            return 0;
        uint8_t marker = jpeg[at + 1];
        // C4, C8 and CC lie inside the SOF range but don't start a frame. In a real SOF, two
        // marker bytes, two length bytes and one precision byte precede the height, hence the 5.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return at + 5;
        // A JPEG segment length counts its own two bytes, so only the marker is added: length 16
        // at offset 2 leads to 20.
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return 0;
}
