/*
 * Finds a well-known folder from the environment or the home folder, creates it if asked, and
 * hands the text to BPath. Failures after the null check leave path unset, so that it never keeps
 * an earlier result.
 */
#include "FindDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <Directory.h>
#include <Path.h>

#include "PathText.h"

using storage_private::home_folder;

namespace {

// An environment folder counts only when it is an absolute path, as the
// XDG rules say; a relative one would depend on the current folder.
const char* absolute_env(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// The XDG folder named by variable, else home plus fallback.
bool user_folder(const char* variable, const char* fallback, std::string* folder)
{
    // With XDG_CACHE_HOME unset and the home folder "/home/u", the fallback "/.cache" gives
    // "/home/u/.cache"; fallback must therefore start with a slash.
    if (const char* env = absolute_env(variable)) {
        *folder = env;
        return true;
    }
    std::string home;
    if (!home_folder(&home))
        return false;
    *folder = home + fallback;
    return true;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume*)
{
    if (path == nullptr) {
        errno = EINVAL;
        return B_BAD_VALUE;
    }
    std::string folder;
    bool found = false;
    switch (which) {
    case B_USER_DIRECTORY:
        found = home_folder(&folder);
        break;
    case B_USER_SETTINGS_DIRECTORY:
        found = user_folder("XDG_CONFIG_HOME", "/.config", &folder);
        break;
    case B_USER_DATA_DIRECTORY:
        found = user_folder("XDG_DATA_HOME", "/.local/share", &folder);
        break;
    case B_USER_CACHE_DIRECTORY:
        found = user_folder("XDG_CACHE_HOME", "/.cache", &folder);
        break;
    case B_SYSTEM_TEMP_DIRECTORY:
        // "/tmp" is the last resort, so this case cannot fail to find a folder.
        folder = absolute_env("TMPDIR") ? absolute_env("TMPDIR") : "/tmp";
        found = true;
        break;
    default:
        path->Unset();
        errno = EINVAL;
        return B_BAD_VALUE;
    }
    if (!found) {
        path->Unset();
        // home_folder reports failure by its result alone, so errno is set here for callers that
        // print it.
        errno = ENOENT;
        return B_ENTRY_NOT_FOUND;
    }
    if (createIt) {
        // Done before path is set, so a folder that could not be made is not reported as found.
        status_t err = create_directory(folder.c_str(), 0700);
        if (err != B_OK) {
            path->Unset();
            return err;
        }
    }
    return path->SetTo(folder.c_str());
}
