/*
 * Runs a message loop in a thread of its own: a posted message is copied, marked with a target
 * token and queued, and the loop takes one at a time, acquires the lock, resolves the token to a
 * handler and dispatches. Quitting combines fTerminating, which the loop tests, with the lock's
 * quitting state, which turns away new lockers and posts. The loop then unregisters the looper and
 * deletes it unless fDeleteOnQuit is false. Code that may outlive the object keeps its own
 * reference to the shared lock.
 */
#include "Looper.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <AppDefs.h>
#include <Autolock.h>
#include <Message.h>

#include "LooperLock.h"
#include "LooperRegistry.h"

namespace
{

std::mutex gLoopersLock;
std::unordered_map<int32, BLooper*>& Loopers()
{
    // Never destroyed: loopers may outlive static destruction at exit.
    static auto* loopers = new std::unordered_map<int32, BLooper*>;
    return *loopers;
}
int32 gNextLooperToken = 1;

// Looper threads that ended on their own; the next Run() joins them so
// their resources do not pile up.
std::mutex gEndedLock;
std::vector<thread_id>& EndedThreads()
{
    static auto* ended = new std::vector<thread_id>;
    return *ended;
}

void JoinEndedThreads()
{
    std::vector<thread_id> ended;
    {
        // The list is swapped out under the mutex and joined outside it, so other ending threads
        // can still record themselves meanwhile.
        std::lock_guard<std::mutex> g(gEndedLock);
        ended.swap(EndedThreads());
    }
    for (thread_id t : ended)
        wait_for_thread(t, nullptr);
}

void Unregister(int32 token)
{
    std::lock_guard<std::mutex> g(gLoopersLock);
    Loopers().erase(token);
}

} // namespace

namespace kit
{

// fn runs with gLoopersLock held, so a looper being destroyed cannot get past Unregister() until
// fn returns. The mutex is not recursive: fn must not create, destroy or look up loopers through
// this registry.
bool with_registered_looper(int32 token, const std::function<void(BLooper*)>& fn)
{
    std::lock_guard<std::mutex> g(gLoopersLock);
    auto it = Loopers().find(token);
    if (it == Loopers().end())
        return false;
    fn(it->second);
    return true;
}

} // namespace kit

BLooper::BLooper(const char* name, int32 priority, int32)
    : BHandler(name), fLock(std::make_shared<kit::LooperLock>()),
      fQueue(std::make_unique<BMessageQueue>()), fPriority(priority)
{
    fHandlers.push_back(this);
    fLooper.store(this, std::memory_order_release);
    std::lock_guard<std::mutex> g(gLoopersLock);
    fLooperToken = gNextLooperToken++;
    Loopers()[fLooperToken] = this;
}

BLooper::~BLooper()
{
    std::shared_ptr<kit::LooperLock> lock = fLock;
    lock->BeginQuit();
    // Wait for a thread that still holds the lock (a messenger's
    // LockTarget) to let go before the members go.
    lock->Acquire(B_INFINITE_TIMEOUT, true);
    Unregister(fLooperToken);
    // Handlers are detached, not deleted, and next-handler links back to this object are cut so
    // that no later message is forwarded to it.
    for (BHandler* h : fHandlers) {
        if (h == this)
            continue;
        h->fLooper.store(nullptr, std::memory_order_release);
        if (h->fNextHandler == this)
            h->fNextHandler = nullptr;
    }
    fHandlers.clear();
    fQueue.reset();
    fLooper.store(nullptr, std::memory_order_release);
    lock->Release();
}

thread_id BLooper::Run()
{
    // _EndOfLoop() leaves fThread set, so a looper kept after its loop ended is refused here too.
    if (fThread.load() >= 0)
        return B_ALREADY_RUNNING;
    if (fLock->IsQuitting())
        return B_BAD_VALUE;
    JoinEndedThreads();
    thread_id t = spawn_thread(_LoopEntry, Name()[0] ? Name() : "looper", fPriority, this);
    if (t < 0)
        return t;
    // The spawned thread is still suspended, so storing the id before resuming it lets the loop
    // see its own id from the start.
    fThread.store(t);
    status_t err = resume_thread(t);
    if (err != B_OK) {
        fThread.store(-1);
        return err;
    }
    // Returns the local copy, because the loop may already have ended and deleted this object.
    return t;
}

