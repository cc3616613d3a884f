#include "HTTPFetch.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <Assert.h>
#include <Autolock.h>
#include <DataIO.h>
#include <Diagnostics.h>
#include <Message.h>
#include <Messenger.h>

#include "ChunkedDecoder.h"
#include "MultipartReader.h"
#include "SocketHelper.h"
#include "TlsSession.h"
#include "URL.h"

// A header block longer than this is not a header block.
#ifndef QV_HTTP_MAX_HEADER
#define QV_HTTP_MAX_HEADER (1024 * 1024)
#endif
static const int32 kMaxHeaderBytes = QV_HTTP_MAX_HEADER;
// The body of a redirect or a challenge is read past, up to this much;
// beyond it the connection is dropped instead.
static const int64 kMaxSkippedBody = 1024 * 1024;

static std::atomic<HTTPFetch::Resolver> sResolver{NULL};

void HTTPFetch::SetResolver(Resolver resolver)
{
    sResolver = resolver;
}

void HTTPFetch::SetTimeout(bigtime_t timeout)
{
    SocketHelper::SetTimeout(timeout);
}

static std::atomic<bigtime_t> sDefaultDeadline{HTTPFetch::kDefaultDeadline};

void HTTPFetch::SetDefaultDeadline(bigtime_t duration)
{
    sDefaultDeadline = duration > 0 ? duration : kDefaultDeadline;
}

bigtime_t HTTPFetch::DefaultDeadline()
{
    return sDefaultDeadline;
}

// #pragma mark - helpers

static bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

static bool HoldsControlOrSpace(const BString& text)
{
    for (int32 i = 0; i < text.Length(); i++) {
        unsigned char c = (unsigned char)text[i];
        if (IsControl(c) || c == ' ')
            return true;
    }
    return false;
}

static bool HoldsControl(const BString& text)
{
    for (int32 i = 0; i < text.Length(); i++) {
        if (IsControl((unsigned char)text[i]))
            return true;
    }
    return false;
}

// Bytes that would end or split the request line travel percent-encoded.
static BString EncodePath(const char* path)
{
    static const char kHex[] = "0123456789ABCDEF";
    BString out;
    for (const char* p = path; *p != '\0'; p++) {
        unsigned char c = (unsigned char)*p;
        if (IsControl(c) || c == ' ') {
            char escaped[4] = {'%', kHex[c >> 4], kHex[c & 15], '\0'};
            out << escaped;
        } else {
            out << (char)c;
        }
    }
    return out;
}

