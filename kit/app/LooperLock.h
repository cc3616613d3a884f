// The lock of a looper (kit-internal). It outlives its looper while a
// thread still waits on it or a messenger still tries it, so a late Lock()
// through a messenger fails instead of touching freed memory.
#pragma once

#include <condition_variable>
#include <mutex>

#include <OS.h>

namespace kit
{

class LooperLock
{
public:
    // B_OK; B_TIMED_OUT when timeout (relative µs) runs out; B_BAD_VALUE
    // once quitting has begun, unless the caller already holds the lock or
    // evenIfQuitting (the looper's own end).
    status_t Acquire(bigtime_t timeout, bool evenIfQuitting = false);
    void Release();
    // Drops every hold of the calling thread; returns how many there were.
    int32 ReleaseAll();
    // From now on Acquire fails, and threads waiting in it return at once.
    void BeginQuit();
    bool IsQuitting() const;

    bool IsHeldByCaller() const;
    thread_id Owner() const;
    int32 Count() const;
    int32 Waiters() const;

private:
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    thread_id fOwner = -1;
    int32 fCount = 0;
    int32 fWaiters = 0;
    bool fQuitting = false;
};

} // namespace kit
