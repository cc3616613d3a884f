// The alarm actions of one instance, in order: the sound, the saved frame,
// the command and the desktop notification, each as its setting says. Runs
// in the watcher's thread. Each failure is said once, where the user looks
// (a note for the window) and as one line on standard error; it is said
// again only when its reason changes or after the action has worked.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <String.h>

#include "AlarmActions.h"
#include "AutoPtr.h"
#include "FailureNotes.h"
#include "Settings_.h"

// What the window is told: a kind of failure and its text ("" once that
// action works again).
struct AlarmNote {
    int32 kind;
    BString text;
};

struct AlarmEvent {
    BString url;
    BString stamp; // the fetch's start, "%y%m%d-%H%M%S"
    time_t when = 0;
    const void* data = nullptr; // the frame's bytes as fetched
    size_t size = 0;
    vesk::AutoPtr<BBitmap> frame; // for the notification's thumbnail
};

class AlarmRunner
{
public:
    // The window's title ("Quorvel - garden"): the notification names it.
    void SetTitle(const char* title) { fTitle = title; }

    void Run(vesk::Settings* settings, const AlarmEvent& alarm, std::vector<AlarmNote>* notes);
    // What has ended since: the sound's outcome, the command's exit.
    void Check(std::vector<AlarmNote>* notes);

    // For tests: how long a notification may wait for the server.
    static const bigtime_t kNotifyTimeout = 1500000;

private:
    void _Failed(FailureNotes::Kind kind, const BString& text, const std::string& line,
                 std::vector<AlarmNote>* notes);
    void _Worked(FailureNotes::Kind kind, std::vector<AlarmNote>* notes);

    FailureNotes fNotes;
    alarm_actions::CommandRunner fCommand;
    BString fTitle = "Quorvel";
    int32 fBeepsSeen = -1;
    bool fBeepAsked = false;
};
