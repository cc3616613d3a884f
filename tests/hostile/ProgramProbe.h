// What the hostile, long-run and closing tests watch in the test process:
// open descriptors, threads, resident memory, and a probe thread that keeps
// checking that the main window handles a posted message without being held
// up for 100 ms: the time its thread spent, while the message waited for
// it, neither running nor waiting for a processor (blocked: on a lock, on
// the network), so that a loaded machine, which only makes threads wait for
// a processor, is not taken for a blocked window.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include <OS.h>

class BWindow;

int OpenDescriptors();
int Threads();
long ResidentKiB();

class WindowProbe
{
public:
    // Starts probing window every intervalMs; the window must outlive Stop().
    explicit WindowProbe(BWindow* window, int intervalMs = 20);
    ~WindowProbe() { Stop(); }
    void Stop();

    int Probes() const { return fProbes; }
    // Probes in which the window was held up for more than 100 ms.
    int Late() const { return fLate; }
    // The longest a probe message waited for the window, in ms, and the
    // most the window's thread was held up meanwhile.
    double SlowestMs() const { return fSlowestMs; }
    double MostBlockedMs() const { return fMostBlockedMs; }
    long PeakResidentKiB() const { return fPeakKiB; }

private:
    class Handler;
    using Clock = std::chrono::steady_clock;

    BWindow* fWindow;
    int fInterval;
    Clock::time_point fEpoch;
    int32 fTid = -1;
    sem_id fAnswered;
    Handler* fHandler = nullptr;
    std::atomic<bool> fStop{false};
    std::atomic<int> fProbes{0};
    std::atomic<int> fLate{0};
    std::atomic<long> fPeakKiB{0};
    std::atomic<double> fSlowestMs{0};
    std::atomic<double> fMostBlockedMs{0};
    std::thread fThread;
};
