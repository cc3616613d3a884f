// PNG through libpng: every kind (gray, palette, tRNS, 16 bits, interlaced)
// is turned by libpng's own transforms into BGRA words written straight
// into the target's rows. Any error, a broken checksum included, fails the
// decode through longjmp; warnings are ignored.

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "ImageDecoders.h"

namespace kit
{
namespace translation
{

namespace
{

struct PngState {
    jmp_buf jump;
    status_t status;
    const uint8* data;
    size_t size;
    size_t position;
};

void error_fn(png_structp png, png_const_charp message)
{
    PngState* state = static_cast<PngState*>(png_get_error_ptr(png));
    if (state->status == B_OK)
        state->status = strstr(message, "memory") != nullptr ? B_NO_MEMORY : B_BAD_DATA;
    longjmp(state->jump, 1);
}

void warning_fn(png_structp, png_const_charp) {}

void read_fn(png_structp png, png_bytep out, png_size_t length)
{
    PngState* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (state->size - state->position < length) {
        state->status = B_BAD_DATA; // truncated
        png_error(png, "unexpected end of data");
    }
    memcpy(out, state->data + state->position, length);
    state->position += length;
}

status_t decode(png_structp png, png_infop info, PngState* state, DecodeTarget* target)
{
    if (setjmp(state->jump))
        return state->status;

    png_set_read_fn(png, state, read_fn);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // Only the chunks that make the picture are parsed; the others are
    // skipped (their checksums still checked).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    static const png_byte kTrns[] = "tRNS";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kTrns, 1);

    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (!image_size_acceptable(width, height))
        return B_ILLEGAL_DATA;

    int colorType = png_get_color_type(png, info);
    bool hasAlpha =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16)
        png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!hasAlpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return B_ILLEGAL_DATA;

    size_t bytesPerRow = 0;
    uint8* bits = target->Allocate(width, height, hasAlpha, &bytesPerRow);
    if (bits == nullptr)
        return B_NO_MEMORY;

    // Interlaced pictures take several passes over the same rows; libpng
    // merges each pass into what the rows already hold.
    for (int pass = 0; pass < passes; pass++) {
        for (png_uint_32 y = 0; y < height; y++) {
            png_read_row(png, bits + size_t(y) * bytesPerRow, nullptr);
            // A row is final after the last pass only.
            if (pass == passes - 1 && (y & 15) == 15)
                target->RowsDone(y + 1);
        }
    }
    png_read_end(png, nullptr);
    return B_OK;
}

} // namespace

status_t decode_png(const uint8* data, size_t size, DecodeTarget& target)
{
    if (sniff_image(data, size) != kImagePNG)
        return B_NO_TRANSLATOR;

    PngState state;
    state.status = B_OK;
    state.data = data;
    state.size = size;
    state.position = 0;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, error_fn, warning_fn);
    if (png == nullptr)
        return B_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return B_NO_MEMORY;
    }
    status_t status = decode(png, info, &state, &target);
    png_destroy_read_struct(&png, &info, nullptr);
    return status;
}

} // namespace translation
} // namespace kit
