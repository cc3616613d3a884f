// Drawing a camera frame into a view: the scaled draw the zoom animation
// repeats (12 draws in 220 ms), against a plain unscaled copy for scale;
// and the fits a window makes with every frame, on each instruction set of
// the row kernels side by side (0 plain, 1 SSSE3, 2 AVX2), also with the
// frame out of the caches; the 1:1 copy of a frame another thread has just
// written, through the caches and past them.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <emmintrin.h>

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

// The 1:1 copy of a 720p frame into a 1904 x 794 window, as the program
// makes it: another thread (the decoder, on another core) has just written
// the frame, and writes the next one into a second buffer meanwhile. First
// arg: 0 stores through the caches, 1 streams past them. Second: 1 when the
// window's pixels are out of the caches (as in the program, where the rest
// of the cycle's memory has pushed them out since the last frame). With the
// graph: then the window's graph (600 x 370 of the same target) moves a
// column, as it does every frame.
void copy_after_writer(benchmark::State& state, bool graph)
{
    const int32 fw = 1280, fh = 720, ww = 1904, wh = 794;
    const bool stream = state.range(0) == 1;
    const bool coldTarget = state.range(1) == 1;
    std::vector<uint32> frames[2] = {std::vector<uint32>((size_t)fw * fh),
                                     std::vector<uint32>((size_t)fw * fh)};
    std::vector<uint32> window((size_t)ww * wh);
    std::mutex lock;
    std::condition_variable changed;
    int asked = 0, written = 0;
    bool quit = false;
    std::thread writer([&] {
        for (int n = 1;; n++) {
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return quit || asked >= n; });
                if (quit)
                    return;
            }
            std::vector<uint32>& f = frames[n & 1];
            for (int32 y = 0; y < fh; y++)
                for (int32 x = 0; x < fw; x++)
                    f[(size_t)y * fw + x] = (uint32)(x * 7 + y * 13 + n);
            std::lock_guard<std::mutex> g(lock);
            written = n;
            changed.notify_all();
        }
    });
    {
        std::lock_guard<std::mutex> g(lock);
        asked = 1;
        changed.notify_all();
    }
    for (auto _ : state) {
        int n;
        {
            // The next frame is written while this one is copied, as the
            // decoder decodes the next while the window shows this one.
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return written >= asked; });
            n = asked++;
            changed.notify_all();
        }
        if (coldTarget) {
            // What the rest of the machine's work does between two frames:
            // the window's pixels are no longer in any cache.
            for (size_t i = 0; i < window.size(); i += 16)
                _mm_clflush(&window[i]);
            _mm_mfence();
        }
        auto start = std::chrono::steady_clock::now();
        const uint32* in = frames[n & 1].data();
        for (int32 y = 0; y < fh; y++)
            painter_rows::opaque_row(&window[(size_t)(y + 40) * ww + 4], in + (size_t)y * fw, fw,
                                     y + 1 < fh ? (size_t)fw * 4 : 0, (size_t)ww * 4, stream);
        if (stream)
            painter_rows::stream_end();
        if (graph) {
            for (int32 y = 0; y < 370; y++) {
                uint32* row = &window[(size_t)(y + 400) * ww + 1296];
                memmove(row, row + 1, 599 * 4);
            }
        }
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> g(lock);
        quit = true;
        changed.notify_all();
    }
    writer.join();
}

void BM_Copy720pWrittenByAnotherThread(benchmark::State& state)
{
    copy_after_writer(state, false);
}

void BM_Copy720pWrittenByAnotherThreadThenGraph(benchmark::State& state)
{
    copy_after_writer(state, true);
}

BENCHMARK(BM_Copy720pWrittenByAnotherThread)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy720pWrittenByAnotherThreadThenGraph)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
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
