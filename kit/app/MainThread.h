// The main thread: the thread that called BApplication::Run(). It serves
// the display while the application's own loop runs in a looper thread.
#pragma once

#include <functional>

#include <OS.h>

namespace kit
{

// Queues fn to run in the main thread and returns at once (also when
// called from the main thread: fn runs at its next pump). Functions run in
// the order queued. Functions still queued when Run() returns are dropped.
void run_in_main_thread(std::function<void()> fn);

// Runs the queued functions, first waiting up to timeout µs (relative;
// B_INFINITE_TIMEOUT for no limit) for one. Returns false once the
// application has quit (after running what was queued), true otherwise.
// Run() pumps until false; a display loop that owns the main thread (it is
// started by queuing it) calls it with a small time-out and returns when it
// gives false.
bool main_thread_pump(bigtime_t timeout);

// Waits until the application's own loop has ended (it has quit) or the
// time-out (relative µs) has passed; true when it has ended. Any thread.
bool wait_for_application_quit(bigtime_t timeout);

// True in the thread running BApplication::Run(); with no Run() going on,
// true in the process's initial thread.
bool in_main_thread();

} // namespace kit
