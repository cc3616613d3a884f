#include "ProgramProbe.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>

#include <HeadlessBackend.h>
#include <OS.h>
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
        while (!fStop) {
            fProbes++;
            // sync_window posts a message and waits until the window has
            // handled it (and drawn): what a user's click would need.
            if (!kit::sync_window(fWindow, 100000))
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
