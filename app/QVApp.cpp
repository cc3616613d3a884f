#include "QVApp.h"

#include <Diagnostics.h>
#include <Alert.h>
#include <Beep.h>
#include <FindDirectory.h>
#include <OS.h>
#include <Path.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "QVIdentity.h"
#include "QVWin.h"

vesk::Settings* QVApp::fSettings = NULL;

QVApp::QVApp()
    : BApplication("application/x-vnd.Veskorin-Quorvel"), fWindow(NULL),
      fWindowGone(create_sem(0, "main window gone"))
{
    QVTellKitIdentity();
}

QVApp::~QVApp()
{
    delete_sem(fWindowGone);
    delete fSettings; // writes the file once more
    fSettings = NULL;
}

namespace {

const uint32 kActivateWindow = 'actv';

// The settings file's full path, links in the folder resolved: what two
// starts must not share.
std::string SettingsKey(const char* name)
{
    BPath folder;
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &folder) != B_OK)
        return name;
    char real[PATH_MAX];
    std::string path = realpath(folder.Path(), real) != NULL ? real : folder.Path();
    return path + "/" + name;
}

} // namespace

void QVApp::MessageReceived(BMessage* message)
{
    if (message->what == kActivateWindow) {
        // A second start of this instance: show the user the one running.
        if (fWindow != NULL && fWindowMessenger.LockTarget()) {
            if (fWindow.load()->IsMinimized())
                fWindow.load()->Minimize(false);
            fWindow.load()->Activate(true);
            fWindow.load()->Unlock();
        }
        return;
    }
    BApplication::MessageReceived(message);
}

void QVApp::ArgvReceived(int32 argc, char** argv)
{
    fCommandLine = command_line::Parse(argc, argv);
    if (fCommandLine.action == command_line::kRun)
        fInstanceName = fCommandLine.instance;
}

void QVApp::ReadyToRun()
{
    // main() has checked the command line before anything was opened; an
    // application made without it checks it here, before any file.
    if (fCommandLine.action != command_line::kRun) {
        fExitStatus = command_line::Report(fCommandLine);
        PostMessage(B_QUIT_REQUESTED);
        return;
    }
    BString title("Quorvel");
    fSettingsName = "Quorvel";
    if (fInstanceName.Length() > 0) {
        title << " - " << fInstanceName;
        fSettingsName << "-" << fInstanceName;
    }

    // Two programs on one settings file would each write their own over
    // the other's: a second start hands over to the first.
    long other = -1;
    InstanceLock::Result claim = fInstanceLock.Claim(
        SettingsKey(fSettingsName.String()),
        [this] { PostMessage(kActivateWindow); }, &other);
    if (claim == InstanceLock::kRunning) {
        BString name = fInstanceName.Length() > 0 ? fInstanceName : BString("Quorvel");
        if (other > 0)
            Diagnose("Quorvel: \"%s\" is already running (pid %ld); its window is "
                     "brought to the front\n",
                     name.String(), other);
        else
            Diagnose("Quorvel: \"%s\" is already running; its window is brought to the "
                     "front\n",
                     name.String());
        PostMessage(B_QUIT_REQUESTED);
        return;
    }
    if (claim == InstanceLock::kUnavailable)
        Diagnose("Quorvel: cannot tell whether this instance runs already; starting\n");

    add_system_beep_event("Quorvel", 0);
    fSettings = new vesk::Settings(fSettingsName.String(), true);
    // A crash or a kill then loses nothing the user set.
    fSettings->WriteChangesWithin(300000);
    fWindow = new QVWin(title.String(), fSettings);
    fWindowMessenger = BMessenger(fWindow.load());
}

bool QVApp::QuitRequested()
{
    if (fWindow != NULL) {
        if (fWindowMessenger.LockTarget()) {
            fWindow.load()->Quit(); // waits until the window is gone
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
