// BApplication: start-up order, the main thread, quitting, a second run.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Application.h>
#include <MainThread.h>
#include <Message.h>

namespace
{

// The hooks append to events and args while the test's own thread reads them, so both vectors are
// guarded by lock. The atomics can be polled without it.
class TestApp : public BApplication
{
public:
    TestApp() : BApplication("application/x-vnd.test-app") {}

    std::mutex lock;
    std::vector<std::string> events;
    std::vector<std::string> args;
    // -1 means not recorded yet, which is why the test waits for a value of at least 0.
    std::atomic<thread_id> appThread{-1};
    std::atomic<thread_id> mainFnThread{-1};
    std::atomic<bool> mainFnInMain{false};
    std::atomic<bool> readyRan{false};
    std::atomic<bool> allowQuit{true};

    void Note(const std::string& e)
    {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(e);
    }
    void ArgvReceived(int32 argc, char** argv) override
    {
        // Note takes the same non-recursive mutex, so it has to finish before the guard below is
        // taken; the other order would deadlock.
        Note("argv");
        std::lock_guard<std::mutex> g(lock);
        for (int32 i = 0; i < argc; i++)
            args.push_back(argv[i]);
    }
    void ReadyToRun() override
    {
        Note("ready");
        appThread = find_thread(nullptr);
        kit::run_in_main_thread([this] {
            mainFnThread = find_thread(nullptr);
            mainFnInMain = kit::in_main_thread();
        });
        // Set last, so a test that sees it true also finds "ready" in events and appThread filled
        // in.
        readyRan = true;
    }
    void AboutRequested() override { Note("about"); }
    void MessageReceived(BMessage* m) override
    {
        if (m->what == 'ping')
            Note("ping");
        else
            BApplication::MessageReceived(m);
    }
    bool QuitRequested() override
    {
        // Noted before the answer, so a refused request leaves its trace too.
        Note("quit?");
        return allowQuit.load();
    }
};

// Polls about once a millisecond; the timeout is in microseconds, so the default is 5 seconds. The
// condition is tested before the deadline, hence at least once even with a timeout of 0. It runs
// in the caller's thread and must take any lock it needs.
template <typename F> bool WaitFor(F cond, bigtime_t timeout = 5000000)
{
    bigtime_t end = system_time() + timeout;
    while (!cond()) {
        if (system_time() > end)
            return false;
        snooze(1000);
    }
    return true;
}

} // namespace

TEST(Application, StartsWithTheCommandLineRunsMainThreadWorkAndQuits)
{
    const char* argv[] = {"quorvel", "garden", "two words", ""};
    BApplication::SetCommandLine(4, argv);
    // On the heap, so that the test can delete it and then check that be_app is cleared.
    TestApp* app = new TestApp;
    EXPECT_EQ(app->InitCheck(), B_OK);
    EXPECT_EQ(be_app, app);
    app->PostMessage('ping'); // posted before Run: comes after start-up

    std::atomic<thread_id> runThread{-1};
    std::atomic<bool> returned{false};
    // The thread that calls Run counts as the main thread, not the one running the test; the
    // checks below compare against its id.
    std::thread main([&] {
        runThread = find_thread(nullptr);
        app->Run();
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return app->readyRan.load() && app->mainFnThread.load() >= 0; }));
    EXPECT_EQ(app->mainFnThread.load(), runThread.load());
    EXPECT_TRUE(app->mainFnInMain.load());
    EXPECT_NE(app->appThread.load(), runThread.load());
    EXPECT_FALSE(kit::in_main_thread());

    ASSERT_EQ(be_app_messenger.SendMessage(B_ABOUT_REQUESTED), B_OK);
    ASSERT_EQ(be_app_messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    main.join();
    EXPECT_TRUE(returned.load());
    {
        std::lock_guard<std::mutex> g(app->lock);
        EXPECT_EQ(app->events,
                  (std::vector<std::string>{"argv", "ready", "ping", "about", "quit?"}));
        EXPECT_EQ(app->args, (std::vector<std::string>{"quorvel", "garden", "two words", ""}));
    }
    EXPECT_FALSE(be_app_messenger.IsValid()); // the loop is over
    EXPECT_FALSE(kit::main_thread_pump(0));
    delete app;
    EXPECT_EQ(be_app, nullptr);
}

TEST(Application, RefusedQuitKeepsRunningAndQuitFromAnotherThreadEndsRun)
{
    const char* argv[] = {"quorvel"};
    BApplication::SetCommandLine(1, argv);
    TestApp app;
    // Set before the loop starts, so the first quit request already meets the refusal.
    app.allowQuit = false;
    std::thread main([&] { app.Run(); });
    ASSERT_TRUE(WaitFor([&] { return app.readyRan.load(); }));
    ASSERT_EQ(be_app_messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    // Sent after the refused quit: its arrival as the third event, after "ready" and "quit?",
    // proves that the loop went on.
    ASSERT_EQ(be_app_messenger.SendMessage('ping'), B_OK);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(app.lock);
        return app.events.size() == 3;
    }));
    EXPECT_TRUE(be_app_messenger.IsValid());

    // Functions queued from any thread run in the main thread, in order.
    std::mutex orderLock;
    std::vector<int> order;
    // i is copied because each function may run after its loop pass has ended; order and orderLock
    // are references, kept alive by the wait below.
    for (int i = 0; i < 3; i++)
        kit::run_in_main_thread([&, i] {
            std::lock_guard<std::mutex> g(orderLock);
            order.push_back(i);
        });
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(orderLock);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    // Quit must be called with the looper locked. It does not ask QuitRequested, so it ends Run
    // although allowQuit is still false, and "quit?" appears only once in the events.
    ASSERT_TRUE(app.Lock());
    app.Quit();
    main.join();
    std::lock_guard<std::mutex> g(app.lock);
    // No arguments beyond the program name: no ArgvReceived.
    EXPECT_EQ(app.events, (std::vector<std::string>{"ready", "quit?", "ping"}));
}
