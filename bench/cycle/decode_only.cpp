// cycle_decode_only: the CPU time of decoding the demo camera's frames with
// libjpeg-turbo alone, the least a program that shows them can spend.
//   cycle_decode_only --size WxH [--frames N] [--quality Q] [--passes P] [--gap-us U]
// With --gap-us, it sleeps that long before each frame, as a program that
// waits for its camera's next frame does: the decode then starts with its
// caches cold again.
// Prints "decode WxH frames=N cpu_per_frame=S wall_per_frame=S" (seconds,
// the median pass).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <unistd.h>


#include "DemoCam.h"
#include "PlainDecode.h"

namespace {

double Clock(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    DemoCamOptions o;
    int frames = 200;
    int passes = 3;
    int gapUs = 0;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(a, "--size") && v && sscanf(v, "%dx%d", &o.width, &o.height) == 2)
            i++;
        else if (!strcmp(a, "--frames") && v)
            frames = atoi(argv[++i]);
        else if (!strcmp(a, "--quality") && v)
            o.quality = atoi(argv[++i]);
        else if (!strcmp(a, "--gap-us") && v)
            gapUs = atoi(argv[++i]);
        else if (!strcmp(a, "--passes") && v)
            passes = atoi(argv[++i]);
        else {
            fprintf(stderr, "usage: cycle_decode_only --size WxH [--frames N] [--quality Q] "
                            "[--passes P] [--gap-us U]\n");
            return 2;
        }
    }
    if (frames < 1 || passes < 1 || o.width < 1 || o.height < 1)
        return 2;

    // The frames the camera serves its first requests, so both sides decode
    // the same pictures.
    DemoCam cam(o);
    std::vector<std::vector<uint8_t>> jpegs;
    jpegs.reserve(frames);
    for (int n = 0; n < frames; n++)
        jpegs.push_back(cam.EncodeFrame(n));

    std::vector<uint8_t> pixels;
    std::vector<double> cpu, wall;
    for (int p = 0; p < passes; p++) {
        double c0 = Clock(CLOCK_PROCESS_CPUTIME_ID), w0 = Clock(CLOCK_MONOTONIC);
        for (const auto& j : jpegs) {
            if (gapUs > 0)
                usleep(gapUs);
            if (!PlainDecode(j, &pixels)) {
                fprintf(stderr, "cycle_decode_only: a frame did not decode\n");
                return 1;
            }
        }
        cpu.push_back((Clock(CLOCK_PROCESS_CPUTIME_ID) - c0) / frames);
        wall.push_back((Clock(CLOCK_MONOTONIC) - w0) / frames);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    size_t bytes = 0;
    for (const auto& j : jpegs)
        bytes += j.size();
    printf("decode %dx%d frames=%d cpu_per_frame=%.6f wall_per_frame=%.6f jpeg_bytes=%zu\n",
           o.width, o.height, frames, cpu[passes / 2], wall[passes / 2], bytes / frames);
    return 0;
}
