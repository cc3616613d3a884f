// cycle_handover: the fetcher's side of the cycle as a model, without the
// program. Thread A decodes the demo camera's JPEGs through
// kit::decode_frame into frames reused as the watcher reuses them, with the
// comparer as the decoder's listener, and hands each frame over; thread B
// copies the newest one into a 1920x1080 32-bit target (and the difference
// image below it), as the window thread draws them, and holds it until the
// next. Modes, run in turn in every round:
//   decode          libjpeg alone into one buffer (as cycle_decode_only)
//   decode+compare  A alone: decode_frame and the comparison, no thread B
//   cycle           A and B
//   apart           A and B, but B draws a copy of its own (no lines shared)
//   cam             A and B, and the camera encodes each frame on a thread
//                   of its own while A waits for it (as at "no delay")
// NAME@U waits U microseconds between frames instead of --gap-us (not for
// cam, whose wait is the camera's encoding).
//   cycle_handover --size WxH [--frames N] [--rounds R] [--gap-us U] [--modes LIST]
// Prints a line per mode and round, then per mode the medians of A's CPU
// per frame (decode and comparison), of B's (the copy) and of A's ratio to
// the first mode of the same round.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <emmintrin.h>

#include <FrameDecoder.h>

#include "AutoPtr.h"
#include "DemoCam.h"
#include "PlainDecode.h"
#include "FrameComparer.h"

namespace
{

double ThreadCpu()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The window thread's part: the newest frame and difference image copied
// into the backing store (the painter's opaque copy, with its prefetches
// of the next rows), the frame held until the next one arrives.
class Window
{
public:
    // apart: each frame handed over is drawn from a copy of the first,
    // made by this thread: the same work, with no lines shared with A.
    explicit Window(bool apart = false) : fApart(apart), fTarget((size_t)kW * kH) {}

    void Run()
    {
        vesk::AutoPtr<BBitmap> frame, delta;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(fLock);
                fWake.wait(lock, [&] { return fHave || fQuit; });
                if (fQuit)
                    break;
                frame = fFrame;
                delta = fDelta;
                fFrame = NULL;
                fDelta = NULL;
                fHave = false;
                fBusy = true;
            }
            if (fApart) {
                if (!fOwnFrame)
                    fOwnFrame = vesk::AutoPtr<BBitmap>(new BBitmap(frame.Get()));
                if (!fOwnDelta && delta)
                    fOwnDelta = vesk::AutoPtr<BBitmap>(new BBitmap(delta.Get()));
            }
            double c0 = ThreadCpu();
            Draw(fApart ? fOwnFrame : frame, fApart ? fOwnDelta : delta);
            std::lock_guard<std::mutex> lock(fLock);
            fCpu += ThreadCpu() - c0;
            fDrawn++;
            fBusy = false;
        }
    }

    void Hand(const vesk::AutoPtr<BBitmap>& frame, const vesk::AutoPtr<BBitmap>& delta)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fFrame = frame;
        fDelta = delta;
        fHave = true;
        fWake.notify_one();
    }

    void Quit()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fQuit = true;
        fWake.notify_one();
    }

    // Waits until the last frame handed over has been drawn; gives the
    // CPU time and the frames drawn so far.
    void Drain(double* cpu, int* drawn)
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(fLock);
                if (!fHave && !fBusy) {
                    *cpu = fCpu;
                    *drawn = fDrawn;
                    return;
                }
            }
            std::this_thread::yield();
        }
    }

private:
    static const int32 kW = 1920, kH = 1080;

    void Draw(const vesk::AutoPtr<BBitmap>& frame, const vesk::AutoPtr<BBitmap>& delta)
    {
        const int32 w = std::min<int32>(frame->PixelWidth(), kW);
        const int32 h = std::min<int32>(frame->PixelHeight(), kH);
        const size_t bpr = (size_t)frame->BytesPerRow();
        const size_t tbpr = (size_t)kW * 4;
        const __m128i opaque = _mm_set1_epi32((int)0xff000000u);
        for (int32 y = 0; y < h; y++) {
            const uint32* in = (const uint32*)((const uint8*)frame->Bits() + y * bpr);
            uint32* out = fTarget.data() + (size_t)y * kW;
            const size_t inAhead = y + 1 < h ? bpr : 0;
            int32 i = 0;
            for (; i + 8 <= w; i += 8) {
                if (inAhead != 0 && (i & 15) == 0) {
                    __builtin_prefetch((const char*)(in + i) + inAhead, 0, 3);
                    __builtin_prefetch((const char*)(out + i) + tbpr, 1, 3);
                }
                __m128i a = _mm_loadu_si128((const __m128i*)(in + i));
                __m128i b = _mm_loadu_si128((const __m128i*)(in + i + 4));
                _mm_storeu_si128((__m128i*)(out + i), _mm_or_si128(a, opaque));
                _mm_storeu_si128((__m128i*)(out + i + 4), _mm_or_si128(b, opaque));
            }
            for (; i < w; i++)
                out[i] = in[i] | 0xff000000u;
        }
        // The difference image below the frame, where there is room, else
        // over its right part: every byte read once.
        if (!delta || !delta->IsValid())
            return;
        const int32 dw = std::min<int32>(delta->PixelWidth(), kW);
        const int32 dh = std::min<int32>(delta->PixelHeight(), kH);
        const int32 top = h + dh <= kH ? h : kH - dh;
        for (int32 y = 0; y < dh; y++) {
            const uint8* in = (const uint8*)delta->Bits() + (size_t)y * delta->BytesPerRow();
            uint32* out = fTarget.data() + (size_t)(top + y) * kW;
            for (int32 x = 0; x < dw; x++)
                out[x] = 0xff000000u | (uint32)in[x] * 0x010101u;
        }
    }

    bool fApart;
    vesk::AutoPtr<BBitmap> fOwnFrame, fOwnDelta;
    std::vector<uint32> fTarget;
    std::mutex fLock;
    std::condition_variable fWake;
    vesk::AutoPtr<BBitmap> fFrame, fDelta;
    bool fHave = false;
    bool fBusy = false;
    bool fQuit = false;
    double fCpu = 0;
    int fDrawn = 0;
};

