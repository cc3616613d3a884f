// BMessenger: a safe address of a handler in a looper. It holds tokens, not
// pointers, so it can tell when its looper is gone.
#pragma once

#include <AppDefs.h>
#include <OS.h>

class BHandler;
class BLooper;
class BMessage;

class BMessenger
{
public:
    BMessenger(); // aims at nothing
    // handler given: that handler in its looper (looper, when given, must be
    // it). handler nullptr: looper's preferred handler. result: B_OK, or
    // B_BAD_VALUE / B_BAD_HANDLER, and the messenger stays invalid.
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
               status_t* result = nullptr);
    BMessenger(const BMessenger& other) = default;
    BMessenger& operator=(const BMessenger& other) = default;
    ~BMessenger() = default;

    // True while the target's looper exists and has not begun to quit.
    bool IsValid() const;
    bool IsTargetLocal() const { return true; }
    team_id Team() const;
    // The target handler (nullptr for the preferred handler, or when gone)
    // and, through looper, its looper. The pointers are only safe to use
    // with the looper locked (LockTarget).
    BHandler* Target(BLooper** looper) const;
    bool LockTarget() const;
    // B_OK, B_TIMED_OUT, or B_BAD_PORT_ID when the looper is gone.
    status_t LockTargetWithTimeout(bigtime_t timeout) const;

    // Queue a copy; never wait for the handling. B_BAD_PORT_ID when the
    // looper is gone or quitting, B_BAD_HANDLER when the handler left it.
    // replyTo is accepted and ignored (there are no replies); the time-out
    // never applies because the queue never fills.
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    status_t SendMessage(BMessage* message, BMessenger replyTo,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;

    bool operator==(const BMessenger& other) const
    {
        return fLooperToken == other.fLooperToken && fHandlerToken == other.fHandlerToken;
    }
    bool operator!=(const BMessenger& other) const { return !(*this == other); }
    bool operator<(const BMessenger& other) const
    {
        return fLooperToken != other.fLooperToken ? fLooperToken < other.fLooperToken
                                                  : fHandlerToken < other.fHandlerToken;
    }

private:
    int32 fLooperToken = -1;
    int32 fHandlerToken = -1; // -2: the preferred handler
};
