// Threads, counting semaphores and the clock.
#pragma once

#include <SupportDefs.h>

typedef int32 thread_id;
typedef int32 sem_id;
typedef status_t (*thread_func)(void* data);

#define B_OS_NAME_LENGTH 32
#define B_INFINITE_TIMEOUT (INT64_MAX)

enum {
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
    B_URGENT_PRIORITY = 110,
    B_REAL_TIME_PRIORITY = 120,
};

// Flags of acquire_sem_etc.
enum {
    B_CAN_INTERRUPT = 0x01,
    B_TIMEOUT = 0x08,
    B_RELATIVE_TIMEOUT = 0x08,
    B_ABSOLUTE_TIMEOUT = 0x10,
};

// Flags of release_sem_etc.
enum {
    B_DO_NOT_RESCHEDULE = 0x02,
    B_RELEASE_ALL = 0x08,
};

// Microseconds on a monotonic clock; never goes back. Tests can stop and
// step it (Clock.h).
bigtime_t system_time();
// Sleeps in real time, whatever the clock does.
status_t snooze(bigtime_t microseconds);
// Sleeps until system_time() reaches time: follows a stopped clock.
status_t snooze_until(bigtime_t time, int timeBase = 0);

// A new thread starts suspended; resume_thread (or wait_for_thread) runs it.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits for the thread's end and gives its return value. A suspended
// thread is resumed first.
status_t wait_for_thread(thread_id thread, status_t* returnValue);
// The calling thread's id (a thread not made by spawn_thread gets one too).
thread_id find_thread(const char* name);
status_t rename_thread(thread_id thread, const char* newName);
status_t set_thread_priority(thread_id thread, int32 newPriority);
// The name given to spawn_thread, or "" when unknown.
const char* thread_name(thread_id thread);
void exit_thread(status_t status);

sem_id create_sem(int32 count, const char* name);
// Wakes every waiter with B_BAD_SEM_ID.
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* threadCount);

namespace kit
{
// The system's id (gettid) of a running thread made by spawn_thread, or -1:
// for tests that read what the system knows of it (/proc/self/task/ID).
int32 system_thread_id(thread_id thread);
} // namespace kit
