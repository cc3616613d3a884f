// BRoster: starting programs.
#pragma once

#include <AppDefs.h>
#include <OS.h>
#include <EntryRef.h>

class BMessage;

class BRoster
{
public:
    BRoster() = default;

    // Starts the program at path (absolute, or containing a '/') as a child
    // process with argv = { path, args[0..argc-1] } and returns without
    // waiting for it; the kit reaps it when it ends. The child inherits no
    // descriptor above 2 and default signal handling. A MIME type is
    // refused with B_LAUNCH_FAILED_APP_NOT_FOUND (there is no database).
    // team, when given, receives the child's pid.
    status_t Launch(const char* path, int argc, const char* const* args,
                    team_id* team = nullptr) const;
    status_t Launch(const entry_ref* ref, int argc, const char* const* args,
                    team_id* team = nullptr) const;
    status_t Launch(const char* path, BMessage* initialMessage = nullptr,
                    team_id* team = nullptr) const;
    status_t Launch(const entry_ref* ref, const BMessage* initialMessage = nullptr,
                    team_id* team = nullptr) const;

    // True while a child that Launch started has not ended. All children
    // are reaped by one thread of the kit, whatever their number.
    bool IsRunning(team_id team) const;
    // Waits until that child has ended and is reaped; false on time-out.
    bool WaitForExit(team_id team, bigtime_t timeout) const;
    // The exit status of an ended child (128 + the signal's number for one
    // killed by a signal), while it is among the last 64 that ended.
    bool GetExitStatus(team_id team, int* status) const;
};

extern const BRoster* be_roster;
