/*
 * Starts programs with posix_spawn and hands each child's pid to one background thread that reaps
 * it. Launch checks its arguments and the file, sets up argv and the child's signals and
 * descriptors, spawns, then registers the pid with the Reaper. The query methods only read the
 * Reaper's tables under its lock, so they know just the pids Launch registered. A child whose
 * status was collected moves from the running map to the ended list in one locked step, so a
 * caller that sees it gone can already read its status.
 */
#include "Roster.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Message.h>

extern char** environ;

namespace
{

const BRoster gRoster;

// One thread for every child: it waits on a pidfd per child (and a pipe
// that says a child was added) and reaps each one as it ends. It waits
// for exactly our pids, so the kit never takes the exit status of a child
// it did not start (popen's, say). Made on first use and never destroyed:
// a child may end while the process exits.
class Reaper
{
public:
    static Reaper& Get()
    {
        // The language makes this initialisation thread-safe, so two threads launching at once get
        // the same Reaper.
        static Reaper* reaper = new Reaper();
        return *reaper;
    }

    void Add(pid_t pid)
    {
        // An ended child stays a zombie until it is waited for, so this also works for one that
        // has already finished.
        int fd = (int)syscall(SYS_pidfd_open, pid, 0);
        std::lock_guard<std::mutex> lock(fLock);
        fChildren[pid] = fd; // -1: no pidfds here; polled instead
        // The pipe must exist before the thread starts, because Run reads fWake without the lock;
        // after this it never changes.
        if (!fStarted) {
            fStarted = true;
            // Non-blocking at both ends: the draining loop in Run stops when the pipe is empty,
            // and a full pipe cannot stall Add.
            if (pipe2(fWake, O_CLOEXEC | O_NONBLOCK) != 0)
                fWake[0] = fWake[1] = -1;
            std::thread(&Reaper::Run, this).detach();
        }
        // Wakes a poll that does not yet include the new pidfd. If the pipe is full the write may
        // fail, since unread bytes wake the thread anyway.
        char c = 0;
        if (fWake[1] >= 0)
            (void)!write(fWake[1], &c, 1);
    }

    bool Running(pid_t pid)
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fChildren.count(pid) != 0;
    }

    bool ExitStatus(pid_t pid, int* status)
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (const auto& [p, s] : fEnded) {
            if (p == pid) {
                *status = s;
                return true;
            }
        }
        return false;
    }

    bool WaitGone(pid_t pid, bigtime_t timeout)
    {
        std::unique_lock<std::mutex> lock(fLock);
        // The condition is tested before sleeping, so a pid that has already ended, or was never
        // added, gives true at once.
        return fGone.wait_for(lock, std::chrono::microseconds(timeout),
                              [&] { return fChildren.count(pid) == 0; });
    }

