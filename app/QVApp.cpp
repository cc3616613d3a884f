#include "QVApp.h"

#include <Alert.h>
#include <Beep.h>
#include <OS.h>

#include "QVWin.h"

vesk::Settings* QVApp::fSettings = NULL;

QVApp::QVApp()
    : BApplication("application/x-vnd.Veskorin-Quorvel"), fWindow(NULL),
      fWindowGone(create_sem(0, "main window gone"))
{
}

QVApp::~QVApp()
{
    delete_sem(fWindowGone);
    delete fSettings; // writes the file once more
    fSettings = NULL;
}

void QVApp::MessageReceived(BMessage* message) { BApplication::MessageReceived(message); }

void QVApp::ArgvReceived(int32 argc, char** argv)
{
    if (argc > 1)
        fInstanceName = argv[1];
}

void QVApp::ReadyToRun()
{
    add_system_beep_event("Quorvel", 0);
    BString title("Quorvel");
    fSettingsName = "Quorvel";
    if (fInstanceName.Length() > 0) {
        title << " - " << fInstanceName;
        fSettingsName << "-" << fInstanceName;
    }
    fSettings = new vesk::Settings(fSettingsName.String(), true);
    fWindow = new QVWin(title.String());
    fWindowMessenger = BMessenger(fWindow);
}

bool QVApp::QuitRequested()
{
    if (fWindow != NULL) {
        if (fWindowMessenger.LockTarget()) {
            fWindow->Quit(); // waits until the window is gone
        } else {
            // The window closed by itself and is being destroyed: it still
            // writes the settings and stops the worker, so the store must
            // outlive it. Its destructor ends promptly in every state.
            acquire_sem_etc(fWindowGone, 1, B_RELATIVE_TIMEOUT, 10000000);
        }
    }
    fWindow = NULL;
    return true;
}

void QVApp::WindowDestroyed() { release_sem(fWindowGone); }

void QVApp::AboutRequested()
{
    BAlert* alert = new BAlert("",
                               "Quorvel\n\nWatches a web camera and raises an alarm when the "
                               "picture changes.\nWritten by the Quorvel developers.",
                               "Wheee", NULL, NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->Go();
}
