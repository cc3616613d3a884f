#include <Diagnostics.h>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include <AppDefs.h>
#include <DisplayBackend.h>

#include "CommandLine.h"
#include "QVApp.h"
#include "QVIdentity.h"

namespace {

// The application as the signal thread may reach it: set once it exists,
// cleared before it is deleted.
std::mutex gAppLock;
BApplication* gApp = NULL;
bool gAppGone = false;

// SIGINT and SIGTERM become a quit request, so that the settings are written
// and the worker is stopped as when the window is closed.
void* SignalWaiter(void*)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    for (;;) {
        int sig;
        if (sigwait(&set, &sig) != 0)
            continue;
        // A signal that comes before the application exists is kept until
        // it does, rather than lost; one after it is gone is dropped.
        for (;;) {
            std::lock_guard<std::mutex> guard(gAppLock);
            if (gApp != NULL) {
                gApp->PostMessage(B_QUIT_REQUESTED);
                break;
            }
            if (gAppGone)
                break;
            usleep(10000);
        }
    }
    return NULL;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: --help, --version and a refused name never
    // make a window or a file.
    int status = command_line::Report(command_line::Parse(argc, argv));
    if (status >= 0)
        return status;

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, NULL); // every later thread inherits this
    pthread_t waiter;
    pthread_create(&waiter, NULL, SignalWaiter, NULL);
    pthread_detach(waiter);

    // No screen, no program: say so and leave before anything is made
    // (QV_DISPLAY=headless asks for the in-memory one).
    QVTellKitIdentity();
    std::string why;
    if (kit::open_display(&why) != B_OK) {
        Diagnose("quorvel: cannot open display: %s\n", why.c_str());
        return 1;
    }

    QVApp* app = new QVApp();
    {
        std::lock_guard<std::mutex> guard(gAppLock);
        gApp = app;
    }
    app->Run();
    status = app->ExitStatus();
    {
        std::lock_guard<std::mutex> guard(gAppLock);
        gApp = NULL;
        gAppGone = true;
    }
    delete app;
    return status;
}
