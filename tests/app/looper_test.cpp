// Loopers: their thread, their queue, the lock rule, quitting, messengers.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Autolock.h>
#include <Invoker.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>
#include <OS.h>

namespace
{

// Waits (polling) until cond holds or a generous time passes.
template <typename F> bool WaitFor(F cond, bigtime_t timeout = 5000000)
{
    // The deadline is fixed once, in microseconds, so the default of 5000000 is five seconds. The
    // condition is tried before the clock is read, so one that already holds returns true without
    // sleeping.
    bigtime_t end = system_time() + timeout;
    while (!cond()) {
        if (system_time() > end)
            return false;
        snooze(1000);
    }
    return true;
}

// Records what it handles; tells through flags when it is destroyed.
class Recorder : public BLooper
{
public:
    // The looper deletes itself when it quits, so what the test wants to read afterwards lives
    // here, outside it. The test declares this first, and it must outlive the looper.
    struct Shared {
        // Guards seen and threads only; the looper's thread fills them while the test's thread
        // reads them.
        std::mutex lock;
        std::vector<uint32> seen;
        std::vector<thread_id> threads;
        std::atomic<bool> destroyed{false};
        std::atomic<bool> destroyedLocked{false};
        std::atomic<thread_id> destroyedIn{-1};
        // Counts dispatches that have ended, including a refused quit request that MessageReceived
        // does not record. Waiting on it, and not on seen, means the whole handling of a message
        // is over.
        std::atomic<int> finished{0};
        // Starts true and is only ever cleared, so a single bad dispatch among many stays visible.
        std::atomic<bool> lockedInDispatch{true};
        // A plain bool read by the loop's thread in QuitRequested: set it before Run or with the
        // looper locked.
        bool allowQuit = true;
    };

    explicit Recorder(Shared* shared) : BLooper("recorder"), fShared(shared) {}
    ~Recorder() override
    {
        fShared->destroyedLocked = IsLocked();
        fShared->destroyedIn = find_thread(nullptr);
        // Must be stored last: tests poll this flag and then read the two values above at once.
        fShared->destroyed = true;
    }

    void MessageReceived(BMessage* message) override
    {
        // Handling must run under the looper's lock, and CurrentMessage must be this very object,
        // not an equal one.
        if (!IsLocked() || CurrentMessage() != message)
            fShared->lockedInDispatch = false;
        std::lock_guard<std::mutex> g(fShared->lock);
        fShared->seen.push_back(message->what);
        fShared->threads.push_back(find_thread(nullptr));
    }
    bool QuitRequested() override { return fShared->allowQuit; }

protected:
    void DispatchFinished() override { fShared->finished++; }

private:
    Shared* fShared;
};

} // namespace

// Queues 50 messages before the loop exists and 50 from another thread while it runs, then checks
// the order, the handling thread and the lock.
TEST(Looper, HandlesMessagesInOrderInItsOwnThreadLocked)
{
    Recorder::Shared shared;
    Recorder* looper = new Recorder(&shared);
    // Queued before Run: they wait for the loop.
    for (uint32 i = 0; i < 50; i++)
        ASSERT_EQ(looper->PostMessage('m000' + i), B_OK);
    thread_id t = looper->Run();
    ASSERT_GE(t, 0);
    std::thread other([&] {
        BMessage m('othr');
        for (int i = 0; i < 50; i++)
            looper->PostMessage(&m);
    });
    other.join();
    // 50 messages queued early plus 50 from the other thread.
    ASSERT_TRUE(WaitFor([&] { return shared.finished.load() == 100; }));
    {
        std::lock_guard<std::mutex> g(shared.lock);
        ASSERT_EQ(shared.seen.size(), 100u);
        // Only the early codes differ, so only they can show the order. 'm000' ends in byte 0x30,
        // and 0x30 + 49 is 0x61, so the sum never carries into the next character.
        for (uint32 i = 0; i < 50; i++)
            EXPECT_EQ(shared.seen[i], 'm000' + i);
        for (thread_id id : shared.threads)
            EXPECT_EQ(id, t);
    }
    EXPECT_NE(t, find_thread(nullptr));
    EXPECT_TRUE(shared.lockedInDispatch.load());

    // Quit wants the lock held and ends with the looper deleted, so there is no Unlock after it
    // and the pointer must not be used again.
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    EXPECT_TRUE(shared.destroyed.load());
}