// The camera at "no delay": encodes the frame asked for while the fetcher
// waits for it (on a core of its own, as the demo camera's process does),
// and the fetcher copies the bytes into its download buffer, as a receive
// would.
class Camera
{
public:
    explicit Camera(const DemoCamOptions& o) : fCam(o), fThread([this] { Run(); }) {}
    ~Camera()
    {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fQuit = true;
            fWake.notify_all();
        }
        fThread.join();
    }
    void Get(int64_t n, std::vector<uint8_t>* into)
    {
        std::unique_lock<std::mutex> lock(fLock);
        fAsked = n;
        fReady = false;
        fWake.notify_all();
        fWake.wait(lock, [&] { return fReady; });
        into->assign(fJpeg.begin(), fJpeg.end());
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(fLock);
        for (;;) {
            fWake.wait(lock, [&] { return fQuit || fAsked >= 0; });
            if (fQuit)
                return;
            int64_t n = fAsked;
            fAsked = -1;
            lock.unlock();
            std::vector<uint8_t> jpeg = fCam.EncodeFrame(n);
            lock.lock();
            fJpeg.swap(jpeg);
            fReady = true;
            fWake.notify_all();
        }
    }

    DemoCam fCam;
    std::mutex fLock;
    std::condition_variable fWake;
    int64_t fAsked = -1;
    bool fReady = false;
    bool fQuit = false;
    std::vector<uint8_t> fJpeg;
    std::thread fThread;
};

// The watcher's part: the frames it keeps and reuses, the comparer.
class Fetcher
{
public:
    // One pass over the JPEGs; returns A's CPU per frame.
    double Pass(const std::vector<std::vector<uint8_t>>& jpegs, Window* window, int gapUs,
                Camera* camera = NULL)
    {
        double cpu = 0;
        FrameSelection whole;
        for (size_t n = 0; n < jpegs.size(); n++) {
            const std::vector<uint8_t>* jp = &jpegs[n];
            if (camera != NULL) {
                camera->Get((int64_t)n, &fDownload);
                jp = &fDownload;
            }
            const std::vector<uint8_t>& j = *jp;
            double c0 = ThreadCpu();
            fComparer.Prepare(whole, 1.0f);
            vesk::AutoPtr<BBitmap> reuse = FreeFrame();
            BBitmap* decoded = NULL;
            if (kit::decode_frame(j.data(), j.size(), reuse.Get(), &decoded, &fComparer) != B_OK ||
                decoded == NULL) {
                fprintf(stderr, "cycle_handover: a frame did not decode\n");
                exit(1);
            }
            vesk::AutoPtr<BBitmap> frame;
            if (decoded == reuse.Get()) {
                frame = reuse;
            } else {
                frame = decoded;
                KeepFrame(frame);
            }
            reuse = NULL;
            CompareResult r;
            // No alarm: the reference stays, as in a quiet scene.
            fComparer.CalcDeltaBitmap(frame, whole, 1.0f, 1e9f, &r);
            cpu += ThreadCpu() - c0;
            if (window != NULL)
                window->Hand(frame, r.delta);
            if (gapUs > 0 && camera == NULL) {
                timespec ts = {0, gapUs * 1000L};
                nanosleep(&ts, NULL);
            }
        }
        return cpu / (double)jpegs.size();
    }

private:
    vesk::AutoPtr<BBitmap> FreeFrame()
    {
        for (vesk::AutoPtr<BBitmap>& f : fFrames) {
            if (f.RefCount() == 1)
                return f;
        }
        return vesk::AutoPtr<BBitmap>();
    }
    void KeepFrame(const vesk::AutoPtr<BBitmap>& frame)
    {
        for (vesk::AutoPtr<BBitmap>& f : fFrames) {
            if (f.RefCount() == 1) {
                f = frame;
                return;
            }
        }
        if (fFrames.size() < 3)
            fFrames.push_back(frame);
    }

