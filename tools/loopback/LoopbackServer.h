// The one loopback listener of the tests, benchmarks, fuzzers and the demo
// camera: a TCP socket listening on 127.0.0.1 (or ::1) on a port the system
// picks unless one is asked for, an accept loop in a thread of its own that
// hands each connection on, and a stop that every wait of the server's
// connection code can watch beside its socket.
#pragma once

#include <poll.h>
#include <stdint.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer
{
public:
    // Listens at once; Ok() tells whether it does (Error() why not).
    explicit LoopbackServer(int family = AF_INET, uint16_t port = 0, int backlog = 64);
    ~LoopbackServer(); // Close()
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool Ok() const { return fListener >= 0; }
    const std::string& Error() const { return fError; }
    int Listener() const { return fListener; }
    uint16_t Port() const { return fPort; }
    // "127.0.0.1" or "[::1]", as in a URL.
    std::string Host() const;
    // "http://HOST:PORT" + path.
    std::string Url(const std::string& path = "/cam.jpg") const;

    // Starts the accept loop: every connection accepted (close-on-exec, plus
    // acceptFlags such as SOCK_NONBLOCK) goes to onConnection, called in the
    // loop's thread; it owns the descriptor from then on.
    void Serve(std::function<void(int fd)> onConnection, int acceptFlags = 0);
    // Ends the accept loop and waits for it (idempotent). Waits of Wait()
    // end from now on.
    void Stop();
    bool Stopping() const { return fStopping; }
    // Stop(), then closes every descriptor the server holds; call it once
    // nothing waits with Wait() any more.
    void Close();
    // Readable once Stop() has begun.
    int StopFd() const { return fStop[0]; }
    // Waits up to timeoutMs (-1: no limit) for events on fd; false on time-out,
    // on an error and once the server is stopping.
    bool Wait(int fd, short events = POLLIN, int timeoutMs = -1) const;

    // Fills the listener's queue with connections nobody accepts, so that
    // every further connect to it stays pending. Call without Serve().
    void FillQueue();
    // The machine's TCP sockets still connecting to this server (SYN sent,
    // no answer), those of FillQueue left out: how a test sees that a
    // client sits in its connect. With from, only those from that local port
    // (another program may connect to the port too).
    int PendingConnects(uint16_t from = 0) const;

private:
    int fListener = -1;
    uint16_t fPort = 0;
    int fFamily;
    int fStop[2] = {-1, -1};
    std::atomic<bool> fStopping{false};
    std::thread fAcceptThread;
    std::vector<int> fFillers;
    std::vector<uint16_t> fFillerPorts;
    std::string fError;
};
