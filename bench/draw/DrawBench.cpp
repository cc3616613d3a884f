// Drawing a camera frame into a view: the scaled draw the zoom animation
// repeats (12 draws in 220 ms), against a plain unscaled copy for scale.
#include <vector>

#include <benchmark/benchmark.h>

#include <Bitmap.h>
#include <Painter.h>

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

} // namespace

BENCHMARK(BM_Scaled1080pInto640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unscaled1080pCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomedPartInto640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scaled1080pInto1920x1200)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
