/*
 * Supplies the microsecond clock behind system_time() and lets it be frozen, stepped forward and
 * thawed. Running, it is the monotonic clock plus an offset; frozen, it is a stored value that
 * moves only through clock_step(). A step or thaw changes the clock under its lock, then wakes
 * sleepers, semaphore waiters and registered wakers to look at the time again.
 */
#include "Clock.h"

#include <ctime>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace kit
{
// OS.cpp: wakes every semaphore waiter to look at the clock again.
void wake_semaphore_waiters();
} // namespace kit

namespace
{

bigtime_t real_time()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (bigtime_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// The clock reads real_time() + gOffset, or gFrozenAt while frozen. Both
// change under gClockLock; readers only load them.
// The waiters' tables are never destroyed: a looper's thread may still be
// ending while the process runs its exit handlers.
std::mutex gClockLock;
std::condition_variable& gClockChanged = *new std::condition_variable;
std::atomic<bool> gFrozen{false};
std::atomic<bigtime_t> gFrozenAt{0};
std::atomic<bigtime_t> gOffset{0};
std::atomic<int64> gSleepsBegun{0};

std::mutex gWakersLock;
std::map<int32, std::function<void()>>& gWakers = *new std::map<int32, std::function<void()>>;
int32 gNextWaker = 1;

void wake_everyone()
{
    {
        std::lock_guard<std::mutex> g(gClockLock);
        gClockChanged.notify_all();
    }
    kit::wake_semaphore_waiters();
    std::lock_guard<std::mutex> g(gWakersLock);
    // The callbacks run with gWakersLock held, so one that adds or removes a waker would deadlock.
    for (auto& w : gWakers)
        w.second();
}

} // namespace

bigtime_t system_time()
{
    if (gFrozen.load(std::memory_order_acquire))
        return gFrozenAt.load(std::memory_order_acquire);
    return real_time() + gOffset.load(std::memory_order_acquire);
}

status_t snooze_until(bigtime_t time, int)
{
    gSleepsBegun++;
    std::unique_lock<std::mutex> g(gClockLock);
    for (;;) {
        bigtime_t now = system_time();
        if (now >= time)
            return B_OK;
        // Frozen time cannot reach the deadline by itself, so this waits without a timeout for a
        // step or thaw. A freeze notifies nobody: a timed wait runs out, finds the time still
        // short and loops into this branch.
        if (gFrozen.load())
            gClockChanged.wait(g);
        else
            gClockChanged.wait_for(g, std::chrono::microseconds(time - now));
    }
}

namespace kit
{

void clock_freeze()
{
    std::lock_guard<std::mutex> g(gClockLock);
    if (gFrozen.load())
        return;
    gFrozenAt.store(real_time() + gOffset.load());
    // Set after gFrozenAt, so a reader that sees the flag also sees the time that goes with it.
    gFrozen.store(true, std::memory_order_release);
}

void clock_step(bigtime_t delta)
{
    {
        std::lock_guard<std::mutex> g(gClockLock);
        if (!gFrozen.load() || delta <= 0)
            return;
        gFrozenAt.store(gFrozenAt.load() + delta, std::memory_order_release);
    }
    wake_everyone();
}

void clock_thaw()
{
    {
        std::lock_guard<std::mutex> g(gClockLock);
        if (!gFrozen.load())
            return;
        // Time resumes where it stood: frozen at 5000 with real time now 8000, the offset becomes
        // -3000 and system_time() continues from 5000.
        gOffset.store(gFrozenAt.load() - real_time());
        gFrozen.store(false, std::memory_order_release);
    }
    wake_everyone();
}

bool clock_frozen()
{
    return gFrozen.load();
}

int64 clock_sleeps_begun()
{
    return gSleepsBegun.load();
}

int32 clock_add_waker(std::function<void()> fn)
{
    std::lock_guard<std::mutex> g(gWakersLock);
    int32 id = gNextWaker++;
    gWakers[id] = std::move(fn);
    return id;
}

void clock_remove_waker(int32 id)
{
    std::lock_guard<std::mutex> g(gWakersLock);
    gWakers.erase(id);
}

} // namespace kit
