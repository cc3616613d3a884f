#include "Roster.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Message.h>

extern char** environ;

namespace
{

const BRoster gRoster;

// One small thread per child waits for exactly that pid, so the kit never
// takes the exit status of a child it did not start (popen's, say).
void Reap(pid_t pid)
{
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

const BRoster* be_roster = &gRoster;

status_t BRoster::Launch(const char* path, int argc, const char* const* args, team_id* team) const
{
    if (team)
        *team = -1;
    if (path == nullptr || argc < 0 || (argc > 0 && args == nullptr))
        return B_BAD_VALUE;
    // Only paths: a MIME type would need an application database.
    if (strchr(path, '/') == nullptr)
        return B_LAUNCH_FAILED_APP_NOT_FOUND;
    struct stat st;
    if (stat(path, &st) != 0)
        return B_LAUNCH_FAILED_APP_NOT_FOUND;
    if (!S_ISREG(st.st_mode) || access(path, X_OK) != 0)
        return B_LAUNCH_FAILED_EXECUTABLE;

    std::vector<char*> argv;
    std::vector<std::string> copies;
    copies.reserve(argc + 1);
    copies.emplace_back(path);
    for (int i = 0; i < argc; i++)
        copies.emplace_back(args[i] ? args[i] : "");
    for (std::string& s : copies)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // The child gets only standard input, output and error: no sockets or
    // settings files of ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    // We may ignore SIGPIPE for our sockets; the child must not inherit that.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid;
    int err = posix_spawn(&pid, path, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        return err == ENOENT ? B_LAUNCH_FAILED_APP_NOT_FOUND : B_LAUNCH_FAILED;
    Reap(pid);
    if (team)
        *team = (team_id)pid;
    return B_OK;
}

status_t BRoster::Launch(const entry_ref* ref, int argc, const char* const* args,
                         team_id* team) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    return Launch(ref->path.c_str(), argc, args, team);
}

status_t BRoster::Launch(const char* path, BMessage*, team_id* team) const
{
    return Launch(path, 0, nullptr, team);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage*, team_id* team) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    return Launch(ref->path.c_str(), 0, nullptr, team);
}
