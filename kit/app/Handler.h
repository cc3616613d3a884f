// BHandler: an object that receives messages in a looper's thread.
#pragma once

#include <atomic>
#include <string>

#include <SupportDefs.h>

class BLooper;
class BMessage;

class BHandler
{
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler(); // leaves its looper if it still belongs to one

    // The default passes the message to the next handler; with none, the
    // message is dropped (there is no sender to tell it was not understood).
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return fLooper.load(std::memory_order_acquire); }
    void SetName(const char* name);
    const char* Name() const { return fName.c_str(); }

    virtual void SetNextHandler(BHandler* handler);
    BHandler* NextHandler() const { return fNextHandler; }

    // Lock the handler's looper; false when it has none or it is quitting.
    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

    // Kit use: the handler's process-wide token, and the live handler of a
    // token (nullptr when it is gone).
    int32 Token() const { return fToken; }
    static BHandler* HandlerForToken(int32 token);

private:
    friend class BLooper;
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    std::atomic<BLooper*> fLooper{nullptr};
    BHandler* fNextHandler = nullptr;
    std::string fName;
    int32 fToken;
};
