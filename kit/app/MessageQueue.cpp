/*
 * Keeps message pointers in a deque: AddMessage appends, _AddFront jumps the line, and NextMessage
 * and _Wait take from the front. One recursive mutex guards the deque, the owner fields and the
 * poke flag, so a thread between Lock and Unlock can still call the other methods. Adding a
 * message or poking signals fChanged, which is what _Wait sleeps on. Messages still queued belong
 * to the queue; those taken out belong to the caller.
 */
#include "MessageQueue.h"

#include <algorithm>
#include <chrono>

#include <Clock.h>
#include <Message.h>

// fClockWaker is declared last, so the lock, flag and condition that _Poke uses exist before the
// callback is registered.
BMessageQueue::BMessageQueue()
    // A looper waiting for a deadline looks again when a test steps the clock.
    : fClockWaker(kit::clock_add_waker([this] { _Poke(); }))
{
}

BMessageQueue::~BMessageQueue()
{
    // The callback holds this, so it is removed before anything it touches goes away.
    kit::clock_remove_waker(fClockWaker);
    for (BMessage* m : fMessages)
        delete m;
}

void BMessageQueue::AddMessage(BMessage* message)
{
    if (message == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> g(fLock);
    fMessages.push_back(message);
    fChanged.notify_all();
}

// Unlike AddMessage this doesn't check for null; the message must be a real one.
void BMessageQueue::_AddFront(BMessage* message)
{
    std::lock_guard<std::recursive_mutex> g(fLock);
    fMessages.push_front(message);
    fChanged.notify_all();
}

bool BMessageQueue::RemoveMessage(BMessage* message)
{
    std::lock_guard<std::recursive_mutex> g(fLock);
    // Compares addresses, not contents, so an equal copy isn't found.
    auto it = std::find(fMessages.begin(), fMessages.end(), message);
    if (it == fMessages.end())
        return false;
    fMessages.erase(it);
    return true;
}

BMessage* BMessageQueue::NextMessage()
{
    std::lock_guard<std::recursive_mutex> g(fLock);
    if (fMessages.empty())
        return nullptr;
    BMessage* m = fMessages.front();
    fMessages.pop_front();
    return m;
}

int32 BMessageQueue::CountMessages() const
{
    std::lock_guard<std::recursive_mutex> g(fLock);
    return (int32)fMessages.size();
}

bool BMessageQueue::IsEmpty() const
{
    std::lock_guard<std::recursive_mutex> g(fLock);
    return fMessages.empty();
}

BMessage* BMessageQueue::FindMessage(int32 index) const
{
    std::lock_guard<std::recursive_mutex> g(fLock);
    if (index < 0 || index >= (int32)fMessages.size())
        return nullptr;
    return fMessages[index];
}

BMessage* BMessageQueue::FindMessage(uint32 what, int32 index) const
{
    std::lock_guard<std::recursive_mutex> g(fLock);
    if (index < 0)
        return nullptr;
    for (BMessage* m : fMessages)
        if (m->what == what && index-- == 0)
            return m;
    return nullptr;
}

bool BMessageQueue::IsNextMessage(const BMessage* message) const
{
    std::lock_guard<std::recursive_mutex> g(fLock);
    return !fMessages.empty() && fMessages.front() == message;
}

bool BMessageQueue::Lock()
{
    fLock.lock();
    thread_id me = find_thread(nullptr);
    fOwner = me;
    fOwnerCount++;
    return true;
}

void BMessageQueue::Unlock()
{
    if (fOwnerCount <= 0 || fOwner != find_thread(nullptr))
        return;
    // The owner is cleared while the mutex is still held, before another thread can set its own.
    if (--fOwnerCount == 0)
        fOwner = -1;
    fLock.unlock();
}

bool BMessageQueue::IsLocked() const
{
    // Only the owner's own view is reliable; other threads see false.
    std::unique_lock<std::recursive_mutex> g(fLock, std::try_to_lock);
    if (!g.owns_lock())
        return false;
    return fOwnerCount > 0 && fOwner == find_thread(nullptr);
}

// The flag stays set until a _Wait uses it up, so a poke that comes before the wait isn't lost.
void BMessageQueue::_Poke()
{
    std::lock_guard<std::recursive_mutex> g(fLock);
    fPoked = true;
    fChanged.notify_all();
}

// Don't call this between Lock and Unlock: waiting releases just one level of the recursive mutex,
// and other threads could then never add a message.
BMessage* BMessageQueue::_Wait(bigtime_t deadline)
{
    std::unique_lock<std::recursive_mutex> g(fLock);
    auto ready = [&] { return fPoked || !fMessages.empty(); };
    if (deadline == B_INFINITE_TIMEOUT) {
        fChanged.wait(g, ready);
    } else {
        bigtime_t left = deadline - system_time();
        // A deadline already passed skips the wait, but a queued message is still taken below.
        if (left > 0)
            fChanged.wait_for(g, std::chrono::microseconds(left), ready);
    }
    fPoked = false;
    if (fMessages.empty())
        return nullptr;
    BMessage* m = fMessages.front();
    fMessages.pop_front();
    return m;
}
