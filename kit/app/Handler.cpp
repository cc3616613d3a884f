/*
 * Gives each handler a process-wide token and keeps a table from token to live object, filled by
 * the constructor and trimmed by the destructor under one mutex. Unhandled messages travel along
 * the next-handler links until they run out. The locking calls read the looper pointer once and
 * forward to that looper.
 */
#include "Handler.h"

#include <mutex>
#include <unordered_map>

#include <Looper.h>
#include <Message.h>

namespace
{

// Every live handler under its token, so a message or messenger that names
// a handler can tell whether it still exists.
std::mutex gHandlersLock;
std::unordered_map<int32, BHandler*>& Handlers()
{
    // Allocated once and never freed, so a handler destroyed during static destruction can still
    // erase its token.
    static auto* handlers = new std::unordered_map<int32, BHandler*>;
    return *handlers;
}
int32 gNextToken = 1;

} // namespace

BHandler::BHandler(const char* name) : fName(name ? name : "")
{
    std::lock_guard<std::mutex> g(gHandlersLock);
    fToken = gNextToken++;
    Handlers()[fToken] = this;
}

BHandler::~BHandler()
{
    BLooper* looper = Looper();
    if (looper != nullptr && looper != this)
        looper->RemoveHandler(this);
    std::lock_guard<std::mutex> g(gHandlersLock);
    Handlers().erase(fToken);
}

BHandler* BHandler::HandlerForToken(int32 token)
{
    std::lock_guard<std::mutex> g(gHandlersLock);
    auto it = Handlers().find(token);
    return it == Handlers().end() ? nullptr : it->second;
}

void BHandler::MessageReceived(BMessage* message)
{
    // A handler linked to itself would recurse without end, hence the second test.
    if (fNextHandler != nullptr && fNextHandler != this)
        fNextHandler->MessageReceived(message);
}

void BHandler::SetName(const char* name)
{
    fName = name ? name : "";
}

void BHandler::SetNextHandler(BHandler* handler)
{
    fNextHandler = handler;
}

bool BHandler::LockLooper()
{
    BLooper* looper = Looper();
    return looper != nullptr && looper->Lock();
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
    BLooper* looper = Looper();
    if (looper == nullptr)
        return B_BAD_VALUE;
    return looper->LockWithTimeout(timeout);
}

void BHandler::UnlockLooper()
{
    BLooper* looper = Looper();
    if (looper != nullptr)
        looper->Unlock();
}
