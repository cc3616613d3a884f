#include <csignal>
#include <pthread.h>

#include <AppDefs.h>

#include "QVApp.h"

namespace {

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
        if (sigwait(&set, &sig) == 0 && be_app != NULL)
            be_app->PostMessage(B_QUIT_REQUESTED);
    }
    return NULL;
}

} // namespace

int main()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, NULL); // every later thread inherits this
    pthread_t waiter;
    pthread_create(&waiter, NULL, SignalWaiter, NULL);
    pthread_detach(waiter);

    QVApp* app = new QVApp();
    app->Run();
    delete app;
    return 0;
}
