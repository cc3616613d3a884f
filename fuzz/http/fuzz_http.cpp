// Arbitrary bytes as a server's replies to two GETs of one client (so the
// kept connection, its retry and If-Modified-Since are reached), served
// from a loopback listener. Must never crash, leak or hang.
//
// The first byte chooses the play: bit 0 sends a second reply on the first
// connection (the rest is split at the first "|||"), bit 1 asks for
// progress reports, bit 2 goes through a proxy. Later connections get the
// second reply (or the only one). Bit 4 gives the client a login, so
// challenges are answered.
//
// Built with FUZZ_OVER_TLS (fuzz_https), the same replies travel inside a
// TLS session whose certificate the client verifies (a test authority made
// at start); through the proxy the listener first answers the CONNECT and
// then is the origin itself. With bit 3 the proxy's answer to CONNECT is
// the first reply, sent plain.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <DataIO.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include "HTTPFetch.h"
#include "LoopbackServer.h"

#ifdef FUZZ_OVER_TLS
#include <openssl/ssl.h>

#include "TestPki.h"
#endif

namespace
{

// The listener; connections are taken one at a time by the fuzz loop.
LoopbackServer* gServer = NULL;
int gListener = -1;
uint16_t gPort = 0;
BLooper* gSink = NULL; // takes the progress reports and drops them

void SetUp()
{
    gServer = new LoopbackServer(AF_INET, 0, 16);
    if (!gServer->Ok())
        abort();
    gListener = gServer->Listener();
    gPort = gServer->Port();
    gSink = new BLooper("fuzz progress");
    gSink->Run();
#ifdef FUZZ_OVER_TLS
    TestPki::Get();               // before the client's first context
    signal(SIGPIPE, SIG_IGN);     // the server side writes with write()
    HTTPFetch::SetTimeout(30000); // a handshake takes longer than a reply
#else
    HTTPFetch::SetTimeout(10000);
#endif
}

// Waits for fd or stop; false when stopping or after timeoutMs.
bool Wait(int fd, short events, int stop, int timeoutMs)
{
    pollfd fds[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
    return poll(fds, 2, timeoutMs) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

// One accepted connection, plain or (after Secure) inside a TLS session.
struct Peer {
    int s;
    int stop;
#ifdef FUZZ_OVER_TLS
    SSL* ssl = NULL;

    ~Peer()
    {
        SSL_free(ssl);
    }

    // The handshake as server; the socket is non-blocking.
    bool Secure()
    {
        ssl = SSL_new(TestPki::Get().ServerContext(TestPki::kGood));
        SSL_set_fd(ssl, s);
        for (;;) {
            int ok = SSL_accept(ssl);
            if (ok == 1)
                return true;
            if (!WaitFor(SSL_get_error(ssl, ok)))
                return false;
        }
    }
    bool WaitFor(int error)
    {
        if (error == SSL_ERROR_WANT_READ)
            return Wait(s, POLLIN, stop, 200);
        if (error == SSL_ERROR_WANT_WRITE)
            return Wait(s, POLLOUT, stop, 200);
        return false;
    }
#endif

    ssize_t Receive(char* buffer, size_t size)
    {
#ifdef FUZZ_OVER_TLS
        if (ssl != NULL) {
            for (;;) {
                size_t done = 0;
                int ok = SSL_read_ex(ssl, buffer, size, &done);
                if (ok == 1)
                    return (ssize_t)done;
                if (!WaitFor(SSL_get_error(ssl, ok)))
                    return -1;
            }
        }
#endif
        if (!Wait(s, POLLIN, stop, 200))
            return -1;
        return recv(s, buffer, size, 0);
    }

    void SendAll(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
#ifdef FUZZ_OVER_TLS
            if (ssl != NULL) {
                size_t sent = 0;
                int ok = SSL_write_ex(ssl, bytes.data() + done, bytes.size() - done, &sent);
                if (ok == 1)
                    done += sent;
                else if (!WaitFor(SSL_get_error(ssl, ok)))
                    return;
                continue;
            }
#endif
            ssize_t sent = send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent > 0)
                done += sent;
            else if (sent < 0 && errno == EAGAIN && Wait(s, POLLOUT, stop, 200))
                continue;
            else
                return;
        }
    }

    bool ReceiveRequest()
    {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            char buffer[2048];
            ssize_t got = Receive(buffer, sizeof(buffer));
            if (got <= 0)
                return false;
            head.append(buffer, got);
        }
        return true;
    }
};

void Serve(std::string first, std::string second, bool twoOnFirst, uint8_t mode, int stop)
{
    for (int connection = 0;; connection++) {
        if (!Wait(gListener, POLLIN, stop, -1))
            return;
        int s = accept4(gListener, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (s < 0)
            continue;
        {
            Peer peer{s, stop};
            bool open = true;
#ifdef FUZZ_OVER_TLS
            if (mode & 4) {
                // The tunnel's answer, then the origin's session on the same socket.
                open = peer.ReceiveRequest();
                if (open && (mode & 8) && connection == 0) {
                    peer.SendAll(first);
                    open = false;
                } else if (open) {
                    peer.SendAll("HTTP/1.1 200 Connection established\r\n\r\n");
                }
            }
            open = open && peer.Secure();
#else
            (void)mode;
#endif
            if (open && peer.ReceiveRequest()) {
                peer.SendAll(connection == 0 ? first : second);
                if (connection == 0 && twoOnFirst && peer.ReceiveRequest())
                    peer.SendAll(second);
            }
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
    std::thread server(Serve, first, second, (mode & 1) != 0, mode, stop[0]);
    {
#ifdef FUZZ_OVER_TLS
        // The name the test certificate holds, so that sessions verify.
        const char* host = mode & 4 ? "localhost" : "127.0.0.1";
        bool secure = true;
#else
        const char* host = mode & 4 ? "cam.example" : "127.0.0.1";
        bool secure = false;
#endif
        HTTPFetch fetch(host, mode & 4 ? 8080 : gPort, mode & 4 ? "127.0.0.1" : NULL,
                        mode & 4 ? gPort : 0, secure);
        if (mode & 2)
            fetch.ProcessMessage(new BMessage('dlpr'), new BMessenger(gSink));
        if (mode & 16)
            fetch.SetCredentials("user", "pass");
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
            // Decoded bodies and stream parts stay within the cap.
            if (sink.BufferLength() > (size_t)HTTPFetch::kMaxBodySize)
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
