/*
 * Plays a handler against each connection, one thread per socket. Play() registers the socket and
 * starts the thread, which runs the handler on a Connection, then unregisters and closes the
 * socket. fLock guards the handler and the open sockets, but the player does not hold it while the
 * handler runs. Changing the handler or stopping only shuts sockets down; closing them is left to
 * their threads.
 */
#include "HostileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

HostileServer::HostileServer(Handler handler) : fHandler(std::move(handler))
{
    if (!fServer.Ok())
        abort();
    fServer.Serve([this](int fd) { Play(fd); });
}

HostileServer::~HostileServer()
{
    Stop();
}

std::string HostileServer::Url() const
{
    return fServer.Url();
}

void HostileServer::SetHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(fLock);
    fHandler = std::move(handler);
    // A kept connection would go on with the old play.
    for (int fd : fOpen)
        shutdown(fd, SHUT_RDWR);
}

HostileServer::Handler HostileServer::CurrentHandler()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fHandler;
}

void HostileServer::Stop()
{
    if (fStopping.exchange(true))
        return;
    fServer.Stop();
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (int fd : fOpen)
            shutdown(fd, SHUT_RDWR);
    }
    // Joined with fLock released, because each player takes it on its way out.
    for (auto& p : fPlayers)
        p.thread.join();
    fServer.Close();
}

void HostileServer::Play(int fd)
{
    fAccepted++;
    Handler handler = CurrentHandler();
    std::lock_guard<std::mutex> lock(fLock);
    // A finished thread keeps its stack until joined; a long run would
    // pile them up.
    for (size_t i = 0; i < fPlayers.size();) {
        // done is set under fLock, so once it reads true here the thread needs the lock no more
        // and the join can't deadlock.
        if (*fPlayers[i].done) {
            fPlayers[i].thread.join();
            fPlayers.erase(fPlayers.begin() + i);
        } else {
            i++;
        }
    }
    fOpen.push_back(fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The new thread can't unregister until Play() releases fLock, so fd is sure to be found in
    // fOpen.
    fPlayers.push_back({std::thread([this, fd, handler, done] {
                            Connection c(this, fd);
                            handler(c);
                            std::lock_guard<std::mutex> lock(fLock);
                            fOpen.erase(std::find(fOpen.begin(), fOpen.end(), fd));
                            if (c.fFd >= 0)
                                close(c.fFd);
                            *done = true;
                        }),
                        done});
}

bool HostileServer::Connection::Stopping() const
{
    return fServer->fStopping;
}

bool HostileServer::Connection::WaitFor(short events, int ms)
{
    if (fFd < 0)
        return false;
    return fServer->fServer.Wait(fFd, events, ms);
}

bool HostileServer::Connection::ReadRequest()
{
    for (;;) {
        size_t end = fPending.find("\n\n");
        size_t endCr = fPending.find("\r\n\r\n");
        // npos is the largest size_t, so min picks the earlier terminator. "GET /
        // HTTP/1.1\r\n\r\n" has it at 14, so 18 bytes go; later bytes stay for the next call.
        size_t cut = std::min(end == std::string::npos ? end : end + 2,
                              endCr == std::string::npos ? endCr : endCr + 4);
        if (cut != std::string::npos) {
            fPending.erase(0, cut);
            fServer->fRequests++;
            return true;
        }
        if (!WaitFor(POLLIN, -1))
            return false;
        char buffer[4096];
        ssize_t got = recv(fFd, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return false;
        fPending.append(buffer, got);
    }
}

bool HostileServer::Connection::Send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        if (!WaitFor(POLLOUT, -1))
            return false;
        // With MSG_DONTWAIT a full socket buffer gives EAGAIN and the loop returns to WaitFor().
        // MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE.
        ssize_t sent =
            send(fFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            done += sent;
        else if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
    return true;
}

bool HostileServer::Connection::SendSlowly(const std::string& bytes, size_t piece, int pauseMs)
{
    // piece must be above zero for at to advance. Ten bytes in pieces of 4 go as 4, 4 and 2, with
    // two pauses.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        if (at > 0 && !Pause(pauseMs))
            return false;
        if (!Send(bytes.substr(at, piece)))
            return false;
    }
    return true;
}

void HostileServer::Connection::Reset()
{
    // Linger on with zero seconds makes close() drop unsent data and send a TCP reset.
    linger l = {1, 0};
    setsockopt(fFd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    close(fFd);
    // The player's final close and WaitFor() both check for this.
    fFd = -1;
}

bool HostileServer::Connection::Pause(int ms)
{
    pollfd fds[1] = {{fServer->fServer.StopFd(), POLLIN, 0}};
    // Zero means the full time passed; a readable StopFd() ends the pause early with false.
    return poll(fds, 1, ms) == 0;
}