TEST(Looper, LockIsRecursiveAndLockWithTimeoutTimesOut)
{
    Recorder::Shared shared;
    Recorder* looper = new Recorder(&shared);
    looper->Run();
    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->Lock());
    EXPECT_EQ(looper->CountLocks(), 2);
    EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

    // Plain variables are enough here: each thread is joined before the test reads what it wrote.
    status_t got = B_OK;
    bigtime_t waited = 0;
    std::thread other([&] {
        bigtime_t start = system_time();
        got = looper->LockWithTimeout(50000);
        waited = system_time() - start;
        // IsLocked answers for the calling thread, so it is false here although the test's thread
        // holds the lock twice.
        EXPECT_FALSE(looper->IsLocked());
    });
    other.join();
    EXPECT_EQ(got, B_TIMED_OUT);
    EXPECT_GE(waited, 50000);

    // Two calls to match the two locks. After only one the count would still be 1, and the taker
    // below would time out.
    looper->Unlock();
    looper->Unlock();
    std::thread taker([&] {
        got = looper->LockWithTimeout(1000000);
        if (got == B_OK)
            looper->Unlock();
    });
    taker.join();
    EXPECT_EQ(got, B_OK);

    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST(Looper, QuitFromAnotherThreadFailsWaitingLockersAndDeletesInTheLoopThread)
{
    Recorder::Shared shared;
    Recorder* looper = new Recorder(&shared);
    thread_id loopThread = looper->Run();
    BMessenger messenger(looper);
    ASSERT_TRUE(messenger.IsValid());
    // Once this is handled the loop sits in its queue, not at the lock.
    looper->PostMessage('idle');
    ASSERT_TRUE(WaitFor([&] { return shared.finished.load() == 1; }));

    ASSERT_TRUE(looper->Lock());
    std::atomic<int> results{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; i++) {
        waiters.emplace_back([&, i] {
            // One waiter uses the lock without a time limit and two use a ten-second limit, so
            // both ways of waiting have to be woken by the quit.
            bool ok = i == 0 ? looper->Lock() : looper->LockWithTimeout(10000000) == B_OK;
            if (!ok)
                failures++;
            results++;
        });
    }
    // All three must already be waiting before Quit. A thread that called Lock later would use a
    // looper that no longer exists.
    ASSERT_TRUE(WaitFor([&] { return looper->CountLockRequests() == 3; }));
    bigtime_t start = system_time();
    looper->Quit(); // returns once the looper is gone
    EXPECT_TRUE(shared.destroyed.load());
    EXPECT_TRUE(shared.destroyedLocked.load());
    EXPECT_EQ(shared.destroyedIn.load(), loopThread);
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(failures.load(), 3);
    // Two seconds is well under the waiters' ten, so passing means they were woken and did not run
    // out of time.
    EXPECT_LT(system_time() - start, 2000000); // nobody sat out the time-out

    // The messenger knows.
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
    EXPECT_FALSE(messenger.LockTarget());
    EXPECT_EQ(messenger.LockTargetWithTimeout(1000), B_BAD_PORT_ID);
    // Starts as the old address, so the null found below shows that Target wrote to it.
    BLooper* where = looper;
    EXPECT_EQ(messenger.Target(&where), nullptr);
    EXPECT_EQ(where, nullptr);
}

