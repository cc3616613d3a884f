/*
 * Addresses a looper and a handler by token rather than by pointer. Each call looks the looper up
 * again through with_registered_looper and works inside the callback; if the callback doesn't run,
 * the result set beforehand stands, meaning no target. A handler counts only while it still
 * belongs to that looper.
 */
#include "Messenger.h"

#include <memory>
#include <unistd.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include "LooperLock.h"
#include "LooperRegistry.h"

namespace
{
// Both are negative, so a test for >= 0 picks out the tokens that name a specific handler.
const int32 kLooperItself = -1;
const int32 kPreferred = -2;
} // namespace

BMessenger::BMessenger() = default;

// A handler decides the looper; a looper passed along with it must be the same one. On an error
// the tokens keep their default values.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
    status_t err = B_OK;
    if (handler != nullptr) {
        BLooper* owner = handler->Looper();
        if (owner == nullptr)
            err = B_BAD_HANDLER;
        else if (looper != nullptr && looper != owner)
            err = B_MISMATCHED_VALUES;
        else {
            fLooperToken = owner->LooperToken();
            // A looper given as the handler is stored as itself, so later calls need no handler
            // lookup.
            fHandlerToken = handler == owner ? kLooperItself : handler->Token();
        }
    } else if (looper != nullptr) {
        fLooperToken = looper->LooperToken();
        fHandlerToken = kPreferred;
    } else {
        err = B_BAD_VALUE;
    }
    if (result)
        *result = err;
}

bool BMessenger::IsValid() const
{
    bool valid = false;
    kit::with_registered_looper(fLooperToken, [&](BLooper* looper) {
        // A looper that has begun quitting may still be registered, but it no longer counts as a
        // target.
        if (looper->fLock->IsQuitting())
            return;
        if (fHandlerToken >= 0) {
            BHandler* h = BHandler::HandlerForToken(fHandlerToken);
            valid = h != nullptr && h->Looper() == looper;
        } else {
            valid = true;
        }
    });
    return valid;
}

team_id BMessenger::Team() const
{
    return IsValid() ? (team_id)getpid() : -1;
}

// The looper is reported even when the handler is null, which is the case for a preferred target
// and for a handler that has moved or gone.
BHandler* BMessenger::Target(BLooper** looperOut) const
{
    BLooper* found = nullptr;
    BHandler* handler = nullptr;
    kit::with_registered_looper(fLooperToken, [&](BLooper* looper) {
        found = looper;
        if (fHandlerToken == kLooperItself)
            handler = looper;
        else if (fHandlerToken >= 0) {
            BHandler* h = BHandler::HandlerForToken(fHandlerToken);
            handler = h != nullptr && h->Looper() == looper ? h : nullptr;
        }
    });
    if (looperOut)
        *looperOut = found;
    return handler;
}

bool BMessenger::LockTarget() const
{
    return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
    std::shared_ptr<kit::LooperLock> lock;
    // Only the shared lock is copied here; the wait, possibly endless, comes after the callback
    // has returned.
    kit::with_registered_looper(fLooperToken, [&](BLooper* looper) { lock = looper->fLock; });
    if (!lock)
        return B_BAD_PORT_ID;
    // The lock outlives the looper, and a looper is deleted only by a
    // thread holding its lock after quitting began, so getting it means
    // the looper is still there.
    status_t err = lock->Acquire(timeout);
    // Acquire's B_BAD_VALUE is reported like a looper that isn't registered, so callers see one
    // code for a lost target.
    return err == B_BAD_VALUE ? B_BAD_PORT_ID : err;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
    // A local message will do, since the overload it goes to sends a copy.
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BMessenger, bigtime_t timeout) const
{
    return SendMessage(message, (BHandler*)nullptr, timeout);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t) const
{
    if (message == nullptr)
        return B_BAD_VALUE;
    // The caller keeps its own message. If the target turns out to be gone, the unique_ptr frees
    // the copy.
    std::unique_ptr<BMessage> copy(new BMessage(*message));
    status_t err = B_BAD_PORT_ID;
    kit::with_registered_looper(fLooperToken, [&](BLooper* looper) {
        if (fHandlerToken >= 0) {
            BHandler* h = BHandler::HandlerForToken(fHandlerToken);
            // Without the looper check, a handler moved elsewhere would have its message posted to
            // its former looper.
            if (h == nullptr || h->Looper() != looper) {
                err = B_BAD_HANDLER;
                return;
            }
        }
        // The copy is given up here whatever _Post returns. Negative tokens are passed on as they
        // are.
        err = looper->_Post(copy.release(), fHandlerToken);
    });
    return err;
}
