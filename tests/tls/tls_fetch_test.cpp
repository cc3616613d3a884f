// HTTPFetch over TLS against loopback servers that present certificates of
// a test authority, trusted through SSL_CERT_FILE for this process only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <DataIO.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include "DemoCam.h"
#include <Diagnostics.h>

#include "HTTPFetch.h"
#include "ScriptedServer.h"
#include "SocketHelper.h"
#include "TestPki.h"

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace
{

// In microseconds, as system_time counts. Half a second is what each fixture test starts with; the
// ten seconds below are for tests in which the client must stop waiting for some other reason than
// the time-out.
const bigtime_t kShortTimeout = 500000;
const bigtime_t kLongTimeout = 10000000; // a kill must not wait for this

// Lists the process's open descriptors through /proc, where each entry is named by its number. The
// test on the first character drops "." and "..".
int CountDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count - 1; // the one opendir holds
}

// What one fetch left behind: the return value of Get (0, 304, -1 or B_INTERRUPTED in these
// tests), the bytes written to the sink, what was printed to stderr meanwhile, and the time taken
// in microseconds.
struct Outcome {
    int result;
    std::string body;
    std::string errors;
    bigtime_t elapsed;
    BString contentType;
};

// Runs one Get into a fresh sink with stderr captured around it, so a test can compare the printed
// errors exactly. The capture covers the whole process and cannot be nested, so only one Fetch may
// run at a time.
Outcome Fetch(HTTPFetch& fetch, const char* path = "/cam.jpg")
{
    BMallocIO sink;
    Outcome o;
    // A marker that remains if Get sets no content type.
    o.contentType = "untouched";
    testing::internal::CaptureStderr();
    bigtime_t start = system_time();
    o.result = fetch.Get(path, &sink, &o.contentType);
    o.elapsed = system_time() - start;
    o.errors = testing::internal::GetCapturedStderr();
    o.body.assign(static_cast<const char*>(sink.Buffer()), sink.BufferLength());
    return o;
}

// The length is computed from the body, so the client can find the end without the connection
// closing. Each line in `headers` must bring its own line end.
std::string OkWith(const std::string& headers, const std::string& body)
{
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: Keep-Alive\r\n\r\n" + body;
}

const std::string kOk = OkWith("", "ok");

// The exact bytes the client is expected to send. The port appears in Host unless it is 443: 8443
// gives "localhost:8443", 443 just "localhost". `extra` must end in its own line break.
std::string Request(const char* host, uint16 port, const char* extra = "")
{
    return std::string("GET /cam.jpg HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Quorvel/0.1\r\n") +
           extra + "Host: " + host + (port != 443 ? ":" + std::to_string(port) : "") +
           "\r\nConnection: Keep-Alive\r\n\r\n";
}

// A fixed seed makes the bytes the same on every run, while a lost, doubled or swapped block still
// shows up in a comparison. The multiplication wraps at 32 bits and the top byte is kept; the
// first one comes out as 0xCC.
std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    uint32_t x = 7;
    for (char& c : s) {
        x = x * 1103515245 + 12345;
        c = (char)(x >> 24);
    }
    return s;
}

SSL_CTX* Context(TestPki::Kind kind)
{
    return TestPki::Get().ServerContext(kind);
}

// Names the tests use for 127.0.0.1 besides "localhost".
int LoopbackResolver(const char* host, const char* service, const addrinfo* hints,
                     addrinfo** result)
{
    // The asked-for name is ignored and an address literal looked up instead, so no DNS query
    // leaves the machine. The result comes from getaddrinfo itself and is released in the usual
    // way.
    return getaddrinfo("127.0.0.1", service, hints, result);
}

// Common ground for the client tests: a short time-out, and a check that no descriptor outlives
// the test. The time-out and resolver are set on HTTPFetch as a class, so TearDown has to put both
// back for the tests that follow.
class TlsFetchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TestPki::Get(); // before the first client context
        // The baseline is taken once the certificates exist, so making them cannot count as a
        // leak.
        fDescriptors = CountDescriptors();
        ResetDiagnostics(); // each case sees its own lines, not counts
        HTTPFetch::SetTimeout(kShortTimeout);
    }
    void TearDown() override
    {
        HTTPFetch::SetTimeout(SocketHelper::kDefaultTimeout);
        HTTPFetch::SetResolver(NULL);
        // The test's own servers and clients are gone by now, but a descriptor may take a moment
        // to close. 100 rounds of 10 ms allow about a second before a difference counts as a leak.
        for (int i = 0; i < 100 && CountDescriptors() != fDescriptors; i++)
            snooze(10000);
        EXPECT_EQ(CountDescriptors(), fDescriptors) << "descriptors leaked";
    }
    int fDescriptors;
};

