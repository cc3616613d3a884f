/*
 * Exercises semaphores, threads and the clock, partly in real time and partly while
 * kit::FrozenClock holds system_time() still. The frozen cases start a helper thread, poll until
 * it is known to be waiting, then step the clock to just short of its deadline and finally onto
 * it. That order matters, since a deadline worked out or a wait begun after the step would prove
 * nothing. Polling works under a frozen clock because snooze sleeps in real time. The helpers hand
 * their results back through atomics that the main thread reads.
 */
#include <gtest/gtest.h>

#include <Clock.h>
#include <OS.h>

#include <atomic>
#include <thread>

namespace
{

// Waits (in real time, polling) until the semaphore has this many waiters.
bool WaitForWaiters(sem_id s, int32 waiters)
{
    // 20000 rounds of 500 microseconds bound the wait at roughly ten seconds, so a waiter that
    // never blocks fails the test instead of hanging it.
    for (int i = 0; i < 20000; i++) {
        int32 count = 0;
        // Blocked acquirers show as a negative count: with two waiters the count must read -2.
        if (get_sem_count(s, &count) == B_OK && count == -waiters)
            return true;
        snooze(500);
    }
    return false;
}

} // namespace

TEST(Semaphore, RemembersReleaseBeforeAcquire)
{
    sem_id s = create_sem(0, "test");
    ASSERT_GT(s, 0);
    // Nobody waits yet, so the release raises the count to 1. The first acquire takes it back to 0
    // and the second, with a zero time-out, reports B_WOULD_BLOCK rather than B_TIMED_OUT.
    EXPECT_EQ(release_sem(s), B_OK);
    EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
    EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    delete_sem(s);
}

TEST(Semaphore, DeadlinesTimeOutAtTheDeadline)
{
    sem_id s = create_sem(0, "test");
    // On the real clock: not before the deadline.
    bigtime_t deadline = system_time() + 60000;
    EXPECT_EQ(acquire_sem_etc(s, 1, B_ABSOLUTE_TIMEOUT, deadline), B_TIMED_OUT);
    EXPECT_GE(system_time(), deadline);

    // On a stopped clock, absolute and relative alike: exactly at it.
    kit::FrozenClock clock;
    bigtime_t start = system_time();
    for (bool relative : {false, true}) {
        SCOPED_TRACE(relative ? "relative" : "absolute");
        // 1 is neither B_OK nor B_TIMED_OUT, so reading it later means the acquire has not
        // returned.
        std::atomic<status_t> result{1};
        std::atomic<bigtime_t> woke{0};
        bigtime_t begin = system_time();
        std::thread waiter([&] {
            result = relative ? acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 50000)
                              : acquire_sem_etc(s, 1, B_ABSOLUTE_TIMEOUT, begin + 50000);
            woke = system_time();
        });
        ASSERT_TRUE(WaitForWaiters(s, 1));
        // One microsecond short of the 50000 deadline; the Step(1) below then lands exactly on it.
        // Two such rounds move the clock by the 100000 checked after the loop.
        clock.Step(49999);
        snooze(20000); // real time: a waiter that ignored the clock would go now
        EXPECT_EQ(result.load(), 1) << "woke before the clock reached the deadline";
        clock.Step(1);
        waiter.join();
        EXPECT_EQ(result.load(), B_TIMED_OUT);
        EXPECT_EQ(woke.load(), begin + 50000);
    }
    EXPECT_EQ(system_time(), start + 100000);
    // A deadline in the past fails at once.
    EXPECT_EQ(acquire_sem_etc(s, 1, B_ABSOLUTE_TIMEOUT, 0), B_TIMED_OUT);
    delete_sem(s);
}

TEST(Semaphore, DeleteWakesEveryWaiterAtOnce)
{
    sem_id s = create_sem(0, "test");
    std::atomic<int> woken{0};
    std::atomic<status_t> result{B_OK};
    std::thread a([&] {
        result = acquire_sem(s);
        woken++;
    });
    std::atomic<status_t> timed{B_OK};
    std::thread b([&] {
        timed = acquire_sem_etc(s, 1, B_ABSOLUTE_TIMEOUT, system_time() + 10000000);
        woken++;
    });
    // Both threads must be blocked before the delete. One arriving later would fail on a dead id
    // without showing that deletion wakes waiters.
    ASSERT_TRUE(WaitForWaiters(s, 2));
    EXPECT_EQ(delete_sem(s), B_OK);
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(result.load(), B_BAD_SEM_ID);
    EXPECT_EQ(timed.load(), B_BAD_SEM_ID) << "the timed waiter sat out its time-out";
    EXPECT_EQ(release_sem(s), B_BAD_SEM_ID);
}

static status_t Worker(void* data)
{
    auto* n = static_cast<std::atomic<int>*>(data);
    (*n)++;
    return 77;
}

TEST(Threads, SpawnStartsSuspendedAndWaitGivesResult)
{
    std::atomic<int> n{0};
    thread_id t = spawn_thread(Worker, "worker", B_NORMAL_PRIORITY, &n);
    ASSERT_GT(t, 0);
    // Gives a thread that wrongly started at once the time to raise the count.
    snooze(10000);
    EXPECT_EQ(n.load(), 0);
    EXPECT_EQ(resume_thread(t), B_OK);
    status_t r = 0;
    EXPECT_EQ(wait_for_thread(t, &r), B_OK);
    EXPECT_EQ(r, 77);
    EXPECT_EQ(n.load(), 1);
    // The first wait collected the thread's result, so its id is no longer known.
    EXPECT_EQ(wait_for_thread(t, &r), B_BAD_THREAD_ID);
}

TEST(Clock, MonotonicMicroseconds)
{
    bigtime_t a = system_time();
    snooze(20000);
    bigtime_t b = system_time();
    EXPECT_GE(b - a, 20000);
}

TEST(Clock, StoppedItMovesOnlyBySteps)
{
    bigtime_t frozenAt;
    {
        kit::FrozenClock clock;
        frozenAt = system_time();
        snooze(5000);
        EXPECT_EQ(system_time(), frozenAt) << "snooze sleeps in real time; the clock stands";

        // snooze_until follows the steps; each call counts.
        int64 begun = kit::clock_sleeps_begun();
        std::atomic<bool> done{false};
        std::thread sleeper([&] {
            snooze_until(frozenAt + 30000);
            done = true;
        });
        // The clock may move only after the sleeper's call has been counted as begun.
        while (kit::clock_sleeps_begun() == begun)
            snooze(500);
        // Leaves 10000 of the 30000 to go; the real pause below gives a sleeper that woke early
        // time to set the flag.
        clock.Step(20000);
        snooze(20000);
        EXPECT_FALSE(done.load()) << "woke 10 ms early";
        clock.Step(10000);
        sleeper.join();
        EXPECT_EQ(system_time(), frozenAt + 30000);
        kit::clock_step(-5);
        EXPECT_EQ(system_time(), frozenAt + 30000) << "steps only go forward";
    }
    EXPECT_FALSE(kit::clock_frozen());
    bigtime_t thawed = system_time();
    EXPECT_GE(thawed, frozenAt + 30000) << "the clock went back when it ran again";
    snooze(2000);
    EXPECT_GT(system_time(), thawed);
}
