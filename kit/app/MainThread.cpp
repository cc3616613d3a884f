/*
 * Hands functions from other threads to the thread that pumps, through one queue guarded by gLock.
 * run_in_main_thread appends and main_thread_pump swaps the queue out and runs it, until
 * application_loop_ended sets gQuit, which also releases wait_for_application_quit. Both waits
 * share gChanged, so a change must wake every waiter. main_thread_begin and main_thread_end
 * bracket the time in which gMainThread holds a thread.
 */
#include "MainThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include "LooperRegistry.h"
#include "MainThreadPrivate.h"

namespace
{

std::mutex gLock;
std::condition_variable gChanged;
std::deque<std::function<void()>>& Queue()
{
    // Never deleted, so a thread that queues during process exit does not meet a destroyed deque.
    static auto* queue = new std::deque<std::function<void()>>;
    return *queue;
}
bool gQuit = false;
bool gRunning = false;
thread_id gMainThread = -1;

} // namespace

namespace kit
{

void run_in_main_thread(std::function<void()> fn)
{
    if (!fn)
        return;
    std::lock_guard<std::mutex> g(gLock);
    Queue().push_back(std::move(fn));
    gChanged.notify_all();
}

bool main_thread_pump(bigtime_t timeout)
{
    std::deque<std::function<void()>> work;
    bool quit;
    {
        std::unique_lock<std::mutex> g(gLock);
        auto ready = [] { return gQuit || !Queue().empty(); };
        if (timeout == B_INFINITE_TIMEOUT)
            gChanged.wait(g, ready);
        else if (timeout > 0)
            gChanged.wait_for(g, std::chrono::microseconds(timeout), ready);
        // Taking the whole queue lets the functions run unlocked: one that queues another does not
        // deadlock, and the new one waits for the next pump.
        work.swap(Queue());
        quit = gQuit;
    }
    for (auto& fn : work)
        fn();
    return !quit;
}

bool wait_for_application_quit(bigtime_t timeout)
{
    std::unique_lock<std::mutex> g(gLock);
    auto quit = [] { return gQuit; };
    if (timeout == B_INFINITE_TIMEOUT) {
        gChanged.wait(g, quit);
        return true;
    }
    return gChanged.wait_for(g, std::chrono::microseconds(timeout), quit);
}

bool in_main_thread()
{
    {
        std::lock_guard<std::mutex> g(gLock);
        if (gRunning)
            return find_thread(nullptr) == gMainThread;
    }
    // On Linux the initial thread's id equals the process id.
    return (pid_t)syscall(SYS_gettid) == getpid();
}

void main_thread_reset()
{
    std::lock_guard<std::mutex> g(gLock);
    gQuit = false;
}

void main_thread_begin()
{
    std::lock_guard<std::mutex> g(gLock);
    gMainThread = find_thread(nullptr);
    gRunning = true;
    gQuit = false;
}

void main_thread_end()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> g(gLock);
        gRunning = false;
        gMainThread = -1;
        dropped.swap(Queue());
    }
    // Destroyed outside the lock: a function's captures may queue more.
}

void application_loop_ended()
{
    std::lock_guard<std::mutex> g(gLock);
    gQuit = true;
    gChanged.notify_all();
}

} // namespace kit
