/*
 * Builds a recursive lock from a mutex, a condition variable, an owner and a count. The mutex is
 * held just while these fields are read or changed, not for as long as the lock is owned.
 */
#include "Locker.h"

#include <cstring>

BLocker::BLocker() : BLocker("some BLocker") {}

BLocker::BLocker(const char* name, bool) : BLocker(name) {}

BLocker::BLocker(const char* name)
{
    strncpy(fName, name ? name : "", sizeof(fName) - 1);
    // strncpy adds no terminator when the name fills the buffer.
    fName[sizeof(fName) - 1] = 0;
}

BLocker::~BLocker() = default;

bool BLocker::Lock()
{
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
    thread_id me = find_thread(nullptr);
    std::unique_lock<std::mutex> g(fMutex);
    // The owner goes deeper without waiting, and needs one Unlock for each successful Lock.
    if (fOwner == me) {
        fCount++;
        return B_OK;
    }
    if (timeout == B_INFINITE_TIMEOUT) {
        // Rechecks the count after waking, since another thread may have taken the lock first.
        fFree.wait(g, [&] { return fCount == 0; });
    } else if (!fFree.wait_for(g, std::chrono::microseconds(timeout > 0 ? timeout : 0),
                               [&] { return fCount == 0; })) {
        return B_TIMED_OUT;
    }
    fOwner = me;
    fCount = 1;
    return B_OK;
}

void BLocker::Unlock()
{
    std::lock_guard<std::mutex> g(fMutex);
    // Calls from a thread that does not own the lock are ignored.
    if (fOwner != find_thread(nullptr) || fCount == 0)
        return;
    if (--fCount == 0) {
        fOwner = -1;
        fFree.notify_one();
    }
}

bool BLocker::IsLocked() const
{
    std::lock_guard<std::mutex> g(fMutex);
    return fCount > 0 && fOwner == find_thread(nullptr);
}

thread_id BLocker::LockingThread() const
{
    std::lock_guard<std::mutex> g(fMutex);
    return fCount > 0 ? fOwner : -1;
}

int32 BLocker::CountLocks() const
{
    std::lock_guard<std::mutex> g(fMutex);
    return fCount;
}
