#include "ProgramProbe.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <OS.h>
#include <TestDisplay.h>
#include <Window.h>

namespace
{
int CountEntries(const char* dir)
{
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                n++;
        closedir(d);
    }
    return n;
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The thread's time on a processor and waiting for one, in ms
// (/proc/self/task/ID/schedstat: both in ns, then the slices run).
double RunningOrRunnableMs(int32 tid)
{
    unsigned long long running = 0, waiting = 0;
    std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
    if (FILE* f = fopen(path.c_str(), "r")) {
        if (fscanf(f, "%llu %llu", &running, &waiting) != 2)
            running = waiting = 0;
        fclose(f);
    }
    return (running + waiting) / 1e6;
}
} // namespace

int OpenDescriptors()
{
    return CountEntries("/proc/self/fd") - 1;
} // less opendir's own

int Threads()
{
    return CountEntries("/proc/self/task");
}

long ResidentKiB()
{
    long kib = -1;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof(line), f))
            if (strncmp(line, "VmRSS:", 6) == 0)
                kib = atol(line + 6);
        fclose(f);
    }
    return kib;
}

WindowProbe::WindowProbe(BWindow* window, int intervalMs) : fWindow(window), fInterval(intervalMs)
{
    fThread = std::thread([this] {
        int32 tid = kit::system_thread_id(fWindow->Thread());
        while (!fStop) {
            fProbes++;
            Clock::time_point start = Clock::now();
            double busyBefore = RunningOrRunnableMs(tid);
            // sync_window posts a message and waits until the window has
            // handled it (and drawn): what a user's click would need. A
            // window held up by the network takes seconds.
            bool synced = kit::sync_window(fWindow, 5000000);
            double ms = MsSince(start, Clock::now());
            double blocked = ms - (RunningOrRunnableMs(tid) - busyBefore);
            if (ms > fSlowestMs)
                fSlowestMs = ms;
            if (blocked > fMostBlockedMs)
                fMostBlockedMs = blocked;
            if (!synced || blocked > 100)
                fLate++;
            long rss = ResidentKiB();
            if (rss > fPeakKiB)
                fPeakKiB = rss;
            snooze(fInterval * 1000);
        }
    });
}

void WindowProbe::Stop()
{
    fStop = true;
    if (fThread.joinable())
        fThread.join();
}
