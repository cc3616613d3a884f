// Holds a lock for the life of a scope.
#pragma once

#include <Locker.h>

// Ties a lock to a scope: the constructor takes it, and Unlock or the destructor gives it back
// once, through a function pointer chosen at construction to suit the kind of target.
class BLooper;

class BAutolock {
public:
    explicit BAutolock(BLocker* locker) : fTarget(locker), fUnlock(&UnlockLocker)
    {
        // A null locker or a failed Lock leaves this false, so nothing is released later; callers
        // can check IsLocked.
        fLocked = locker && locker->Lock();
    }
    explicit BAutolock(BLocker& locker) : BAutolock(&locker) {}
    explicit BAutolock(BLooper* looper); // defined with BLooper
    ~BAutolock() { Unlock(); }

    bool IsLocked() const { return fLocked; }
    void Unlock()
    {
        if (fLocked) {
            fLocked = false;
            fUnlock(fTarget);
        }
    }

private:
    BAutolock(const BAutolock&) = delete;
    BAutolock& operator=(const BAutolock&) = delete;
    static void UnlockLocker(void* locker) { static_cast<BLocker*>(locker)->Unlock(); }

    void* fTarget;
    void (*fUnlock)(void*);
    bool fLocked;
};
