// What the hostile, long-run and closing tests watch in the test process:
// open descriptors, threads, resident memory, and a probe thread that keeps
// checking that the main window handles a posted message within 100 ms.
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
    // Probes the window did not answer within 100 ms.
    int Late() const { return fLate; }
    long PeakResidentKiB() const { return fPeakKiB; }

private:
    BWindow* fWindow;
    int fInterval;
    std::atomic<bool> fStop{false};
    std::atomic<int> fProbes{0};
    std::atomic<int> fLate{0};
    std::atomic<long> fPeakKiB{0};
    std::thread fThread;
};
