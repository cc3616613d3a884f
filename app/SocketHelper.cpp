/*
 * Reads and writes one socket by trying the call first and waiting in poll only when it would
 * block; a time-out, a deadline or a signalled WakeUp ends that wait. Incoming bytes pass through
 * ReadWithTimeout into fBuffer, where the line readers and Fill with Consume take them from
 * between fBufferPos and fBufferLength. Read drains that buffer first, then receives straight into
 * the caller's memory. Send passes its bytes on unbuffered. With a TLS session, would-block
 * results become errno values, so the callers handle both transports alike; Handshake comes before
 * the first read or send.
 */
#include "SocketHelper.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <Assert.h>
#include <Diagnostics.h>

#include "TlsSession.h"

// Shared by all connections and atomic, since threads may wait while it is set. Wait reads it once
// at its start, so a change affects later waits only.
static std::atomic<bigtime_t> sTimeout{SocketHelper::kDefaultTimeout};

void SocketHelper::SetTimeout(bigtime_t timeout)
{
    sTimeout = timeout < 0 ? 0 : timeout;
}

bigtime_t SocketHelper::Timeout()
{
    return sTimeout;
}

// Non-blocking, so that Reset's read returns at once when nothing was signalled.
WakeUp::WakeUp() : fSignalled(false), fDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeUp::~WakeUp()
{
    if (fDescriptor >= 0)
        close(fDescriptor);
}

// No wait reads the descriptor, so it stays readable and ends later waits too, until Reset.
void WakeUp::Signal()
{
    fSignalled.store(true, std::memory_order_release);
    if (fDescriptor >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(fDescriptor, &one, sizeof(one));
        (void)ignored;
    }
}

void WakeUp::Reset()
{
    fSignalled.store(false, std::memory_order_release);
    if (fDescriptor >= 0) {
        uint64_t count;
        // One read takes the whole count: after three signals it returns 3 and leaves 0.
        ssize_t ignored = read(fDescriptor, &count, sizeof(count));
        (void)ignored;
    }
}

SocketHelper::SocketHelper(int socket, WakeUp* wake, TlsSession* tls)
    : fSocket(socket), fWake(wake), fTls(tls), fTlsBroken(false), fWant(kWritable), fBufferPos(0),
      fBufferLength(0)
{
    // The reads and sends here try first and wait afterwards; on a blocking socket the first try
    // could hang where neither the time-out nor the wake-up reaches it.
    int flags = fcntl(fSocket, F_GETFL);
    if (flags < 0 || fcntl(fSocket, F_SETFL, flags | O_NONBLOCK) < 0)
        Diagnose("SocketHelper::SocketHelper(): could not set socket to non-blocking\n");
}

SocketHelper::~SocketHelper() {}