    FrameComparer fComparer;
    std::vector<vesk::AutoPtr<BBitmap>> fFrames;
    std::vector<uint8_t> fDownload;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    DemoCamOptions o;
    o.width = 1280;
    o.height = 720;
    int frames = 60;
    int rounds = 5;
    int defaultGapUs = 2000;
    const char* modeList = "decode,decode+compare,cycle,apart,cam";
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(a, "--size") && v && sscanf(v, "%dx%d", &o.width, &o.height) == 2)
            i++;
        else if (!strcmp(a, "--frames") && v)
            frames = atoi(argv[++i]);
        else if (!strcmp(a, "--rounds") && v)
            rounds = atoi(argv[++i]);
        else if (!strcmp(a, "--modes") && v)
            modeList = argv[++i];
        else if (!strcmp(a, "--gap-us") && v)
            defaultGapUs = atoi(argv[++i]);
        else {
            fprintf(stderr, "usage: cycle_handover --size WxH [--frames N] [--rounds R] "
                            "[--gap-us U] [--modes decode,decode+compare,cycle,apart,cam]\n");
            return 2;
        }
    }
    if (frames < 1 || rounds < 1 || o.width < 1 || o.height < 1 || defaultGapUs < 0 ||
        defaultGapUs > 999999)
        return 2;

    DemoCam cam(o);
    std::vector<std::vector<uint8_t>> jpegs;
    for (int n = 0; n < frames; n++)
        jpegs.push_back(cam.EncodeFrame(n));

    struct Mode {
        std::string name;
        std::vector<double> a, b;
    };
    std::vector<Mode> modes;
    {
        std::string list = modeList;
        size_t at = 0;
        while (at <= list.size()) {
            size_t comma = list.find(',', at);
            if (comma == std::string::npos)
                comma = list.size();
            if (comma > at)
                modes.push_back({list.substr(at, comma - at), {}, {}});
            at = comma + 1;
        }
    }
    for (const Mode& m : modes) {
        const std::string base = m.name.substr(0, m.name.find('@'));
        if (base != "decode" && base != "decode+compare" && base != "cycle" && base != "apart" &&
            base != "cam") {
            fprintf(stderr, "cycle_handover: no mode %s\n", m.name.c_str());
            return 2;
        }
    }
    if (modes.empty())
        return 2;
    std::vector<uint8_t> pixels;
    for (int r = 0; r < rounds; r++) {
        for (Mode& m : modes) {
            // NAME or NAME@GAP (the fetcher's wait between frames, in us)
            std::string name = m.name;
            int gapUs = defaultGapUs;
            size_t at = name.find('@');
            if (at != std::string::npos) {
                gapUs = atoi(name.c_str() + at + 1);
                name = name.substr(0, at);
            }
            double a = 0, b = 0;
            if (name == "decode") {
                // On a thread of its own, as A is.
                std::thread t([&] {
                    double c0 = ThreadCpu();
                    for (const auto& j : jpegs) {
                        PlainDecode(j, &pixels);
                        if (gapUs > 0) {
                            timespec ts = {0, gapUs * 1000L};
                            nanosleep(&ts, NULL);
                        }
                    }
                    a = (ThreadCpu() - c0) / (double)jpegs.size();
                });
                t.join();
            } else if (name == "decode+compare") {
                std::thread t([&] {
                    Fetcher f;
                    f.Pass(jpegs, NULL, gapUs); // the reference and the frames
                    a = f.Pass(jpegs, NULL, gapUs);
                });
                t.join();
            } else {
                // cycle: the window draws; cam: also the camera encodes
                // each frame while the fetcher waits.
                std::unique_ptr<Camera> camera;
                if (name == "cam")
                    camera.reset(new Camera(o));
                Window w(name == "apart");
                std::thread tb([&] { w.Run(); });
                std::thread ta([&] {
                    Fetcher f;
                    double b0, b1;
                    int d0, d1;
                    f.Pass(jpegs, &w, gapUs);
                    w.Drain(&b0, &d0);
                    a = f.Pass(jpegs, &w, gapUs, camera.get());
                    w.Drain(&b1, &d1);
                    b = (b1 - b0) / std::max(1, d1 - d0);
                });
                ta.join();
                w.Quit();
                tb.join();
            }
            m.a.push_back(a * 1e3);
            m.b.push_back(b * 1e3);
            printf("round %d %-20s A %.3f ms  B %.3f ms\n", r, m.name.c_str(), a * 1e3, b * 1e3);
            fflush(stdout);
        }
    }
    // Ratios to the first mode of the same round, so that a slow spell of
    // the machine counts in both.
    for (const Mode& m : modes) {
        std::vector<double> ratio;
        for (size_t r = 0; r < m.a.size(); r++)
            ratio.push_back(m.a[r] / modes[0].a[r]);
        std::vector<double> sorted = ratio;
        std::sort(sorted.begin(), sorted.end());
        printf("median %dx%d %-20s A %.3f ms  B %.3f ms  A/%s %.3f (quartiles %.3f-%.3f)\n",
               o.width, o.height, m.name.c_str(), Median(m.a), Median(m.b), modes[0].name.c_str(),
               Median(ratio), sorted[sorted.size() / 4], sorted[(sorted.size() * 3) / 4]);
    }
    return 0;
}
