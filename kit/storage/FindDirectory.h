// Well-known folders of the user and the system.
#pragma once

#include <SupportDefs.h>

class BPath;
class BVolume;

enum directory_which {
    B_USER_DIRECTORY = 3000,    // the home folder
    B_USER_SETTINGS_DIRECTORY,  // $XDG_CONFIG_HOME, else ~/.config
    B_USER_DATA_DIRECTORY,      // $XDG_DATA_HOME, else ~/.local/share
    B_USER_CACHE_DIRECTORY,     // $XDG_CACHE_HOME, else ~/.cache
    B_SYSTEM_TEMP_DIRECTORY,    // $TMPDIR, else /tmp
};

// Sets path to the folder. With createIt, missing folders are made (mode
// 0700). The volume is ignored: Linux has one tree. On failure errno tells
// why, for a caller that prints strerror(errno).
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
                        BVolume* volume = NULL);