private:
    Reaper() = default;

    void Run()
    {
        std::vector<pollfd> fds;
        std::vector<pid_t> pids;
        for (;;) {
            fds.clear();
            pids.clear();
            bool polling = false;
            {
                // The lists are copied under the lock and polled without it, so Add and the
                // queries do not wait while the thread sleeps. Only this thread closes pidfds, so
                // the copies stay valid.
                std::lock_guard<std::mutex> lock(fLock);
                fds.push_back({fWake[0], POLLIN, 0});
                // A placeholder for the wake pipe, so that pids[i] belongs to fds[i].
                pids.push_back(-1);
                for (const auto& [pid, fd] : fChildren) {
                    if (fd >= 0) {
                        fds.push_back({fd, POLLIN, 0});
                        pids.push_back(pid);
                    } else {
                        polling = true;
                    }
                }
            }
            // Sleeps without limit when the pipe works and every child has a pidfd; a single child
            // stored with -1 makes it wake every 100 ms.
            int n = poll(fds.data(), fds.size(), polling || fWake[0] < 0 ? 100 : -1);
            // Keeps a poll that fails again and again from spinning.
            if (n < 0 && errno != EINTR)
                usleep(100000);
            if (fds[0].revents != 0) {
                char buffer[64];
                while (read(fWake[0], buffer, sizeof(buffer)) > 0) {
                }
            }
            std::vector<pid_t> check;
            for (size_t i = 1; i < fds.size(); i++)
                if (fds[i].revents != 0)
                    check.push_back(pids[i]);
            // Nothing announces the end of a child without a pidfd, so each of them is asked in
            // every round.
            if (polling || fWake[0] < 0) {
                std::lock_guard<std::mutex> lock(fLock);
                for (const auto& [pid, fd] : fChildren)
                    if (fd < 0)
                        check.push_back(pid);
            }
            for (pid_t pid : check) {
                int status;
                pid_t r = waitpid(pid, &status, WNOHANG);
                // Still running, or interrupted: the child stays in the map for a later round. Any
                // other error, such as ECHILD, goes on and removes it without a status, so that
                // WaitGone does not wait for it forever.
                if (r == 0 || (r < 0 && errno == EINTR))
                    continue;
                std::lock_guard<std::mutex> lock(fLock);
                auto it = fChildren.find(pid);
                if (it != fChildren.end()) {
                    if (it->second >= 0)
                        close(it->second);
                    fChildren.erase(it);
                }
                if (r == pid) {
                    // A child that returns 3 is recorded as 3, one killed by SIGKILL (9) as 128 +
                    // 9 = 137.
                    fEnded.push_back(
                        {pid, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)});
                    if (fEnded.size() > kEndedKept)
                        fEnded.pop_front();
                }
                // Waiters may be waiting for different pids, so all of them wake and test their
                // own.
                fGone.notify_all();
            }
        }
    }

    std::mutex fLock;
    std::condition_variable fGone;
    std::map<pid_t, int> fChildren; // running children and their pidfds
    // The exit statuses of the children that ended last.
    static constexpr size_t kEndedKept = 64;
    std::deque<std::pair<pid_t, int>> fEnded;
    int fWake[2] = {-1, -1};
    bool fStarted = false;
};

} // namespace

const BRoster* be_roster = &gRoster;

status_t BRoster::Launch(const char* path, int argc, const char* const* args, team_id* team) const
{
    // Set before any check, so a failed launch leaves -1, which the query methods reject.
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
    // A directory can pass both stat and the X_OK test, hence the check for a regular file.
    if (!S_ISREG(st.st_mode) || access(path, X_OK) != 0)
        return B_LAUNCH_FAILED_EXECUTABLE;

    std::vector<char*> argv;
    std::vector<std::string> copies;
    copies.reserve(argc + 1);
    copies.emplace_back(path);
    for (int i = 0; i < argc; i++)
        copies.emplace_back(args[i] ? args[i] : "");
    // Pointers are taken only once all strings are in place: a vector that grows moves its
    // strings, and short ones keep their characters inside the object.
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
    // A blocked signal mask and ignored signals both survive exec, so the child gets an empty mask
    // and default handling for every signal.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    // We may ignore SIGPIPE for our sockets; the child must not inherit that.
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags posix_spawn ignores the mask and the default set stored above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid;
    int err = posix_spawn(&pid, path, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error instead of setting errno. ENOENT is still possible after the
    // stat, for example when a script's interpreter is missing.
    if (err != 0)
        return err == ENOENT ? B_LAUNCH_FAILED_APP_NOT_FOUND : B_LAUNCH_FAILED;
    Reaper::Get().Add(pid);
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
    // The message is not passed on; the child sees only path as argv[0].
    return Launch(path, 0, nullptr, team);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage*, team_id* team) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    return Launch(ref->path.c_str(), 0, nullptr, team);
}

bool BRoster::IsRunning(team_id team) const
{
    return team > 0 && Reaper::Get().Running((pid_t)team);
}

bool BRoster::WaitForExit(team_id team, bigtime_t timeout) const
{
    return team > 0 && Reaper::Get().WaitGone((pid_t)team, timeout);
}

bool BRoster::GetExitStatus(team_id team, int* status) const
{
    return team > 0 && Reaper::Get().ExitStatus((pid_t)team, status);
}
