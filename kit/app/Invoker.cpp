/*
 * Keeps an owned model message and a messenger, and sends stamped copies of the model or of a
 * message passed in. Changing the target only replaces the messenger; the model stays as it is.
 */
#include "Invoker.h"

#include <Looper.h>
#include <Message.h>

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message)
{
    SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : fMessage(message), fMessenger(target) {}

BInvoker::~BInvoker()
{
    delete fMessage;
}

status_t BInvoker::SetMessage(BMessage* message)
{
    // Setting the message already held must not delete it, or fMessage would dangle.
    if (message != fMessage) {
        delete fMessage;
        fMessage = message;
    }
    return B_OK;
}

uint32 BInvoker::Command() const
{
    return fMessage ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
    if (handler == nullptr && looper == nullptr) {
        fMessenger = BMessenger();
        return B_OK;
    }
    status_t err;
    BMessenger messenger(handler, looper, &err);
    fMessenger = messenger;
    return err;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
    fMessenger = messenger;
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    return fMessenger.Target(looper);
}

status_t BInvoker::Invoke(BMessage* message)
{
    BMessage* model = message ? message : fMessage;
    if (model == nullptr)
        return B_BAD_VALUE;
    // The stamps go on a copy, so the model can be sent again unchanged. Removing each name first
    // leaves one value even when the source message already carried it.
    BMessage copy(*model);
    copy.RemoveName("when");
    copy.AddInt64("when", system_time());
    copy.RemoveName("source");
    copy.AddPointer("source", InvokerSource());
    return fMessenger.SendMessage(&copy);
}
