// BLooper: a thread of its own with a message queue; it hands the messages
// one at a time to their handlers, with the looper locked.
//
// The lock is recursive, takes a time-out, and fails once the looper has
// begun to quit, also for a thread already waiting for it (the thread that
// holds it keeps it). Quit():
//  - in the looper's own thread: the loop ends when the current message (or
//    hook) returns; the looper is then deleted in its thread, locked.
//    Quit() itself returns, so the caller must only return after it.
//  - in another thread (which should hold the lock): tells the loop to end
//    and waits until the looper has been deleted in its thread. Every lock
//    the caller held is gone with it; do not Unlock afterwards.
//  - on a looper that never ran: deletes it at once.
// A looper lives in a registry under a token until it begins to be
// deleted; BMessenger uses it to tell whether its target still exists.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <Handler.h>
#include <MessageQueue.h>
#include <OS.h>

class BMessage;

namespace kit
{
class LooperLock;
}

class BLooper : public BHandler
{
public:
    explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
                     int32 portCapacity = 200);
    virtual ~BLooper();

    // Starts the looper's thread; returns its id (or an error). Run twice
    // gives B_ALREADY_RUNNING.
    virtual thread_id Run();
    virtual void Quit();
    // Asked on B_QUIT_REQUESTED; when it returns true the looper quits.
    virtual bool QuitRequested();

    // Hands a message to its handler. B_QUIT_REQUESTED aimed at the looper
    // itself goes to QuitRequested(); everything else to the handler's
    // MessageReceived().
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    void MessageReceived(BMessage* message) override;

    // Queue a copy of the message (the caller keeps the original); they
    // never wait for the handling. B_BAD_PORT_ID once the looper quits.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message); // to the looper itself
    // handler nullptr: the preferred handler (or the looper when none).
    // replyTo is accepted and ignored: there are no replies.
    status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
    status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

    // The message being dispatched (nullptr outside a dispatch). Detaching
    // hands it to the caller, who must delete it.
    BMessage* CurrentMessage() const { return fCurrentMessage; }
    BMessage* DetachCurrentMessage();
    BMessageQueue* MessageQueue() const { return fQueue.get(); }
    bool IsMessageWaiting() const { return !fQueue->IsEmpty(); }

    // Handlers (with the looper locked). AddHandler sets the handler's next
    // handler to the looper. The looper itself is handler 0.
    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;
    int32 IndexOf(BHandler* handler) const;
    BHandler* PreferredHandler() const { return fPreferred; }
    void SetPreferredHandler(BHandler* handler);

    bool Lock();
    // B_OK; B_TIMED_OUT; B_BAD_VALUE once the looper quits.
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    bool IsLocked() const; // by the calling thread
    thread_id LockingThread() const;
    int32 CountLocks() const;
    int32 CountLockRequests() const; // threads waiting for the lock

    thread_id Thread() const { return fThread.load(); }
    // The looper whose thread is the calling one, or nullptr.
    static BLooper* LooperForThread(thread_id thread);

    // Kit use: the token under which the registry knows this looper.
    int32 LooperToken() const { return fLooperToken; }

protected:
    // Called in the looper's thread with the lock held after every
    // dispatched message and after every Wakeup(); not after the message
    // that made the looper quit.
    virtual void DispatchFinished();
    // The absolute system_time() after which the loop calls Wakeup() even
    // without a message; B_INFINITE_TIMEOUT (the default) for never. Asked
    // with the lock held, before each wait. Call WakeLoop() when the
    // answer changes.
    virtual bigtime_t NextWakeup();
    virtual void Wakeup();
    // Makes the loop ask NextWakeup() again; callable from any thread.
    void WakeLoop();

private:
    friend class BApplication;
    friend class BMessenger;
    BLooper(const BLooper&) = delete;
    BLooper& operator=(const BLooper&) = delete;

    static status_t _LoopEntry(void* looper);
    void _Loop();
    void _QuitLoop(bool fromOwnThread);
    void _EndOfLoop();
    status_t _Post(BMessage* copy, int32 targetToken);
    BHandler* _ResolveTarget(BMessage* message);

    std::shared_ptr<kit::LooperLock> fLock;
    std::unique_ptr<BMessageQueue> fQueue;
    std::vector<BHandler*> fHandlers;
    BHandler* fPreferred = nullptr;
    BMessage* fCurrentMessage = nullptr;
    std::atomic<thread_id> fThread{-1};
    std::atomic<bool> fTerminating{false};
    int32 fPriority;
    int32 fLooperToken;
    // BApplication: the loop's end does not delete the object.
    bool fDeleteOnQuit = true;
};
