#include "ProgramProbe.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include <Handler.h>
#include <Message.h>
#include <Messenger.h>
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

double MsSince(std::chrono::steady_clock::time_point start,
               std::chrono::steady_clock::time_point end)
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

// Lives in the window's thread: each probe message says when it was posted
// and how long the window's thread had run or waited for a processor by
// then; the handler takes the same readings on arrival. The difference is
// the time the thread was held up while the message waited for it: a
// thread with a message in its queue is never idle, so that time was spent
// on a lock or a call that blocks. Read in the window's own thread, the
// accounting is current (a thread's wait for a processor is counted only
// once it runs), and the probe thread's own wait for a processor under
// load counts for nothing.
class WindowProbe::Handler : public BHandler
{
public:
    explicit Handler(WindowProbe* probe) : BHandler("window probe"), fProbe(probe) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what != 'prob') {
            BHandler::MessageReceived(message);
            return;
        }
        double now = MsSince(fProbe->fEpoch, Clock::now());
        double running = RunningOrRunnableMs(fProbe->fTid);
        double posted = 0, runningThen = 0;
        message->FindDouble("posted", &posted);
        message->FindDouble("running", &runningThen);
        double wait = now - posted;
        double blocked = wait - (running - runningThen);
        if (wait > fProbe->fSlowestMs)
            fProbe->fSlowestMs = wait;
        if (blocked > fProbe->fMostBlockedMs)
            fProbe->fMostBlockedMs = blocked;
        if (blocked > 100)
            fProbe->fLate++;
        release_sem(fProbe->fAnswered);
    }

private:
    WindowProbe* fProbe;
};

WindowProbe::WindowProbe(BWindow* window, int intervalMs)
    : fWindow(window), fInterval(intervalMs), fEpoch(Clock::now()),
      fAnswered(create_sem(0, "window probe"))
{
    fTid = kit::system_thread_id(fWindow->Thread());
    fHandler = new Handler(this);
    if (fWindow->Lock()) {
        fWindow->AddHandler(fHandler);
        fWindow->Unlock();
    }
    fThread = std::thread([this] {
        BMessenger target(fHandler, fWindow);
        while (!fStop) {
            fProbes++;
            BMessage m('prob');
            m.AddDouble("posted", MsSince(fEpoch, Clock::now()));
            m.AddDouble("running", RunningOrRunnableMs(fTid));
            // A window that never answers is late however loaded the
            // machine is.
            if (target.SendMessage(&m) != B_OK ||
                acquire_sem_etc(fAnswered, 1, B_RELATIVE_TIMEOUT, 5000000) != B_OK)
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
    if (fHandler != nullptr && fWindow->Lock()) {
        fWindow->RemoveHandler(fHandler);
        fWindow->Unlock();
        delete fHandler;
        fHandler = nullptr;
    }
    if (fAnswered >= 0) {
        delete_sem(fAnswered);
        fAnswered = -1;
    }
}