status_t BLooper::_LoopEntry(void* looper)
{
    static_cast<BLooper*>(looper)->_Loop();
    return B_OK;
}

void BLooper::_Loop()
{
    std::shared_ptr<kit::LooperLock> lock = fLock;
    BMessageQueue* queue = fQueue.get();
    bigtime_t deadline = B_INFINITE_TIMEOUT;
    // Fails when the looper began to quit before its thread got this far. _EndOfLoop() must still
    // run, since it does the unregistering and deleting.
    if (lock->Acquire(B_INFINITE_TIMEOUT) != B_OK) {
        _EndOfLoop();
        return;
    }
    deadline = NextWakeup();
    lock->Release();

    while (!fTerminating.load()) {
        BMessage* message = queue->_Wait(deadline);
        // Quit() may have set the flag during the wait; a message fetched by then is dropped
        // undelivered.
        if (fTerminating.load()) {
            delete message;
            break;
        }
        bool due = deadline != B_INFINITE_TIMEOUT && system_time() >= deadline;
        if (lock->Acquire(B_INFINITE_TIMEOUT) != B_OK) {
            delete message;
            break;
        }
        if (message != nullptr) {
            // A null handler means the target has left: the message is deleted undelivered, yet
            // DispatchFinished() still runs.
            BHandler* handler = _ResolveTarget(message);
            fCurrentMessage = message;
            if (handler != nullptr)
                DispatchMessage(message, handler);
            delete fCurrentMessage; // nullptr when detached
            fCurrentMessage = nullptr;
            // The dispatch may have run past the deadline. With a deadline of 1000, a message
            // taken at 990 and handled until 1005 turns due from false to true, so Wakeup() runs
            // in this pass rather than after another wait.
            due = deadline != B_INFINITE_TIMEOUT && system_time() >= deadline;
        }
        if (due && !fTerminating.load())
            Wakeup();
        if (fTerminating.load())
            break;
        // The message may be deleted by now; its pointer only tells whether there was one. A pass
        // caused by WakeLoop() alone skips the hook and just asks for a new deadline.
        if (message != nullptr || due)
            DispatchFinished();
        if (fTerminating.load())
            break;
        deadline = NextWakeup();
        lock->Release();
    }
    _EndOfLoop();
}

void BLooper::_EndOfLoop()
{
    std::shared_ptr<kit::LooperLock> lock = fLock;
    // Both values are copied now because the members are gone after the delete below.
    thread_id me = fThread.load();
    bool destroy = fDeleteOnQuit;
    lock->BeginQuit();
    // Waits while another thread holds the lock, and nests when _Loop() left still holding it. In
    // that case the count goes from 1 to 2, the destructor takes it to 3 and back to 2, and
    // ReleaseAll() drops it to 0.
    lock->Acquire(B_INFINITE_TIMEOUT, true);
    Unregister(fLooperToken);
    if (destroy)
        delete this; // in this thread, with the lock held
    lock->ReleaseAll();
    if (!destroy)
        kit::application_loop_ended();
    std::lock_guard<std::mutex> g(gEndedLock);
    EndedThreads().push_back(me);
}

void BLooper::Quit()
{
    _QuitLoop(find_thread(nullptr) == fThread.load());
}

void BLooper::_QuitLoop(bool fromOwnThread)
{
    std::shared_ptr<kit::LooperLock> lock = fLock;
    thread_id t = fThread.load();
    if (t < 0) {
        // Never ran: nothing to stop.
        lock->BeginQuit();
        lock->Acquire(B_INFINITE_TIMEOUT, true);
        Unregister(fLooperToken);
        if (fDeleteOnQuit)
            delete this;
        lock->ReleaseAll();
        return;
    }
    // Set before the poke, so that a loop woken by it finds the flag.
    fTerminating.store(true);
    if (fromOwnThread) {
        // The loop ends when the current message returns.
        lock->BeginQuit();
        return;
    }
    // Must come before ReleaseAll(): while the caller holds the lock, the loop cannot reach the
    // delete, so fQueue still exists.
    fQueue->_Poke();
    lock->BeginQuit();
    // Drops every level the caller holds. Otherwise the loop thread would wait for the lock in
    // _EndOfLoop() while this thread waits for the loop to end.
    lock->ReleaseAll();
    // From here on this object may be gone.
    wait_for_thread(t, nullptr);
}

