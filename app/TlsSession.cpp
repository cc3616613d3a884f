#include "TlsSession.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/socket.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace
{

// The trust store is read once, when the first secure connection is made:
// the system's store, or the file SSL_CERT_FILE names (and the folder
// SSL_CERT_DIR names) as OpenSSL reads them. The context is shared by every
// connection and lives as long as the process.
std::once_flag sContextOnce;
SSL_CTX* sContext = NULL;
BString sContextError;

// OpenSSL's socket BIO writes with write(), which raises SIGPIPE when the
// peer has gone; this one sends with MSG_NOSIGNAL and is otherwise the same.
std::once_flag sMethodOnce;
BIO_METHOD* sMethod = NULL;

struct Transport {
    int socket;
    bool ended; // the peer closed its side
};

int TransportWrite(BIO* bio, const char* data, int length)
{
    Transport* t = static_cast<Transport*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t sent;
    do
        sent = send(t->socket, data, (size_t)length, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_write(bio);
    return (int)sent;
}

int TransportRead(BIO* bio, char* data, int length)
{
    Transport* t = static_cast<Transport*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t got;
    do
        got = recv(t->socket, data, (size_t)length, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_read(bio);
    if (got == 0)
        t->ended = true;
    return (int)got;
}

long TransportControl(BIO* bio, int command, long, void*)
{
    Transport* t = static_cast<Transport*>(BIO_get_data(bio));
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return t != NULL && t->ended ? 1 : 0;
    default:
        return 0;
    }
}

int TransportCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

int TransportDestroy(BIO* bio)
{
    delete static_cast<Transport*>(BIO_get_data(bio));
    BIO_set_data(bio, NULL);
    return 1;
}

void MakeMethod()
{
    BIO_METHOD* method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "Quorvel socket");
    if (method == NULL)
        return;
    BIO_meth_set_write(method, TransportWrite);
    BIO_meth_set_read(method, TransportRead);
    BIO_meth_set_ctrl(method, TransportControl);
    BIO_meth_set_create(method, TransportCreate);
    BIO_meth_set_destroy(method, TransportDestroy);
    sMethod = method;
}

BString LastError(const char* fallback)
{
    unsigned long code = ERR_peek_last_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : NULL;
    return BString(reason != NULL ? reason : fallback);
}

void MakeContext()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == NULL) {
        sContextError = LastError("no context");
        return;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, NULL);
    // A store that cannot be read leaves nothing trusted: every handshake
    // then fails its verification, which is the safe outcome.
    SSL_CTX_set_default_verify_paths(context);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A peer that closes without a close_notify ends the stream as a plain
    // connection would; the HTTP layer decides whether that is enough.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    ERR_clear_error();
    sContext = context;
}

bool IsAddress(const char* host)
{
    unsigned char address[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1;
}

} // namespace

TlsSession::TlsSession(int socket, const char* host) : fSsl(NULL), fVerifyFailed(false)
{
    std::call_once(sContextOnce, MakeContext);
    std::call_once(sMethodOnce, MakeMethod);
    if (sContext == NULL) {
        fError = sContextError;
        return;
    }
    if (sMethod == NULL) {
        fError = "no transport";
        return;
    }

    ERR_clear_error();
    SSL* ssl = SSL_new(sContext);
    BIO* bio = BIO_new(sMethod);
    bool ok = ssl != NULL && bio != NULL;
    if (ok) {
        BIO_set_data(bio, new Transport{socket, false});
        SSL_set_bio(ssl, bio, bio); // ssl owns it now
        bio = NULL;
        if (IsAddress(host)) {
            ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
        } else {
            ok = SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1;
            // "*.example.com" matches one label only, never a bare suffix.
            SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        }
    }
    if (!ok) {
        fError = LastError("could not set up the session");
        BIO_free(bio);
        SSL_free(ssl);
        return;
    }
    SSL_set_connect_state(ssl);
    fSsl = ssl;
}

TlsSession::~TlsSession()
{
    // No close_notify: the connection is dropped, and waiting to say so
    // would need a wait the caller does not have here.
    SSL_free(fSsl);
}

TlsSession::Status TlsSession::Result(int ok, const char* what)
{
    if (ok == 1)
        return kDone;
    int error = SSL_get_error(fSsl, ok);
    switch (error) {
    case SSL_ERROR_WANT_READ:
        return kWantRead;
    case SSL_ERROR_WANT_WRITE:
        return kWantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return kEnd;
    default:
        break;
    }

    long verify = SSL_get_verify_result(fSsl);
    if (verify != X509_V_OK) {
        fVerifyFailed = true;
        fError = X509_verify_cert_error_string(verify);
    } else if (error == SSL_ERROR_SYSCALL && ERR_peek_last_error() == 0) {
        fError = errno != 0 ? strerror(errno) : "connection closed";
    } else {
        fError = LastError(what);
    }
    ERR_clear_error();
    return kFailed;
}

TlsSession::Status TlsSession::Handshake()
{
    if (fSsl == NULL)
        return kFailed;
    ERR_clear_error();
    errno = 0;
    return Result(SSL_do_handshake(fSsl), "handshake failed");
}

TlsSession::Status TlsSession::Read(void* buffer, size_t size, size_t* done)
{
    *done = 0;
    if (fSsl == NULL)
        return kFailed;
    ERR_clear_error();
    errno = 0;
    return Result(SSL_read_ex(fSsl, buffer, size, done), "read failed");
}

TlsSession::Status TlsSession::Write(const void* buffer, size_t size, size_t* done)
{
    *done = 0;
    if (fSsl == NULL)
        return kFailed;
    ERR_clear_error();
    errno = 0;
    return Result(SSL_write_ex(fSsl, buffer, size, done), "write failed");
}
