// Line-buffered I/O with time-outs on one connected, non-blocking socket.
#pragma once

#include <atomic>

#include <OS.h>
#include <String.h>
#include <SupportDefs.h>

class TlsSession;

// Lets another thread end every wait of a connection at once: a flag for
// the checks between calls and a descriptor for the waits themselves.
class WakeUp
{
public:
    WakeUp();
    ~WakeUp();
    void Signal(); // any thread
    void Reset();
    bool IsSignalled() const { return fSignalled.load(std::memory_order_acquire); }
    int Descriptor() const { return fDescriptor; } // readable once signalled

private:
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    std::atomic<bool> fSignalled;
    int fDescriptor;
};

class SocketHelper
{
public:
    // wake, when given, is watched in every wait: once it is signalled (the
    // connection's owner has been told to give up) each read or wait ends
    // at once with an error, even if the socket itself stays silent.
    // tls, when given, carries every byte after its handshake (see
    // Handshake); the session, like the socket, stays its owner's.
    SocketHelper(int socket, WakeUp* wake = NULL, TlsSession* tls = NULL);
    ~SocketHelper(); // the socket stays open: its owner closes it

    // Runs the TLS handshake through the same waits as every read: 1 when
    // done, 0 on time-out, -1 when woken, -2 when the session failed (its
    // Error() says why).
    int Handshake();
    // The last read failed inside the TLS session (a damaged or forged
    // record, not the end of the stream); the session's Error() says why.
    bool TlsBroken() const { return fTlsBroken; }
    // A read failed with an error of the connection (a reset), not by its
    // orderly end, a time-out or the kill.
    bool ReadFailed() const { return fReadFailed; }
    // Bytes received and not yet consumed.
    uint32 Buffered() const { return fBufferLength - fBufferPos; }

    // One recv after waiting for data; 0 on time-out, wait error or end of
    // stream, negative on a recv error or a wake-up. Ignores the buffer.
    int ReadWithTimeout(void* buffer, unsigned long size);
    // Buffered bytes first, else one ReadWithTimeout; 0 on any failure.
    int Read(void* buffer, unsigned long size);
    // One line without its CR and LF, or maxlength - 1 bytes of it.
    bool ReadString(char* string, unsigned long maxlength);
    bool ReadString(BString* string);
    bool Send(const void* buffer, unsigned long length);

    // One whole line without its CR and LF into *line, reading at most
    // limit bytes (its ends included) for it: false on a failure or when
    // the limit came first (LineTooLong). *consumed gets the bytes taken.
    bool ReadLine(BString* line, int32 limit, int32* consumed);
    bool LineTooLong() const { return fLineTooLong; }
    // Makes bytes buffered (waiting when none are) and shows them, for a
    // decoder that takes what it can: 0 on any failure, as Read.
    uint32 Fill();
    const char* BufferedData() const { return fBuffer + fBufferPos; }
    void Consume(uint32 count);

    // An idle kept connection that is readable has been closed (or holds
    // bytes no request asked for): either way it cannot be reused.
    bool IdleConnectionDead();
    // True when data can be read at once, without a wait.
    bool ReadableNow();
    // Bytes received so far and not yet read: buffered here and waiting in
    // the socket (over TLS, the records' bytes).
    uint32 WaitingBytes();

    // No wait lasts beyond this moment (0: no such limit), whatever the
    // time-out; TimedOut tells that the last failure was a wait running out.
    void SetDeadline(bigtime_t deadline)
    {
        fDeadline = deadline;
        fTimedOut = false;
    }
    bool TimedOut() const { return fTimedOut; }

    // How long one wait for the peer may last. The program keeps the
    // default; tests shorten it.
    static const bigtime_t kDefaultTimeout = 30000000;
    static void SetTimeout(bigtime_t timeout);
    static bigtime_t Timeout();

private:
    SocketHelper(const SocketHelper&) = delete;
    SocketHelper& operator=(const SocketHelper&) = delete;

    // The transport: everything below goes through these three, so an
    // encrypting layer can take their place without touching the rest.
    enum { kReadable = 1, kWritable = 2 };
    // 1 when ready, 0 on time-out or wait error, -1 when woken.
    int Wait(int what);
    long RawReceive(void* buffer, unsigned long size);
    long RawSend(const void* buffer, unsigned long length);
    int TlsReadWithTimeout(void* buffer, unsigned long size);
    static long FromTls(int status, size_t done, int* want); // status: TlsSession::Status

    int fSocket;
    WakeUp* fWake;
    TlsSession* fTls;
    bool fTlsBroken;
    int fWant; // which way a would-block RawSend waits
    char fBuffer[4096];
    uint32 fBufferPos;
    uint32 fBufferLength;
    bool fReadFailed = false;
    bool fLineTooLong = false;
    bool fTimedOut = false;
    bigtime_t fDeadline = 0;
};
