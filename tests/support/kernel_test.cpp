#include <gtest/gtest.h>

#include <OS.h>

#include <atomic>
#include <thread>

TEST(Semaphore, RemembersReleaseBeforeAcquire)
{
    sem_id s = create_sem(0, "test");
    ASSERT_GT(s, 0);
    EXPECT_EQ(release_sem(s), B_OK);
    EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
    EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    delete_sem(s);
}

TEST(Semaphore, AbsoluteDeadlineTimesOutAtTheDeadline)
{
    sem_id s = create_sem(0, "test");
    bigtime_t deadline = system_time() + 60000;
    EXPECT_EQ(acquire_sem_etc(s, 1, B_ABSOLUTE_TIMEOUT, deadline), B_TIMED_OUT);
    bigtime_t now = system_time();
    EXPECT_GE(now, deadline);
    EXPECT_LT(now, deadline + 50000);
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
    std::thread b([&] {
        acquire_sem_etc(s, 1, B_ABSOLUTE_TIMEOUT, system_time() + 10000000);
        woken++;
    });
    snooze(30000);
    bigtime_t start = system_time();
    EXPECT_EQ(delete_sem(s), B_OK);
    a.join();
    b.join();
    EXPECT_LT(system_time() - start, 100000);
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(result.load(), B_BAD_SEM_ID);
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
    snooze(10000);
    EXPECT_EQ(n.load(), 0);
    EXPECT_EQ(resume_thread(t), B_OK);
    status_t r = 0;
    EXPECT_EQ(wait_for_thread(t, &r), B_OK);
    EXPECT_EQ(r, 77);
    EXPECT_EQ(n.load(), 1);
    EXPECT_EQ(wait_for_thread(t, &r), B_BAD_THREAD_ID);
}

TEST(Clock, MonotonicMicroseconds)
{
    bigtime_t a = system_time();
    snooze(20000);
    bigtime_t b = system_time();
    EXPECT_GE(b - a, 20000);
    EXPECT_LT(b - a, 200000);
}