// #pragma mark - exchanges over a verified session

class VerifiedHost : public TlsFetchTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(VerifiedHost, GetsAndReusesTheSession)
{
    const char* host = GetParam();
    // 307200 bytes, and a TLS record carries at most 16384, so the body spans at least 19 records.
    std::string big = Pattern(300 * 1024); // many records, many reads
    ScriptedServer server(Context(TestPki::kGood));
    // Both exchanges are scripted on a single connection, so the second fetch succeeds only if the
    // client kept its session.
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(OkWith("Content-Type: image/jpeg\r\n", "hello"))
                             .ReceiveRequest()
                             .Send(OkWith("", big)));
    // NULL and 0 mean no proxy; the final true asks for TLS.
    HTTPFetch fetch(host, server.Port(), NULL, 0, true);

    Outcome first = Fetch(fetch);
    EXPECT_EQ(first.result, 0) << first.errors;
    EXPECT_EQ(first.body, "hello");
    EXPECT_EQ(first.contentType, "image/jpeg");
    EXPECT_EQ(first.errors, "");

    Outcome second = Fetch(fetch);
    EXPECT_EQ(second.result, 0) << second.errors;
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 300 KB of bytes.
    EXPECT_TRUE(second.body == big) << "body of " << second.body.size() << " bytes differs";
    EXPECT_EQ(server.Accepted(), 1); // the kept session carried both
    // The same bytes as over a plain connection.
    EXPECT_EQ(server.Received(0), Request(host, server.Port()) + Request(host, server.Port()));
}

// A name is checked against the certificate's names (and sent as SNI), an
// address literal against its addresses.
INSTANTIATE_TEST_SUITE_P(Table, VerifiedHost, testing::Values("localhost", "127.0.0.1"));

TEST_F(TlsFetchTest, LastModifiedComesBackAndNotModifiedWritesNothing)
{
    ScriptedServer server(Context(TestPki::kGood));
    server.AddConnection(
        ScriptedServer::Script()
            .ReceiveRequest()
            .Send(OkWith("Last-Modified: Tue, 22 Dec 2026 07:00:00 GMT\r\n", "frame"))
            .ReceiveRequest()
            .Send("HTTP/1.1 304 Not Modified\r\nConnection: Keep-Alive\r\n\r\n"));
    // One object serves both fetches because it remembers the Last-Modified value and sends it
    // back as If-Modified-Since. The 304 then becomes the return value and the sink stays empty.
    HTTPFetch fetch("localhost", server.Port(), NULL, 0, true);
    EXPECT_EQ(Fetch(fetch).result, 0);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 304) << o.errors;
    EXPECT_EQ(o.body, "");
    EXPECT_EQ(server.Received(0),
              Request("localhost", server.Port()) +
                  Request("localhost", server.Port(),
                          "If-Modified-Since: Tue, 22 Dec 2026 07:00:00 GMT\r\n"));
}

// The name becomes the test's suffix, and PrintTo shows it instead of the raw bytes of the struct.
struct UntilCloseCase {
    const char* name;
    int piece; // 0: in one go
};

void PrintTo(const UntilCloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class UntilClose : public TlsFetchTest, public testing::WithParamInterface<UntilCloseCase>
{
};

TEST_P(UntilClose, BodyWithoutLengthEndsWithTheSession)
{
    std::string body = Pattern(20000);
    ScriptedServer server(Context(TestPki::kGood));
    ScriptedServer::Script script;
    // With neither a length nor chunking announced, only the end of the session can mark the end
    // of the body.
    script.ReceiveRequest().Send("HTTP/1.1 200 OK\r\n\r\n");
    // 20000 bytes in pieces of 1500 make 13 full pieces and one of 500, so the client has to go on
    // reading across pauses between records.
    if (GetParam().piece > 0)
        script.SendSlowly(body, GetParam().piece, 5); // records that arrive apart
    else
        script.Send(body);
    server.AddConnection(script.Close());
    HTTPFetch fetch("localhost", server.Port(), NULL, 0, true);
    // A client that missed the end would sit out the whole time-out: a long
    // one tells that apart from a slow machine.
    HTTPFetch::SetTimeout(kLongTimeout);

    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 0) << o.errors;
    EXPECT_TRUE(o.body == body) << "got " << o.body.size() << " bytes";
    EXPECT_LT(o.elapsed, kLongTimeout) << "the end of the session was not seen";
}