// One "%d" of sscanf: white space, a sign, at least one digit. strtol
// clamps where sscanf's overflow would be undefined.
static bool ScanInt(const char*& p, int* value)
{
    const char* digits = p;
    while (isspace((unsigned char)*digits))
        digits++;
    if (*digits == '+' || *digits == '-')
        digits++;
    if (!isdigit((unsigned char)*digits))
        return false;
    char* end;
    long v = strtol(p, &end, 10);
    *value = (int)(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
    p = end;
    return true;
}

// Reads "HTTP/%d.%d %d"; returns how many numbers it got.
static int ParseStatusLine(const char* line, int* major, int* minor, int* status)
{
    if (strncmp(line, "HTTP/", 5) != 0)
        return 0;
    const char* p = line + 5;
    if (!ScanInt(p, major))
        return 0;
    if (*p++ != '.')
        return 1;
    if (!ScanInt(p, minor))
        return 1;
    while (isspace((unsigned char)*p))
        p++;
    if (!ScanInt(p, status))
        return 2;
    return 3;
}

// The reason shown for a status: the standard phrase, never the server's.
static BString StatusReason(int status)
{
    static const struct {
        int status;
        const char* phrase;
    } kPhrases[] = {
        {400, "Bad Request"},         {401, "Unauthorized"},
        {403, "Forbidden"},           {404, "Not Found"},
        {405, "Method Not Allowed"},  {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},     {410, "Gone"},
        {429, "Too Many Requests"},   {500, "Internal Server Error"},
        {501, "Not Implemented"},     {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"},
    };
    BString reason;
    reason << status;
    for (const auto& p : kPhrases) {
        if (p.status == status) {
            reason << " " << p.phrase;
            return reason;
        }
    }
    reason.Prepend("status ");
    return reason;
}

static std::string Trim(const BString& text)
{
    std::string s = text.String();
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Whether a comma list of tokens (a Connection or Transfer-Encoding value)
// holds token, letter case ignored; last: only as its last item.
static bool TokenListHolds(const std::string& list, const char* token, bool last = false)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t a = item.find_first_not_of(" \t");
        size_t b = item.find_last_not_of(" \t");
        items.push_back(a == std::string::npos ? std::string() : item.substr(a, b - a + 1));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    for (size_t i = 0; i < items.size(); i++) {
        if (strcasecmp(items[i].c_str(), token) == 0 && (!last || i + 1 == items.size()))
            return true;
    }
    return false;
}

// #pragma mark - the name lookup

namespace
{

// getaddrinfo cannot be interrupted, so it runs in a detached thread that
// shares this record with the caller; whichever lets go last frees it.
struct Lookup {
    BString host;
    HTTPFetch::Resolver resolver;
    int doneFd;
    std::atomic<bool> done{false};
    int status = EAI_FAIL;
    struct addrinfo* result = NULL;
    std::atomic<int> references{2};
};

void Release(Lookup* lookup)
{
    if (--lookup->references != 0)
        return;
    if (lookup->result != NULL)
        freeaddrinfo(lookup->result);
    if (lookup->doneFd >= 0)
        close(lookup->doneFd);
    delete lookup;
}

void RunLookup(Lookup* lookup)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    lookup->status = lookup->resolver(lookup->host.String(), NULL, &hints, &lookup->result);
    if (lookup->status != 0)
        lookup->result = NULL;
    lookup->done.store(true, std::memory_order_release);
    if (lookup->doneFd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(lookup->doneFd, &one, sizeof(one));
        (void)ignored;
    }
}

void* LookupThread(void* data)
{
    Lookup* lookup = static_cast<Lookup*>(data);
    RunLookup(lookup);
    Release(lookup);
    return NULL;
}

// B_OK with *result, HTTPFetch::kHostNotFound, or B_INTERRUPTED when wakeFd
// fired first; *timedOut when the wait ran out (limit: the fetch's deadline).
int LookUp(const char* host, int wakeFd, bigtime_t limit, struct addrinfo** result, bool* timedOut)
{
    Lookup* lookup = new Lookup;
    lookup->host = host;
    HTTPFetch::Resolver resolver = sResolver;
    lookup->resolver = resolver != NULL ? resolver : getaddrinfo;
    lookup->doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    pthread_t thread;
    pthread_attr_t attributes;
    bool started = false;
    if (lookup->doneFd >= 0 && pthread_attr_init(&attributes) == 0) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        started = pthread_create(&thread, &attributes, LookupThread, lookup) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        // No thread to spare: look up in this one, without the kill.
        RunLookup(lookup);
        lookup->references--;
    }

    bigtime_t deadline = min_c(system_time() + SocketHelper::Timeout(), limit);
    while (!lookup->done.load(std::memory_order_acquire)) {
        struct pollfd fds[2] = {{lookup->doneFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        bigtime_t left = deadline - system_time();
        if (left <= 0) {
            *timedOut = true;
            break;
        }
        int ready = poll(fds, 2, (int)min_c<bigtime_t>((left + 999) / 1000, INT_MAX));
        if (ready > 0 && fds[1].revents != 0) {
            Release(lookup);
            return B_INTERRUPTED;
        }
    }

    int status = HTTPFetch::kHostNotFound;
    if (lookup->done.load(std::memory_order_acquire) && lookup->status == 0 &&
        lookup->result != NULL) {
        *result = lookup->result;
        lookup->result = NULL;
        status = B_OK;
    }
    Release(lookup);
    return status;
}

// Waits for a non-blocking connect: true once connected; else *error says
// why (ETIMEDOUT when the wait ran out).
bool WaitConnected(int socket, int wakeFd, bigtime_t limit, bool* woken, int* error)
{
    bigtime_t deadline = min_c(system_time() + SocketHelper::Timeout(), limit);
    for (;;) {
        struct pollfd fds[2] = {{socket, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        bigtime_t left = deadline - system_time();
        if (left < 0)
            left = 0;
        int ready = poll(fds, 2, (int)min_c<bigtime_t>((left + 999) / 1000, INT_MAX));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            *error = errno;
            return false;
        }
        if (fds[1].revents != 0) {
            *woken = true;
            return false;
        }
        if (fds[0].revents != 0) {
            socklen_t size = sizeof(*error);
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, error, &size) != 0)
                *error = errno;
            return *error == 0;
        }
        if (left == 0) {
            *error = ETIMEDOUT;
            return false;
        }
    }
}

} // namespace

// #pragma mark - HTTPFetch

HTTPFetch::HTTPFetch(const char* host, int port, const char* proxyHost, int proxyPort, bool secure)
    : fLock("HTTPFetch lock", true), fProgressMessage(NULL), fProgressTarget(NULL), fPort(port),
      fUseProxy(proxyHost != NULL), fProxyServer(proxyHost != NULL ? proxyHost : ""),
      fProxyServerPort(proxyPort), fSocket(-1), fKilled(false), fSecure(secure), fTls(NULL),
      fHelper(NULL), fStream(NULL), fStreamChunks(NULL), fDeadlineSpan(DefaultDeadline()),
      fDeadline(0), fInGet(false)
{
    VESK_ASSERT(host != NULL);
    fHost = host;
}

HTTPFetch::~HTTPFetch()
{
    KillConnection();
    fLock.Lock();
    delete fProgressMessage;
    delete fProgressTarget;
    CloseSocket();
    fLock.Unlock();
}

void HTTPFetch::ProcessMessage(BMessage* message, BMessenger* messenger)
{
    VESK_ASSERT(message != NULL);
    VESK_ASSERT(messenger != NULL);
    delete fProgressMessage;
    delete fProgressTarget;
    fProgressMessage = message;
    fProgressTarget = messenger;
}

void HTTPFetch::SetCredentials(const BString& user, const BString& password)
{
    BAutolock autolock(fLock);
    if (fAuth.HasCredentials() && fAuth.User() == user && fAuth.Password() == password)
        return; // the challenge already taken stays good
    fAuth = Authorizer();
    if (user.IsEmpty() && password.IsEmpty())
        return;
    // They go into a header line: a line break there would be a header of its own.
    if (HoldsControl(user) || HoldsControl(password)) {
        Diagnose("HTTPFetch::SetCredentials(): user name or password holds control characters");
        return;
    }
    fAuth.SetCredentials(user, password);
}

void HTTPFetch::SetDeadline(bigtime_t duration)
{
    BAutolock autolock(fLock);
    fDeadlineSpan = duration > 0 ? duration : DefaultDeadline();
}

void HTTPFetch::KillConnection()
{
    std::lock_guard<std::mutex> guard(fSocketLock);
    fKilled = true;
    fKills++;
    if (fSocket >= 0) {
        // shutdown wakes a wait on the socket; closing would not, and the
        // number could be handed to another file while a Get still uses it.
        shutdown(fSocket, SHUT_RDWR);
        if (!fInGet)
            DropConnectionLocked();
    }
    fWake.Signal();
}

void HTTPFetch::CloseSocket()
{
    std::lock_guard<std::mutex> guard(fSocketLock);
    DropConnectionLocked();
}

// Only while no Get runs, or from the Get itself: the session is used
// without the lock.
void HTTPFetch::DropConnectionLocked()
{
    delete fStream;
    fStream = NULL;
    delete fStreamChunks;
    fStreamChunks = NULL;
    delete fHelper;
    fHelper = NULL;
    delete fTls;
    fTls = NULL;
    if (fSocket >= 0)
        close(fSocket);
    fSocket = -1;
}

void HTTPFetch::Fail(const char* reason)
{
    if (fReason.IsEmpty())
        fReason = reason;
}

// After a failed read of the helper: a time-out, a kill, or the peer's end.
void HTTPFetch::FailFromHelper(const char* otherwise)
{
    if (fKilled)
        Fail("stopped");
    else if (fHelper != NULL && fHelper->TimedOut())
        Fail("timed out");
    else
        Fail(otherwise);
}

int HTTPFetch::Get(const char* path, BDataIO* sink, BString* contentType, const uint32* killsSeen)
{
    BAutolock autolock(fLock);
    {
        std::lock_guard<std::mutex> guard(fSocketLock);
        if (killsSeen != NULL && *killsSeen != fKills) {
            fReason = "stopped";
            return B_INTERRUPTED;
        }
        fKilled = false;
        fWake.Reset();
        fInGet = true;
    }
    fReason = "";
    fDeadline = system_time() + fDeadlineSpan;
    if (fHelper != NULL)
        fHelper->SetDeadline(fDeadline);

    int result = -1;
    if (HoldsControlOrSpace(fHost)) {
        Diagnose("HTTPFetch::Get(): sendreq: host name holds spaces or control characters");
        Fail("bad host name");
    } else {
        // A retry must not append its body to half of the first one.
        BPositionIO* positioned = dynamic_cast<BPositionIO*>(sink);
        off_t startSize = 0;
        off_t startPosition = 0;
        if (positioned != NULL && positioned->GetSize(&startSize) == B_OK)
            startPosition = positioned->Position();
        else
            positioned = NULL;

        fAskedPath = path != NULL ? path : "";
        // Another path of the same camera is another stream.
        if (fStream != NULL && fStreamPath != fAskedPath)
            CloseSocket();
        result = kStreamGone;
        if (fStream != NULL)
            result = ReadStream(sink, contentType);
        if (result == kStreamGone) {
            Target target{fHost, fPort, fSecure, BString(path != NULL ? path : "")};
            std::vector<std::string> visited;
            auto Key = [](const Target& t) {
                BString key;
                key << (t.secure ? "https://" : "http://") << t.host << ":" << t.port << t.path;
                return std::string(key.String());
            };
            visited.push_back(Key(target));
            bool answered = false;
            int hops = 0;
            int challenges = 0;
            for (;;) {
                result = Exchange(target, sink, contentType, &answered, positioned, startSize,
                                  startPosition);
                // A stale nonce is answered once more; a server that calls
                // every nonce stale is refusing the login.
                if (result == kChallenged && ++challenges > 2) {
                    Diagnose("HTTPFetch::Get(): auth: login refused");
                    Fail("401 Unauthorized");
                    CloseSocket();
                    result = -1;
                    break;
                }
                if (result == kChallenged)
                    continue;
                if (result != kRedirected)
                    break;
                Target next;
                if (!ResolveLocation(target, fLocation, &next)) {
                    result = -1;
                    break;
                }
                std::string key = Key(next);
                bool loop = false;
                for (const std::string& seen : visited)
                    loop = loop || seen == key;
                visited.push_back(key);
                if (++hops > kMaxRedirects || loop) {
                    Diagnose("HTTPFetch::Get(): redirect: too many redirects");
                    Fail("too many redirects");
                    result = -1;
                    break;
                }
                target = next;
            }
        }
    }
    if (result != B_OK && result != 304 && fReason.IsEmpty())
        fReason = result == B_INTERRUPTED ? "stopped" : "failed";
    if (result == B_OK || result == 304)
        fReason = "";

    std::lock_guard<std::mutex> guard(fSocketLock);
    fInGet = false;
    // A kill that came too late to stop this call still ends the connection.
    if (fKilled && fSocket >= 0)
        DropConnectionLocked();
    return result;
}

// One request with the one retry on a reused connection: the result of
// the last attempt, with kAttemptFailed and kFinalFailure made -1.
int HTTPFetch::Exchange(const Target& target, BDataIO* sink, BString* contentType, bool* answered,
                        BPositionIO* positioned, off_t startSize, off_t startPosition)
{
    BString savedLastModified = fLastModified;
    for (;;) {
        // A connection to another origin (before or after a redirect) is no use.
        if (fSocket >= 0 && !fConnected.SameOrigin(target))
            CloseSocket();
        // A kept connection that the server has closed meanwhile is
        // replaced without a failed request.
        if (fSocket >= 0 && fHelper != NULL && fHelper->IdleConnectionDead())
            CloseSocket();
        bool reused = fSocket >= 0;
        fReason = "";
        int result = Attempt(target, sink, contentType, answered);
        if (result != kAttemptFailed && result != kFinalFailure)
            return result;
        fLastModified = savedLastModified;
        CloseSocket();
        if (positioned != NULL) {
            positioned->SetSize(startSize);
            positioned->Seek(startPosition, SEEK_SET);
        }
        if (result == kFinalFailure || !reused || fKilled)
            return -1;
        Diagnose("HTTPFetch::Get(): retrying...");
    }
}

int HTTPFetch::Connect(const Target& target)
{
    const BString& name = fUseProxy ? fProxyServer : target.host;
    int port = fUseProxy ? fProxyServerPort : target.port;

    struct addrinfo* addresses = NULL;
    bool timedOut = false;
    int status = name.IsEmpty()
                     ? (int)kHostNotFound
                     : LookUp(name.String(), fWake.Descriptor(), fDeadline, &addresses, &timedOut);
    if (status == kHostNotFound) {
        Diagnose("HTTPFetch::Get(): could not look up host");
        Fail(timedOut ? "timed out" : "host not found");
        return kHostNotFound;
    }
    if (status != B_OK)
        return status;
    if (fKilled) {
        freeaddrinfo(addresses);
        return B_INTERRUPTED;
    }

    bool made = false;
    bool killed = false;
    bool connected = false;
    int error = 0;
    for (struct addrinfo* a = addresses; a != NULL && !connected && !killed; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
            continue;
        int s = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0)
            continue;
        made = true;
        {
            std::lock_guard<std::mutex> guard(fSocketLock);
            if (fKilled) {
                close(s);
                killed = true;
                break;
            }
            fSocket = s;
        }
        if (port <= 0 || port > 65535)
            break;

        struct sockaddr_storage address;
        memset(&address, 0, sizeof(address));
        memcpy(&address, a->ai_addr, min_c<size_t>(a->ai_addrlen, sizeof(address)));
        if (a->ai_family == AF_INET)
            reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons((uint16)port);
        else
            reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons((uint16)port);

        bool woken = false;
        int tried = 0;
        if (connect(s, reinterpret_cast<sockaddr*>(&address), a->ai_addrlen) == 0) {
            connected = true;
        } else {
            tried = errno;
            if ((tried == EINPROGRESS || tried == EINTR) &&
                WaitConnected(s, fWake.Descriptor(), fDeadline, &woken, &tried))
                connected = true;
        }
        if (!connected) {
            // A refusal says more than a later address's time-out.
            if (error != ECONNREFUSED)
                error = tried;
            CloseSocket();
            killed = woken || fKilled;
        }
    }
    freeaddrinfo(addresses);

    if (connected) {
        std::lock_guard<std::mutex> guard(fSocketLock);
        fHelper = new SocketHelper(fSocket, &fWake);
        fHelper->SetDeadline(fDeadline);
        fConnected = target;
        return B_OK;
    }
    CloseSocket();
    if (killed)
        return B_INTERRUPTED;
    if (!made) {
        Diagnose("HTTPFetch::Get(): get stuff: could not create socket");
        Fail("could not connect");
        return -1;
    }
    Diagnose("HTTPFetch::Get(): get stuff: could not connect to server");
    Fail(error == ECONNREFUSED ? "connection refused"
         : error == ETIMEDOUT  ? "timed out"
                               : "could not connect");
    return -1;
}

