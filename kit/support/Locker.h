// A named, recursive lock with an optional time-out.
#pragma once

#include <condition_variable>
#include <mutex>

#include <OS.h>

class BLocker {
public:
    BLocker();
    explicit BLocker(const char* name);
    BLocker(const char* name, bool benaphoreStyle);
    virtual ~BLocker();

    bool Lock();
    // B_OK, or B_TIMED_OUT when the lock was not free within the time.
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();

    bool IsLocked() const; // held by the calling thread
    thread_id LockingThread() const;
    int32 CountLocks() const;
    const char* Name() const { return fName; }

private:
    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

    mutable std::mutex fMutex;
    std::condition_variable fFree;
    thread_id fOwner = -1;
    int32 fCount = 0;
    char fName[B_OS_NAME_LENGTH];
};
