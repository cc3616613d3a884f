// The application object: names the instance, owns the settings store and
// the main window.
#pragma once

#include <atomic>

#include <Application.h>
#include <Messenger.h>
#include <OS.h>
#include <String.h>

#include "CommandLine.h"
#include "InstanceLock.h"
#include "Settings_.h"

class QVWin;

class QVApp : public BApplication {
public:
    QVApp();
    ~QVApp() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void AboutRequested() override;

    static vesk::Settings* fSettings;

    // The settings file name of the running instance ("Quorvel", "Quorvel-NAME").
    const BString& SettingsName() const { return fSettingsName; }
    QVWin* Window() const { return fWindow; }
    // Called by the main window at the end of its destruction.
    void WindowDestroyed();
    // What main returns: 0, or 2 for a command line that was refused.
    int ExitStatus() const { return fExitStatus; }

private:
    // Read by tests from their own thread while the application sets it.
    std::atomic<QVWin*> fWindow;
    // The window deletes itself when it closes; the application reaches it
    // only through this messenger, which knows when it is gone.
    BMessenger fWindowMessenger;
    BString fInstanceName;
    BString fSettingsName;
    sem_id fWindowGone;
    command_line::Parsed fCommandLine;
    int fExitStatus = 0;
    InstanceLock fInstanceLock;
};