// On a new connection: the tunnel through the proxy when there is one,
// then the TLS handshake with the origin. B_OK, B_INTERRUPTED after a kill,
// or -1; the connection is dropped on failure.
int HTTPFetch::Secure(const Target& target)
{
    int status = B_OK;
    if (fUseProxy)
        status = OpenTunnel(*fHelper, target);
    if (status == B_OK) {
        TlsSession* session = new TlsSession(fSocket, target.host.String());
        SocketHelper* helper = new SocketHelper(fSocket, &fWake, session);
        helper->SetDeadline(fDeadline);
        {
            std::lock_guard<std::mutex> guard(fSocketLock);
            fTls = session;
            delete fHelper;
            fHelper = helper;
        }
        if (!session->InitCheck()) {
            Diagnose("HTTPFetch::Get(): tls: could not set up TLS: %s", session->Error().String());
            Fail("TLS failed");
            status = -1;
        } else {
            int done = helper->Handshake();
            if (done < 0 && fKilled) {
                status = B_INTERRUPTED;
            } else if (done == 0) {
                Diagnose("HTTPFetch::Get(): tls: handshake timed out");
                Fail("timed out");
                status = -1;
            } else if (done < 0 && session->VerifyFailed()) {
                Diagnose("HTTPFetch::Get(): tls: certificate verify failed: %s",
                         session->Error().String());
                Fail("certificate not trusted");
                status = -1;
            } else if (done < 0) {
                Diagnose("HTTPFetch::Get(): tls: handshake failed: %s", session->Error().String());
                Fail("TLS failed");
                status = -1;
            }
        }
    }
    if (status != B_OK)
        CloseSocket();
    return status;
}