INSTANTIATE_TEST_SUITE_P(Table, UntilClose,
                         testing::Values(UntilCloseCase{"InOneGo", 0},
                                         UntilCloseCase{"InPieces", 1500}),
                         [](const testing::TestParamInfo<UntilCloseCase>& info) {
                             // Becomes part of the test's name, so it must be unique in the table
                             // and hold only letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// A damaged record is not the end of a body, even where a plain close would be.
TEST_F(TlsFetchTest, ForgedRecordFailsTheBody)
{
    // The answer carries no length, so an orderly end after "first part" would count as a complete
    // body. The forged header is built with an explicit size of 5 because it contains a zero byte,
    // which would otherwise end the string early.
    ScriptedServer server(Context(TestPki::kGood));
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send("HTTP/1.1 200 OK\r\n\r\nfirst part")
                             .Pause(50)
                             // Application data, TLS 1.2 framing, 16 bytes no key made.
                             .SendRaw(std::string("\x17\x03\x03\x00\x10", 5) + "0123456789abcdef")
                             .Close());
    HTTPFetch fetch("localhost", server.Port(), NULL, 0, true);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    // The genuine bytes that came before the damage must not reach the caller either.
    EXPECT_EQ(o.body, "");
    EXPECT_THAT(o.errors, HasSubstr("SocketHelper::Read(): recv failed\n"
                                    "HTTPFetch::Get(): tls: "));
    EXPECT_THAT(o.errors, HasSubstr("HTTPFetch::Get(): getdata: Read returned 0\n"));
}

// #pragma mark - refusals: never a request over a session that did not verify

struct RefusalCase {
    // One way for verification to fail: the certificate the server presents, the name the client
    // asks for, and the complete stderr text expected. Only one of the two is wrong in each row.
    const char* name;
    TestPki::Kind kind;
    const char* host;
    std::string errors;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refused : public TlsFetchTest, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Refused, FailsWithTheReasonAndSendsNothing)
{
    const RefusalCase& c = GetParam();
    // Must be in place before the fetch, so that "cam.example" also leads to the loopback server.
    HTTPFetch::SetResolver(LoopbackResolver);
    ScriptedServer server(Context(c.kind));
    // Two connections are scripted although one is expected. A client that tried again would be
    // served, and would then show up in the counts below.
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    HTTPFetch fetch(c.host, server.Port(), NULL, 0, true);

    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, c.errors);
    EXPECT_STREQ(fetch.FailureReason().String(), "certificate not trusted");
    EXPECT_EQ(o.body, "");
    EXPECT_EQ(server.RequestsReceived(), 0);
    EXPECT_EQ(server.Accepted(), 1); // no retry, no second try without checks
}

// A redirect may not lead a secure camera's frames (or its login) into the clear.
TEST_F(TlsFetchTest, RedirectFromHttpsToHttpIsRefused)
{
    // This server is ready to answer, so an accept count of zero shows that the client refused the
    // redirect before connecting, not that the connection failed.
    ScriptedServer plain;
    plain.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    ScriptedServer server(Context(TestPki::kGood));
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(
        "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(plain.Port()) +
        "/cam.jpg\r\nContent-Length: 0\r\n\r\n"));
    HTTPFetch fetch("localhost", server.Port(), NULL, 0, true);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_STREQ(fetch.FailureReason().String(), "redirect to http refused");
    EXPECT_EQ(plain.Accepted(), 0);
}

