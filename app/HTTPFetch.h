// An HTTP/1.1 client for one origin server, directly or through one proxy:
// GET on a kept connection with If-Modified-Since, progress reports, and a
// kill that another thread may call at any time.
#pragma once

#include <atomic>
#include <mutex>

#include <Locker.h>
#include <String.h>
#include <SupportDefs.h>

#include "SocketHelper.h"

class BDataIO;
class BMessage;
class BMessenger;
class TlsSession;
struct addrinfo;

class HTTPFetch
{
public:
    // secure: the connection speaks TLS to host (through a proxy, inside a
    // CONNECT tunnel), with its certificate verified against the system's
    // store and host.
    HTTPFetch(const char* host, int port = 80, const char* proxyHost = 0, int proxyPort = 0,
              bool secure = false);
    ~HTTPFetch();

    // Takes ownership of both; "length" and "position" are set in each report.
    void ProcessMessage(BMessage* message, BMessenger* messenger);

    // 0 for a 200 (body written to sink), 304 when not modified, or one of
    // B_INTERRUPTED, kHostNotFound, -1. killsSeen: the Kills() the caller
    // saw when it chose what to fetch; a kill since then ends this Get at
    // once instead of being forgotten on entry.
    int Get(const char* path, BDataIO* sink, BString* contentType,
            const uint32* killsSeen = NULL);

    // Ends a running Get at once (from any thread) and drops the connection.
    void KillConnection();
    // How many kills there have been.
    uint32 Kills() const { return fKills; }

    enum { kHostNotFound = -2147418112 };
    // Bodies beyond this fail: a reply that never ends must not take all memory.
    static const int32 kMaxBodySize = 64 * 1024 * 1024;

    // The resolver, replaceable so that tests can make a lookup slow.
    // Same contract as getaddrinfo; results are freed with freeaddrinfo.
    typedef int (*Resolver)(const char* host, const char* service, const struct addrinfo* hints,
                            struct addrinfo** result);
    static void SetResolver(Resolver resolver); // NULL restores getaddrinfo

    // How long a lookup, a connect or a wait for the server may last
    // (SocketHelper's time-out). The program keeps 30 s; tests shorten it.
    static void SetTimeout(bigtime_t timeout);

private:
    HTTPFetch(const HTTPFetch&) = delete;
    HTTPFetch& operator=(const HTTPFetch&) = delete;

    enum { kAttemptFailed = 1 };
    int Connect();
    int Secure();
    int OpenTunnel(SocketHelper& helper);
    int Attempt(const char* path, BDataIO* sink, BString* contentType);
    BString BuildRequest(const char* path) const;
    void SendProgress(int32 length, bool haveLength, int32 position);
    void CloseSocket();
    void DropConnectionLocked();

    BLocker fLock;
    BMessage* fProgressMessage;
    BMessenger* fProgressTarget;
    BString fHost;
    int fPort;
    bool fUseProxy;
    BString fProxyServer;
    int fProxyServerPort;
    BString fLastModified;
    int fSocket;
    std::atomic<bool> fKilled;
    std::atomic<uint32> fKills{0};
    bool fSecure;
    TlsSession* fTls; // the session on fSocket when fSecure; made and freed with it

    // The kill never closes a descriptor the worker may still be waiting
    // on: it shuts the socket down and signals fWake, which every wait of
    // a running Get watches; the worker closes the socket itself.
    std::mutex fSocketLock; // guards fSocket, fTls and fInGet, held only briefly
    bool fInGet;
    WakeUp fWake;
};