// CONNECT host:port, then the proxy's reply head; B_OK once the tunnel
// stands (a 200 with nothing after its head).
int HTTPFetch::OpenTunnel(SocketHelper& helper, const Target& target)
{
    BString authority;
    authority << URL::HostForUri(target.host) << ":" << target.port;
    BString request;
    request << "CONNECT " << authority << " HTTP/1.1\r\n";
    request << "Host: " << authority << "\r\n";
    request << "User-Agent: Quorvel/0.1\r\n";
    request << "\r\n";
    if (!helper.Send(request.String(), request.Length())) {
        Diagnose("HTTPFetch::Get(): tunnel: could not send request");
        FailFromHelper("connection closed");
        return fKilled ? (int)B_INTERRUPTED : -1;
    }

    BString line;
    int32 used = 0;
    if (!helper.ReadLine(&line, 8192, &used)) {
        Diagnose("HTTPFetch::Get(): tunnel: could not read string");
        FailFromHelper("proxy closed the connection");
        return fKilled ? (int)B_INTERRUPTED : -1;
    }
    int major = 0, minor = 0, status = 0;
    if (ParseStatusLine(line.String(), &major, &minor, &status) < 3) {
        Diagnose("HTTPFetch::Get(): tunnel: could not parse reply from proxy: [%s]", line.String());
        Fail("bad reply from proxy");
        return -1;
    }
    if (status != 200) {
        Diagnose("HTTPFetch::Get(): tunnel: proxy replied with err %d: [%s]", status,
                 line.String());
        BString reason("proxy: ");
        reason << StatusReason(status);
        Fail(reason.String());
        return -1;
    }
    int32 headerBytes = 0;
    for (;;) {
        if (!helper.ReadLine(&line, kMaxHeaderBytes - headerBytes, &used)) {
            if (helper.LineTooLong()) {
                Diagnose("HTTPFetch::Get(): tunnel: header block too large");
                Fail("bad reply from proxy");
                return -1;
            }
            Diagnose("HTTPFetch::Get(): tunnel: could not read string");
            FailFromHelper("proxy closed the connection");
            return fKilled ? (int)B_INTERRUPTED : -1;
        }
        headerBytes += used;
        if (line.IsEmpty())
            break;
    }
    // The origin speaks only after our hello: anything here is not TLS.
    if (helper.Buffered() != 0) {
        Diagnose("HTTPFetch::Get(): tunnel: proxy sent data before the handshake");
        Fail("bad reply from proxy");
        return -1;
    }
    return B_OK;
}

