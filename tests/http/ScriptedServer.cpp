/*
 * Plays prepared scripts to clients over plain TCP or TLS, with a thread for each accepted
 * connection. A Script only records steps; Serve plays them in order and then keeps reading until
 * the peer goes or the server stops. Connections and scripts are matched by number, so a script
 * has to be added before its client connects. The script list, the counters and the received bytes
 * are shared under fLock, and fChanged wakes the tests that wait for requests or ended
 * connections. Stop interrupts the waits through fServer before it joins the threads.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

// Like the other steps this is only recorded here and returns the script for chaining. When
// played, it waits for one complete request head.
ScriptedServer::Script& ScriptedServer::Script::ReceiveRequest()
{
    fSteps.push_back({kReceive, "", 0});
    return *this;
}

ScriptedServer::Script& ScriptedServer::Script::Send(const std::string& bytes)
{
    fSteps.push_back({kSend, bytes, 0});
    return *this;
}

// Goes straight to the socket even when the connection has a TLS session, so the peer gets bytes
// that are not a TLS record. Without TLS it does the same as Send.
ScriptedServer::Script& ScriptedServer::Script::SendRaw(const std::string& bytes)
{
    fSteps.push_back({kSendRaw, bytes, 0});
    return *this;
}

// Unfolds into Send and Pause steps: 10 bytes in pieces of 4 become 4, 4 and 2 bytes with two
// pauses, none after the last piece. pieceSize must be above 0, or the loop would not advance.
ScriptedServer::Script& ScriptedServer::Script::SendSlowly(const std::string& bytes,
                                                           size_t pieceSize, int pauseMs)
{
    for (size_t i = 0; i < bytes.size(); i += pieceSize) {
        Send(bytes.substr(i, pieceSize));
        if (i + pieceSize < bytes.size())
            Pause(pauseMs);
    }
    return *this;
}

ScriptedServer::Script& ScriptedServer::Script::Pause(int milliseconds)
{
    fSteps.push_back({kPause, "", milliseconds});
    return *this;
}

// Steps recorded after this one are not played. Under TLS it is also what makes Serve send a
// close_notify; a connection that ends in another way gets none.
ScriptedServer::Script& ScriptedServer::Script::Close()
{
    fSteps.push_back({kClose, "", 0});
    return *this;
}

// Holds the script until the gate is true. The step shares ownership of the gate, so it stays
// valid however long the connection lasts.
ScriptedServer::Script&
ScriptedServer::Script::Await(const std::shared_ptr<std::atomic<bool>>& gate)
{
    fSteps.push_back({kAwait, "", 0, gate});
    return *this;
}

// Opens a gate for the test or for another connection's Await. No step sets a gate back to false,
// so a repeated Await on it passes at once.
ScriptedServer::Script&
ScriptedServer::Script::Signal(const std::shared_ptr<std::atomic<bool>>& gate)
{
    fSteps.push_back({kSignal, "", 0, gate});
    return *this;
}

// Repeats all steps recorded so far: two steps with times = 3 become six, and 1 or less changes
// nothing. The steps are copied first because a vector must not insert a range of its own elements
// into itself.
ScriptedServer::Script& ScriptedServer::Script::Repeat(int times)
{
    std::vector<Step> once = fSteps;
    for (int i = 1; i < times; i++)
        fSteps.insert(fSteps.end(), once.begin(), once.end());
    return *this;
}

ScriptedServer::ScriptedServer(SSL_CTX* tls)
    : fTls(tls), fAccepted(0), fRequests(0), fStopping(false)
{
    // OpenSSL writes to the socket with write(): a client that goes away
    // must not end the test program with SIGPIPE.
    if (fTls != NULL)
        signal(SIGPIPE, SIG_IGN);
    // Clients are accepted from here on. The sockets are non-blocking, so that a thread waits only
    // in calls that Stop can interrupt.
    fServer.Serve([this](int s) { Accepted(s); }, SOCK_NONBLOCK);
}

ScriptedServer::~ScriptedServer()
{
    Stop();
}

// The first script goes to the first connection accepted, and so on. One added after the
// connection of its number was accepted is never played.
void ScriptedServer::AddConnection(const Script& script)
{
    std::lock_guard<std::mutex> guard(fLock);
    fScripts.push_back(script);
}

void ScriptedServer::Stop()
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fStopping)
            return;
        // The flag makes later calls return at once, the destructor's included. The lock is let go
        // before the joins because each connection thread takes it once more on its way out.
        fStopping = true;
    }
    // The order matters: fConnectionThreads is not guarded by fLock, so accepting has to end
    // before the list is walked, and the threads use fServer for their waits until they are
    // joined, so Close comes last.
    fServer.Stop();
    for (std::thread& t : fConnectionThreads)
        t.join();
    fConnectionThreads.clear();
    fServer.Close();
}

int ScriptedServer::Accepted() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fAccepted;
}

int ScriptedServer::RequestsReceived() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fRequests;
}

// All bytes read from that connection so far, decrypted under TLS. An index out of range gives an
// empty string, just as a connection that has sent nothing does.
std::string ScriptedServer::Received(int index) const
{
    std::lock_guard<std::mutex> guard(fLock);
    return index >= 0 && index < (int)fReceived.size() ? fReceived[index] : std::string();
}

// Counts the request heads taken by ReceiveRequest steps over all connections, not bytes that
// merely arrived. Returns at once if the count is already reached, and false on timeout.
bool ScriptedServer::WaitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(fLock);
    return fChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return fRequests >= count; });
}

bool ScriptedServer::WaitForEnded(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(fLock);
    return fChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return fEnded >= count; });
}

bool ScriptedServer::WaitReadable(int socket) const
{
    return fServer.Wait(socket);
}

// Sleeps by polling the stop descriptor: true when the time has passed, false as soon as the
// server stops.
bool ScriptedServer::PauseFor(int milliseconds) const
{
    pollfd fd = {fServer.StopFd(), POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Worked out anew on each turn, because a signal can end poll early: a pause of 200 ms
        // interrupted after 50 goes on for about 150, not for another 200.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        if (poll(&fd, 1, (int)left.count()) > 0)
            return false;
    }
}

void ScriptedServer::Accepted(int s)
{
    Script script;
    int index;
    {
        std::lock_guard<std::mutex> guard(fLock);
        index = fAccepted++;
        // Makes room for this connection's bytes under the same index before its thread starts,
        // since the thread appends there without a check.
        fReceived.emplace_back();
        if (index < (int)fScripts.size())
            script = fScripts[index];
        else
            script.Close();
        fChanged.notify_all();
    }
    // The thread gets its own copy of the script, and with it the socket, which Serve closes.
    fConnectionThreads.emplace_back(&ScriptedServer::Serve, this, index, s, script);
}

void ScriptedServer::Serve(int index, int s, Script script)
{
    SSL* ssl = NULL;
    bool open = true;
    // Waits for the way the session asks; false when stopping.
    auto waitFor = [&](int sslError) {
        // A TLS session may have to write before it can read, and the other way round, so the wait
        // follows what the session reports and not the call that was made.
        return fServer.Wait(s, sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN);
    };
    if (fTls != NULL) {
        ssl = SSL_new(fTls);
        SSL_set_fd(ssl, s);
        for (;;) {
            int ok = SSL_accept(ssl);
            if (ok == 1)
                break;
            int error = SSL_get_error(ssl, ok);
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                !waitFor(error)) {
                // A failed handshake skips the script and goes to the common ending below, so the
                // connection still counts as ended.
                open = false;
                break;
            }
        }
    }

    std::string pending; // received, not yet matched to a request
    // True means that the caller may go on, even if nothing was added to pending; false means that
    // the peer has gone, the read failed or the server stops.
    auto receiveSome = [&]() {
        char buffer[4096];
        ssize_t got;
        if (ssl != NULL) {
            // Reads before it waits: the session can hold decrypted bytes already, and for those
            // the socket would not become readable again.
            for (;;) {
                size_t done = 0;
                int ok = SSL_read_ex(ssl, buffer, sizeof(buffer), &done);
                if (ok == 1) {
                    got = (ssize_t)done;
                    break;
                }
                int error = SSL_get_error(ssl, ok);
                if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                    !waitFor(error))
                    return false;
            }
        } else {
            if (!WaitReadable(s))
                return false;
            got = recv(s, buffer, sizeof(buffer), 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return true;
            if (got <= 0)
                return false;
        }
        pending.append(buffer, got);
        // pending belongs to this thread alone, but fReceived can be moved in memory when another
        // connection is accepted, so it is indexed only under the lock.
        std::lock_guard<std::mutex> guard(fLock);
        fReceived[index].append(buffer, got);
        return true;
    };
    auto sendAll = [&](const std::string& bytes, bool raw) {
        size_t done = 0;
        while (open && done < bytes.size()) {
            if (ssl != NULL && !raw) {
                size_t sent = 0;
                // After a wait OpenSSL expects the same write again. done has not moved by then,
                // so the next turn passes the same address and length.
                int ok = SSL_write_ex(ssl, bytes.data() + done, bytes.size() - done, &sent);
                if (ok == 1) {
                    done += sent;
                    continue;
                }
                int error = SSL_get_error(ssl, ok);
                if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
                    !waitFor(error))
                    open = false;
                continue;
            }
            ssize_t sent = send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && errno == EAGAIN) {
                // Wait for room, but never past a Stop().
                if (fServer.Wait(s, POLLOUT))
                    continue;
            }
            // Also reached when the wait above was cut short by a stop: sent is still -1 then.
            if (sent <= 0)
                open = false;
            else
                done += sent;
        }
    };

    bool closed = false;
    for (const Script::Step& step : script.fSteps) {
        if (!open)
            break;
        switch (step.kind) {
        case Script::kReceive:
            for (;;) {
                // Looks in pending before receiving, since the next request may have come along
                // with the last one. Either kind of empty line ends a head, and the earlier one
                // wins: in "GET / HTTP/1.0\n\n" lf is 14 and cut is 16.
                size_t lf = pending.find("\n\n");
                size_t crlf = pending.find("\r\n\r\n");
                size_t cut = std::string::npos;
                if (lf != std::string::npos)
                    cut = lf + 2;
                if (crlf != std::string::npos && (cut == std::string::npos || crlf + 4 < cut))
                    cut = crlf + 4;
                if (cut != std::string::npos) {
                    // What follows the head stays for the next ReceiveRequest. A request body is
                    // not skipped: its bytes count as the beginning of the next head.
                    pending.erase(0, cut);
                    std::lock_guard<std::mutex> guard(fLock);
                    fRequests++;
                    fChanged.notify_all();
                    break;
                }
                if (!receiveSome()) {
                    open = false;
                    break;
                }
            }
            break;
        case Script::kSend:
        case Script::kSendRaw:
            sendAll(step.bytes, step.kind == Script::kSendRaw);
            break;
        case Script::kPause:
            open = PauseFor(step.milliseconds);
            break;
        case Script::kClose:
            open = false;
            closed = true;
            break;
        case Script::kAwait:
            // The gate is looked at every 2 ms. PauseFor returns false on a stop, so a gate that
            // nobody opens does not hold up the join.
            while (open && !step.gate->load())
                open = PauseFor(2);
            break;
        case Script::kSignal:
            step.gate->store(true);
            break;
        }
    }
    // Silent until the peer goes or the server stops; later bytes are kept.
    while (open && receiveSome()) {
    }
    if (ssl != NULL) {
        if (closed)
            SSL_shutdown(ssl); // one try: the close_notify goes out or not
        SSL_free(ssl);
    }
    // A close with unread bytes would send a reset, which can cost the peer
    // the reply it has not read yet.
    shutdown(s, SHUT_WR);
    {
        std::lock_guard<std::mutex> guard(fLock);
        // Counted before the socket is closed, so a test woken by WaitForEnded may still find the
        // descriptor open for a moment.
        fEnded++;
        fChanged.notify_all();
    }
    char buffer[4096];
    // Takes only what has already arrived; MSG_DONTWAIT keeps a silent peer from holding the
    // thread here.
    while (recv(s, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
    }
    close(s);
}
