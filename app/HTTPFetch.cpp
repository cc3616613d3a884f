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
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <Assert.h>
#include <Autolock.h>
#include <DataIO.h>
#include <Message.h>
#include <Messenger.h>

#include "SocketHelper.h"
#include "TlsSession.h"

// A header block longer than this is not a header block.
static const int32 kMaxHeaderBytes = 1024 * 1024;

static std::atomic<HTTPFetch::Resolver> sResolver{NULL};

void HTTPFetch::SetResolver(Resolver resolver)
{
    sResolver = resolver;
}

void HTTPFetch::SetTimeout(bigtime_t timeout)
{
    SocketHelper::SetTimeout(timeout);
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

// Server text in a diagnostic must not drive the terminal.
static BString Printable(const BString& text)
{
    BString out(text);
    for (int32 i = 0; i < out.Length(); i++) {
        if (IsControl((unsigned char)out[i]))
            out.LockBuffer(out.Length())[i] = '?';
    }
    out.UnlockBuffer(text.Length());
    return out;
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
// fired first.
int LookUp(const char* host, int wakeFd, struct addrinfo** result)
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

    bigtime_t deadline = system_time() + SocketHelper::Timeout();
    while (!lookup->done.load(std::memory_order_acquire)) {
        struct pollfd fds[2] = {{lookup->doneFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        bigtime_t left = deadline - system_time();
        if (left <= 0)
            break;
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

// Waits for a non-blocking connect: true once connected.
bool WaitConnected(int socket, int wakeFd, bool* woken)
{
    bigtime_t deadline = system_time() + SocketHelper::Timeout();
    for (;;) {
        struct pollfd fds[2] = {{socket, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        bigtime_t left = deadline - system_time();
        if (left < 0)
            left = 0;
        int ready = poll(fds, 2, (int)min_c<bigtime_t>((left + 999) / 1000, INT_MAX));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (fds[1].revents != 0) {
            *woken = true;
            return false;
        }
        if (fds[0].revents != 0) {
            int error = 0;
            socklen_t size = sizeof(error);
            return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        if (left == 0)
            return false;
    }
}

} // namespace

// #pragma mark - HTTPFetch

HTTPFetch::HTTPFetch(const char* host, int port, const char* proxyHost, int proxyPort, bool secure)
    : fLock("HTTPFetch lock", true), fProgressMessage(NULL), fProgressTarget(NULL), fPort(port),
      fUseProxy(proxyHost != NULL), fProxyServer(proxyHost != NULL ? proxyHost : ""),
      fProxyServerPort(proxyPort), fSocket(-1), fKilled(false), fSecure(secure), fTls(NULL),
      fInGet(false)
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
    delete fTls;
    fTls = NULL;
    if (fSocket >= 0)
        close(fSocket);
    fSocket = -1;
}

int HTTPFetch::Get(const char* path, BDataIO* sink, BString* contentType,
                   const uint32* killsSeen)
{
    BAutolock autolock(fLock);
    {
        std::lock_guard<std::mutex> guard(fSocketLock);
        if (killsSeen != NULL && *killsSeen != fKills)
            return B_INTERRUPTED;
        fKilled = false;
        fWake.Reset();
        fInGet = true;
    }

    int result = -1;
    if (HoldsControlOrSpace(fHost)) {
        fprintf(stderr, "HTTPFetch::Get(): sendreq: host name holds spaces or control "
                        "characters\n");
    } else {
        BString savedLastModified = fLastModified;
        // A retry must not append its body to half of the first one.
        BPositionIO* positioned = dynamic_cast<BPositionIO*>(sink);
        off_t startSize = 0;
        off_t startPosition = 0;
        if (positioned != NULL && positioned->GetSize(&startSize) == B_OK)
            startPosition = positioned->Position();
        else
            positioned = NULL;

        for (;;) {
            bool reused = fSocket >= 0;
            result = Attempt(path != NULL ? path : "", sink, contentType);
            if (result != kAttemptFailed)
                break;
            fLastModified = savedLastModified;
            CloseSocket();
            if (positioned != NULL) {
                positioned->SetSize(startSize);
                positioned->Seek(startPosition, SEEK_SET);
            }
            result = -1;
            if (!reused || fKilled)
                break;
            fprintf(stderr, "HTTPFetch::Get(): retrying...\n");
        }
    }

    std::lock_guard<std::mutex> guard(fSocketLock);
    fInGet = false;
    // A kill that came too late to stop this call still ends the connection.
    if (fKilled && fSocket >= 0)
        DropConnectionLocked();
    return result;
}

int HTTPFetch::Connect()
{
    const BString& name = fUseProxy ? fProxyServer : fHost;
    int port = fUseProxy ? fProxyServerPort : fPort;

    struct addrinfo* addresses = NULL;
    int status =
        name.IsEmpty() ? (int)kHostNotFound : LookUp(name.String(), fWake.Descriptor(), &addresses);
    if (status == kHostNotFound) {
        fprintf(stderr, "HTTPFetch::Get(): could not look up host\n");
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
        if (connect(s, reinterpret_cast<sockaddr*>(&address), a->ai_addrlen) == 0 ||
            ((errno == EINPROGRESS || errno == EINTR) &&
             WaitConnected(s, fWake.Descriptor(), &woken))) {
            connected = true;
        } else {
            CloseSocket();
            killed = woken || fKilled;
        }
    }
    freeaddrinfo(addresses);

    if (connected)
        return B_OK;
    CloseSocket();
    if (killed)
        return B_INTERRUPTED;
    if (!made) {
        fprintf(stderr, "HTTPFetch::Get(): get stuff: could not create socket\n");
        return -1;
    }
    fprintf(stderr, "HTTPFetch::Get(): get stuff: could not connect to server\n");
    return -1;
}

// On a new connection: the tunnel through the proxy when there is one,
// then the TLS handshake with the origin. B_OK, B_INTERRUPTED after a kill,
// or -1; the connection is dropped on failure.
int HTTPFetch::Secure()
{
    int status = B_OK;
    if (fUseProxy) {
        SocketHelper plain(fSocket, &fWake);
        status = OpenTunnel(plain);
    }
    if (status == B_OK) {
        TlsSession* session = new TlsSession(fSocket, fHost.String());
        {
            std::lock_guard<std::mutex> guard(fSocketLock);
            fTls = session;
        }
        if (!session->InitCheck()) {
            fprintf(stderr, "HTTPFetch::Get(): tls: could not set up TLS: %s\n",
                    session->Error().String());
            status = -1;
        } else {
            SocketHelper helper(fSocket, &fWake, session);
            int done = helper.Handshake();
            if (done < 0 && fKilled) {
                status = B_INTERRUPTED;
            } else if (done == 0) {
                fprintf(stderr, "HTTPFetch::Get(): tls: handshake timed out\n");
                status = -1;
            } else if (done < 0 && session->VerifyFailed()) {
                fprintf(stderr, "HTTPFetch::Get(): tls: certificate verify failed: %s\n",
                        Printable(session->Error()).String());
                status = -1;
            } else if (done < 0) {
                fprintf(stderr, "HTTPFetch::Get(): tls: handshake failed: %s\n",
                        Printable(session->Error()).String());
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
int HTTPFetch::OpenTunnel(SocketHelper& helper)
{
    BString authority;
    authority << fHost << ":" << fPort;
    BString request;
    request << "CONNECT " << authority << " HTTP/1.1\n";
    request << "Host: " << authority << "\n";
    request << "User-Agent: Quorvel/0.1\n";
    request << "\n";
    if (!helper.Send(request.String(), request.Length())) {
        fprintf(stderr, "HTTPFetch::Get(): tunnel: could not send request\n");
        return fKilled ? (int)B_INTERRUPTED : -1;
    }

    BString line;
    if (!helper.ReadString(&line)) {
        fprintf(stderr, "HTTPFetch::Get(): tunnel: could not read string\n");
        return fKilled ? (int)B_INTERRUPTED : -1;
    }
    int major = 0, minor = 0, status = 0;
    if (ParseStatusLine(line.String(), &major, &minor, &status) < 3) {
        fprintf(stderr, "HTTPFetch::Get(): tunnel: could not parse reply from proxy: [%s]\n",
                Printable(line).String());
        return -1;
    }
    if (status != 200) {
        fprintf(stderr, "HTTPFetch::Get(): tunnel: proxy replied with err %d: [%s]\n", status,
                Printable(line).String());
        return -1;
    }
    int32 headerBytes = 0;
    for (;;) {
        if (!helper.ReadString(&line)) {
            fprintf(stderr, "HTTPFetch::Get(): tunnel: could not read string\n");
            return fKilled ? (int)B_INTERRUPTED : -1;
        }
        if (line.IsEmpty())
            break;
        headerBytes += line.Length() + 1;
        if (headerBytes > kMaxHeaderBytes) {
            fprintf(stderr, "HTTPFetch::Get(): tunnel: header block too large\n");
            return -1;
        }
    }
    // The origin speaks only after our hello: anything here is not TLS.
    if (helper.Buffered() != 0) {
        fprintf(stderr, "HTTPFetch::Get(): tunnel: proxy sent data before the handshake\n");
        return -1;
    }
    return B_OK;
}

BString HTTPFetch::BuildRequest(const char* path) const
{
    BString request("GET ");
    // A secure request goes through its tunnel as it would go direct.
    if (fUseProxy && !fSecure)
        request << "http://" << fHost << ":" << fPort;
    request << EncodePath(path) << " HTTP/1.1\n";
    request << "Accept: */*\n";
    request << "User-Agent: Quorvel/0.1\n";
    if (!fLastModified.IsEmpty())
        request << "If-Modified-Since: " << fLastModified << "\n";
    request << "Host: " << fHost << "\n";
    request << "Connection: Keep-Alive\n";
    request << "\n";
    return request;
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

int HTTPFetch::Attempt(const char* path, BDataIO* sink, BString* contentType)
{
    if (fSocket < 0) {
        int status = Connect();
        if (status == B_OK && fSecure)
            status = Secure();
        if (status != B_OK)
            return status;
    }

    SocketHelper helper(fSocket, &fWake, fTls);
    BString request = BuildRequest(path);
    if (!helper.Send(request.String(), request.Length())) {
        fprintf(stderr, "HTTPFetch::Get(): sendreq: could not send request\n");
        return kAttemptFailed;
    }

    BString line;
    if (!helper.ReadString(&line)) {
        fprintf(stderr, "HTTPFetch::Get(): statusreply: could not read string\n");
        return kAttemptFailed;
    }
    int major = 0, minor = 0, status = 0;
    if (ParseStatusLine(line.String(), &major, &minor, &status) < 3) {
        fprintf(stderr, "HTTPFetch::Get(): statusreply: could not parse reply from server: [%s]\n",
                Printable(line).String());
        return kAttemptFailed;
    }

    if (status == 100) {
        if (!helper.ReadString(&line)) {
            fprintf(stderr, "HTTPFetch::Get(): statusreply: could not read HTTP/1.1 string1\n");
            return kAttemptFailed;
        }
        if (!line.IsEmpty()) {
            fprintf(stderr,
                    "HTTPFetch::Get(): statusreply: the HTTP/1.1 string1 should be empty (%s)\n",
                    Printable(line).String());
            return kAttemptFailed;
        }
        if (!helper.ReadString(&line)) {
            fprintf(stderr, "HTTPFetch::Get(): statusreply: could not read HTTP/1.1 string2\n");
            return kAttemptFailed;
        }
        if (ParseStatusLine(line.String(), &major, &minor, &status) < 3) {
            fprintf(stderr,
                    "HTTPFetch::Get(): statusreply: could not parse HTTP/1.1 string2 reply from "
                    "server: [%s]\n",
                    Printable(line).String());
            return kAttemptFailed;
        }
    }

    if (status != 200 && status != 304) {
        fprintf(stderr, "HTTPFetch::Get(): statusreply: error replyed with err %d: [%s]\n", status,
                Printable(line).String());
        return kAttemptFailed;
    }

    long length = 0;
    bool keepAlive = false;
    if (major > 0) {
        int32 headerBytes = 0;
        for (;;) {
            if (!helper.ReadString(&line)) {
                fprintf(stderr, "HTTPFetch::Get(): statusreply: could not read string\n");
                return kAttemptFailed;
            }
            if (line.IsEmpty())
                break;
            headerBytes += line.Length() + 1;
            if (headerBytes > kMaxHeaderBytes) {
                fprintf(stderr, "HTTPFetch::Get(): statusreply: header block too large\n");
                return kAttemptFailed;
            }

            int32 colon = line.FindFirst(':');
            if (colon < 0) {
                fprintf(stderr, "HTTPFetch::Get(): statusreply: server sent junk reply: [%s]\n",
                        Printable(line).String());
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

            if (contentType != NULL && name.ICompare("Content-Type") == 0)
                *contentType = value;
            if (name.ICompare("Content-Length") == 0) {
                length = strtol(value.String(), NULL, 10);
            } else if (name.ICompare("Connection") == 0) {
                if (value.ICompare("Keep-Alive") == 0)
                    keepAlive = true;
            } else if (name.ICompare("Last-Modified") == 0) {
                // It goes back into the next request, so it must be plain text.
                bool plain = true;
                for (int32 i = 0; i < value.Length(); i++)
                    plain = plain && !IsControl((unsigned char)value[i]);
                if (plain)
                    fLastModified = value;
            }
        }
    }

    if (status == 304)
        return 304;

    // 0, unreadable or negative: no usable length, read until the peer stops.
    bool haveLength = length > 0;
    if (haveLength && length > kMaxBodySize) {
        fprintf(stderr, "HTTPFetch::Get(): getdata: body larger than %ld bytes\n",
                (long)kMaxBodySize);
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
    char buffer[4096];
    while (received < expected) {
        unsigned long ask = (unsigned long)min_c<int64>(sizeof(buffer), expected - received);
        int got = helper.Read(buffer, ask);
        if (got <= 0) {
            // Over TLS only a clean end of the stream may end a body.
            if (helper.TlsBroken() && !fKilled)
                fprintf(stderr, "HTTPFetch::Get(): tls: %s\n", Printable(fTls->Error()).String());
            // A reset is a failed transfer, not the end of the body: the
            // half frame must not count as a download.
            if (keepAlive || fKilled || helper.TlsBroken() || helper.ReadFailed()) {
                fprintf(stderr, "HTTPFetch::Get(): getdata: Read returned %ld\n", (long)got);
                return kAttemptFailed;
            }
            if (reportOwed)
                SendProgress((int32)length, haveLength, (int32)received);
            break;
        }
        if (received + got > kMaxBodySize) {
            fprintf(stderr, "HTTPFetch::Get(): getdata: body larger than %ld bytes\n",
                    (long)kMaxBodySize);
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
    return B_OK;
}