// The end time is fixed once, so interrupted polls don't lengthen the wait; a nearer fDeadline
// shortens it.
int SocketHelper::Wait(int what)
{
    bigtime_t deadline = system_time() + Timeout();
    if (fDeadline > 0 && fDeadline < deadline)
        deadline = fDeadline;
    for (;;) {
        struct pollfd fds[2];
        fds[0].fd = fSocket;
        fds[0].events = (what & kReadable ? POLLIN : 0) | (what & kWritable ? POLLOUT : 0);
        fds[0].revents = 0;
        fds[1].fd = fWake != NULL ? fWake->Descriptor() : -1; // poll skips -1
        fds[1].events = POLLIN;
        fds[1].revents = 0;

        bigtime_t left = deadline - system_time();
        if (left < 0)
            left = 0;
        // Rounded up to whole milliseconds: 1500 microseconds left give 2. Rounding down would
        // make the last fraction of a millisecond a busy loop of zero waits.
        int ms = (int)min_c<bigtime_t>((left + 999) / 1000, INT_MAX);
        int ready = poll(fds, 2, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        // A failed poll returns the same 0 as a time-out but leaves fTimedOut alone.
        if (ready < 0)
            return 0;
        // A wake-up wins over data: the owner wants no more of this peer.
        if (fds[1].revents != 0)
            return -1;
        // Errors and hang-ups count as ready too; the next receive or send then reports them.
        if (fds[0].revents != 0)
            return 1;
        // Tested after the poll, so a deadline already past still gets one look at the socket. If
        // the poll ran out with time left on the clock, the loop goes round again.
        if (left == 0) {
            fTimedOut = true;
            return 0;
        }
    }
}

// A TLS session's would-block becomes EAGAIN, as for a plain socket, with
// the way to wait kept in fWant; its failures become plain errors.
long SocketHelper::FromTls(int status, size_t done, int* want)
{
    switch (status) {
    case TlsSession::kDone:
        return (long)done;
    case TlsSession::kEnd:
        return 0;
    case TlsSession::kWantRead:
        *want = kReadable;
        errno = EAGAIN;
        return -1;
    case TlsSession::kWantWrite:
        *want = kWritable;
        errno = EAGAIN;
        return -1;
    default:
        errno = EIO;
        return -1;
    }
}

long SocketHelper::RawReceive(void* buffer, unsigned long size)
{
    if (fTls != NULL) {
        size_t done;
        TlsSession::Status status = fTls->Read(buffer, size, &done);
        // Set afresh by each TLS read, so a would-block or a success clears it.
        fTlsBroken = status == TlsSession::kFailed;
        return FromTls(status, done, &fWant);
    }
    long got;
    do
        got = recv(fSocket, buffer, size, 0);
    while (got < 0 && errno == EINTR);
    return got;
}

long SocketHelper::RawSend(const void* buffer, unsigned long length)
{
    if (fTls != NULL) {
        size_t done;
        TlsSession::Status status = fTls->Write(buffer, length, &done);
        long sent = FromTls(status, done, &fWant);
        // Send subtracts the result from what is left, so a 0 passed on would make it repeat the
        // same call without progress.
        if (sent == 0) { // the peer ended the session: nothing more goes out
            errno = EPIPE;
            sent = -1;
        }
        return sent;
    }
    long sent;
    do
        sent = send(fSocket, buffer, length, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
}

// The session is called again after each wait until it is done or fails. Each wait gets a new
// time-out, so only fDeadline bounds the handshake as a whole.
int SocketHelper::Handshake()
{
    if (fTls == NULL)
        return -2;
    for (;;) {
        if (fWake != NULL && fWake->IsSignalled())
            return -1;
        TlsSession::Status status = fTls->Handshake();
        if (status == TlsSession::kDone)
            return 1;
        if (status != TlsSession::kWantRead && status != TlsSession::kWantWrite)
            return -2;
        int ready = Wait(status == TlsSession::kWantRead ? kReadable : kWritable);
        if (ready <= 0)
            return ready;
    }
}

// A readable socket may hold only part of a record, so a TLS read waits as
// often as the session asks, each wait with the whole time-out: the peer
// must be silent that long before the read gives up.
int SocketHelper::TlsReadWithTimeout(void* buffer, unsigned long size)
{
    for (;;) {
        if (fWake != NULL && fWake->IsSignalled()) {
            errno = ECANCELED;
            return -1;
        }
        long got = RawReceive(buffer, size);
        if (got >= 0 || errno != EAGAIN)
            return (int)got;
        int ready = Wait(fWant);
        if (ready < 0) {
            errno = ECANCELED;
            return -1;
        }
        if (ready == 0)
            return 0;
    }
}

int SocketHelper::ReadWithTimeout(void* buffer, unsigned long size)
{
    // The result is an int, so a larger count could not be returned.
    if (size > INT_MAX)
        size = INT_MAX;
    if (fTls != NULL)
        return TlsReadWithTimeout(buffer, size);
    // A signalled wake-up refuses even data already queued, and the caller sees ECANCELED.
    bool woken = fWake != NULL && fWake->IsSignalled();
    if (!woken) {
        // Data already waiting needs no wait: one call per piece, not two.
        long got = RawReceive(buffer, size);
        if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return (int)got;
    }
    int ready = woken ? -1 : Wait(kReadable);
    if (ready < 0) {
        errno = ECANCELED;
        return -1;
    }
    if (ready == 0)
        return 0;
    // Readiness is no promise: this can still fail with EAGAIN, which ReadString, ReadLine and
    // Fill answer by reading again.
    return (int)RawReceive(buffer, size);
}

int SocketHelper::Read(void* buffer, unsigned long size)
{
    if (fBufferPos < fBufferLength) {
        uint32 held = fBufferLength - fBufferPos;
        // May give less than asked without touching the socket: with 100 bytes held and a size of
        // 30 it copies 30 and leaves 70 for the next call.
        uint32 count = size < held ? (uint32)size : held;
        memcpy(buffer, fBuffer + fBufferPos, count);
        fBufferPos += count;
        return (int)count;
    }
    int got = ReadWithTimeout(buffer, size);
    if (got < 0) {
        // A wake-up or a timed-out connection is not recorded as a failed read.
        if (errno != ECANCELED && errno != ETIMEDOUT)
            fReadFailed = true;
        Diagnose("SocketHelper::Read(): recv failed\n");
        return 0;
    }
    if (got == 0)
        Diagnose("SocketHelper::Read(): got 0 bytes\n");
    return got;
}

// Bytes past the newline stay in fBuffer for the next call. On failure the characters already
// taken are gone and the string has no terminator.
bool SocketHelper::ReadString(char* string, unsigned long maxlength)
{
    VESK_ASSERT(string != NULL);
    VESK_ASSERT(maxlength > 1);

    unsigned long i = 0;
    for (;;) {
        while (fBufferPos < fBufferLength) {
            char c = fBuffer[fBufferPos];
            if (c == '\r') {
                fBufferPos++;
            } else if (c == '\n') {
                fBufferPos++;
                string[i] = '\0';
                // The line ends are tested before the full buffer. With maxlength 5, "abcd" and
                // its newline are taken in one call; the other order would leave the newline
                // behind as an empty line. "abcdef" comes as "abcd", then "ef".
                return true;
            } else if (i == maxlength - 1) {
                // Full: the rest of the line comes with the next call.
                string[i] = '\0';
                return true;
            } else {
                fBufferPos++;
                string[i++] = c;
            }
        }

        int got = ReadWithTimeout(fBuffer, sizeof(fBuffer) - 1);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            fBufferPos = fBufferLength = 0;
            continue;
        }
        if (got < 0) {
            Diagnose("SocketHelper::ReadString(): could not get data in non-blocked mode\n");
            return false;
        }
        if (got == 0) {
            Diagnose("SocketHelper::ReadString(): got 0 bytes in non-blocked mode\n");
            return false;
        }
        fBufferPos = 0;
        fBufferLength = (uint32)got;
    }
}

bool SocketHelper::ReadString(BString* string)
{
    char* buffer = string->LockBuffer(4096);
    bool ok = ReadString(buffer, 4096);
    // After a failure the buffer is unterminated, so strlen must not run on it; the string becomes
    // empty instead.
    string->UnlockBuffer(ok ? (int32)strlen(buffer) : 0);
    return ok;
}

bool SocketHelper::Send(const void* buffer, unsigned long length)
{
    VESK_ASSERT(buffer != NULL);
    VESK_ASSERT(length > 0);

    const char* next = static_cast<const char*>(buffer);
    while (length > 0) {
        long sent = RawSend(next, length);
        // The retry passes the same pointer and length, which OpenSSL requires after a
        // would-block. fWant may ask for readability under TLS; for a plain socket it stays
        // kWritable. A time-out or wake-up falls through to the failure below.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full send buffer: wait for room instead of giving up.
            if (Wait(fWant) == 1)
                continue;
        }
        if (sent < 0) {
            Diagnose("SocketHelper::Send(): send failed\n");
            return false;
        }
        // A send may take only part: of 1000 bytes with 600 accepted, the loop goes on with the
        // last 400.
        next += sent;
        length -= (unsigned long)sent;
    }
    return true;
}

