// A TCP server on 127.0.0.1 whose connections are played by a handler the
// test can swap at any time: misbehave first, then serve good frames. The
// handler gets a Connection that can read requests, send (slowly), reset
// and wait; every call gives up when the server stops.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <LoopbackServer.h>

class HostileServer
{
public:
    class Connection
    {
    public:
        // Reads one request head; false when the peer closed or we stop.
        bool ReadRequest();
        bool Send(const std::string& bytes);
        bool SendSlowly(const std::string& bytes, size_t piece, int pauseMs);
        // Ends the connection with a reset (RST) instead of a close.
        void Reset();
        // Waits; false when the server stops meanwhile.
        bool Pause(int ms);
        bool Stopping() const;

    private:
        friend class HostileServer;
        Connection(HostileServer* server, int fd) : fServer(server), fFd(fd) {}
        bool WaitFor(short events, int ms);
        HostileServer* fServer;
        int fFd;
        std::string fPending;
    };
    // Plays one connection; the connection is closed when it returns.
    using Handler = std::function<void(Connection&)>;

    explicit HostileServer(Handler handler);
    ~HostileServer();

    int Port() const { return fServer.Port(); }
    std::string Url() const;
    // For the connections to come; the open ones are shut down.
    void SetHandler(Handler handler);
    int Requests() const { return fRequests; }
    int Accepted() const { return fAccepted; }
    void Stop();

private:
    void Play(int fd);
    Handler CurrentHandler();

    LoopbackServer fServer;
    std::atomic<bool> fStopping{false};
    std::atomic<int> fRequests{0};
    std::atomic<int> fAccepted{0};
    std::mutex fLock;
    Handler fHandler;
    std::vector<int> fOpen;
    struct Player {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Player> fPlayers; // finished ones are joined at the next accept
};
