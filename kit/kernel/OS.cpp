// Threads and semaphores on pthreads. Each lives in a registry under its
// id, so a stale id gives an error instead of touching freed memory.
#include "OS.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// One thread's state, shared by the registry, ThreadEntry and callers in the middle of a call.
// lock guards started, finished, joined and result; handle means something only once started is
// true.
struct Thread {
    thread_func func = nullptr;
    void* data = nullptr;
    std::string name;
    int32 priority = B_NORMAL_PRIORITY;
    pthread_t handle{};
    bool started = false;
    bool finished = false;
    bool joined = false;
    status_t result = 0;
    // Set by the new thread itself, since gettid answers only for its caller; -1 until then.
    std::atomic<int32> systemId{-1};
    std::mutex lock;
    std::condition_variable done;
};

// count never drops below zero: an acquire that wants more than is there waits, and is counted in
// waiters instead.
struct Sem {
    std::mutex lock;
    std::condition_variable cv;
    int32 count = 0;
    bool deleted = false;
    int32 waiters = 0;
    std::string name;
};

// The tables are never destroyed: a looper's thread may still be ending
// while the process runs its exit handlers, and must not find them gone.
std::mutex gThreadsLock;
std::map<thread_id, std::shared_ptr<Thread>>& gThreads =
    *new std::map<thread_id, std::shared_ptr<Thread>>;
std::atomic<int32> gNextThread{1};
// -1 until ThreadEntry, or the thread's first find_thread(nullptr), gives it an id.
thread_local thread_id tCurrent = -1;

std::mutex gSemsLock;
std::map<sem_id, std::shared_ptr<Sem>>& gSems = *new std::map<sem_id, std::shared_ptr<Sem>>;
std::atomic<int32> gNextSem{1};

// The returned pointer keeps the thread's state alive after the registry lock is released, even if
// another thread erases the id meanwhile.
std::shared_ptr<Thread> FindThread(thread_id id)
{
    std::lock_guard<std::mutex> g(gThreadsLock);
    auto it = gThreads.find(id);
    return it == gThreads.end() ? nullptr : it->second;
}

std::shared_ptr<Sem> FindSem(sem_id id)
{
    std::lock_guard<std::mutex> g(gSemsLock);
    auto it = gSems.find(id);
    return it == gSems.end() ? nullptr : it->second;
}

// Thrown by exit_thread and caught in ThreadEntry, so destructors in the thread's function run on
// the way out.
struct ExitThread {
    status_t status;
};

// Runs in the new thread. The holder came from resume_thread and is deleted here; the copied
// shared_ptr keeps the state alive until the end.
void* ThreadEntry(void* arg)
{
    auto* holder = static_cast<std::pair<thread_id, std::shared_ptr<Thread>>*>(arg);
    thread_id id = holder->first;
    std::shared_ptr<Thread> t = holder->second;
    delete holder;
    tCurrent = id;
    t->systemId = (int32)syscall(SYS_gettid);
    {
        // Linux takes at most 15 characters and a terminator and refuses longer names, so a name
        // of 20 characters is cut to its first 15.
        char name[16];
        strncpy(name, t->name.c_str(), sizeof(name) - 1);
        name[sizeof(name) - 1] = 0;
        pthread_setname_np(pthread_self(), name);
    }
    status_t result;
    try {
        result = t->func(t->data);
    } catch (ExitThread& e) {
        result = e.status;
    }
    // Taking the lock also waits for resume_thread to finish, so whoever sees finished also finds
    // handle and started set. The result is stored before the waiters are woken.
    std::lock_guard<std::mutex> g(t->lock);
    t->result = result;
    t->finished = true;
    t->done.notify_all();
    return nullptr;
}

} // namespace

status_t snooze(bigtime_t microseconds)
{
    if (microseconds <= 0)
        return B_OK;
    struct timespec ts;
    ts.tv_sec = microseconds / 1000000;
    // 2500000 microseconds give 2 seconds and 500000 * 1000 = 500000000 nanoseconds.
    ts.tv_nsec = (microseconds % 1000000) * 1000;
    // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps only
    // the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return B_OK;
}