bool BLooper::QuitRequested()
{
    return true;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

BHandler* BLooper::_ResolveTarget(BMessage* message)
{
    int32 token = message->fTargetToken;
    if (token == BMessage::kLooperTarget)
        return this;
    // The preferred handler is looked up at dispatch, so a change made after posting still counts.
    if (token == BMessage::kPreferredTarget)
        return fPreferred != nullptr ? fPreferred : this;
    BHandler* handler = BHandler::HandlerForToken(token);
    // A handler that left the looper since the message was sent gets
    // nothing.
    return handler != nullptr && handler->Looper() == this ? handler : nullptr;
}

// Takes ownership of copy: it is queued, or deleted when the looper is quitting.
status_t BLooper::_Post(BMessage* copy, int32 targetToken)
{
    if (fLock->IsQuitting()) {
        delete copy;
        return B_BAD_PORT_ID;
    }
    copy->fTargetToken = targetToken;
    fQueue->AddMessage(copy);
    return B_OK;
}

status_t BLooper::PostMessage(uint32 command)
{
    BMessage message(command);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    return _Post(new BMessage(*message), BMessage::kLooperTarget);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
    BMessage message(command);
    return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler*)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    int32 token = BMessage::kPreferredTarget;
    if (handler == this)
        token = BMessage::kLooperTarget;
    else if (handler != nullptr) {
        // Refused at posting time; a handler that leaves later is caught by _ResolveTarget().
        if (handler->Looper() != this)
            return B_MISMATCHED_VALUES;
        token = handler->Token();
    }
    return _Post(new BMessage(*message), token);
}

BMessage* BLooper::DetachCurrentMessage()
{
    BMessage* m = fCurrentMessage;
    // Clearing the field turns the delete in _Loop() into a no-op, which leaves the caller as
    // owner.
    fCurrentMessage = nullptr;
    return m;
}

void BLooper::AddHandler(BHandler* handler)
{
    if (handler == nullptr || handler->Looper() == this)
        return;
    if (handler->Looper() != nullptr)
        return; // belongs to another looper
    fHandlers.push_back(handler);
    handler->fLooper.store(this, std::memory_order_release);
    // A next handler chosen beforehand is kept; RemoveHandler() likewise clears the link only if
    // it points at this looper.
    if (handler->fNextHandler == nullptr)
        handler->fNextHandler = this;
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (handler == nullptr || handler == this || handler->Looper() != this)
        return false;
    auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
    if (it == fHandlers.end())
        return false;
    fHandlers.erase(it);
    handler->fLooper.store(nullptr, std::memory_order_release);
    if (handler->fNextHandler == this)
        handler->fNextHandler = nullptr;
    if (fPreferred == handler)
        fPreferred = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const
{
    return (int32)fHandlers.size();
}

BHandler* BLooper::HandlerAt(int32 index) const
{
    if (index < 0 || index >= (int32)fHandlers.size())
        return nullptr;
    return fHandlers[index];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
    auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
    return it == fHandlers.end() ? -1 : (int32)(it - fHandlers.begin());
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
    // A handler of another looper clears the preference instead of leaving the old one in place.
    fPreferred = handler != nullptr && handler->Looper() == this ? handler : nullptr;
}

bool BLooper::Lock()
{
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
    // A waiter keeps its own reference: the looper may be deleted while it
    // waits, and the wait then ends with B_BAD_VALUE in a lock still alive.
    std::shared_ptr<kit::LooperLock> lock = fLock;
    return lock->Acquire(timeout);
}

void BLooper::Unlock()
{
    fLock->Release();
}

bool BLooper::IsLocked() const
{
    return fLock->IsHeldByCaller();
}

thread_id BLooper::LockingThread() const
{
    return fLock->Owner();
}

int32 BLooper::CountLocks() const
{
    return fLock->Count();
}

int32 BLooper::CountLockRequests() const
{
    return fLock->Waiters();
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
    std::lock_guard<std::mutex> g(gLoopersLock);
    for (auto& [token, looper] : Loopers())
        if (looper->fThread.load() == thread)
            return looper;
    return nullptr;
}

void BLooper::DispatchFinished() {}

bigtime_t BLooper::NextWakeup()
{
    return B_INFINITE_TIMEOUT;
}

void BLooper::Wakeup() {}

void BLooper::WakeLoop()
{
    // Ends the current wait without queueing a message, so _Loop() comes round to NextWakeup()
    // again.
    fQueue->_Poke();
}