BString HTTPFetch::BuildRequest(const Target& target, BString* requestTarget) const
{
    BString hostPort = URL::HostForUri(target.host);
    // The port goes with the name unless it is the scheme's own: a server
    // with several sites on several ports tells them apart by it.
    BString hostHeader = hostPort;
    if (target.port != (target.secure ? 443 : 80))
        hostHeader << ":" << target.port;

    *requestTarget = "";
    // A secure request goes through its tunnel as it would go direct.
    if (fUseProxy && !target.secure)
        *requestTarget << "http://" << hostPort << ":" << target.port;
    *requestTarget << EncodePath(target.path.String());

    BString request("GET ");
    request << *requestTarget << " HTTP/1.1\r\n";
    request << "Accept: */*\r\n";
    request << "User-Agent: Quorvel/0.1\r\n";
    if (!fLastModified.IsEmpty())
        request << "If-Modified-Since: " << fLastModified << "\r\n";
    request << "Host: " << hostHeader << "\r\n";
    return request;
}

// A Location against the request it answered: absolute, scheme-relative,
// absolute path or relative path; false (with the reason) when it cannot
// be followed.
bool HTTPFetch::ResolveLocation(const Target& from, const BString& location, Target* to)
{
    std::string text = Trim(location);
    size_t hash = text.find('#');
    if (hash != std::string::npos)
        text.resize(hash);
    if (text.empty()) {
        Diagnose("HTTPFetch::Get(): redirect: no Location");
        Fail("bad redirect");
        return false;
    }
    *to = from;
    std::string lower;
    for (char c : text)
        lower += (char)tolower((unsigned char)c);
    size_t colon = text.find(':');
    size_t slash = text.find('/');
    bool hasScheme = colon != std::string::npos && (slash == std::string::npos || colon < slash) &&
                     text.compare(colon, 3, "://") == 0;
    if (hasScheme || text.compare(0, 2, "//") == 0) {
        std::string scheme = hasScheme ? lower.substr(0, colon) : (from.secure ? "https" : "http");
        if (scheme != "http" && scheme != "https") {
            Diagnose("HTTPFetch::Get(): redirect: not to http or https");
            Fail("bad redirect");
            return false;
        }
        std::string rest = hasScheme ? text.substr(colon + 3) : text.substr(2);
        URL parts(BString(("x://" + rest).c_str()));
        to->secure = scheme == "https";
        to->host = parts.host;
        to->port = parts.port != 0 ? parts.port : (to->secure ? 443 : 80);
        to->path = parts.path.IsEmpty() ? BString("/") : parts.path;
        if (to->host.IsEmpty() || HoldsControlOrSpace(to->host)) {
            Diagnose("HTTPFetch::Get(): redirect: bad host");
            Fail("bad redirect");
            return false;
        }
    } else if (text[0] == '/') {
        to->path = text.c_str();
    } else {
        // Relative to the directory of the path, its query left out.
        std::string base = from.path.String();
        size_t query = base.find('?');
        if (query != std::string::npos)
            base.resize(query);
        size_t last = base.rfind('/');
        base = last == std::string::npos ? "/" : base.substr(0, last + 1);
        to->path = (base + text).c_str();
    }
    if (from.secure && !to->secure) {
        Diagnose("HTTPFetch::Get(): redirect: from https to http refused");
        Fail("redirect to http refused");
        return false;
    }
    return true;
}

void HTTPFetch::SendProgress(int32 length, bool haveLength, int32 position)
{
    if (fProgressTarget == NULL)
        return;
    fProgressMessage->RemoveName("length");
    fProgressMessage->RemoveName("position");
    if (haveLength)
        fProgressMessage->AddInt32("length", length);
    fProgressMessage->AddInt32("position", position);
    fProgressTarget->SendMessage(fProgressMessage);
}

