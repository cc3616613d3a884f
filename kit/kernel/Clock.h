// The kit's clock, which tests can stop and step.
//
// system_time() reads it. Frozen, it stands still and moves only when a
// test steps it; every wait of the kit on a deadline follows it at once: a
// semaphore with a time-out, snooze_until(), a looper's pulse and wake-up
// times. snooze() always sleeps in real time, so a test's own polling
// keeps working while the clock stands. The product never freezes it.
#pragma once

#include <functional>

#include <OS.h>

namespace kit
{

// Stops system_time() where it is.
void clock_freeze();
// Moves a frozen clock on by delta (> 0) and makes every waiter look at it
// again; nothing for a running clock.
void clock_step(bigtime_t delta);
// Runs the clock again from the frozen value: it never goes back.
void clock_thaw();
bool clock_frozen();

// How many snooze_until() calls have begun in this process. A test that
// steps a frozen clock through a paced animation waits for the next one
// to know the animation has reached its next pause.
int64 clock_sleeps_begun();

// Freezes the clock for a test's scope.
class FrozenClock
{
public:
    FrozenClock() { clock_freeze(); }
    ~FrozenClock() { clock_thaw(); }
    void Step(bigtime_t delta) { clock_step(delta); }
    FrozenClock(const FrozenClock&) = delete;
    FrozenClock& operator=(const FrozenClock&) = delete;
};

// Kit use: fn runs at every step and thaw (in the stepping thread), so a
// waiter whose deadline was computed from the clock looks again. Returns
// an id for clock_remove_waker, which waits for a running fn to end.
int32 clock_add_waker(std::function<void()> fn);
void clock_remove_waker(int32 id);

} // namespace kit