TEST(Looper, QuitRequestedDecidesAndQuitInTheLoopDeletesThere)
{
    Recorder::Shared shared;
    shared.allowQuit = false;
    Recorder* looper = new Recorder(&shared);
    thread_id loopThread = looper->Run();
    BMessenger messenger(looper);
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_EQ(messenger.SendMessage('afte'), B_OK);
    // The refused quit request and 'afte' make two, which shows that the loop goes on after a
    // refusal.
    ASSERT_TRUE(WaitFor([&] { return shared.finished.load() == 2; }));
    EXPECT_FALSE(shared.destroyed.load());
    EXPECT_TRUE(messenger.IsValid());

    // Taken through the messenger but released through the looper. It covers the change to
    // allowQuit, which the loop's thread reads.
    ASSERT_TRUE(messenger.LockTarget());
    shared.allowQuit = true;
    looper->Unlock();
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    // Nobody calls Quit here, so nothing blocks until the looper is gone and the test has to poll.
    ASSERT_TRUE(WaitFor([&] { return shared.destroyed.load(); }));
    EXPECT_EQ(shared.destroyedIn.load(), loopThread);
    EXPECT_TRUE(shared.destroyedLocked.load());
    // The flag is set in Recorder's destructor, before the base class has finished its own, so the
    // messenger may stay valid a moment longer.
    EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST(Looper, ALooperThatNeverRanIsDeletedAtOnce)
{
    Recorder::Shared shared;
    Recorder* looper = new Recorder(&shared);
    BMessenger messenger(looper);
    looper->PostMessage('wait'); // freed with the queue
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    EXPECT_TRUE(shared.destroyed.load());
    // With no loop thread, the deletion happens in the thread that called Quit.
    EXPECT_EQ(shared.destroyedIn.load(), find_thread(nullptr));
    EXPECT_FALSE(messenger.IsValid());
}

TEST(Looper, MessengerToAHandlerThatLeftFailsSafely)
{
    Recorder::Shared shared;
    Recorder* looper = new Recorder(&shared);
    BHandler* handler = new BHandler("h");
    looper->AddHandler(handler);
    EXPECT_EQ(handler->Looper(), looper);
    // The looper is next in the handler's chain, which is how 'pass' ends up in the recorder
    // below.
    EXPECT_EQ(handler->NextHandler(), looper);
    BMessenger toHandler(handler);
    BLooper* where = nullptr;
    EXPECT_EQ(toHandler.Target(&where), handler);
    EXPECT_EQ(where, looper);
    looper->Run();
    // The handler passes what it does not know to the looper.
    ASSERT_EQ(toHandler.SendMessage('pass'), B_OK);
    ASSERT_TRUE(WaitFor([&] { return shared.finished.load() == 1; }));
    {
        std::lock_guard<std::mutex> g(shared.lock);
        ASSERT_EQ(shared.seen.size(), 1u);
    }

    ASSERT_TRUE(looper->Lock());
    // Done under the lock, because the running loop uses the same list of handlers.
    delete handler; // leaves the looper
    // The one left is the looper, which counts as a handler of its own.
    EXPECT_EQ(looper->CountHandlers(), 1);
    looper->Unlock();
    EXPECT_FALSE(toHandler.IsValid());
    // The looper still runs and only the handler is gone, hence a different error from the one for
    // a dead looper.
    EXPECT_EQ(toHandler.SendMessage('gone'), B_BAD_HANDLER);
    EXPECT_TRUE(BMessenger(looper).IsValid());

    BMessenger none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.SendMessage('none'), B_BAD_PORT_ID);
    status_t err;
    BHandler loose;
    // The handler belongs to no looper, so there is no queue to send to, and the constructor
    // reports that through err.
    BMessenger toLoose(&loose, nullptr, &err);
    EXPECT_EQ(err, B_BAD_HANDLER);
    EXPECT_FALSE(toLoose.IsValid());

    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST(Looper, MessageQueueFindsAndRemovesByCodeAndIndex)
{
    Recorder::Shared shared;
    Recorder* looper = new Recorder(&shared);
    // The repeated code sits at indexes 1 and 3. The loop is not running yet, so the queue stays
    // as it is filled.
    const uint32 codes[] = {'aaaa', B_WINDOW_RESIZED, 'bbbb', B_WINDOW_RESIZED, 'cccc'};
    for (uint32 c : codes)
        looper->PostMessage(c);
    BMessageQueue* queue = looper->MessageQueue();
    ASSERT_TRUE(queue->Lock());
    EXPECT_EQ(queue->CountMessages(), 5);
    // With a code, the second argument counts matches from 0, so match 1 is the message at index
    // 3. The int32 cast picks the overload that takes a plain index.
    EXPECT_EQ(queue->FindMessage(B_WINDOW_RESIZED, 1), queue->FindMessage((int32)3));
    EXPECT_EQ(queue->FindMessage((uint32)'zzzz', 0), nullptr);
    EXPECT_EQ(queue->FindMessage((uint32)'bbbb', 0)->what, (uint32)'bbbb');
    int removed = 0;
    // Asks for match 0 each time, because removing one makes the next match the first.
    while (BMessage* m = queue->FindMessage(B_WINDOW_RESIZED, 0)) {
        ASSERT_TRUE(queue->RemoveMessage(m));
        // A removed message belongs to the caller, so it has to be deleted here.
        delete m;
        removed++;
    }
    queue->Unlock();
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(queue->CountMessages(), 3);

    looper->Run();
    ASSERT_TRUE(WaitFor([&] { return shared.finished.load() == 3; }));
    {
        std::lock_guard<std::mutex> g(shared.lock);
        EXPECT_EQ(shared.seen, (std::vector<uint32>{'aaaa', 'bbbb', 'cccc'}));
    }
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

namespace
{

// Keeps the messages it is handed, and wakes up on its own.
class Waker : public BLooper
{
public:
    std::atomic<int> wakeups{0};
    std::atomic<int> finished{0};
    std::atomic<bool> wakeupLocked{true};
    // Owned by the looper once detached; deleted when replaced or in the destructor.
    BMessage* kept = nullptr;
    bigtime_t interval = 10000;

    ~Waker() override { delete kept; }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'keep') {
            delete kept;
            // Detaching takes the message from the looper, which would otherwise delete it after
            // this call returns.
            kept = DetachCurrentMessage();
        }
    }

protected:
    bigtime_t NextWakeup() override { return fNext; }
    void Wakeup() override
    {
        if (!IsLocked())
            wakeupLocked = false;
        // The fifth wakeup sets the time to never, so the count stops at exactly 5; the first four
        // each book the next one.
        if (++wakeups >= 5)
            fNext = B_INFINITE_TIMEOUT;
        else
            fNext = system_time() + interval;
    }
    void DispatchFinished() override { finished++; }

public:
    // Call with the looper locked, since the loop's thread reads and writes fNext too.
    void Start()
    {
        fNext = system_time() + interval;
        // The loop may be asleep with no time limit and would not look at the new time until
        // something wakes it.
        WakeLoop();
    }

private:
    bigtime_t fNext = B_INFINITE_TIMEOUT;
};

} // namespace