// The texts are compared whole and end in OpenSSL's own verification messages, so they depend on
// the library's wording. "cam.example" reaches the server through the loopback resolver, and only
// the name check can turn it away.
INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    testing::Values(
        RefusalCase{"Expired", TestPki::kExpired, "localhost",
                    "HTTPFetch::Get(): tls: certificate verify failed: certificate has expired\n"},
        RefusalCase{"Untrusted", TestPki::kUntrusted, "localhost",
                    "HTTPFetch::Get(): tls: certificate verify failed: self-signed certificate\n"},
        RefusalCase{"CertificateForAnotherName", TestPki::kOtherName, "localhost",
                    "HTTPFetch::Get(): tls: certificate verify failed: hostname mismatch\n"},
        // A trusted certificate, but the client asked for a different name.
        RefusalCase{"WrongHostName", TestPki::kGood, "cam.example",
                    "HTTPFetch::Get(): tls: certificate verify failed: hostname mismatch\n"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(TlsFetchTest, PlainServerIsNotTakenForTls)
{
    ScriptedServer server; // answers the hello with plain HTTP
    // The client finds HTTP text where the server's hello should be. Only the start of the error
    // is compared below, because the rest is the TLS library's text.
    server.AddConnection(ScriptedServer::Script().Pause(50).Send(kOk).Close());
    HTTPFetch fetch("localhost", server.Port(), NULL, 0, true);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_THAT(o.errors, StartsWith("HTTPFetch::Get(): tls: handshake failed: "));
    EXPECT_EQ(o.body, "");
}

// #pragma mark - silence and the kill

// Releases its semaphore at the first progress report past the body's start.
class BodyStarted : public BLooper
{
public:
    // Starts at zero, so a thread acquiring the semaphore blocks until the body is under way.
    BodyStarted() : BLooper("body started"), fSem(create_sem(0, "body started")) {}
    ~BodyStarted() override { delete_sem(fSem); }
    sem_id Sem() const { return fSem; }
    // Runs in the looper's own thread, the only one that touches fSeen, so the flag needs no lock.
    // A report at position 0 is passed over because no body byte has arrived yet, and later
    // reports are ignored so that the semaphore is released just once.
    void MessageReceived(BMessage* message) override
    {
        int32 position = 0;
        if (message->what == 'dlpr' && message->FindInt32("position", &position) == B_OK &&
            position > 0 && !fSeen) {
            fSeen = true;
            release_sem(fSem);
        }
    }

private:
    sem_id fSem;
    bool fSeen = false;
};

// Accepts the connection and never answers the hello.
TEST_F(TlsFetchTest, SilentHandshakeTimesOut)
{
    ScriptedServer server;
    // An empty script: the connection is accepted and the client's hello goes unanswered.
    server.AddConnection(ScriptedServer::Script());
    HTTPFetch fetch("localhost", server.Port(), NULL, 0, true);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, "HTTPFetch::Get(): tls: handshake timed out\n");
    EXPECT_GE(o.elapsed, kShortTimeout);
    // Two seconds leave room for a slow machine, yet would catch a time-out that started over
    // again and again.
    EXPECT_LT(o.elapsed, 4 * kShortTimeout);
}

TEST_F(TlsFetchTest, KillDuringHandshakeInterruptsAtOnce)
{
    HTTPFetch::SetTimeout(kLongTimeout);
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script());
    HTTPFetch fetch("localhost", server.Port(), NULL, 0, true);
    std::thread killer([&] {
        // Waits up to five seconds for the connection to be accepted; the further 100 ms let the
        // client settle into waiting for the server's hello. A kill sent earlier could hit the
        // connect instead.
        for (int i = 0; i < 500 && server.Accepted() == 0; i++)
            snooze(10000);
        snooze(100000);
        fetch.KillConnection();
    });
    Outcome o = Fetch(fetch);
    killer.join();
    // A kill at this stage has its own return value and prints nothing, unlike a kill in the
    // middle of a body, which gives -1 and an error line.
    EXPECT_EQ(o.result, B_INTERRUPTED);
    EXPECT_EQ(o.errors, "");
    EXPECT_GE(o.elapsed, 100000) << "the handshake did not wait";
    EXPECT_LT(o.elapsed, 2000000);
}

