// The client side of one TLS connection over a connected, non-blocking
// socket. It never waits itself: every call that cannot go on says which
// way the socket must become ready, so the caller's waits (with their
// time-out and wake-up) stay in charge.
#pragma once

#include <String.h>
#include <SupportDefs.h>

typedef struct ssl_st SSL;

class TlsSession
{
public:
    // host is checked against the certificate (a name, or an address
    // literal against the certificate's addresses) and, when a name, sent
    // as SNI. The socket stays the caller's.
    TlsSession(int socket, const char* host);
    ~TlsSession();

    bool InitCheck() const { return fSsl != NULL; }

    enum Status { kDone, kWantRead, kWantWrite, kEnd, kFailed };

    Status Handshake();
    // Read: kDone with *done > 0, kEnd at the end of the stream.
    Status Read(void* buffer, size_t size, size_t* done);
    // Write: kDone with *done > 0 (possibly fewer than size).
    Status Write(const void* buffer, size_t size, size_t* done);

    // Why the last call failed, for one line of diagnostics; set on kFailed.
    const BString& Error() const { return fError; }
    // The verification gave no certificate worth trusting.
    bool VerifyFailed() const { return fVerifyFailed; }

private:
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    Status Result(int ok, const char* what);

    SSL* fSsl;
    BString fError;
    bool fVerifyFailed;
};
