/*
 * Makes the first process to claim a key its holder and lets later ones reach it over a Unix
 * socket. Claim binds the key's name; on success a thread runs _Serve, which answers requests
 * until the destructor wakes it through a pipe. When the name is taken, Claim turns client and has
 * AskHolder send the holder a request. The thread shares the descriptors and the callback without
 * a lock, so they are set before it starts, and the descriptors are closed after it ends.
 */
#include "InstanceLock.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// The abstract socket's name: the user and a hash of the key, short
// enough for any key.
socklen_t MakeAddress(const std::string& key, sockaddr_un* addr)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // At most 8 + 10 + 1 + 16 = 35 characters, so the name is cut neither here nor in sun_path.
    char name[96];
    int n = snprintf(name, sizeof(name), "quorvel/%u/%016llx", (unsigned)getuid(),
                     (unsigned long long)h);
    memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    memcpy(addr->sun_path + 1, name, (size_t)n); // sun_path[0] == 0: abstract
    // In an abstract name every byte within the length counts, so the length stops at the name's
    // end; with trailing zeros it would be another name.
    return (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + n);
}

void SetTimeouts(int fd, int ms)
{
    timeval tv = {ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

// Asks the holder to come to the front; false when no one answers.
bool AskHolder(const sockaddr_un& addr, socklen_t len, long* pid)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    SetTimeouts(fd, 2000);
    bool ok = false;
    if (connect(fd, (const sockaddr*)&addr, len) == 0) {
        const char request[] = "activate\n";
        if (send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL) == (ssize_t)sizeof(request) - 1) {
            // Sending is enough for success: if no answer comes in time, *pid keeps the -1 that
            // Claim gave it.
            ok = true;
            char reply[64] = {0};
            ssize_t n = recv(fd, reply, sizeof(reply) - 1, 0);
            if (n > 0 && strncmp(reply, "pid ", 4) == 0)
                *pid = strtol(reply + 4, NULL, 10);
        }
    }
    close(fd);
    return ok;
}

} // namespace

InstanceLock::~InstanceLock()
{
    // Only a successful claim starts the thread. The byte ends its poll, and the join comes before
    // the closes so that it never polls a descriptor already closed.
    if (fThread.joinable()) {
        char c = 0;
        (void)!write(fStopPipe[1], &c, 1);
        fThread.join();
    }
    if (fListener >= 0)
        close(fListener);
    for (int fd : fStopPipe)
        if (fd >= 0)
            close(fd);
}

InstanceLock::Result InstanceLock::Claim(const std::string& key, std::function<void()> activate,
                                         long* otherPid)
{
    *otherPid = -1;
    sockaddr_un addr;
    socklen_t len = MakeAddress(key, &addr);
    // A holder that is just ending has let go of the name but not yet
    // answered; try a few times before deciding.
    for (int attempt = 0; attempt < 20; attempt++) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return kUnavailable;
        if (bind(fd, (const sockaddr*)&addr, len) == 0 && listen(fd, 4) == 0) {
            if (pipe2(fStopPipe, O_CLOEXEC) != 0) {
                close(fd);
                return kUnavailable;
            }
            fListener = fd;
            fActivate = std::move(activate);
            fThread = std::thread(&InstanceLock::_Serve, this);
            return kClaimed;
        }
        // Kept at once, since close may change errno.
        int error = errno;
        close(fd);
        if (error != EADDRINUSE)
            return kUnavailable;
        if (AskHolder(addr, len, otherPid))
            return kRunning;
        // Up to 20 rounds of 50 ms, about a second of waiting besides the socket timeouts.
        usleep(50000);
    }
    return kUnavailable;
}

void InstanceLock::_Serve()
{
    for (;;) {
        pollfd fds[2] = {{fListener, POLLIN, 0}, {fStopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        int fd = accept4(fListener, NULL, NULL, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Only the same user may bring our window up.
        ucred cred;
        socklen_t credLen = sizeof(cred);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 && cred.uid == getuid()) {
            SetTimeouts(fd, 1000);
            char request[32] = {0};
            ssize_t n = recv(fd, request, sizeof(request) - 1, 0);
            if (n > 0 && strncmp(request, "activate\n", 9) == 0) {
                // The callback runs on this thread and before the reply; if it takes longer than
                // the asker's 2 seconds, the asker still reports kRunning but without a pid.
                if (fActivate)
                    fActivate();
                char reply[32];
                int m = snprintf(reply, sizeof(reply), "pid %ld\n", (long)getpid());
                (void)!send(fd, reply, (size_t)m, MSG_NOSIGNAL);
            }
        }
        close(fd);
    }
}
