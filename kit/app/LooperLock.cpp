/*
 * Implements a recursive lock as an owner id and a nesting count guarded by a mutex, with one
 * condition variable for the waiters. BeginQuit() sets a flag that is not cleared again and wakes
 * the waiters, which then fail unless they passed evenIfQuitting. The holder keeps its levels
 * until it releases them.
 */
#include "LooperLock.h"

#include <chrono>

namespace kit
{

status_t LooperLock::Acquire(bigtime_t timeout, bool evenIfQuitting)
{
    thread_id me = find_thread(nullptr);
    std::unique_lock<std::mutex> g(fMutex);
    // Tested before the quitting flag, so the holder can still nest while the looper quits.
    if (fOwner == me && fCount > 0) {
        fCount++;
        return B_OK;
    }
    auto ready = [&] { return (fQuitting && !evenIfQuitting) || fCount == 0; };
    fWaiters++;
    bool got = true;
    if (timeout == B_INFINITE_TIMEOUT) {
        fChanged.wait(g, ready);
    } else {
        // A zero or negative timeout becomes a deadline of now, which makes this a single try.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(timeout > 0 ? timeout : 0);
        got = fChanged.wait_until(g, deadline, ready);
    }
    fWaiters--;
    // Quitting outranks both a free lock and a time-out.
    if (fQuitting && !evenIfQuitting)
        return B_BAD_VALUE;
    if (!got)
        return B_TIMED_OUT;
    fOwner = me;
    fCount = 1;
    return B_OK;
}

void LooperLock::Release()
{
    std::lock_guard<std::mutex> g(fMutex);
    // A release by a thread that does not hold the lock is ignored.
    if (fCount == 0 || fOwner != find_thread(nullptr))
        return;
    if (--fCount == 0) {
        fOwner = -1;
        fChanged.notify_all();
    }
}

int32 LooperLock::ReleaseAll()
{
    std::lock_guard<std::mutex> g(fMutex);
    if (fCount == 0 || fOwner != find_thread(nullptr))
        return 0;
    int32 n = fCount;
    fCount = 0;
    fOwner = -1;
    fChanged.notify_all();
    return n;
}

void LooperLock::BeginQuit()
{
    std::lock_guard<std::mutex> g(fMutex);
    fQuitting = true;
    fChanged.notify_all();
}

bool LooperLock::IsQuitting() const
{
    std::lock_guard<std::mutex> g(fMutex);
    return fQuitting;
}

bool LooperLock::IsHeldByCaller() const
{
    std::lock_guard<std::mutex> g(fMutex);
    return fCount > 0 && fOwner == find_thread(nullptr);
}

thread_id LooperLock::Owner() const
{
    std::lock_guard<std::mutex> g(fMutex);
    return fCount > 0 ? fOwner : -1;
}

int32 LooperLock::Count() const
{
    std::lock_guard<std::mutex> g(fMutex);
    return fCount;
}

int32 LooperLock::Waiters() const
{
    std::lock_guard<std::mutex> g(fMutex);
    return fWaiters;
}

} // namespace kit
