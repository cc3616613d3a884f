// BApplication: the program's looper. Run() is called in the main thread
// and returns when the application quits; the application's own messages
// (B_ARGV_RECEIVED, B_READY_TO_RUN, B_ABOUT_REQUESTED, B_QUIT_REQUESTED...)
// are handled in a looper thread of its own, while the main thread serves
// the functions queued with kit::run_in_main_thread (MainThread.h).
// Unlike other loopers the application is not deleted when it quits: its
// creator (main) owns it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <Looper.h>
#include <Messenger.h>

class BApplication : public BLooper
{
public:
    explicit BApplication(const char* signature);
    BApplication(const char* signature, status_t* error);
    virtual ~BApplication();

    status_t InitCheck() const { return fInitStatus; }
    const char* Signature() const { return fSignature.c_str(); }

    // Starts the looper thread, queues B_ARGV_RECEIVED (only when there are
    // arguments beyond the program name, as on the platform) and
    // B_READY_TO_RUN ahead of anything else, pumps the main thread until
    // the application quits, waits for the looper thread and returns its id.
    thread_id Run() override;
    // From the application's thread: the loop ends after the current
    // message. From another thread: ends the loop and waits for it. Never
    // call it from the main thread while windows still need the display;
    // post B_QUIT_REQUESTED instead.
    void Quit() override;
    bool QuitRequested() override; // true

    virtual void ArgvReceived(int32 argc, char** argv);
    virtual void ReadyToRun();
    virtual void AboutRequested();
    virtual void RefsReceived(BMessage* message);
    virtual void Pulse();
    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    bool IsLaunching() const { return !fReadyToRunDone.load(); }
    // The windows that registered (see kit::register_window_looper).
    int32 CountWindows() const;
    BLooper* WindowAt(int32 index) const;

    // Sets the command line the next BApplication reads (instead of
    // /proc/self/cmdline). argv[0] is the program name.
    static void SetCommandLine(int argc, const char* const* argv);

private:
    std::string fSignature;
    status_t fInitStatus = B_OK;
    std::atomic<bool> fReadyToRunDone{false};
    std::vector<std::string> fArgs;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

namespace kit
{
// Windows register themselves so that the application can count them.
void register_window_looper(BLooper* window);
void unregister_window_looper(BLooper* window);
} // namespace kit