TEST_F(TlsFetchTest, KillDuringBodyFailsWithoutRetry)
{
    HTTPFetch::SetTimeout(kLongTimeout);
    ScriptedServer server(Context(TestPki::kGood));
    // Announces 100 bytes but sends five, so the client is left waiting for the other 95 when the
    // kill arrives.
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: Keep-Alive\r\n\r\n12345"));
    // Serves the second fetch at the end of the test. It would also serve an unwanted retry, which
    // the body and the accept count would then reveal.
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    HTTPFetch fetch("localhost", server.Port(), NULL, 0, true);
    // The kill comes once the client has read the body's first bytes and
    // waits for the rest.
    BodyStarted* started = new BodyStarted;
    started->Run();
    // Progress reports are sent as 'dlpr' messages to the looper, which must already be running to
    // turn the first useful one into a semaphore release.
    fetch.ProcessMessage(new BMessage('dlpr'), new BMessenger(started));
    std::thread killer([&] {
        EXPECT_EQ(acquire_sem_etc(started->Sem(), 1, B_RELATIVE_TIMEOUT, 10000000), B_OK);
        fetch.KillConnection();
    });
    Outcome o = Fetch(fetch);
    // The killer uses the looper's semaphore, so it has to finish before the looper goes.
    killer.join();
    // Quit requires the looper to be locked and deletes it, so the pointer must not be used or
    // deleted after that.
    started->Lock();
    started->Quit();
    EXPECT_EQ(o.result, -1);
    EXPECT_LT(o.elapsed, kLongTimeout / 2);
    EXPECT_THAT(o.errors, HasSubstr("HTTPFetch::Get(): getdata: Read returned 0\n"));
    EXPECT_THAT(o.errors, Not(HasSubstr("retrying")));
    EXPECT_EQ(o.body, "");

    Outcome next = Fetch(fetch); // a new connection, a new session
    EXPECT_EQ(next.result, 0) << next.errors;
    EXPECT_EQ(next.body, "ok");
    EXPECT_EQ(server.Accepted(), 2);
}

// The session's end is seen before the request: a new one without a failed request.
TEST_F(TlsFetchTest, ClosedSessionIsRebuiltOnce)
{
    ScriptedServer server(Context(TestPki::kGood));
    // The answer says Keep-Alive but the server closes anyway, so the client holds a session that
    // is already over when the second fetch begins.
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk).Close());
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(OkWith("", "again")));
    HTTPFetch fetch("localhost", server.Port(), NULL, 0, true);
    EXPECT_EQ(Fetch(fetch).result, 0);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 0) << o.errors;
    EXPECT_EQ(o.body, "again");
    // Two accepted connections without the retry message mean that the client noticed the end
    // before it sent a request.
    EXPECT_THAT(o.errors, Not(HasSubstr("HTTPFetch::Get(): retrying...\n")));
    EXPECT_EQ(server.Accepted(), 2);
}

// #pragma mark - through a proxy

// Takes one connection, records its request head, answers with `reply` and,
// when that is a 200, relays bytes to the origin until either side closes.
class TunnelProxy
{
public:
    // Port 0 lets the system pick a free port, which Port() then tells. Serving starts in the
    // body, when the reply and origin port that Run reads are already set.
    TunnelProxy(const std::string& reply, uint16 origin)
        : fReply(reply), fOrigin(origin), fServer(AF_INET, 0, 4)
    {
        if (!fServer.Ok())
            abort();
        fServer.Serve([this](int client) { Run(client); });
    }
    ~TunnelProxy() { fServer.Stop(); }
    uint16 Port() const { return fServer.Port(); }
    // Returns a copy under the lock, since Run stores the head from the server's side while the
    // test may be reading it.
    std::string Head()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fHead;
    }

