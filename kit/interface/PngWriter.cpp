/*
 * Converts between pictures in memory and PNG files through libpng. Both writing functions check
 * their input and end in write_rows, which asks a RowFunc for one RGB line at a time, so a new
 * pixel format needs only its own callback. ReadPngFile goes the other way: libpng transforms each
 * colour type into four-byte pixels and stores them straight into the caller's vector. In both
 * directions a guard object owns the FILE and the libpng structs, so an early return or a jump
 * back to setjmp releases them.
 */
#include <PngWriter.h>

#include <csetjmp>
#include <cstdio>
#include <png.h>

#include <Bitmap.h>

namespace
{

// libpng reports errors by longjmp; these wrappers keep every local that
// needs cleaning up outside the jumped-over frames.
struct PngWrite {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWrite()
    {
        // The structs go before the file, which png still refers to after png_init_io. A null info
        // means that setup stopped halfway, so only png is freed.
        if (png != nullptr)
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (file != nullptr)
            fclose(file);
    }
};

struct PngRead {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngRead()
    {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr)
            fclose(file);
    }
};

// Row callback: turns a row of the picture into RGB bytes.
typedef void (*RowFunc)(const void* source, int32 y, int32 width, png_bytep out);

// Bad arguments are refused before the file is created or truncated; a later failure leaves what
// was written so far at path. source goes to row as it is, so it must point to the type that row
// casts it to.
status_t write_rows(const char* path, int32 width, int32 height, const void* source, RowFunc row)
{
    if (path == nullptr || width <= 0 || height <= 0)
        return B_BAD_VALUE;
    // Made before setjmp, so the error return still frees it. The cast precedes the multiplication
    // to keep width * 3 from overflowing 32 bits.
    std::vector<png_byte> line((size_t)width * 3);
    PngWrite w;
    w.file = fopen(path, "wb");
    if (w.file == nullptr)
        return B_IO_ERROR;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (w.png == nullptr)
        return B_NO_MEMORY;
    w.info = png_create_info_struct(w.png);
    if (w.info == nullptr)
        return B_NO_MEMORY;
    // Returns 0 at first, and non-zero when a libpng call below fails. The fields of w are not
    // assigned after this point, so they are still well defined after the jump.
    if (setjmp(png_jmpbuf(w.png)))
        return B_IO_ERROR;
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Level 3 of zlib's 9 gives up some file size for speed.
    png_set_compression_level(w.png, 3);
    png_write_info(w.png, w.info);
    for (int32 y = 0; y < height; y++) {
        row(source, y, width, line.data());
        png_write_row(w.png, line.data());
    }
    png_write_end(w.png, nullptr);
    // The destructor drops the result of fclose, so buffered data that cannot be written, as on a
    // full disk, has to be noticed here.
    if (fflush(w.file) != 0)
        return B_IO_ERROR;
    return B_OK;
}

struct Words {
    const uint8* bits;
    int32 bytesPerRow;
};

// Shifts the word instead of reading its bytes: 0xff336699 gives 0x33, 0x66, 0x99, and the top
// byte is dropped.
void words_row(const void* source, int32 y, int32 width, png_bytep out)
{
    const Words* w = (const Words*)source;
    const uint32* in = (const uint32*)(w->bits + (size_t)y * w->bytesPerRow);
    for (int32 x = 0; x < width; x++) {
        uint32 p = in[x];
        out[3 * x] = (p >> 16) & 0xff;
        out[3 * x + 1] = (p >> 8) & 0xff;
        out[3 * x + 2] = p & 0xff;
    }
}

// WriteBitmapPngFile passes only B_CMAP8 and B_GRAY8 bitmaps, so a byte that is no palette index
// is a grey level: 128 becomes 128, 128, 128.
void bytes_row(const void* source, int32 y, int32 width, png_bytep out)
{
    const BBitmap* b = (const BBitmap*)source;
    const uint8* in = (const uint8*)b->Bits() + (size_t)y * b->BytesPerRow();
    const color_map* map = system_colors();
    for (int32 x = 0; x < width; x++) {
        if (b->ColorSpace() == B_CMAP8) {
            rgb_color c = map->color_list[in[x]];
            out[3 * x] = c.red;
            out[3 * x + 1] = c.green;
            out[3 * x + 2] = c.blue;
        } else {
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        }
    }
}

} // namespace

