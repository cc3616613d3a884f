// Drawing a camera frame into a view: the scaled draw the zoom animation
// repeats (12 draws in 220 ms), against a plain unscaled copy for scale;
// and the fits a window makes with every frame, on each instruction set of
// the row kernels side by side (0 plain, 1 SSSE3, 2 AVX2), also with the
// frame out of the caches.
#include <vector>

#include <benchmark/benchmark.h>

#include <Bitmap.h>
#include <Painter.h>
#include <PainterRows.h>

namespace
{

BBitmap* make_frame(int32 w, int32 h)
{
    BBitmap* b = new BBitmap(BRect(0, 0, w - 1, h - 1), B_RGB32);
    uint32* p = (uint32*)b->Bits();
    for (int32 y = 0; y < h; y++)
        for (int32 x = 0; x < w; x++)
            p[(size_t)y * w + x] =
                0xff000000u | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | ((x ^ y) & 0xff);
    return b;
}

void draw(benchmark::State& state, int32 dw, int32 dh, BRect src)
{
    static BBitmap* frame = make_frame(1920, 1080);
    std::vector<uint32> buffer((size_t)dw * dh);
    Painter painter(buffer.data(), dw, dh, dw * 4);
    BRect dst(0, 0, dw - 1, dh - 1);
    for (auto _ : state) {
        painter.DrawBitmap(frame, src, dst);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * dw * dh);
}

void BM_Scaled1080pInto640x480(benchmark::State& state)
{
    draw(state, 640, 480, BRect(0, 0, 1919, 1079));
}

void BM_Unscaled1080pCopy(benchmark::State& state)
{
    draw(state, 1920, 1080, BRect(0, 0, 1919, 1079));
}

// A zoomed view: a quarter of the frame stretched over 640 x 480.
void BM_ZoomedPartInto640x480(benchmark::State& state)
{
    draw(state, 640, 480, BRect(480, 270, 1439, 809));
}

// Full screen: the whole frame slightly enlarged.
void BM_Scaled1080pInto1920x1200(benchmark::State& state)
{
    draw(state, 1920, 1200, BRect(0, 0, 1919, 1079));
}

// Pushes everything else out of the caches: in the program the frame was
// just written by the fetcher thread, mostly on another core.
void evict_caches()
{
    static std::vector<uint8> junk(64 << 20);
    for (size_t i = 0; i < junk.size(); i += 64)
        junk[i]++;
    benchmark::DoNotOptimize(junk.data());
    benchmark::ClobberMemory();
}

// The picture fitted into a window on a 1920 x 1080 screen: a 1080p frame
// at about 0.64, a 720p frame at about 0.99; on a 1280 x 800 screen a 720p
// frame at 0.65. Cold: the frame is not in any cache (the time of pushing
// it out is not counted).
void fit(benchmark::State& state, int32 fw, int32 fh, int32 dw, int32 dh, bool cold = false)
{
    painter_rows::Isa isa = (painter_rows::Isa)state.range(0);
    if (!painter_rows::isa_supported(isa)) {
        state.SkipWithError("instruction set missing");
        return;
    }
    BBitmap* frame = make_frame(fw, fh);
    std::vector<uint32> buffer((size_t)dw * dh);
    Painter painter(buffer.data(), dw, dh, dw * 4);
    const painter_rows::Isa before = painter_rows::current_isa();
    painter_rows::use_isa(isa);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evict_caches();
            state.ResumeTiming();
        }
        painter.DrawBitmap(frame, frame->Bounds(), BRect(0, 0, dw - 1, dh - 1));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    painter_rows::use_isa(before);
    state.SetItemsProcessed(state.iterations() * dw * dh);
    delete frame;
}

void BM_Fit1080pInto1230x692(benchmark::State& state)
{
    fit(state, 1920, 1080, 1230, 692);
}

void BM_Fit720pInto1265x711(benchmark::State& state)
{
    fit(state, 1280, 720, 1265, 711);
}

void BM_Fit720pInto828x465(benchmark::State& state)
{
    fit(state, 1280, 720, 828, 465);
}

void BM_Fit1080pInto1230x692Cold(benchmark::State& state)
{
    fit(state, 1920, 1080, 1230, 692, true);
}

void BM_Fit720pInto828x465Cold(benchmark::State& state)
{
    fit(state, 1280, 720, 828, 465, true);
}

// The difference image of a frame (half size, 8-bit) beside it. Dense: a
// change in every seventh pixel or so, nowhere a run of 16 (the worst
// case). Sparse: what a camera gives, index 0 but for two round blobs and
// a few single pixels of noise.
void difference(benchmark::State& state, int32 w, int32 h, int32 dw, int32 dh, bool sparse)
{
    BBitmap delta(BRect(0, 0, w - 1, h - 1), B_CMAP8);
    uint8* bits = (uint8*)delta.Bits();
    for (int32 y = 0; y < h; y++)
        for (int32 x = 0; x < w; x++) {
            int32 ax = x - w / 3, bx = x - w * 2 / 3, cy = y - h / 3;
            uint8 v = (uint8)((x * y) % 7 == 0 ? 42 : 0);
            if (sparse)
                v = ax * ax + cy * cy < 400 || bx * bx + cy * cy < 400 ? 42
                    : (x * 7 + y * 13) % 997 == 0                      ? 40
                                                                       : 0;
            bits[(size_t)y * delta.BytesPerRow() + x] = v;
        }
    std::vector<uint32> buffer((size_t)dw * dh);
    Painter painter(buffer.data(), dw, dh, dw * 4);
    for (auto _ : state) {
        painter.DrawBitmap(&delta, delta.Bounds(), BRect(0, 0, dw - 1, dh - 1));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * dw * dh);
}

void BM_Difference960x540Into615x346(benchmark::State& state)
{
    difference(state, 960, 540, 615, 346, false);
}

void BM_SparseDifference960x540Into615x346(benchmark::State& state)
{
    difference(state, 960, 540, 615, 346, true);
}

// A 720p frame's on a 1280 x 800 screen.
void BM_SparseDifference640x360Into414x233(benchmark::State& state)
{
    difference(state, 640, 360, 414, 233, true);
}

} // namespace

BENCHMARK(BM_Fit1080pInto1230x692)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit720pInto1265x711)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit720pInto828x465)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit1080pInto1230x692Cold)->DenseRange(1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit720pInto828x465Cold)->DenseRange(1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Difference960x540Into615x346)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseDifference960x540Into615x346)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseDifference640x360Into414x233)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scaled1080pInto640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unscaled1080pCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomedPartInto640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scaled1080pInto1920x1200)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