private:
    bool Wait(int fd) { return fServer.Wait(fd); }
    // Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
    // peer into an error return, where SIGPIPE would end the whole test process.
    static bool SendAll(int s, const char* data, size_t size)
    {
        while (size > 0) {
            ssize_t sent = send(s, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= sent;
        }
        return true;
    }
    // Handles one client from CONNECT to close and owns both descriptors: the client's, handed in
    // by the server, and the origin's, opened here. Each path leads to the closing lines at the
    // end.
    void Run(int client)
    {
        std::string head;
        char buffer[4096];
        // One byte at a time: what follows the head is the client's hello.
        while (head.find("\r\n\r\n") == std::string::npos && Wait(client)) {
            if (recv(client, buffer, 1, 0) != 1)
                break;
            head += buffer[0];
        }
        {
            // Stored before the reply goes out, so a test whose client has had an answer finds the
            // complete head.
            std::lock_guard<std::mutex> guard(fLock);
            fHead = head;
        }
        SendAll(client, fReply.data(), fReply.size());
        int origin = -1;
        // "HTTP/1.1 200" is exactly 12 characters. Any other reply leaves the origin at -1, which
        // skips the relay and goes straight to closing the client.
        if (fReply.compare(0, 12, "HTTP/1.1 200") == 0) {
            origin = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(fOrigin);
            if (connect(origin, (sockaddr*)&address, sizeof(address)) != 0) {
                close(origin);
                origin = -1;
            }
        }
        while (origin >= 0) {
            // The poll has no time-out, so the stop descriptor is what lets Stop() end a relay in
            // which both sides are silent.
            pollfd fds[3] = {
                {client, POLLIN, 0}, {origin, POLLIN, 0}, {fServer.StopFd(), POLLIN, 0}};
            if (poll(fds, 3, -1) <= 0 || fds[2].revents != 0)
                break;
            // One direction per round: if both sides are ready the client goes first and the
            // origin's bytes wait for the next poll. A hang-up also sets revents; recv then
            // returns zero or less and the relay ends.
            int from = fds[0].revents != 0 ? client : origin;
            int to = from == client ? origin : client;
            ssize_t got = recv(from, buffer, sizeof(buffer), 0);
            if (got <= 0 || !SendAll(to, buffer, got))
                break;
        }
        if (origin >= 0)
            close(origin);
        close(client);
    }

    std::string fReply;
    uint16 fOrigin;
    std::mutex fLock;
    std::string fHead;
    LoopbackServer fServer; // last: its loop stops before the rest goes
};

TEST_F(TlsFetchTest, TunnelCarriesTheSessionToTheOrigin)
{
    ScriptedServer origin(Context(TestPki::kGood));
    // Both answers are on one connection, so the second fetch has to reuse the tunnel together
    // with the session inside it.
    origin.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(OkWith("", "first"))
                             .ReceiveRequest()
                             .Send(OkWith("", "second")));
    // The extra Via line checks that the client reads the proxy's head to its end and not just the
    // status line.
    TunnelProxy proxy("HTTP/1.1 200 Connection established\r\nVia: test\r\n\r\n", origin.Port());
    // The proxy is reached by address; the origin's name goes only into
    // CONNECT, SNI and the certificate check.
    HTTPFetch fetch("localhost", origin.Port(), "127.0.0.1", proxy.Port(), true);

    Outcome first = Fetch(fetch);
    EXPECT_EQ(first.result, 0) << first.errors;
    EXPECT_EQ(first.body, "first");
    Outcome second = Fetch(fetch);
    EXPECT_EQ(second.result, 0) << second.errors;
    EXPECT_EQ(second.body, "second");

    // CONNECT names the port in its target and again in Host, whatever the port is.
    std::string authority = "localhost:" + std::to_string(origin.Port());
    EXPECT_EQ(proxy.Head(), "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                "\r\nUser-Agent: Quorvel/0.1\r\n\r\n");
    // Inside the tunnel the request has the origin form, as if direct.
    EXPECT_EQ(origin.Received(0),
              Request("localhost", origin.Port()) + Request("localhost", origin.Port()));
}

// A proxy that takes the CONNECT and never answers it.
TEST_F(TlsFetchTest, SilentProxyTimesOutAndItsKillInterrupts)
{
    ScriptedServer proxy;
    proxy.AddConnection(ScriptedServer::Script().ReceiveRequest());
    proxy.AddConnection(ScriptedServer::Script().ReceiveRequest());
    // Port 443 appears only in the CONNECT text; this proxy never opens a connection to it.
    HTTPFetch fetch("localhost", 443, "127.0.0.1", proxy.Port(), true);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_THAT(o.errors, HasSubstr("HTTPFetch::Get(): tunnel: could not read string\n"));
    EXPECT_THAT(proxy.Received(0), StartsWith("CONNECT localhost:443 HTTP/1.1\r\n"));

    // With ten seconds allowed, a return within two can only come from the kill.
    HTTPFetch::SetTimeout(kLongTimeout);
    std::thread killer([&] {
        // The first fetch already counts as one request, so the wait is for the second. The pause
        // after it lets the client start waiting for the proxy's answer.
        proxy.WaitForRequests(2, 5000);
        snooze(100000);
        fetch.KillConnection();
    });
    o = Fetch(fetch);
    killer.join();
    EXPECT_EQ(o.result, B_INTERRUPTED);
    EXPECT_LT(o.elapsed, 2000000);
    // One connection for each fetch: neither the time-out nor the kill led to another try.
    EXPECT_EQ(proxy.Accepted(), 2);
}

