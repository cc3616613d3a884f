// The pieces of the alarm actions that need no window: the saved file's
// name, the never-overwrite save, and the command with its quoted file.
#pragma once

#include <Path.h>
#include <String.h>

namespace alarm_actions {

// The stem and the extension of the file named by a URL (query included).
BString BaseName(const char* url);
BString Ext(const char* url);

// The path in single quotes, each ' written as '\''; the shell then hands
// every byte to the command literally, as one word.
BString ShellQuote(const char* path);

// Saves data as folder/stem_stamp.ext, or stem_stamp[n].ext for the first
// n in 1..999 that does not exist yet. savedPath ends as the last name
// tried, also when nothing could be saved. Returns B_OK when a file was
// written.
status_t SaveFrame(const char* folder, const char* url, const char* stamp, const void* data,
                   size_t size, BPath* savedPath);

// The command with every "{FILE}" replaced by a space and, when a file was
// saved, its quoted path.
BString Command(const char* command, bool withFile, const char* savedPath);

// Starts "/bin/sh -c command" without waiting. B_ENTRY_NOT_FOUND when the
// shell cannot be looked up.
status_t RunCommand(const char* command);

} // namespace alarm_actions