// The text is gathered apart, so *line changes only on success, while *consumed is right on
// failure too.
bool SocketHelper::ReadLine(BString* line, int32 limit, int32* consumed)
{
    std::string text;
    *consumed = 0;
    fLineTooLong = false;
    for (;;) {
        while (fBufferPos < fBufferLength) {
            // Reached only when another byte is at hand, so a line may use the limit exactly: with
            // a limit of 10, eight characters plus CR and LF pass. The byte beyond stays buffered.
            if (*consumed >= limit) {
                fLineTooLong = true;
                return false;
            }
            char c = fBuffer[fBufferPos++];
            (*consumed)++;
            if (c == '\n') {
                line->SetTo(text.data(), (int32)text.size());
                return true;
            }
            if (c != '\r')
                text += c;
        }
        int got = ReadWithTimeout(fBuffer, sizeof(fBuffer) - 1);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            fBufferPos = fBufferLength = 0;
            continue;
        }
        if (got <= 0) {
            // A result of 0, the end of the stream or a wait that ran out, is not a failed read.
            if (got < 0 && errno != ECANCELED && errno != ETIMEDOUT)
                fReadFailed = true;
            return false;
        }
        fBufferPos = 0;
        fBufferLength = (uint32)got;
    }
}

uint32 SocketHelper::Fill()
{
    // Unconsumed bytes are returned as they are, without reading more, so a decoder has to Consume
    // before new data can arrive.
    if (fBufferPos < fBufferLength)
        return fBufferLength - fBufferPos;
    for (;;) {
        int got = ReadWithTimeout(fBuffer, sizeof(fBuffer) - 1);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0) {
            if (got < 0 && errno != ECANCELED && errno != ETIMEDOUT)
                fReadFailed = true;
            // Leaves Buffered at 0, in step with the result.
            fBufferPos = fBufferLength = 0;
            return 0;
        }
        fBufferPos = 0;
        fBufferLength = (uint32)got;
        return (uint32)got;
    }
}

void SocketHelper::Consume(uint32 count)
{
    // Going past fBufferLength would make the unsigned difference in Buffered wrap to a huge
    // count.
    VESK_ASSERT(count <= fBufferLength - fBufferPos);
    fBufferPos += count;
}

bool SocketHelper::ReadableNow()
{
    if (fBufferPos < fBufferLength)
        return true;
    struct pollfd fds = {fSocket, POLLIN, 0};
    // A closed or broken connection also counts, since a read would return at once there too.
    return poll(&fds, 1, 0) > 0 && fds.revents != 0;
}

uint32 SocketHelper::WaitingBytes()
{
    int queued = 0;
    // If the socket can't be asked, only the buffered bytes are counted.
    if (ioctl(fSocket, FIONREAD, &queued) != 0 || queued < 0)
        queued = 0;
    return Buffered() + (uint32)queued;
}

bool SocketHelper::IdleConnectionDead()
{
    if (fBufferPos < fBufferLength)
        return true;
    struct pollfd fds = {fSocket, POLLIN, 0};
    int ready = poll(&fds, 1, 0);
    // A failed poll counts as dead; only a quiet socket with an empty buffer gives false.
    return ready < 0 || (ready > 0 && fds.revents != 0);
}
