#include "Beep.h"

#include <cstdio>

#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <AppIdentity.h>

#include "BeepPlayer.h"
#include "BeepPrivate.h"
#include "SoundMapping.h"

using namespace kit::media;

namespace
{

bool readable(const std::string& path)
{
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

// Events registered by this process. One whose line could not be written
// (a settings folder that cannot be written) still sounds, with the
// default sound, rather than leaving an alarm silent.
std::mutex gRegisteredLock;
std::set<std::string> gRegistered;

bool registered_here(const char* name)
{
    std::lock_guard<std::mutex> lock(gRegisteredLock);
    return gRegistered.count(name) != 0;
}

bool valid_event_name(const char* name)
{
    return name != nullptr && name[0] != '\0' && strpbrk(name, "=\n\r#") == nullptr &&
           name[0] != ' ' && name[strlen(name) - 1] != ' ';
}

} // namespace

namespace kit
{
namespace media
{

std::string default_sound_path()
{
    kit::AppIdentity identity = kit::app_identity();
    if (identity.soundFile.empty())
        return std::string();
    // An installed program finds its data next to its own folder.
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
        exe[n] = '\0';
        std::string folder(exe);
        folder.erase(folder.rfind('/'));
        std::string installed =
            folder + "/../share/" + identity.configFolder + "/sounds/" + identity.soundFile;
        char resolved[PATH_MAX];
        if (readable(installed) && realpath(installed.c_str(), resolved) != nullptr)
            return resolved;
    }
    std::string source = identity.dataFolder + "/sounds/" + identity.soundFile;
    if (!identity.dataFolder.empty() && readable(source))
        return source;
    return std::string();
}

std::string sound_mapping_path()
{
    return mapping_file_path();
}

BeepReport beep_report()
{
    return BeepPlayer::Get().Report();
}

bool wait_for_beeps(bigtime_t timeout)
{
    return BeepPlayer::Get().WaitIdle(timeout);
}

} // namespace media
} // namespace kit

status_t add_system_beep_event(const char* name, uint32)
{
    if (!valid_event_name(name))
        return B_BAD_VALUE;
    {
        std::lock_guard<std::mutex> lock(gRegisteredLock);
        gRegistered.insert(name);
    }
    // Without a default sound a new line could only silence the event.
    std::string sound = default_sound_path();
    std::string existing;
    if (sound.empty() && find_sound_for_event(name, &existing) != B_OK)
        return B_ENTRY_NOT_FOUND;
    return add_event_line(name, sound);
}

status_t system_beep(const char* eventName)
{
    std::string file;
    if (eventName == nullptr) {
        file = default_sound_path();
    } else {
        status_t status = find_sound_for_event(eventName, &file);
        if (status != B_OK && !registered_here(eventName))
            return status;
        if (status != B_OK)
            file = default_sound_path();
        // A mapping whose file has gone (a moved build folder, a deleted
        // file) still sounds the alarm, with the default sound.
        if (!file.empty() && !readable(file))
            file = default_sound_path();
    }
    if (file.empty())
        return B_OK; // silenced, or no sound at all: quietly nothing
    BeepPlayer::Get().Play(eventName != nullptr ? eventName : "", file);
    return B_OK;
}

status_t beep()
{
    return system_beep(nullptr);
}

status_t last_beep_outcome(char* reason, size_t size, int32* sequence)
{
    kit::media::BeepReport report = kit::media::beep_report();
    if (sequence != nullptr)
        *sequence = report.ended;
    if (reason != nullptr && size > 0)
        snprintf(reason, size, "%s", report.lastOutcome.c_str());
    const std::string& outcome = report.lastOutcome;
    if (outcome.rfind("no audio", 0) == 0)
        return B_NO_INIT;
    if (outcome.rfind("unreadable", 0) == 0)
        return B_IO_ERROR;
    return B_OK;
}
