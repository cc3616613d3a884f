// A small HTTP/1.1 camera of our own: serves /cam.jpg as a synthetic scene
// on 127.0.0.1, with Last-Modified, 304 for an unchanged frame and
// keep-alive, over plain HTTP or (given a certificate) HTTPS. Used by `make run`, the end-to-end tests and the benchmarks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <LoopbackServer.h>

struct DemoCamOptions {
    int port = 0;              // 0 picks a free port
    int width = 640;
    int height = 480;
    double changeEvery = 0;    // seconds between new frames; 0: a new frame per request
    int sceneEvery = 10;       // every N-th frame shows a large change
    int quality = 85;
    std::string logFile;       // request lines are appended here when set
    bool notAnImage = false;   // serve text instead of pictures (for tests)
    std::string tlsCert;       // PEM certificate chain and key: serve https
    std::string tlsKey;
};

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

class DemoCam {
public:
    explicit DemoCam(const DemoCamOptions& options);
    ~DemoCam();

    // Binds and starts serving; false with a message on stderr on failure.
    bool Start();
    void Stop();
    int Port() const { return fPort; }
    std::string Url() const;

    int64_t Requests() const { return fRequests; }
    int64_t FramesServed() const { return fFrames; }
    int64_t NotModified() const { return fNotModified; }

    // The JPEG of frame number n (deterministic), for tests and benchmarks.
    std::vector<uint8_t> EncodeFrame(int64_t n) const;

private:
    void Accepted(int fd);
    void Serve(int fd);
    void Converse(int fd, SSL* ssl);
    int64_t CurrentFrameNumber();
    void Log(const std::string& line);

    DemoCamOptions fOptions;
    std::unique_ptr<LoopbackServer> fServer;
    SSL_CTX* fTls = nullptr;
    int fPort = 0;
    std::mutex fLock;
    std::condition_variable fClientsDone;
    int fActiveClients = 0;
    std::vector<int> fClientFds;
    std::atomic<bool> fStopping{false};
    std::atomic<int64_t> fRequests{0}, fFrames{0}, fNotModified{0};
    std::atomic<int64_t> fPerRequestCounter{0};
    double fStartTime;
};
