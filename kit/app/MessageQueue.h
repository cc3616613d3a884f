// BMessageQueue: the looper's queue of waiting messages, oldest first.
// Every call locks the queue itself; Lock/Unlock hold it across several.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include <OS.h>

class BMessage;

class BMessageQueue
{
public:
    BMessageQueue();
    virtual ~BMessageQueue(); // deletes the messages still queued

    // The queue owns the message from now on.
    void AddMessage(BMessage* message);
    // Takes the message out without deleting it; the caller owns it then.
    // False when it is not queued.
    bool RemoveMessage(BMessage* message);
    // Takes the oldest message out (the caller owns it), or nullptr.
    BMessage* NextMessage();

    int32 CountMessages() const;
    bool IsEmpty() const;
    // The index-th message, or the index-th one with that what code; it
    // stays queued (and owned by the queue). A code given alone is an int
    // and picks the index form: pass the index too, FindMessage(code, 0).
    BMessage* FindMessage(int32 index) const;
    BMessage* FindMessage(uint32 what, int32 index = 0) const;
    bool IsNextMessage(const BMessage* message) const;

    bool Lock();
    void Unlock();
    bool IsLocked() const;

private:
    friend class BLooper;
    friend class BApplication;
    BMessageQueue(const BMessageQueue&) = delete;
    BMessageQueue& operator=(const BMessageQueue&) = delete;

    void _AddFront(BMessage* message);
    // Waits until a message is queued, the loop is poked or the absolute
    // deadline passes; returns the oldest message or nullptr.
    BMessage* _Wait(bigtime_t deadline);
    void _Poke();

    mutable std::recursive_mutex fLock;
    std::condition_variable_any fChanged;
    std::deque<BMessage*> fMessages;
    thread_id fOwner = -1;
    int32 fOwnerCount = 0;
    bool fPoked = false;
    int32 fClockWaker;
};
