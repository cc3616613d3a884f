#include "ProgramProbe.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <Looper.h>
#include <Message.h>
#include <TestDisplay.h>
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

using Clock = std::chrono::steady_clock;

// The control: a looper with nothing else to do, asked at the same moment
// as the window.
class IdleLooper : public BLooper
{
public:
    IdleLooper() : BLooper("probe control") {}
    void MessageReceived(BMessage* m) override
    {
        int32 sem = -1;
        if (m->FindInt32("sem", &sem) != B_OK)
            return BLooper::MessageReceived(m);
        fAnswered = Clock::now();
        release_sem(sem);
    }
    Clock::time_point fAnswered;
};

double MsSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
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
        IdleLooper* control = new IdleLooper();
        control->Run();
        while (!fStop) {
            fProbes++;
            sem_id answered = create_sem(0, "probe control");
            BMessage ask('prob');
            ask.AddInt32("sem", answered);
            Clock::time_point start = Clock::now();
            control->PostMessage(&ask);
            // sync_window posts a message and waits until the window has
            // handled it (and drawn): what a user's click would need. A
            // window held up by the network takes seconds.
            bool synced = kit::sync_window(fWindow, 5000000);
            double windowMs = MsSince(start, Clock::now());
            acquire_sem(answered);
            delete_sem(answered);
            double controlMs = MsSince(start, control->fAnswered);
            if (controlMs > fSlowestControlMs)
                fSlowestControlMs = controlMs;
            if (!synced || windowMs > controlMs + 100)
                fLate++;
            long rss = ResidentKiB();
            if (rss > fPeakKiB)
                fPeakKiB = rss;
            snooze(fInterval * 1000);
        }
        if (control->Lock())
            control->Quit();
    });
}

void WindowProbe::Stop()
{
    fStop = true;
    if (fThread.joinable())
        fThread.join();
}
