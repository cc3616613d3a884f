// JPEG through libjpeg-turbo, decoded straight into the target's rows as
// BGRX words. Errors and the warnings that mean lost picture data leave
// through longjmp; nothing here prints or exits.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "ImageDecoders.h"

namespace kit
{
namespace translation
{

namespace
{

// libjpeg's own working memory. A progressive picture keeps all its
// coefficients (3 bytes a pixel at 4:2:0, 6 at 4:4:4), so this admits
// progressive photos of 40 to 85 megapixels; beyond it libjpeg fails
// instead of asking for more, whatever the header promised.
constexpr long kJpegMemoryLimit = 256L * 1024 * 1024;
// Real progressive files use about ten scans; thousands of empty ones only
// burn time.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr pub;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    status_t status;
};

status_t status_for(int code)
{
    switch (code) {
    case JERR_OUT_OF_MEMORY:
        return B_NO_MEMORY;
    case JERR_NO_BACKING_STORE: // over kJpegMemoryLimit
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        return B_ILLEGAL_DATA;
    default:
        return B_BAD_DATA;
    }
}

void error_exit(j_common_ptr cinfo)
{
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->status = status_for(err->pub.msg_code);
    longjmp(err->jump, 1);
}

// Warnings that mean part of the picture is missing or invented: the end
// of the data came early (an unfinished download), or the entropy-coded
// data is broken. libjpeg would fill the rest with grey, which a change
// monitor would take for a real change, so they fail the decode.
// Harmless warnings (extra bytes between markers, odd JFIF versions) pass.
void emit_message(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    switch (err->pub.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        err->status = B_BAD_DATA;
        longjmp(err->jump, 1);
    default:
        err->pub.num_warnings++;
    }
}

void output_message(j_common_ptr) {}

void progress_monitor(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    j_decompress_ptr dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        err->status = B_BAD_DATA;
        longjmp(err->jump, 1);
    }
}

inline uint8 mul255(unsigned a, unsigned b)
{
    unsigned t = a * b + 128;
    return uint8((t + (t >> 8)) >> 8);
}

// CMYK has no direct libjpeg output as BGRX. Adobe's files store the ink
// values inverted (0 = full ink), which is what their marker tells.
void cmyk_row_to_bgrx(const uint8* in, uint8* out, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; x++, in += 4, out += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = mul255(y, k);
        out[1] = mul255(m, k);
        out[2] = mul255(c, k);
        out[3] = 255;
    }
}

// The part that runs under setjmp: only plain data lives in this frame.
status_t decode(jpeg_decompress_struct* cinfo, ErrorManager* err, const uint8* data, size_t size,
                DecodeTarget* target)
{
    if (setjmp(err->jump))
        return err->status;

    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kJpegMemoryLimit;
    cinfo->progress = &err->progress;
    jpeg_mem_src(cinfo, data, (unsigned long)size);
    jpeg_read_header(cinfo, TRUE);

    if (!image_size_acceptable(cinfo->image_width, cinfo->image_height))
        return B_ILLEGAL_DATA;

    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(cinfo);

    size_t bytesPerRow = 0;
    uint8* bits = target->Allocate(cinfo->output_width, cinfo->output_height, false, &bytesPerRow);
    if (bits == nullptr)
        return B_NO_MEMORY;

    if (cmyk) {
        bool inverted = cinfo->saw_Adobe_marker;
        JSAMPARRAY line = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                      JPOOL_IMAGE, cinfo->output_width * 4, 1);
        while (cinfo->output_scanline < cinfo->output_height) {
            uint8* row = bits + size_t(cinfo->output_scanline) * bytesPerRow;
            if (jpeg_read_scanlines(cinfo, line, 1) != 1)
                return B_BAD_DATA;
            cmyk_row_to_bgrx(line[0], row, cinfo->output_width, inverted);
            target->RowsDone(cinfo->output_scanline);
        }
    } else {
        // libjpeg hands out up to rec_outbuf_height rows per call.
        JSAMPROW rows[16];
        while (cinfo->output_scanline < cinfo->output_height) {
            JDIMENSION first = cinfo->output_scanline;
            JDIMENSION count = cinfo->output_height - first;
            if (count > 16)
                count = 16;
            for (JDIMENSION i = 0; i < count; i++)
                rows[i] = bits + size_t(first + i) * bytesPerRow;
            if (jpeg_read_scanlines(cinfo, rows, count) == 0)
                return B_BAD_DATA;
            target->RowsDone(cinfo->output_scanline);
        }
    }
    jpeg_finish_decompress(cinfo);
    return B_OK;
}

} // namespace

status_t decode_jpeg(const uint8* data, size_t size, DecodeTarget& target)
{
    if (sniff_image(data, size) != kImageJPEG)
        return B_NO_TRANSLATOR;

    jpeg_decompress_struct cinfo;
    cinfo.mem = nullptr; // so that a failure before creation destroys nothing
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = error_exit;
    err.pub.emit_message = emit_message;
    err.pub.output_message = output_message;
    err.progress.progress_monitor = progress_monitor;
    err.status = B_BAD_DATA;

    status_t status = decode(&cinfo, &err, data, size, &target);
    jpeg_destroy_decompress(&cinfo);
    return status;
}

} // namespace translation
} // namespace kit
