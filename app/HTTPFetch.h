// An HTTP/1.1 client for one origin server, directly or through one proxy:
// GET on a kept connection with If-Modified-Since, chunked bodies,
// redirects, Basic and Digest logins, MJPEG streams, progress reports, and
// a kill that another thread may call at any time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <Locker.h>
#include <String.h>
#include <SupportDefs.h>

#include "HttpAuth.h"
#include "SocketHelper.h"

class BDataIO;
class BMessage;
class BMessenger;
class BPositionIO;
class ChunkedDecoder;
class MultipartReader;
class TlsSession;
struct addrinfo;

class HTTPFetch
{
public:
    // secure: the connection speaks TLS to host (through a proxy, inside a
    // CONNECT tunnel), with its certificate verified against the system's
    // store and host. host is a name or an address; an IPv6 address comes
    // without brackets.
    HTTPFetch(const char* host, int port = 80, const char* proxyHost = 0, int proxyPort = 0,
              bool secure = false);
    ~HTTPFetch();

    // Takes ownership of both; "length" and "position" are set in each report.
    void ProcessMessage(BMessage* message, BMessenger* messenger);

    // The login for this origin (percent-decoded, from the URL's user part).
    // Sent only to this scheme, host and port, and only once asked for; both
    // empty: none. The same login again keeps the challenge already taken.
    void SetCredentials(const BString& user, const BString& password);

    // How long one whole Get (lookup, connect, handshake, headers, body)
    // may take; DefaultDeadline() unless set.
    void SetDeadline(bigtime_t duration);
    static const bigtime_t kDefaultDeadline = 60000000;
    // The program keeps kDefaultDeadline; tests shorten it.
    static void SetDefaultDeadline(bigtime_t duration);
    static bigtime_t DefaultDeadline();

    // 0 for a 200 (body written to sink), 304 when not modified, or one of
    // B_INTERRUPTED, kHostNotFound, -1. A multipart/x-mixed-replace reply
    // (an MJPEG stream) stays open: each call writes the newest complete
    // part to sink, waiting for one when none has come since the last call.
    // killsSeen: the Kills() the caller saw when it chose what to fetch; a
    // kill since then ends this Get at once instead of being forgotten on entry.
    int Get(const char* path, BDataIO* sink, BString* contentType, const uint32* killsSeen = NULL);

    // Why the last Get failed, in a few words a user can act on ("404 Not
    // Found", "timed out", ...); empty after a success.
    const BString& FailureReason() const { return fReason; }

    // Ends a running Get at once (from any thread) and drops the connection.
    void KillConnection();
    // How many kills there have been.
    uint32 Kills() const { return fKills; }

    enum { kHostNotFound = -2147418112 };
    // Bodies (decoded) and stream parts beyond this fail: a reply that
    // never ends must not take all memory. (Fuzzers build with a small one,
    // so that their inputs can reach it.)
#ifndef QV_HTTP_MAX_BODY
#define QV_HTTP_MAX_BODY (64 * 1024 * 1024)
#endif
    static const int32 kMaxBodySize = QV_HTTP_MAX_BODY;
    // Redirects followed within one Get.
    static const int kMaxRedirects = 5;

    // The resolver, replaceable so that tests can make a lookup slow.
    // Same contract as getaddrinfo; results are freed with freeaddrinfo.
    typedef int (*Resolver)(const char* host, const char* service, const struct addrinfo* hints,
                            struct addrinfo** result);
    static void SetResolver(Resolver resolver); // NULL restores getaddrinfo

    // How long a lookup, a connect or a wait for the server may last
    // (SocketHelper's time-out). The program keeps 30 s; tests shorten it.
    static void SetTimeout(bigtime_t timeout);

    // Tests: Digest answers use this client nonce.
    void SetFixedClientNonce(const char* cnonce) { fAuth.SetFixedClientNonce(cnonce); }

private:
    HTTPFetch(const HTTPFetch&) = delete;
    HTTPFetch& operator=(const HTTPFetch&) = delete;

    // Where one request goes: the user's origin, or a redirect's.
    struct Target {
        BString host;
        int port;
        bool secure;
        BString path;
        bool SameOrigin(const Target& other) const
        {
            return secure == other.secure && port == other.port && host.ICompare(other.host) == 0;
        }
    };

    enum {
        kAttemptFailed = 1, // the connection may be dead: retried once if reused
        kFinalFailure = 2,  // a reply that another try would not change
        kRedirected = 3,    // fLocation holds where to
        kChallenged = 4,    // the challenge is taken: ask again
        kStreamGone = 5,    // the kept stream ended between calls: ask anew
    };
    int Exchange(const Target& target, BDataIO* sink, BString* contentType, bool* answered,
                 BPositionIO* positioned, off_t startSize, off_t startPosition);
    int Connect(const Target& target);
    int Secure(const Target& target);
    int OpenTunnel(SocketHelper& helper, const Target& target);
    int Attempt(const Target& target, BDataIO* sink, BString* contentType, bool* answered);
    int ReadStream(BDataIO* sink, BString* contentType);
    int SkipBody(bool chunked, int64 length, bool* reusable);
    BString BuildRequest(const Target& target, BString* requestTarget) const;
    bool ResolveLocation(const Target& from, const BString& location, Target* to);
    void SendProgress(int32 length, bool haveLength, int32 position);
    void Fail(const char* reason);
    void FailFromHelper(const char* otherwise);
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
    TlsSession* fTls;         // the session on fSocket when it is secure; made and freed with it
    SocketHelper* fHelper;    // fSocket's reader, kept with it: a stream's bytes stay buffered
    Target fConnected;        // what fSocket talks to
    MultipartReader* fStream; // when fSocket carries an MJPEG stream
    ChunkedDecoder* fStreamChunks; // when that stream comes chunked
    BString fStreamPath;           // the path asked for that gave the stream
    BString fAskedPath;            // the path of the running Get
    Authorizer fAuth;
    BString fReason;
    BString fLocation;
    bigtime_t fDeadlineSpan;
    bigtime_t fDeadline; // of the running Get

    // The kill never closes a descriptor the worker may still be waiting
    // on: it shuts the socket down and signals fWake, which every wait of
    // a running Get watches; the worker closes the socket itself.
    std::mutex fSocketLock; // guards fSocket, fTls, fHelper and fInGet, held only briefly
    bool fInGet;
    WakeUp fWake;
    // A body with a length is read in pieces of this size: a JPEG of a few
    // hundred kilobytes is a few calls, not one every 4 KB.
    static constexpr size_t kBodyPiece = 64 * 1024;
    std::unique_ptr<char[]> fBodyBuffer; // made at the first such body
};
