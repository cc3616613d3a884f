// A TCP server on 127.0.0.1 for tests: each accepted connection plays the
// next script (receive a request, send bytes, pause, close, stay silent)
// and records every byte it received.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SupportDefs.h>

#include <LoopbackServer.h>

typedef struct ssl_ctx_st SSL_CTX;

class ScriptedServer
{
public:
    class Script
    {
    public:
        // Reads until the end of one request head (an empty line, with or
        // without CR); ends the connection when the peer closes first.
        Script& ReceiveRequest();
        Script& Send(const std::string& bytes);
        // Straight onto the socket, past the TLS session: a forged record.
        Script& SendRaw(const std::string& bytes);
        // The bytes in pieces of pieceSize with a pause of pauseMs between.
        Script& SendSlowly(const std::string& bytes, size_t pieceSize, int pauseMs);
        Script& Pause(int milliseconds);
        Script& Close(); // without it the connection stays open, silent
        // Steps for a test's own timing: go on once gate is set; set it.
        Script& Await(const std::shared_ptr<std::atomic<bool>>& gate);
        Script& Signal(const std::shared_ptr<std::atomic<bool>>& gate);
        Script& Repeat(int times); // plays every step so far `times` times

    private:
        friend class ScriptedServer;
        enum Kind { kReceive, kSend, kSendRaw, kPause, kClose, kAwait, kSignal };
        struct Step {
            Kind kind;
            std::string bytes;
            int milliseconds;
            std::shared_ptr<std::atomic<bool>> gate;
        };
        std::vector<Step> fSteps;
    };

    // With tls, each connection first runs a TLS handshake as server with
    // that context (held, not owned), then plays its script inside the
    // session; Close() sends a close_notify. A failed handshake ends the
    // connection (its script is not played).
    explicit ScriptedServer(SSL_CTX* tls = NULL);
    ~ScriptedServer(); // stops: every connection is closed

    uint16 Port() const { return fServer.Port(); }
    // Scripts for the connections in the order they are accepted; a
    // connection beyond the last script is closed at once.
    void AddConnection(const Script& script);
    void Stop();

    int Accepted() const;
    int RequestsReceived() const;
    // Everything connection `index` received (0 = the first accepted).
    std::string Received(int index) const;
    // Waits until `count` requests have arrived; false after timeoutMs.
    bool WaitForRequests(int count, int timeoutMs) const;
    // Waits until `count` connections have been ended by their scripts
    // (their FIN sent); false after timeoutMs.
    bool WaitForEnded(int count, int timeoutMs) const;

private:
    void Accepted(int socket);
    void Serve(int index, int socket, Script script);
    bool WaitReadable(int socket) const;   // false when stopping
    bool PauseFor(int milliseconds) const; // false when stopping

    SSL_CTX* fTls;
    LoopbackServer fServer;
    std::vector<std::thread> fConnectionThreads;

    mutable std::mutex fLock;
    mutable std::condition_variable fChanged;
    std::vector<Script> fScripts;
    std::vector<std::string> fReceived;
    int fAccepted;
    int fRequests;
    int fEnded = 0;
    bool fStopping;
};
