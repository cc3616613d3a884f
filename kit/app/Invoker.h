// BInvoker: a model message and a target; Invoke() sends a copy.
#pragma once

#include <Messenger.h>

class BHandler;
class BLooper;
class BMessage;

class BInvoker
{
public:
    BInvoker();
    // Takes ownership of message.
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    BInvoker(BMessage* message, BMessenger target);
    virtual ~BInvoker(); // deletes the model message

    // Takes ownership; the previous message is deleted.
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const { return fMessage; }
    uint32 Command() const; // 0 without a message

    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    bool IsTargetLocal() const { return true; }
    BHandler* Target(BLooper** looper = nullptr) const;
    BMessenger Messenger() const { return fMessenger; }

    // Sends a copy of message (or of the model message when nullptr) with
    // "when" (int64, system_time()) and "source" (pointer: InvokerSource())
    // added. B_BAD_VALUE without a message, else the messenger's status.
    virtual status_t Invoke(BMessage* message = nullptr);

protected:
    // What "source" points at: the object the receiver expects (a control
    // returns itself as its most derived class's address).
    virtual const void* InvokerSource() const { return this; }

private:
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    BMessage* fMessage = nullptr;
    BMessenger fMessenger;
};