// Only registers the thread; no pthread exists until resume_thread, so an id that is never resumed
// keeps its entry.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data)
{
    if (func == nullptr)
        return B_BAD_VALUE;
    auto t = std::make_shared<Thread>();
    t->func = func;
    t->data = data;
    t->name = name ? name : "";
    t->priority = priority;
    thread_id id = gNextThread++;
    std::lock_guard<std::mutex> g(gThreadsLock);
    gThreads[id] = t;
    return id;
}

status_t resume_thread(thread_id id)
{
    auto t = FindThread(id);
    if (!t)
        return B_BAD_THREAD_ID;
    // Held across pthread_create, so two callers cannot both start the thread.
    std::lock_guard<std::mutex> g(t->lock);
    if (t->started)
        return B_BAD_THREAD_STATE;
    auto* holder = new std::pair<thread_id, std::shared_ptr<Thread>>(id, t);
    if (pthread_create(&t->handle, nullptr, ThreadEntry, holder) != 0) {
        delete holder;
        return B_NO_MORE_THREADS;
    }
    t->started = true;
    return B_OK;
}

// The first waiter to get here joins the pthread and drops the id from the registry. One already
// waiting beside it still gets the result through its own shared_ptr; a later call gets
// B_BAD_THREAD_ID.
status_t wait_for_thread(thread_id id, status_t* returnValue)
{
    auto t = FindThread(id);
    if (!t)
        return B_BAD_THREAD_ID;
    // A thread waiting for itself would never wake.
    if (id == tCurrent)
        return B_BAD_THREAD_ID;
    {
        std::unique_lock<std::mutex> g(t->lock);
        bool started = t->started;
        // resume_thread takes the same lock, so it must be free here. If another thread resumes it
        // in between, the second resume just returns B_BAD_THREAD_STATE.
        g.unlock();
        if (!started)
            resume_thread(id);
        g.lock();
        t->done.wait(g, [&] { return t->finished; });
        if (returnValue)
            *returnValue = t->result;
        if (t->joined)
            return B_OK;
        // Claimed under the lock, because a pthread may be joined only once.
        t->joined = true;
    }
    pthread_join(t->handle, nullptr);
    std::lock_guard<std::mutex> g(gThreadsLock);
    gThreads.erase(id);
    return B_OK;
}

thread_id find_thread(const char* name)
{
    if (name == nullptr) {
        // A thread not made here draws its id from the same counter, so ids never clash, but it
        // gets no registry entry: the calls that look a thread up do not know it.
        if (tCurrent < 0)
            tCurrent = gNextThread++;
        return tCurrent;
    }
    std::lock_guard<std::mutex> g(gThreadsLock);
    for (auto& [id, t] : gThreads)
        if (t->name == name)
            return id;
    return B_NAME_NOT_FOUND;
}

status_t rename_thread(thread_id id, const char* newName)
{
    auto t = FindThread(id);
    if (!t)
        return B_BAD_THREAD_ID;
    std::lock_guard<std::mutex> g(gThreadsLock);
    t->name = newName ? newName : "";
    return B_OK;
}

status_t set_thread_priority(thread_id id, int32 newPriority)
{
    // Advisory: Linux does not let ordinary users raise priorities.
    auto t = FindThread(id);
    if (!t)
        return B_BAD_THREAD_ID;
    int32 old = t->priority;
    t->priority = newPriority;
    return old;
}

const char* thread_name(thread_id id)
{
    auto t = FindThread(id);
    return t ? t->name.c_str() : "";
}

namespace kit
{

int32 system_thread_id(thread_id id)
{
    auto t = FindThread(id);
    return t ? t->systemId.load() : -1;
}

} // namespace kit

// Needs ThreadEntry's catch further up the stack, so it is for threads made by spawn_thread. A
// catch (...) on the way must rethrow, or the thread goes on running.
void exit_thread(status_t status)
{
    throw ExitThread{status};
}

sem_id create_sem(int32 count, const char* name)
{
    if (count < 0)
        return B_BAD_VALUE;
    auto s = std::make_shared<Sem>();
    s->count = count;
    s->name = name ? name : "";
    sem_id id = gNextSem++;
    std::lock_guard<std::mutex> g(gSemsLock);
    gSems[id] = s;
    return id;
}