// The body of a reply that is not kept (a redirect's or a challenge's):
// read past when it is small and framed, so the connection stays usable.
// B_OK, or kAttemptFailed when it broke; *reusable goes false when the
// connection cannot carry the next request.
int HTTPFetch::SkipBody(bool chunked, int64 length, bool* reusable)
{
    if (chunked) {
        ChunkedDecoder decoder;
        while (!decoder.Done()) {
            uint32 held = fHelper->Fill();
            if (held == 0) {
                FailFromHelper("connection closed");
                return kAttemptFailed;
            }
            size_t taken = decoder.Feed(fHelper->BufferedData(), held, NULL);
            fHelper->Consume((uint32)taken);
            if (decoder.Failed() || decoder.Decoded() > kMaxSkippedBody) {
                *reusable = false;
                return B_OK;
            }
        }
        return B_OK;
    }
    if (length < 0 || length > kMaxSkippedBody) {
        *reusable = false;
        return B_OK;
    }
    while (length > 0) {
        uint32 held = fHelper->Fill();
        if (held == 0) {
            FailFromHelper("connection closed");
            return kAttemptFailed;
        }
        uint32 take = (uint32)min_c<int64>(held, length);
        fHelper->Consume(take);
        length -= take;
    }
    return B_OK;
}

int HTTPFetch::Attempt(const Target& target, BDataIO* sink, BString* contentType, bool* answered)
{
    if (fSocket < 0) {
        int status = Connect(target);
        if (status == B_OK && target.secure)
            status = Secure(target);
        if (status != B_OK)
            return status;
    }
    SocketHelper& helper = *fHelper;

    BString requestTarget;
    BString request = BuildRequest(target, &requestTarget);
    // Credentials go to the origin the user named, and only once it asked.
    Target home{fHost, fPort, fSecure, BString()};
    bool homeOrigin = target.SameOrigin(home);
    if (homeOrigin && fAuth.Ready())
        request << "Authorization: " << fAuth.Authorization("GET", requestTarget.String())
                << "\r\n";
    request << "Connection: Keep-Alive\r\n";
    request << "\r\n";
    if (!helper.Send(request.String(), request.Length())) {
        Diagnose("HTTPFetch::Get(): sendreq: could not send request");
        FailFromHelper("connection closed");
        return kAttemptFailed;
    }

    BString line;
    int32 used = 0;
    if (!helper.ReadLine(&line, 8192, &used)) {
        Diagnose("HTTPFetch::Get(): statusreply: could not read string");
        if (helper.LineTooLong())
            Fail("bad reply");
        FailFromHelper("connection closed");
        return kAttemptFailed;
    }
    int major = 0, minor = 0, status = 0;
    if (ParseStatusLine(line.String(), &major, &minor, &status) < 3) {
        Diagnose("HTTPFetch::Get(): statusreply: could not parse reply from server: [%s]",
                 line.String());
        Fail("bad reply");
        return kAttemptFailed;
    }

    if (status == 100) {
        if (!helper.ReadLine(&line, 8192, &used)) {
            Diagnose("HTTPFetch::Get(): statusreply: could not read HTTP/1.1 string1");
            FailFromHelper("bad reply");
            return kAttemptFailed;
        }
        if (!line.IsEmpty()) {
            Diagnose("HTTPFetch::Get(): statusreply: the HTTP/1.1 string1 should be empty (%s)",
                     line.String());
            Fail("bad reply");
            return kAttemptFailed;
        }
        if (!helper.ReadLine(&line, 8192, &used)) {
            Diagnose("HTTPFetch::Get(): statusreply: could not read HTTP/1.1 string2");
            FailFromHelper("bad reply");
            return kAttemptFailed;
        }
        if (ParseStatusLine(line.String(), &major, &minor, &status) < 3) {
            Diagnose("HTTPFetch::Get(): statusreply: could not parse HTTP/1.1 string2 reply from "
                     "server: [%s]",
                     line.String());
            Fail("bad reply");
            return kAttemptFailed;
        }
    }

    bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    bool challenge = status == 401 && homeOrigin && fAuth.HasCredentials();
    if (status != 200 && status != 304 && !redirect && !challenge) {
        Diagnose("HTTPFetch::Get(): statusreply: error replyed with err %d: [%s]", status,
                 line.String());
        Fail(StatusReason(status).String());
        // A refused login is the server's answer, not a dead connection.
        return status == 401 || status == 403 ? kFinalFailure : kAttemptFailed;
    }

    long length = 0;
    bool haveLengthHeader = false;
    bool keepAliveAnnounced = false;
    bool closeAnnounced = false;
    bool chunked = false;
    bool otherCoding = false;
    BString type;
    bool haveType = false;
    BString authenticate;
    fLocation = "";
    if (major > 0) {
        int32 headerBytes = 0;
        for (;;) {
            if (!helper.ReadLine(&line, kMaxHeaderBytes - headerBytes, &used)) {
                if (helper.LineTooLong()) {
                    Diagnose("HTTPFetch::Get(): statusreply: header block too large");
                    Fail("reply too large");
                } else {
                    Diagnose("HTTPFetch::Get(): statusreply: could not read string");
                    FailFromHelper("connection closed");
                }
                return kAttemptFailed;
            }
            headerBytes += used;
            if (line.IsEmpty())
                break;

            int32 colon = line.FindFirst(':');
            if (colon < 0) {
                Diagnose("HTTPFetch::Get(): statusreply: server sent junk reply: [%s]",
                         line.String());
                continue;
            }
            BString name(line.String(), colon);
            BString value(line.String() + colon + 1);
            int32 space = name.FindLast(' ');
            if (space >= 0)
                name.Remove(space, 1);
            space = value.FindFirst(' ');
            if (space >= 0)
                value.Remove(space, 1);

            if (name.ICompare("Content-Type") == 0) {
                type = value;
                haveType = true;
            }
            if (name.ICompare("Content-Length") == 0) {
                length = strtol(value.String(), NULL, 10);
                haveLengthHeader = true;
            } else if (name.ICompare("Connection") == 0) {
                std::string tokens = Trim(value);
                keepAliveAnnounced = keepAliveAnnounced || TokenListHolds(tokens, "keep-alive");
                closeAnnounced = closeAnnounced || TokenListHolds(tokens, "close");
            } else if (name.ICompare("Transfer-Encoding") == 0) {
                std::string codings = Trim(value);
                if (TokenListHolds(codings, "chunked", true))
                    chunked = true;
                else if (!codings.empty())
                    otherCoding = true;
            } else if (name.ICompare("Location") == 0) {
                fLocation = value;
            } else if (name.ICompare("WWW-Authenticate") == 0) {
                if (!authenticate.IsEmpty())
                    authenticate << ", ";
                authenticate << value;
            } else if (name.ICompare("Last-Modified") == 0 && status != 401 && !redirect) {
                // It goes back into the next request, so it must be plain text.
                if (!HoldsControl(value))
                    fLastModified = value;
            }
        }
    }
    // A coding over chunked (or instead of it) cannot be read: the body
    // then runs to the end of the connection.
    if (otherCoding)
        chunked = false;

    // HTTP/1.1 keeps the connection unless told otherwise, 1.0 only when told.
    bool persistent = major > 1 || (major == 1 && minor >= 1)
                          ? !closeAnnounced
                          : keepAliveAnnounced && !closeAnnounced;
    bool framed = chunked || length > 0;
    bool reusable = persistent && (framed || status == 304) && !otherCoding;

    if (redirect || challenge) {
        // Without a length the body runs to the connection's end: not read.
        reusable = persistent && !otherCoding;
        int skipped = SkipBody(chunked, chunked || (haveLengthHeader && length >= 0) ? length : -1,
                               &reusable);
        if (skipped != B_OK)
            return kAttemptFailed;
        if (!reusable)
            CloseSocket();
        if (redirect) {
            if (fLocation.IsEmpty()) {
                Diagnose("HTTPFetch::Get(): statusreply: redirect %d without Location", status);
                Fail("bad redirect");
                return kFinalFailure;
            }
            return kRedirected;
        }
        AuthChallenge offered;
        if (!ChooseChallenge(authenticate.String(), &offered)) {
            Diagnose("HTTPFetch::Get(): auth: no login the client knows was offered");
            Fail("401 Unauthorized");
            return kFinalFailure;
        }
        // A stale nonce is no refusal: answer it with the new one. Else
        // one challenge answered per fetch, so a wrong password is asked
        // about once, not again and again.
        bool stale =
            offered.stale && fAuth.Ready() && fAuth.Challenge().scheme == AuthChallenge::kDigest;
        if (*answered && !stale) {
            Diagnose("HTTPFetch::Get(): auth: login refused");
            Fail("401 Unauthorized");
            fAuth.Forget();
            return kFinalFailure;
        }
        *answered = true;
        fAuth.Take(offered);
        return kChallenged;
    }

    if (contentType != NULL && haveType)
        *contentType = type;
    if (status == 304) {
        if (!reusable)
            CloseSocket();
        return 304;
    }

    BString boundary;
    if (haveType && MultipartReader::StreamBoundary(type.String(), &boundary)) {
        std::lock_guard<std::mutex> guard(fSocketLock);
        fStream = new MultipartReader(boundary, kMaxBodySize);
        fStreamPath = fAskedPath;
        if (chunked)
            fStreamChunks = new ChunkedDecoder;
    }
    if (fStream != NULL) {
        int result = ReadStream(sink, contentType);
        if (result == kStreamGone) {
            Fail("connection closed");
            return kAttemptFailed;
        }
        return result;
    }

    if (chunked) {
        SendProgress(0, false, 0);
        ChunkedDecoder decoder;
        const bigtime_t kProgressInterval = 20000;
        bigtime_t lastReport = 0;
        bool tooLarge = false;
        while (!decoder.Done()) {
            uint32 held = helper.Fill();
            if (held == 0) {
                Diagnose("HTTPFetch::Get(): getdata: chunked body cut off");
                FailFromHelper("connection closed");
                return kAttemptFailed;
            }
            size_t taken =
                decoder.Feed(helper.BufferedData(), held, [&](const char* data, size_t size) {
                    if (decoder.Decoded() > kMaxBodySize) {
                        tooLarge = true;
                        return false;
                    }
                    if (sink != NULL)
                        sink->Write(data, size);
                    return true;
                });
            helper.Consume((uint32)taken);
            if (tooLarge) {
                Diagnose("HTTPFetch::Get(): getdata: body larger than %ld bytes",
                         (long)kMaxBodySize);
                Fail("reply too large");
                return kAttemptFailed;
            }
            if (decoder.Failed()) {
                Diagnose("HTTPFetch::Get(): getdata: malformed chunked body: %s", decoder.Error());
                Fail("bad reply");
                return kAttemptFailed;
            }
            bigtime_t now = system_time();
            if (now - lastReport >= kProgressInterval || decoder.Done()) {
                SendProgress(0, false, (int32)decoder.Decoded());
                lastReport = now;
            }
        }
        if (!reusable)
            CloseSocket();
        return B_OK;
    }

    // 0, unreadable or negative: no usable length, read until the peer stops.
    bool haveLength = length > 0;
    if (haveLength && length > kMaxBodySize) {
        Diagnose("HTTPFetch::Get(): getdata: body larger than %ld bytes", (long)kMaxBodySize);
        Fail("reply too large");
        return kAttemptFailed;
    }
    int64 expected = haveLength ? (int64)length : (int64)INT32_MAX;

    SendProgress((int32)length, haveLength, 0);
    // One report per piece, but no more than one every 20 ms: a fast body
    // of many pieces would otherwise bury the window in messages. The last
    // position is always reported.
    const bigtime_t kProgressInterval = 20000;
    bigtime_t lastReport = 0;
    bool reportOwed = false;
    int64 received = 0;
    if (!fBodyBuffer)
        fBodyBuffer.reset(new char[kBodyPiece]);
    char* buffer = fBodyBuffer.get();
    while (received < expected) {
        unsigned long ask = (unsigned long)min_c<int64>(kBodyPiece, expected - received);
        int got = helper.Read(buffer, ask);
        if (got <= 0) {
            // Over TLS only a clean end of the stream may end a body.
            if (helper.TlsBroken() && !fKilled)
                Diagnose("HTTPFetch::Get(): tls: %s", fTls->Error().String());
            // A reset is a failed transfer, not the end of the body: the
            // half frame must not count as a download.
            if (keepAliveAnnounced || fKilled || helper.TlsBroken() || helper.ReadFailed()) {
                Diagnose("HTTPFetch::Get(): getdata: Read returned %ld", (long)got);
                FailFromHelper("connection closed");
                return kAttemptFailed;
            }
            if (reportOwed)
                SendProgress((int32)length, haveLength, (int32)received);
            break;
        }
        if (received + got > kMaxBodySize) {
            Diagnose("HTTPFetch::Get(): getdata: body larger than %ld bytes", (long)kMaxBodySize);
            Fail("reply too large");
            return kAttemptFailed;
        }
        received += got;
        bigtime_t now = system_time();
        if (now - lastReport >= kProgressInterval || received >= expected) {
            SendProgress((int32)length, haveLength, (int32)received);
            lastReport = now;
            reportOwed = false;
        } else {
            reportOwed = true;
        }
        if (sink != NULL)
            sink->Write(buffer, (size_t)got);
    }
    if (!reusable)
        CloseSocket();
    return B_OK;
}

