// The pieces of the alarm actions that need no window: the saved file's
// name, the never-overwrite save, and the command with its quoted file.
#pragma once

#include <Path.h>
#include <AppDefs.h>
#include <OS.h>
#include <String.h>

namespace alarm_actions
{

// The stem and the extension of the file named by a URL (query included).
BString BaseName(const char* url);
BString Ext(const char* url);

// The path in single quotes, each ' written as '\''; the shell then hands
// every byte to the command literally, as one word.
BString ShellQuote(const char* path);

// Saves data as folder/stem_stamp.ext, or stem_stamp[n].ext for the first
// n in 1..999 that does not exist yet. The bytes go to a hidden temporary
// file first, which is then renamed to its name without replacing anything:
// a reader never sees half a frame, and a failed or short write (a full
// disk) leaves nothing behind. Returns B_OK when the whole frame was
// saved, savedPath naming it; otherwise the error, with the system's reason
// in *why, and savedPath is the last name tried.
status_t SaveFrame(const char* folder, const char* url, const char* stamp, const void* data,
                   size_t size, BPath* savedPath, BString* why = nullptr);

// The command with every "{FILE}" replaced by a space and, when a file was
// saved, its quoted path.
BString Command(const char* command, bool withFile, const char* savedPath);

// Starts "/bin/sh -c command" without waiting. B_ENTRY_NOT_FOUND when the
// shell cannot be looked up, another error when it cannot be started.
// team, when given, receives the shell's pid.
status_t RunCommand(const char* command, team_id* team = nullptr);

// The alarm command of one instance: at most one runs at a time, however
// long it takes (an image viewer left open, a slow upload).
class CommandRunner
{
public:
    enum Outcome {
        kStarted,
        kBusy,        // the previous one still runs; nothing was started
        kCannotStart, // see why
    };
    Outcome Run(const char* command, BString* why);
    // True once for each command that has ended, with *unstarted true when
    // its shell said it could not find or execute it (status 126 or 127),
    // and why.
    bool Ended(bool* unstarted, BString* why);
    bool Running() const;

private:
    team_id fTeam = -1;
    bool fLookedAt = true;
};

} // namespace alarm_actions