status_t WritePngFile(const char* path, const void* bits, int32 width, int32 height,
                      int32 bytesPerRow)
{
    // Padding after a row's pixels is fine, but a width of 100 needs at least 400 bytes per row.
    // Zero or negative sizes are left to write_rows.
    if (bits == nullptr || bytesPerRow < width * 4)
        return B_BAD_VALUE;
    Words w = {(const uint8*)bits, bytesPerRow};
    return write_rows(path, width, height, &w, words_row);
}

status_t WriteBitmapPngFile(const char* path, const BBitmap* bitmap)
{
    if (bitmap == nullptr || !bitmap->IsValid())
        return B_BAD_VALUE;
    switch (bitmap->ColorSpace()) {
    case B_RGB32:
    case B_RGBA32:
        return WritePngFile(path, bitmap->Bits(), bitmap->PixelWidth(), bitmap->PixelHeight(),
                            bitmap->BytesPerRow());
    case B_CMAP8:
    case B_GRAY8:
        return write_rows(path, bitmap->PixelWidth(), bitmap->PixelHeight(), bitmap, bytes_row);
    default:
        return B_BAD_VALUE;
    }
}

// width and height are set only once the whole file has been read; pixels is resized earlier and
// may have changed when B_BAD_DATA comes back.
status_t ReadPngFile(const char* path, std::vector<uint32>* pixels, int32* width, int32* height)
{
    if (path == nullptr || pixels == nullptr || width == nullptr || height == nullptr)
        return B_BAD_VALUE;
    PngRead r;
    r.file = fopen(path, "rb");
    if (r.file == nullptr)
        return B_ENTRY_NOT_FOUND;
    png_byte sig[8];
    if (fread(sig, 1, 8, r.file) != 8 || png_sig_cmp(sig, 0, 8) != 0)
        return B_BAD_DATA;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (r.png == nullptr)
        return B_NO_MEMORY;
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr)
        return B_NO_MEMORY;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(r.png)))
        return B_BAD_DATA;
    png_init_io(r.png, r.file);
    // The signature check above has consumed these 8 bytes, so libpng must not look for them
    // again.
    png_set_sig_bytes(r.png, 8);
    // A larger picture fails in png_read_info, before the allocation below, which therefore stays
    // within 16384 * 16384 words (1 GiB).
    png_set_user_limits(r.png, 16384, 16384);
    png_read_info(r.png, r.info);
    png_uint_32 w = png_get_image_width(r.png, r.info);
    png_uint_32 h = png_get_image_height(r.png, r.info);
    int type = png_get_color_type(r.png, r.info);
    // The transforms from here on bring every colour type to four 8-bit channels, so a row fills
    // exactly w words, as the row pointers assume.
    if (png_get_bit_depth(r.png, r.info) == 16)
        png_set_strip_16(r.png);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(r.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(r.png);
    if (png_get_bit_depth(r.png, r.info) < 8)
        png_set_packing(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(r.png);
    // Pictures without alpha get an opaque fourth byte; those with alpha keep theirs.
    png_set_filler(r.png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(r.png);
    // Must follow the transforms and precede the reading, since it makes them take effect.
    png_read_update_info(r.png, r.info);
    pixels->assign((size_t)w * h, 0);
    rows.resize(h);
    // The pointers lead into pixels, which must not be resized until the reading is done. With w =
    // 100, row 2 starts at word 200.
    for (png_uint_32 y = 0; y < h; y++)
        rows[y] = (png_bytep)(pixels->data() + (size_t)y * w);
    png_read_image(r.png, rows.data());
    // Reading on to the end chunk makes a file cut off after its pixels fail as well.
    png_read_end(r.png, nullptr);
    *width = (int32)w;
    *height = (int32)h;
    return B_OK;
}
