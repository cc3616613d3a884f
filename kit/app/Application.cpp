/*
 * Runs the application object: its messages are handled in the looper's own thread while the
 * thread that called Run() pumps main-thread work until that ends. The constructor takes the
 * command line and publishes the object through be_app and be_app_messenger; Run() then queues the
 * start messages, which DispatchMessage turns into calls of the virtual hooks. The list of windows
 * is separate, shared by the whole process and guarded by its own lock.
 */
#include "Application.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <AppDefs.h>
#include <Message.h>

#include "MainThread.h"
#include "MainThreadPrivate.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace
{

std::mutex gCommandLineLock;
bool gCommandLineSet = false;
std::vector<std::string> gCommandLine;

// A command line given through SetCommandLine wins, even an empty one, but only if it was set
// before the application is constructed. Otherwise the kernel's copy is split at its NUL bytes:
// "prog\0-v\0" gives "prog" and "-v", and empty arguments are kept.
std::vector<std::string> ReadCommandLine()
{
    {
        std::lock_guard<std::mutex> g(gCommandLineLock);
        if (gCommandLineSet)
            return gCommandLine;
    }
    std::vector<std::string> args;
    FILE* f = fopen("/proc/self/cmdline", "rb");
    if (f == nullptr)
        return args;
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        all.append(buffer, n);
    fclose(f);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::mutex gWindowsLock;
std::vector<BLooper*>& Windows()
{
    // Allocated once and never deleted, so windows can still unregister while static objects are
    // being destroyed.
    static auto* windows = new std::vector<BLooper*>;
    return *windows;
}

} // namespace

namespace kit
{

void register_window_looper(BLooper* window)
{
    if (window == nullptr)
        return;
    std::lock_guard<std::mutex> g(gWindowsLock);
    // Registering a window twice keeps one entry, so a single unregister is enough to remove it.
    if (std::find(Windows().begin(), Windows().end(), window) == Windows().end())
        Windows().push_back(window);
}

void unregister_window_looper(BLooper* window)
{
    std::lock_guard<std::mutex> g(gWindowsLock);
    auto& w = Windows();
    w.erase(std::remove(w.begin(), w.end(), window), w.end());
}

} // namespace kit

BApplication::BApplication(const char* signature) : BApplication(signature, nullptr) {}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper("application"), fSignature(signature ? signature : "")
{
    fDeleteOnQuit = false;
    // 12 is the length of "application/". A bad signature only sets the status; the object is
    // still built and published.
    if (signature == nullptr || fSignature.compare(0, 12, "application/") != 0)
        fInitStatus = B_BAD_VALUE;
    fArgs = ReadCommandLine();
    be_app = this;
    be_app_messenger = BMessenger(this);
    kit::main_thread_reset();
    if (error)
        *error = fInitStatus;
}

BApplication::~BApplication()
{
    // Only the object that be_app still points to clears it; a later application stays published.
    if (be_app == this) {
        be_app = nullptr;
        be_app_messenger = BMessenger();
    }
}

void BApplication::SetCommandLine(int argc, const char* const* argv)
{
    std::lock_guard<std::mutex> g(gCommandLineLock);
    gCommandLine.clear();
    for (int i = 0; i < argc; i++)
        gCommandLine.push_back(argv[i] ? argv[i] : "");
    gCommandLineSet = true;
}

thread_id BApplication::Run()
{
    if (Thread() >= 0)
        return B_ALREADY_RUNNING;
    kit::main_thread_begin();
    // Ahead of anything posted before Run(): the command line, then
    // B_READY_TO_RUN.
    fQueue->_AddFront(new BMessage(B_READY_TO_RUN));
    // The first argument is the program itself, so a lone one sends no message. Being put in front
    // last, the arguments arrive before B_READY_TO_RUN.
    if (fArgs.size() > 1) {
        BMessage* argv = new BMessage(B_ARGV_RECEIVED);
        argv->AddInt32("argc", (int32)fArgs.size());
        for (const std::string& a : fArgs)
            argv->AddString("argv", a.c_str());
        fQueue->_AddFront(argv);
    }
    thread_id t = BLooper::Run();
    if (t < 0) {
        kit::main_thread_end();
        return t;
    }
    // Blocks here until the pump reports the end; the looper's thread is then waited for, so it
    // has finished before Run() returns.
    while (kit::main_thread_pump(B_INFINITE_TIMEOUT)) {
    }
    wait_for_thread(t, nullptr);
    kit::main_thread_end();
    return t;
}

void BApplication::Quit()
{
    BLooper::Quit();
}

bool BApplication::QuitRequested()
{
    return true;
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (handler == this) {
        switch (message->what) {
        case B_ARGV_RECEIVED: {
            std::vector<std::string> args;
            const char* a;
            for (int32 i = 0; message->FindString("argv", i, &a) == B_OK; i++)
                args.push_back(a);
            std::vector<char*> argv;
            // Pointers are taken only once args is complete, as growing it could move the strings.
            // They are writable but last only for the call, and the closing null is not counted in
            // argc.
            for (std::string& s : args)
                argv.push_back(&s[0]);
            argv.push_back(nullptr);
            ArgvReceived((int32)args.size(), argv.data());
            return;
        }
        case B_READY_TO_RUN:
            ReadyToRun();
            fReadyToRunDone.store(true);
            return;
        case B_ABOUT_REQUESTED:
            AboutRequested();
            return;
        case B_REFS_RECEIVED:
            RefsReceived(message);
            return;
        case B_PULSE:
            Pulse();
            return;
        default:
            break;
        }
    }
    BLooper::DispatchMessage(message, handler);
}

void BApplication::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

void BApplication::ArgvReceived(int32, char**) {}
void BApplication::ReadyToRun() {}
void BApplication::AboutRequested() {}
void BApplication::RefsReceived(BMessage*) {}
void BApplication::Pulse() {}

int32 BApplication::CountWindows() const
{
    std::lock_guard<std::mutex> g(gWindowsLock);
    return (int32)Windows().size();
}

BLooper* BApplication::WindowAt(int32 index) const
{
    std::lock_guard<std::mutex> g(gWindowsLock);
    // The index is checked under the lock because windows may have gone since the caller's
    // CountWindows(); a stale index gives null.
    if (index < 0 || index >= (int32)Windows().size())
        return nullptr;
    return Windows()[index];
}