// The kept MJPEG stream: reads until a part has completed since the last
// call and nothing more is waiting, then writes the newest part. The
// parts before it are dropped unread by anyone.
int HTTPFetch::ReadStream(BDataIO* sink, BString* contentType)
{
    SocketHelper& helper = *fHelper;
    MultipartReader& stream = *fStream;
    const bigtime_t kProgressInterval = 20000;
    bigtime_t lastReport = 0;
    // Only what had arrived when the call began is read past a complete
    // part: the newest part then is the one wanted, and a camera faster
    // than the reader cannot hold the call.
    int64 waiting = helper.WaitingBytes();
    int64 drained = 0;
    bool gotAny = false;
    bool over = false; // the stream ended with the part in hand
    for (;;) {
        if (stream.HasNewest() && (over || drained >= waiting || !helper.ReadableNow()))
            break;
        uint32 held = helper.Fill();
        if (held == 0) {
            if (fKilled) {
                CloseSocket();
                return -1;
            }
            bool timedOut = helper.TimedOut();
            bool broken = helper.ReadFailed();
            // Whatever was whole still counts; the stream itself is over.
            if (stream.HasNewest()) {
                over = true;
                break;
            }
            CloseSocket();
            if (!gotAny && !timedOut && !broken)
                return kStreamGone; // ended between calls: ask again
            Diagnose("HTTPFetch::Get(): stream: %s",
                     timedOut ? "no part within the time allowed" : "connection closed");
            Fail(timedOut ? "timed out" : "connection closed");
            return -1;
        }
        gotAny = true;
        bool ok = true;
        if (fStreamChunks != NULL) {
            // A stream from a server that chunks what it writes (Node's).
            size_t taken = fStreamChunks->Feed(helper.BufferedData(), held,
                                               [&](const char* data, size_t size) {
                                                   ok = stream.Feed(data, size);
                                                   return ok;
                                               });
            helper.Consume((uint32)taken);
            if (fStreamChunks->Failed() && ok) {
                Diagnose("HTTPFetch::Get(): stream: malformed chunked body: %s",
                         fStreamChunks->Error());
                CloseSocket();
                Fail("bad reply");
                return -1;
            }
            if (fStreamChunks->Done() && !stream.HasNewest()) {
                Diagnose("HTTPFetch::Get(): stream: ended");
                CloseSocket();
                Fail("connection closed");
                return -1;
            }
            over = over || fStreamChunks->Done();
        } else {
            ok = stream.Feed(helper.BufferedData(), held);
            helper.Consume(held);
        }
        drained += held;
        if (!ok) {
            Diagnose("HTTPFetch::Get(): stream: %s", stream.Error());
            Fail(strcmp(stream.Error(), "part too large") == 0 ? "reply too large" : "bad reply");
            CloseSocket();
            return -1;
        }
        if (stream.InPart()) {
            bigtime_t now = system_time();
            if (now - lastReport >= kProgressInterval) {
                SendProgress((int32)stream.PartLength(), stream.PartLength() > 0,
                             (int32)stream.PartReceived());
                lastReport = now;
            }
        }
        if (stream.Ended()) {
            if (stream.HasNewest()) {
                over = true;
                break;
            }
            Diagnose("HTTPFetch::Get(): stream: ended");
            Fail("connection closed");
            CloseSocket();
            return -1;
        }
    }

    std::string part;
    BString type;
    stream.TakeNewest(&part, &type);
    if (over)
        CloseSocket(); // the reader goes with it; the part is ours now
    SendProgress((int32)part.size(), true, (int32)part.size());
    if (sink != NULL)
        sink->Write(part.data(), part.size());
    if (contentType != NULL && !type.IsEmpty())
        *contentType = type;
    return B_OK;
}
