// Arbitrary bytes as a server's replies to two GETs of one client (so the
// kept connection, its retry and If-Modified-Since are reached), served
// from a loopback listener. Must never crash, leak or hang.
//
// The first byte chooses the play: bit 0 sends a second reply on the first
// connection (the rest is split at the first "|||"), bit 1 asks for
// progress reports, bit 2 goes through a proxy. Later connections get the
// second reply (or the only one).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <DataIO.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include "HTTPFetch.h"

namespace
{

int gListener = -1;
uint16_t gPort = 0;
BLooper* gSink = NULL; // takes the progress reports and drops them

void SetUp()
{
    gListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(gListener, (sockaddr*)&address, sizeof(address)) != 0 || listen(gListener, 16) != 0 ||
        getsockname(gListener, (sockaddr*)&address, &size) != 0)
        abort();
    gPort = ntohs(address.sin_port);
    gSink = new BLooper("fuzz progress");
    gSink->Run();
    HTTPFetch::SetTimeout(10000);
}

// Waits for fd or stop; false when stopping or after timeoutMs.
bool Wait(int fd, short events, int stop, int timeoutMs)
{
    pollfd fds[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
    return poll(fds, 2, timeoutMs) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

bool ReceiveRequest(int s, int stop)
{
    std::string head;
    while (head.find("\n\n") == std::string::npos) {
        if (!Wait(s, POLLIN, stop, 200))
            return false;
        char buffer[2048];
        ssize_t got = recv(s, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return false;
        head.append(buffer, got);
    }
    return true;
}

void SendAll(int s, const std::string& bytes, int stop)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent =
            send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            done += sent;
        else if (sent < 0 && errno == EAGAIN && Wait(s, POLLOUT, stop, 200))
            continue;
        else
            return;
    }
}

void Serve(std::string first, std::string second, bool twoOnFirst, int stop)
{
    for (int connection = 0;; connection++) {
        if (!Wait(gListener, POLLIN, stop, -1))
            return;
        int s = accept4(gListener, NULL, NULL, SOCK_CLOEXEC);
        if (s < 0)
            continue;
        if (ReceiveRequest(s, stop)) {
            SendAll(s, connection == 0 ? first : second, stop);
            if (connection == 0 && twoOnFirst && ReceiveRequest(s, stop))
                SendAll(s, second, stop);
        }
        shutdown(s, SHUT_WR);
        close(s);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (gListener < 0)
        SetUp();
    if (size < 1)
        return 0;
    uint8_t mode = data[0];
    std::string first((const char*)data + 1, size - 1);
    std::string second = first;
    size_t split = first.find("|||");
    if ((mode & 1) && split != std::string::npos) {
        second = first.substr(split + 3);
        first.resize(split);
    }

    int stop[2];
    if (pipe(stop) != 0)
        return 0;
    std::thread server(Serve, first, second, (mode & 1) != 0, stop[0]);
    {
        HTTPFetch fetch(mode & 4 ? "cam.example" : "127.0.0.1", mode & 4 ? 8080 : gPort,
                        mode & 4 ? "127.0.0.1" : NULL, mode & 4 ? gPort : 0);
        if (mode & 2)
            fetch.ProcessMessage(new BMessage('dlpr'), new BMessenger(gSink));
        for (int i = 0; i < 2; i++) {
            BMallocIO sink;
            BString type;
            int result = fetch.Get("/cam.jpg", &sink, &type);
            // No kill happens here; a lookup may only run out of the
            // (very short) time-out on a loaded machine.
            if (result != 0 && result != 304 && result != -1 && result != HTTPFetch::kHostNotFound)
                abort();
            if (result == 304 && sink.BufferLength() != 0)
                abort();
        }
    }
    char c = 1;
    if (write(stop[1], &c, 1) != 1)
        abort();
    server.join();
    close(stop[0]);
    close(stop[1]);
    return 0;
}
