/*
 * Builds image byte strings in memory and wraps a body in an HTTP reply. JPEG frames come from the
 * demo camera's encoder, PNG frames from libpng. Each damaged form starts from a full frame and
 * overwrites bytes in place, so its length stays the same. A libpng error, or a marker or chunk
 * that isn't found, aborts the process.
 */
#include "Frames.h"

#include <png.h>

#include <cstdlib>
#include <vector>

#include "DemoCam.h"

std::string JpegFrame(int width, int height, int seed)
{
    DemoCamOptions o;
    o.width = width;
    o.height = height;
    DemoCam cam(o);
    std::vector<uint8_t> bytes = cam.EncodeFrame(seed);
    return std::string(bytes.begin(), bytes.end());
}

std::string JpegClaimingSize(int width, int height)
{
    std::string jpeg = JpegFrame(32, 24);
    // The first start-of-frame marker: FF C0..C2, length (2), precision (1),
    // then height and width, big-endian.
    for (size_t i = 2; i + 9 < jpeg.size(); i++) {
        unsigned char m = (unsigned char)jpeg[i + 1];
        if ((unsigned char)jpeg[i] == 0xFF && m >= 0xC0 && m <= 0xC2) {
            // Counted from the FF, 5 and 6 hold the height, 7 and 8 the width. A height of 300 is
            // 0x012C, stored as 01 2C. The compressed data still describes 32x24.
            jpeg[i + 5] = (char)(height >> 8);
            jpeg[i + 6] = (char)(height & 0xFF);
            jpeg[i + 7] = (char)(width >> 8);
            jpeg[i + 8] = (char)(width & 0xFF);
            return jpeg;
        }
    }
    abort();
}

namespace
{
void Append(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append((const char*)data, length);
}
void Flush(png_structp) {}
} // namespace

std::string PngFrame(int width, int height)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by a longjmp, which lands here.
    if (setjmp(png_jmpbuf(png)))
        abort();
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(width * 3);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The cast keeps the low eight bits: x = 40, y = 3 gives 283, stored as 27.
            row[x * 3] = (png_byte)(x * 7 + y);
            row[x * 3 + 1] = (png_byte)(y * 5);
            row[x * 3 + 2] = (png_byte)(x ^ y);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string PngWithBrokenChecksum(int width, int height)
{
    std::string png = PngFrame(width, height);
    size_t idat = png.find("IDAT");
    if (idat == std::string::npos || idat < 4)
        abort();
    const unsigned char* p = (const unsigned char*)png.data() + idat - 4;
    // The big-endian length before the chunk type counts the data alone. With the type at 37 and
    // length bytes 00 00 01 02 (258), the CRC starts at 37 + 4 + 258 = 299.
    size_t length = ((size_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    png[idat + 4 + length] ^= 0x01; // first byte of the chunk's CRC
    return png;
}

std::string GoodReply(const std::string& body, const char* type)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
           "\r\nConnection: Keep-Alive\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}
