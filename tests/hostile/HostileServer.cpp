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
    if (pipe2(fStop, O_CLOEXEC) != 0)
        abort();
    fListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (bind(fListener, (sockaddr*)&a, sizeof(a)) != 0 || listen(fListener, 64) != 0 ||
        getsockname(fListener, (sockaddr*)&a, &len) != 0)
        abort();
    fPort = ntohs(a.sin_port);
    fAcceptThread = std::thread(&HostileServer::AcceptLoop, this);
}

HostileServer::~HostileServer()
{
    Stop();
}

std::string HostileServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(fPort) + "/cam.jpg";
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
    char c = 1;
    (void)!write(fStop[1], &c, 1);
    fAcceptThread.join();
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (int fd : fOpen)
            shutdown(fd, SHUT_RDWR);
    }
    for (auto& p : fPlayers)
        p.thread.join();
    close(fListener);
    close(fStop[0]);
    close(fStop[1]);
}

void HostileServer::AcceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{fListener, POLLIN, 0}, {fStop[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = accept4(fListener, NULL, NULL, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        fAccepted++;
        Handler handler = CurrentHandler();
        std::lock_guard<std::mutex> lock(fLock);
        // A finished thread keeps its stack until joined; a long run would
        // pile them up.
        for (size_t i = 0; i < fPlayers.size();) {
            if (*fPlayers[i].done) {
                fPlayers[i].thread.join();
                fPlayers.erase(fPlayers.begin() + i);
            } else {
                i++;
            }
        }
        fOpen.push_back(fd);
        auto done = std::make_shared<std::atomic<bool>>(false);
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
}

bool HostileServer::Connection::Stopping() const
{
    return fServer->fStopping;
}

bool HostileServer::Connection::WaitFor(short events, int ms)
{
    if (fFd < 0)
        return false;
    pollfd fds[2] = {{fFd, events, 0}, {fServer->fStop[0], POLLIN, 0}};
    int r = poll(fds, 2, ms);
    return r > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

bool HostileServer::Connection::ReadRequest()
{
    for (;;) {
        size_t end = fPending.find("\n\n");
        size_t endCr = fPending.find("\r\n\r\n");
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
    linger l = {1, 0};
    setsockopt(fFd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    close(fFd);
    fFd = -1;
}

bool HostileServer::Connection::Pause(int ms)
{
    pollfd fds[1] = {{fServer->fStop[0], POLLIN, 0}};
    return poll(fds, 1, ms) == 0;
}
