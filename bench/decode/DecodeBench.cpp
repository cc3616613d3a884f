// Decoding a photo-like JPEG through BTranslatorRoster into a BBitmap,
// side by side with libjpeg-turbo called directly: the kit's layer should
// cost next to nothing on top of the decoder itself.

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <TranslatorRoster.h>

#include "ImageFixtures.h"

namespace
{

const Bytes& photo_jpeg(int width, int height)
{
    static Bytes hd, fullHd;
    Bytes& jpeg = width == 1920 ? fullHd : hd;
    if (jpeg.empty()) {
        std::vector<uint8_t> rgb = photo_pixels(width, height, 7);
        jpeg = encode_jpeg(width, height, rgb.data(), JpegKind::kBaseline, 85);
    }
    return jpeg;
}

void set_counters(benchmark::State& state, int width, int height, size_t bytes)
{
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
    state.counters["jpeg_kB"] = double(bytes) / 1024;
}

// As the program does it: the download sits in a BMallocIO.
void BM_Translate(benchmark::State& state)
{
    int width = int(state.range(0)), height = int(state.range(1));
    const Bytes& jpeg = photo_jpeg(width, height);
    BMallocIO download;
    download.Write(jpeg.data(), jpeg.size());
    for (auto _ : state) {
        download.Seek(0, SEEK_SET);
        BBitmapStream stream;
        if (BTranslatorRoster::Default()->Translate(&download, nullptr, nullptr, &stream,
                                                    B_TRANSLATOR_BITMAP) != B_OK) {
            state.SkipWithError("decode failed");
            break;
        }
        BBitmap* bitmap = nullptr;
        stream.DetachBitmap(&bitmap);
        benchmark::DoNotOptimize(bitmap->Bits());
        delete bitmap;
    }
    set_counters(state, width, height, jpeg.size());
}

void decode_direct(const Bytes& jpeg, uint8_t* out, size_t stride)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out + size_t(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// libjpeg-turbo into one buffer kept from run to run: the decoder alone.
void BM_LibjpegDirect(benchmark::State& state)
{
    int width = int(state.range(0)), height = int(state.range(1));
    const Bytes& jpeg = photo_jpeg(width, height);
    std::vector<uint8_t> buffer(size_t(width) * height * 4);
    for (auto _ : state) {
        decode_direct(jpeg, buffer.data(), size_t(width) * 4);
        benchmark::DoNotOptimize(buffer.data());
    }
    set_counters(state, width, height, jpeg.size());
}

// The same with a new buffer for every frame, as a program that keeps
// each decoded frame must have.
void BM_LibjpegDirectNewBuffer(benchmark::State& state)
{
    int width = int(state.range(0)), height = int(state.range(1));
    const Bytes& jpeg = photo_jpeg(width, height);
    for (auto _ : state) {
        uint8_t* buffer = new uint8_t[size_t(width) * height * 4];
        decode_direct(jpeg, buffer, size_t(width) * 4);
        benchmark::DoNotOptimize(buffer);
        delete[] buffer;
    }
    set_counters(state, width, height, jpeg.size());
}

// A new zeroed buffer, as a BBitmap's is: what a frame costs before the
// decoder writes a byte.
void BM_LibjpegDirectZeroedBuffer(benchmark::State& state)
{
    int width = int(state.range(0)), height = int(state.range(1));
    const Bytes& jpeg = photo_jpeg(width, height);
    for (auto _ : state) {
        uint8_t* buffer = static_cast<uint8_t*>(calloc(size_t(width) * height, 4));
        decode_direct(jpeg, buffer, size_t(width) * 4);
        benchmark::DoNotOptimize(buffer);
        free(buffer);
    }
    set_counters(state, width, height, jpeg.size());
}

} // namespace

BENCHMARK(BM_Translate)->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDirect)->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDirectNewBuffer)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LibjpegDirectZeroedBuffer)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