TEST(Looper, WakeupComesWithoutMessagesAndDetachedMessagesSurvive)
{
    Waker* looper = new Waker;
    looper->Run();
    snooze(30000);
    EXPECT_EQ(looper->wakeups.load(), 0); // NextWakeup says never
    ASSERT_TRUE(looper->Lock());
    looper->Start();
    looper->Unlock();
    ASSERT_TRUE(WaitFor([&] { return looper->wakeups.load() == 5; }));
    // Five intervals of 10 ms, long enough for a sixth wakeup to show if the timer had not
    // stopped.
    snooze(50000);
    EXPECT_EQ(looper->wakeups.load(), 5);
    EXPECT_TRUE(looper->wakeupLocked.load());
    EXPECT_EQ(looper->finished.load(), 5); // after every Wakeup too

    BMessage keep('keep');
    keep.AddString("text", "still here");
    looper->PostMessage(&keep);
    // Five wakeups and this one message.
    ASSERT_TRUE(WaitFor([&] { return looper->finished.load() == 6; }));
    ASSERT_TRUE(looper->Lock());
    ASSERT_NE(looper->kept, nullptr);
    const char* text;
    EXPECT_EQ(looper->kept->FindString("text", &text), B_OK);
    EXPECT_STREQ(text, "still here");
    // The message was detached and no dispatch is running, so the looper has no current one.
    EXPECT_EQ(looper->CurrentMessage(), nullptr);
    looper->Quit();
}

TEST(Looper, AutolockAndInvoker)
{
    Recorder::Shared shared;
    Recorder* looper = new Recorder(&shared);
    looper->Run();
    {
        BAutolock lock(looper);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_TRUE(looper->IsLocked());
    }
    EXPECT_FALSE(looper->IsLocked());

    BInvoker invoker(new BMessage('invk'), looper);
    EXPECT_EQ(invoker.Command(), (uint32)'invk');
    bigtime_t before = system_time();
    ASSERT_EQ(invoker.Invoke(), B_OK);
    ASSERT_TRUE(WaitFor([&] { return shared.finished.load() == 1; }));
    // Check the fields with a looper of our own: the recorder keeps codes.
    class Keeper : public BLooper
    {
    public:
        BMessage got;
        std::atomic<bool> done{false};
        void MessageReceived(BMessage* m) override
        {
            // Copied before done is set: the test reads got once it sees the flag.
            got = *m;
            done = true;
        }
    };
    Keeper* keeper = new Keeper;
    keeper->Run();
    invoker.SetTarget(keeper);
    ASSERT_EQ(invoker.Invoke(), B_OK);
    ASSERT_TRUE(WaitFor([&] { return keeper->done.load(); }));
    ASSERT_TRUE(keeper->Lock());
    int64 when = 0;
    void* source = nullptr;
    EXPECT_EQ(keeper->got.what, (uint32)'invk');
    EXPECT_EQ(keeper->got.FindInt64("when", &when), B_OK);
    // The send time must not lie before the clock reading taken just ahead of the first Invoke.
    EXPECT_GE(when, before);
    EXPECT_EQ(keeper->got.FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, (void*)&invoker);
    keeper->Quit();

    BInvoker empty;
    EXPECT_EQ(empty.Invoke(), B_BAD_VALUE);

    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    // The cast settles which constructor a bare null would mean. With nothing to lock, the object
    // reports that it is not locked.
    BAutolock none(static_cast<BLooper*>(nullptr));
    EXPECT_FALSE(none.IsLocked());
}
