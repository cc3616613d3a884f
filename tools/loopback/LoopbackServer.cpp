/*
 * Listens on the loopback address for IPv4 or IPv6 and passes accepted sockets to a callback on
 * its own thread. The constructor does the setup and records a failure as text; Serve() then
 * starts the accept loop, and Stop() ends it. Both sides share the fStop pipe: Stop() writes one
 * byte that nobody reads, so the read end stays ready and every Wait(), now or later, returns
 * false. Further methods fill the listen queue and count connects stuck in front of it, for
 * testing slow connections.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

LoopbackServer::LoopbackServer(int family, uint16_t port, int backlog) : fFamily(family)
{
    if (pipe2(fStop, O_CLOEXEC) != 0) {
        fError = std::string("pipe: ") + strerror(errno);
        return;
    }
    int s = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        fError = std::string("socket: ") + strerror(errno);
        return;
    }
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_storage address{};
    socklen_t size;
    if (family == AF_INET6) {
        auto* a = (sockaddr_in6*)&address;
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        size = sizeof(*a);
    } else {
        auto* a = (sockaddr_in*)&address;
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        size = sizeof(*a);
    }
    // getsockname() overwrites the address with the one really bound, which is how a requested
    // port 0 turns into the number stored in fPort.
    if (bind(s, (sockaddr*)&address, size) != 0 || listen(s, backlog) != 0 ||
        getsockname(s, (sockaddr*)&address, &size) != 0) {
        fError = "cannot listen on " + std::string(family == AF_INET6 ? "[::1]" : "127.0.0.1") +
                 ":" + std::to_string(port) + ": " + strerror(errno);
        close(s);
        return;
    }
    fPort = ntohs(family == AF_INET6 ? ((sockaddr_in6*)&address)->sin6_port
                                     : ((sockaddr_in*)&address)->sin_port);
    // Set last, so fListener refers only to a socket that is bound and listening.
    fListener = s;
}

LoopbackServer::~LoopbackServer()
{
    Close();
}

void LoopbackServer::Close()
{
    // The accept thread uses both the listener and the pipe, so it has to be joined before either
    // is closed. Each descriptor is reset to -1 afterwards, which makes a second Close() harmless.
    Stop();
    for (int f : fFillers)
        close(f);
    fFillers.clear();
    if (fListener >= 0)
        close(fListener);
    fListener = -1;
    for (int& fd : fStop) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

std::string LoopbackServer::Host() const
{
    return fFamily == AF_INET6 ? "[::1]" : "127.0.0.1";
}

std::string LoopbackServer::Url(const std::string& path) const
{
    return "http://" + Host() + ":" + std::to_string(fPort) + path;
}

void LoopbackServer::Serve(std::function<void(int fd)> onConnection, int acceptFlags)
{
    // One accept loop per server: a second call while the thread exists does nothing.
    if (!Ok() || fAcceptThread.joinable())
        return;
    // The callback runs on the accept thread, so no further connection is accepted until it
    // returns. It also takes over the descriptor, which is not closed here.
    fAcceptThread = std::thread([this, onConnection, acceptFlags] {
        while (Wait(fListener)) {
            int fd = accept4(fListener, NULL, NULL, SOCK_CLOEXEC | acceptFlags);
            if (fd >= 0)
                onConnection(fd);
        }
    });
}

void LoopbackServer::Stop()
{
    // Only the first call goes on; later ones return at once. It joins the accept thread, so it
    // must not be called from the connection callback.
    if (fStopping.exchange(true))
        return;
    if (fStop[1] >= 0) {
        char c = 1;
        (void)!write(fStop[1], &c, 1);
    }
    if (fAcceptThread.joinable())
        fAcceptThread.join();
}

bool LoopbackServer::Wait(int fd, short events, int timeoutMs) const
{
    if (fd < 0)
        return false;
    // Waits for the descriptor and the stop pipe together. Stopping outranks readiness, and any
    // event on fd counts, a hang-up or error included. A negative timeout waits without limit, and
    // a signal starts the full timeout again.
    pollfd fds[2] = {{fd, events, 0}, {fStop[0], POLLIN, 0}};
    int r;
    while ((r = poll(fds, 2, timeoutMs)) < 0 && errno == EINTR) {
    }
    return r > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

void LoopbackServer::FillQueue()
{
    if (!Ok())
        return;
    sockaddr_storage address{};
    socklen_t size = sizeof(address);
    getsockname(fListener, (sockaddr*)&address, &size);
    // The queue holds backlog + 1 connections; a few more make sure.
    for (int i = 0; i < 8; i++) {
        // Non-blocking, because connects beyond the queue's room would otherwise hang here. The
        // sockets stay open until Close() to keep their places, and their local ports are noted so
        // that PendingConnects() can leave them out.
        int c = socket(fFamily, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(c, (sockaddr*)&address, size);
        fFillers.push_back(c);
        sockaddr_storage local{};
        socklen_t localSize = sizeof(local);
        if (getsockname(c, (sockaddr*)&local, &localSize) == 0)
            fFillerPorts.push_back(ntohs(fFamily == AF_INET6 ? ((sockaddr_in6*)&local)->sin6_port
                                                             : ((sockaddr_in*)&local)->sin_port));
    }
}

int LoopbackServer::PendingConnects(uint16_t from) const
{
    // Lines of "sl local remote state ...", addresses as HEX:HEXPORT; state
    // 02 is SYN_SENT.
    std::ifstream in(fFamily == AF_INET6 ? "/proc/self/net/tcp6" : "/proc/self/net/tcp");
    std::string line;
    // The first line holds the column titles.
    std::getline(in, line);
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string sl, local, remote, state;
        fields >> sl >> local >> remote >> state;
        size_t colon = remote.find(':');
        size_t localColon = local.find(':');
        // Ports are in hexadecimal: a remote field ending in ":1F9A" is port 8090. Only the port
        // is compared, not the address.
        if (colon == std::string::npos || localColon == std::string::npos || state != "02" ||
            std::stoul(remote.substr(colon + 1), nullptr, 16) != fPort)
            continue;
        // Ours, still waiting: not the client's.
        uint16_t port = (uint16_t)std::stoul(local.substr(localColon + 1), nullptr, 16);
        // A from of 0 counts connects from any local port; otherwise only the one from that port.
        if ((from == 0 || port == from) &&
            std::find(fFillerPorts.begin(), fFillerPorts.end(), port) == fFillerPorts.end())
            n++;
    }
    return n;
}
