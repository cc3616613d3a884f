// The frame comparison at webcam sizes: the plain loop, the shipped version
// and, beside them, the memory-read limit (a loop that only reads both
// frames and sums their absolute byte differences with the widest SIMD the
// machine has). At the end the ratios are printed:
//   plain / shipped  (goal: at least 10 at 1920x1080)
//   shipped / read   (goal: at most 1.5)
#include "DeltaCompare.h"
#include "FrameMaker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace
{

struct Scene {
    TestFrame cur, ref;
    TestDelta delta;
    uint8 fire[256];
    Scene(int32 w, int32 h) : cur(w, h), ref(w, h), delta(w, h)
    {
        // Two frames of one camera: the scene moved a little, something
        // bright appeared, the sensor noise differs.
        cur.Photo(1, 0, false);
        ref.Photo(2, 3, true);
        FillFireLevel(fire);
    }
};

Scene& SceneOf(int32 w, int32 h)
{
    static std::map<std::pair<int32, int32>, std::unique_ptr<Scene>> scenes;
    auto& s = scenes[{w, h}];
    if (!s)
        s.reset(new Scene(w, h));
    return *s;
}

const int32 kSizes[][2] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) uint64 ReadLimitAvx2(const DeltaFrame& a, const DeltaFrame& b)
{
    __m256i s0 = _mm256_setzero_si256(), s1 = s0;
    const int32 bytes = a.width * 4;
    for (int32 y = 0; y < a.height; y++) {
        const uint8* pa = (const uint8*)a.bits + (size_t)y * a.bytesPerRow;
        const uint8* pb = (const uint8*)b.bits + (size_t)y * b.bytesPerRow;
        int32 x = 0;
        for (; x + 64 <= bytes; x += 64) {
            __m256i a0 = _mm256_loadu_si256((const __m256i*)(pa + x));
            __m256i b0 = _mm256_loadu_si256((const __m256i*)(pb + x));
            __m256i a1 = _mm256_loadu_si256((const __m256i*)(pa + x + 32));
            __m256i b1 = _mm256_loadu_si256((const __m256i*)(pb + x + 32));
            s0 = _mm256_add_epi64(s0, _mm256_sad_epu8(a0, b0));
            s1 = _mm256_add_epi64(s1, _mm256_sad_epu8(a1, b1));
        }
        for (; x < bytes; x++)
            s0 = _mm256_add_epi64(
                s0, _mm256_set1_epi64x(pa[x] > pb[x] ? pa[x] - pb[x] : pb[x] - pa[x]));
    }
    alignas(32) uint64 lanes[4];
    _mm256_store_si256((__m256i*)lanes, _mm256_add_epi64(s0, s1));
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

uint64 ReadLimitSse2(const DeltaFrame& a, const DeltaFrame& b)
{
    __m128i s0 = _mm_setzero_si128(), s1 = s0;
    const int32 bytes = a.width * 4;
    for (int32 y = 0; y < a.height; y++) {
        const uint8* pa = (const uint8*)a.bits + (size_t)y * a.bytesPerRow;
        const uint8* pb = (const uint8*)b.bits + (size_t)y * b.bytesPerRow;
        int32 x = 0;
        for (; x + 32 <= bytes; x += 32) {
            s0 = _mm_add_epi64(s0, _mm_sad_epu8(_mm_loadu_si128((const __m128i*)(pa + x)),
                                                _mm_loadu_si128((const __m128i*)(pb + x))));
            s1 = _mm_add_epi64(s1, _mm_sad_epu8(_mm_loadu_si128((const __m128i*)(pa + x + 16)),
                                                _mm_loadu_si128((const __m128i*)(pb + x + 16))));
        }
        for (; x < bytes; x++)
            s0 =
                _mm_add_epi64(s0, _mm_set_epi64x(0, pa[x] > pb[x] ? pa[x] - pb[x] : pb[x] - pa[x]));
    }
    alignas(16) uint64 lanes[2];
    _mm_store_si128((__m128i*)lanes, _mm_add_epi64(s0, s1));
    return lanes[0] + lanes[1];
}
#endif

uint64 ReadLimit(const DeltaFrame& a, const DeltaFrame& b)
{
#if defined(__x86_64__) || defined(__i386__)
    if (DeltaCompareIsaSupported(kDeltaIsaAvx2))
        return ReadLimitAvx2(a, b);
    return ReadLimitSse2(a, b);
#else
    uint64 s = 0;
    for (int32 y = 0; y < a.height; y++) {
        const uint8* pa = (const uint8*)a.bits + (size_t)y * a.bytesPerRow;
        const uint8* pb = (const uint8*)b.bits + (size_t)y * b.bytesPerRow;
        for (int32 x = 0; x < a.width * 4; x++)
            s += pa[x] > pb[x] ? pa[x] - pb[x] : pb[x] - pa[x];
    }
    return s;
#endif
}

void Frames(benchmark::State& state, Scene& s)
{
    state.SetBytesProcessed((int64_t)state.iterations() * 8 * s.cur.frame.width *
                            s.cur.frame.height);
    state.counters["Mpixel/s"] = benchmark::Counter((double)state.iterations() * s.cur.frame.width *
                                                        s.cur.frame.height / 1e6,
                                                    benchmark::Counter::kIsRate);
}

const DeltaSelection kWhole = {0, 0, -1, -1};

DeltaSelection Partial(int32 w, int32 h)
{
    // A dragged rectangle that does not line up with anything.
    return DeltaSelection{w / 5 + 3, h / 4 + 1, w * 3 / 5 + 7, h * 2 / 3};
}

void BM_Scalar(benchmark::State& state)
{
    Scene& s = SceneOf((int32)state.range(0), (int32)state.range(1));
    DeltaResult r;
    for (auto _ : state) {
        DeltaCompareScalar(s.cur.frame, &s.ref.frame, s.delta.image, kWhole, 7, s.fire, &r);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    Frames(state, s);
}

void BM_Shipped(benchmark::State& state)
{
    Scene& s = SceneOf((int32)state.range(0), (int32)state.range(1));
    DeltaResult r;
    for (auto _ : state) {
        DeltaCompare(s.cur.frame, &s.ref.frame, s.delta.image, kWhole, 7, s.fire, &r);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    Frames(state, s);
}

void BM_ShippedPartial(benchmark::State& state)
{
    Scene& s = SceneOf((int32)state.range(0), (int32)state.range(1));
    DeltaSelection sel = Partial((int32)state.range(0), (int32)state.range(1));
    DeltaResult r;
    for (auto _ : state) {
        DeltaCompare(s.cur.frame, &s.ref.frame, s.delta.image, sel, 7, s.fire, &r);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    Frames(state, s);
}

void BM_Sse2(benchmark::State& state)
{
    Scene& s = SceneOf((int32)state.range(0), (int32)state.range(1));
    DeltaResult r;
    for (auto _ : state) {
        DeltaCompareWith(kDeltaIsaSse2, s.cur.frame, &s.ref.frame, s.delta.image, kWhole, 7, s.fire,
                         &r);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    Frames(state, s);
}

void BM_ReadLimit(benchmark::State& state)
{
    Scene& s = SceneOf((int32)state.range(0), (int32)state.range(1));
    for (auto _ : state) {
        uint64 sum = ReadLimit(s.cur.frame, s.ref.frame);
        benchmark::DoNotOptimize(sum);
    }
    Frames(state, s);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (auto& sz : kSizes)
        b->Args({sz[0], sz[1]});
    b->Unit(benchmark::kMicrosecond);
}

double Timed(const std::function<void()>& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Two versions in turn on the same frames, each timed on its own and the
// order swapped every iteration, so that both meet the same disturbance
// from the rest of the machine; the fastest time of each goes to the
// counters.
void InTurn(benchmark::State& state, const char* nameA, const std::function<void()>& a,
            const char* nameB, const std::function<void()>& b)
{
    double bestA = 1e30, bestB = 1e30;
    bool aFirst = true;
    for (auto _ : state) {
        double ta, tb;
        if (aFirst) {
            ta = Timed(a);
            tb = Timed(b);
        } else {
            tb = Timed(b);
            ta = Timed(a);
        }
        aFirst = !aFirst;
        bestA = ta < bestA ? ta : bestA;
        bestB = tb < bestB ? tb : bestB;
    }
    state.counters[nameA] = bestA;
    state.counters[nameB] = bestB;
}

void BM_ShippedBesideRead(benchmark::State& state)
{
    Scene& s = SceneOf((int32)state.range(0), (int32)state.range(1));
    DeltaResult r;
    InTurn(
        state, "shipped_us",
        [&] {
            DeltaCompare(s.cur.frame, &s.ref.frame, s.delta.image, kWhole, 7, s.fire, &r);
            benchmark::DoNotOptimize(r);
            benchmark::ClobberMemory();
        },
        "read_us",
        [&] {
            uint64 sum = ReadLimit(s.cur.frame, s.ref.frame);
            benchmark::DoNotOptimize(sum);
        });
}

// The reference as the comparer keeps it (packed to 3 bytes a pixel where
// the AVX2 version runs) against the 32-bit frame, in turn.
void BM_PackedBesideFrame(benchmark::State& state)
{
    Scene& s = SceneOf((int32)state.range(0), (int32)state.range(1));
    DeltaReference packed;
    if (!packed.Take(s.ref.frame)) {
        state.SkipWithError("no memory for the reference");
        return;
    }
    const DeltaFrame ref = packed.Frame();
    DeltaResult r;
    InTurn(
        state, "kept_us",
        [&] {
            DeltaCompare(s.cur.frame, &ref, s.delta.image, kWhole, 7, s.fire, &r);
            benchmark::DoNotOptimize(r);
            benchmark::ClobberMemory();
        },
        "frame_us",
        [&] {
            DeltaCompare(s.cur.frame, &s.ref.frame, s.delta.image, kWhole, 7, s.fire, &r);
            benchmark::DoNotOptimize(r);
            benchmark::ClobberMemory();
        });
}

BENCHMARK(BM_Scalar)->Apply(Sizes);
BENCHMARK(BM_Shipped)->Apply(Sizes);
BENCHMARK(BM_ShippedPartial)->Apply(Sizes);
BENCHMARK(BM_Sse2)->Apply(Sizes);
BENCHMARK(BM_ReadLimit)->Apply(Sizes);
BENCHMARK(BM_ShippedBesideRead)->Apply(Sizes);
BENCHMARK(BM_PackedBesideFrame)->Apply(Sizes);

// Keeps the fastest repetition of every benchmark so the ratios can be
// printed after the run: the machine is shared, and the fastest run is the
// one least disturbed by the others.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times; // name -> real time in microseconds

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            double t = r.GetAdjustedRealTime();
            auto it = times.find(r.run_name.str());
            if (it == times.end() || t < it->second)
                times[r.run_name.str()] = t;
            for (auto& c : r.counters) {
                std::string key = r.run_name.str() + ":" + c.first;
                auto ct = times.find(key);
                // the lowest times; the table makes its ratios from them
                if (ct == times.end() || c.second.value < ct->second)
                    times[key] = c.second.value;
            }
        }
    }
};

double Find(const RatioReporter& rep, const char* bench, int32 w, int32 h,
            const char* counter = nullptr)
{
    std::string key = std::string(bench) + "/" + std::to_string(w) + "/" + std::to_string(h);
    if (counter != nullptr)
        key += std::string(":") + counter;
    auto it = rep.times.find(key);
    return it == rep.times.end() ? 0.0 : it->second;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();

    const char* isa = DeltaCompareBestIsa() == kDeltaIsaAvx2
                          ? "AVX2"
                          : (DeltaCompareBestIsa() == kDeltaIsaSse2 ? "SSE2" : "scalar");
    printf("\nshipped version: %s; read limit: %s\n", isa,
           DeltaCompareIsaSupported(kDeltaIsaAvx2) ? "AVX2 _mm256_sad_epu8" : "SSE2 _mm_sad_epu8");
    printf("fastest repetition of each benchmark, microseconds a frame pair\n");
    printf("%-10s %12s %12s %12s %12s %14s %14s\n", "size", "plain us", "shipped us", "partial us",
           "read us", "plain/shipped", "shipped/read");
    for (auto& sz : kSizes) {
        double plain = Find(rep, "BM_Scalar", sz[0], sz[1]);
        double shipped = Find(rep, "BM_Shipped", sz[0], sz[1]);
        double partial = Find(rep, "BM_ShippedPartial", sz[0], sz[1]);
        double read = Find(rep, "BM_ReadLimit", sz[0], sz[1]);
        if (shipped <= 0.0 || read <= 0.0)
            continue;
        char name[32];
        snprintf(name, sizeof name, "%dx%d", sz[0], sz[1]);
        printf("%-10s %12.1f %12.1f %12.1f %12.1f %14.2f %14.2f\n", name, plain, shipped, partial,
               read, plain > 0.0 ? plain / shipped : 0.0, shipped / read);
    }
    // The plain loop is bound by its arithmetic, not by the caches, so its
    // own run is fair beside the shipped version's run in turn with the
    // read limit (a run of the shipped version right after the 9 ms of the
    // plain loop, or after 9 ms of sleep, finds the frames out of the
    // shared caches and takes twice as long).
    printf("\nshipped and read limit in turn on the same frames, fastest of each (the figures "
           "to quote)\n");
    printf("%-10s %12s %12s %12s %14s %14s\n", "size", "plain us", "shipped us", "read us",
           "plain/shipped", "shipped/read");
    for (auto& sz : kSizes) {
        double plain = Find(rep, "BM_Scalar", sz[0], sz[1]);
        double shipped = Find(rep, "BM_ShippedBesideRead", sz[0], sz[1], "shipped_us");
        double read = Find(rep, "BM_ShippedBesideRead", sz[0], sz[1], "read_us");
        if (shipped <= 0.0 || read <= 0.0)
            continue;
        char name[32];
        snprintf(name, sizeof name, "%dx%d", sz[0], sz[1]);
        printf("%-10s %12.1f %12.1f %12.1f %14.2f %14.2f\n", name, plain, shipped, read,
               plain > 0.0 ? plain / shipped : 0.0, shipped / read);
    }
    printf("\nthe reference as the comparer keeps it (%d bytes a pixel) and the 32-bit frame, in "
           "turn, fastest of each\n",
           (int)DeltaReference::BestBytesPerPixel());
    printf("%-10s %12s %12s %14s\n", "size", "kept us", "frame us", "kept/frame");
    for (auto& sz : kSizes) {
        double kept = Find(rep, "BM_PackedBesideFrame", sz[0], sz[1], "kept_us");
        double frame = Find(rep, "BM_PackedBesideFrame", sz[0], sz[1], "frame_us");
        if (kept <= 0.0 || frame <= 0.0)
            continue;
        char name[32];
        snprintf(name, sizeof name, "%dx%d", sz[0], sz[1]);
        printf("%-10s %12.1f %12.1f %14.2f\n", name, kept, frame, kept / frame);
    }
    return 0;
}