// The reply is sent to the client exactly as written, and the errors are the complete stderr text
// expected.
struct ProxyRefusalCase {
    const char* name;
    std::string reply;
    std::string errors;
};

void PrintTo(const ProxyRefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class TunnelRefused : public TlsFetchTest, public testing::WithParamInterface<ProxyRefusalCase>
{
};

TEST_P(TunnelRefused, FailsWithoutReachingTheOrigin)
{
    const ProxyRefusalCase& c = GetParam();
    ScriptedServer origin(Context(TestPki::kGood));
    // The origin would answer if asked, so a request that got through would be counted.
    origin.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    TunnelProxy proxy(c.reply, origin.Port());
    HTTPFetch fetch("localhost", origin.Port(), "127.0.0.1", proxy.Port(), true);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, c.errors);
    // Requests are counted, not connections: in the DataBeforeHandshake case the reply is a 200,
    // so the proxy itself does connect to the origin.
    EXPECT_EQ(origin.RequestsReceived(), 0);
}

// Three ways for a CONNECT to fail: a proper refusal, a reply that is not HTTP, and a 200 followed
// by stray bytes. Each error names the stage, and the first two quote the offending line without
// its line end.
INSTANTIATE_TEST_SUITE_P(
    Table, TunnelRefused,
    testing::Values(
        ProxyRefusalCase{"AuthenticationRequired",
                         "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n",
                         "HTTPFetch::Get(): tunnel: proxy replied with err 407: [HTTP/1.1 407 "
                         "Proxy Authentication Required]\n"},
        ProxyRefusalCase{"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n",
                         "HTTPFetch::Get(): tunnel: could not parse reply from proxy: "
                         "[SSH-2.0-OpenSSH]\n"},
        // Bytes after the head cannot be the origin's: it has not had our hello.
        ProxyRefusalCase{"DataBeforeHandshake", "HTTP/1.1 200 OK\r\n\r\nHTTP/1.1 200 OK\r\n",
                         "HTTPFetch::Get(): tunnel: proxy sent data before the handshake\n"}),
    [](const testing::TestParamInfo<ProxyRefusalCase>& info) {
        return std::string(info.param.name);
    });

// #pragma mark - the demo camera over https

TEST_F(TlsFetchTest, DemoCameraServesFramesAndNotModifiedOverTls)
{
    DemoCamOptions options;
    options.width = 64;
    options.height = 48;
    options.changeEvery = 1000; // one frame for the whole test
    options.tlsCert = TestPki::Get().GoodCertFile();
    options.tlsKey = TestPki::Get().GoodKeyFile();
    DemoCam cam(options);
    ASSERT_TRUE(cam.Start());
    EXPECT_EQ(cam.Url().rfind("https://127.0.0.1:", 0), 0u) << cam.Url();
    HTTPFetch fetch("127.0.0.1", cam.Port(), NULL, 0, true);
    Outcome first = Fetch(fetch);
    // ASSERT stops the test here, because the lines below index the first two bytes of the body.
    ASSERT_EQ(first.result, 0) << first.errors;
    ASSERT_GE(first.body.size(), 2u);
    EXPECT_EQ((unsigned char)first.body[0], 0xff);
    EXPECT_EQ((unsigned char)first.body[1], 0xd8); // a JPEG
    EXPECT_EQ(first.contentType, "image/jpeg");
    Outcome second = Fetch(fetch);
    // The same object asks again with the date of the first frame. That frame has not changed, so
    // the camera answers 304 and each of its two counters stands at one.
    EXPECT_EQ(second.result, 304) << second.errors;
    EXPECT_EQ(cam.FramesServed(), 1);
    EXPECT_EQ(cam.NotModified(), 1);
    cam.Stop();
}

// Needs neither the fixture nor the test authority, as no client ever connects: the camera must
// refuse to start and name the certificate it could not use.
TEST(DemoCamTls, AMissingCertificateFailsTheStart)
{
    DemoCamOptions options;
    options.tlsCert = "/nonexistent/cert.pem";
    options.tlsKey = "/nonexistent/key.pem";
    DemoCam cam(options);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cam.Start());
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::StartsWith("democam: cannot use the certificate /nonexistent/cert.pem"));
}

} // namespace