status_t delete_sem(sem_id id)
{
    std::shared_ptr<Sem> s;
    {
        std::lock_guard<std::mutex> g(gSemsLock);
        auto it = gSems.find(id);
        if (it == gSems.end())
            return B_BAD_SEM_ID;
        s = it->second;
        // Out of the registry first, so new calls fail at the lookup; those already holding the
        // semaphore see deleted instead.
        gSems.erase(it);
    }
    std::lock_guard<std::mutex> g(s->lock);
    s->deleted = true;
    s->cv.notify_all();
    return B_OK;
}

namespace kit
{

// The clock moved (Clock.cpp): waiters with a deadline look again.
void wake_semaphore_waiters()
{
    // Copied so that the registry lock is not held while each semaphore's own lock is taken.
    std::vector<std::shared_ptr<Sem>> sems;
    {
        std::lock_guard<std::mutex> g(gSemsLock);
        for (auto& s : gSems)
            sems.push_back(s.second);
    }
    for (auto& s : sems) {
        // A waiter holds this lock from reading the clock until it sleeps. Notifying under it
        // means the waiter either reads the moved clock or is already asleep and gets woken;
        // without the lock the wake-up could fall in between.
        std::lock_guard<std::mutex> g(s->lock);
        s->cv.notify_all();
    }
}

} // namespace kit

status_t acquire_sem(sem_id id)
{
    return acquire_sem_etc(id, 1, 0, 0);
}

// Takes all of count at once or nothing. Without a time-out flag it waits for ever, and with both
// flags the absolute one wins.
status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout)
{
    if (count < 1)
        return B_BAD_VALUE;
    auto s = FindSem(id);
    if (!s)
        return B_BAD_SEM_ID;
    bigtime_t deadline = B_INFINITE_TIMEOUT;
    if (flags & B_ABSOLUTE_TIMEOUT)
        deadline = timeout;
    else if (flags & B_RELATIVE_TIMEOUT)
        deadline = timeout >= B_INFINITE_TIMEOUT - system_time() ? B_INFINITE_TIMEOUT
                                                                 : system_time() + timeout;
    std::unique_lock<std::mutex> g(s->lock);
    s->waiters++;
    status_t result = B_OK;
    for (;;) {
        // Checked before count, so a deleted semaphore gives an error even when units are left.
        if (s->deleted) {
            result = B_BAD_SEM_ID;
            break;
        }
        if (s->count >= count) {
            s->count -= count;
            break;
        }
        if (deadline == B_INFINITE_TIMEOUT) {
            s->cv.wait(g);
            continue;
        }
        bigtime_t now = system_time();
        // Reached only when the units are not there, so a past deadline still succeeds on a free
        // semaphore. A relative timeout of 0 is a plain try and gives B_WOULD_BLOCK.
        if (now >= deadline) {
            result = (flags & B_RELATIVE_TIMEOUT) && timeout == 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
            break;
        }
        // This wait runs in real time. Under a frozen clock it may end early by that clock; the
        // loop then reads the clock again and waits on.
        s->cv.wait_for(g, std::chrono::microseconds(deadline - now));
    }
    s->waiters--;
    return result;
}

status_t release_sem(sem_id id)
{
    return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 flags)
{
    auto s = FindSem(id);
    if (!s)
        return B_BAD_SEM_ID;
    std::lock_guard<std::mutex> g(s->lock);
    if (s->deleted)
        return B_BAD_SEM_ID;
    // Replaces the caller's count with one unit per waiter; with nobody waiting nothing is added.
    if (flags & B_RELEASE_ALL)
        count = s->waiters > 0 ? s->waiters : 0;
    if (count < 0)
        return B_BAD_VALUE;
    s->count += count;
    // Waiters may want different counts, so all wake and check for themselves; waking one could
    // pick a thread that still lacks units.
    s->cv.notify_all();
    return B_OK;
}

// Gives the free units, or when there are none the number of waiters as a negative: two threads
// waiting on an empty semaphore give -2.
status_t get_sem_count(sem_id id, int32* threadCount)
{
    auto s = FindSem(id);
    if (!s || !threadCount)
        return s ? B_BAD_VALUE : B_BAD_SEM_ID;
    std::lock_guard<std::mutex> g(s->lock);
    *threadCount = s->count > 0 ? s->count : -s->waiters;
    return B_OK;
}
