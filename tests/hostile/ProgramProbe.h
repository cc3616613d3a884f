// What the hostile, long-run and closing tests watch in the test process:
// open descriptors, threads, resident memory, and a probe thread that keeps
// checking that the main window handles a posted message within 100 ms of
// an idle looper of the same process (so a loaded machine, which slows
// both, is not taken for a blocked window).
#pragma once

#include <atomic>
#include <thread>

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
    // Probes the window answered more than 100 ms after the idle looper.
    int Late() const { return fLate; }
    // The slowest answer of the idle looper, in ms: the machine's own delay.
    double SlowestControlMs() const { return fSlowestControlMs; }
    long PeakResidentKiB() const { return fPeakKiB; }

private:
    BWindow* fWindow;
    int fInterval;
    std::atomic<bool> fStop{false};
    std::atomic<int> fProbes{0};
    std::atomic<int> fLate{0};
    std::atomic<long> fPeakKiB{0};
    std::atomic<double> fSlowestControlMs{0};
    std::thread fThread;
};
