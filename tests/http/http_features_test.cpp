// What real cameras and servers do, played by the scripted server where a
// real one cannot be made to: connections that close, redirects, logins
// (a wrong password, a stale nonce), MJPEG streams, and servers that drip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <DataIO.h>
#include <Diagnostics.h>
#include <OS.h>

#include "HTTPFetch.h"
#include "ScriptedServer.h"
#include <LoopbackServer.h>
#include "SocketHelper.h"

using testing::HasSubstr;
using testing::Not;

namespace
{

struct Outcome {
    int result;
    std::string body;
    std::string errors;
    std::string reason;
    bigtime_t elapsed;
    BString contentType;
};

Outcome Fetch(HTTPFetch& fetch, const char* path = "/cam.jpg")
{
    BMallocIO sink;
    Outcome o;
    testing::internal::CaptureStderr();
    bigtime_t start = system_time();
    o.result = fetch.Get(path, &sink, &o.contentType);
    o.elapsed = system_time() - start;
    o.errors = testing::internal::GetCapturedStderr();
    o.body.assign(static_cast<const char*>(sink.Buffer()), sink.BufferLength());
    o.reason = fetch.FailureReason().String();
    return o;
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

std::string Reply(const std::string& status, const std::string& headers, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class FeatureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetDiagnostics();
        HTTPFetch::SetTimeout(2000000);
    }
    void TearDown() override { HTTPFetch::SetTimeout(SocketHelper::kDefaultTimeout); }
};

// #pragma mark - connections that close

struct CloseCase {
    const char* name;
    std::string reply;
    bool kept; // the next request goes on the same connection
};

class ClosingReply : public FeatureTest, public testing::WithParamInterface<CloseCase>
{
};

TEST_P(ClosingReply, NextRequestNeedsNoFailedReuse)
{
    const CloseCase& c = GetParam();
    ScriptedServer server;
    // The server keeps its side open (as a slow closer does): only what the
    // reply said tells the client not to reuse it.
    ScriptedServer::Script script;
    script.ReceiveRequest().Send(c.reply);
    if (c.kept)
        script.ReceiveRequest().Send(c.reply);
    server.AddConnection(script);
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(c.reply));
    HTTPFetch fetch("127.0.0.1", server.Port());
    for (int i = 0; i < 2; i++) {
        Outcome o = Fetch(fetch);
        EXPECT_EQ(o.result, 0) << o.errors;
        EXPECT_EQ(o.body, "ok");
        EXPECT_EQ(o.errors, "");
    }
    EXPECT_EQ(server.Accepted(), c.kept ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosingReply,
    testing::Values(
        CloseCase{"ConnectionClose",
                  "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", false},
        CloseCase{"CloseAmongTokens",
                  "HTTP/1.1 200 OK\r\nConnection: Upgrade, Close\r\nContent-Length: 2\r\n\r\nok",
                  false},
        CloseCase{"Http10", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false},
        CloseCase{"Http10KeepAlive",
                  "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok", true},
        CloseCase{"Http11ByDefault", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true},
        CloseCase{"ChunkedKept",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                  true}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// One long header line is one diagnostic line, not one per 4 KB.
TEST_F(FeatureTest, HugeHeaderLineIsOneShortDiagnostic)
{
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(
        "HTTP/1.1 200 OK\r\nX-Junk " + std::string(2 << 20, 'j') + "\r\n\r\n"));
    HTTPFetch fetch("127.0.0.1", server.Port());
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, "HTTPFetch::Get(): statusreply: header block too large\n");
    EXPECT_EQ(o.reason, "reply too large");
}

// #pragma mark - redirects

struct RedirectCase {
    const char* name;
    int status;
    std::string location; // {PORT}: the server's
    std::string path;     // asked for after it
};

class Redirect : public FeatureTest, public testing::WithParamInterface<RedirectCase>
{
};

TEST_P(Redirect, IsFollowedOnTheKeptConnection)
{
    const RedirectCase& c = GetParam();
    ScriptedServer server;
    std::string location = c.location;
    size_t at = location.find("{PORT}");
    if (at != std::string::npos)
        location.replace(at, 6, std::to_string(server.Port()));
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(Reply(std::to_string(c.status) + " Moved",
                                         "Location: " + location + "\r\n", "moved"))
                             .ReceiveRequest()
                             .Send(Reply("200 OK", "Content-Type: image/jpeg\r\n", "frame")));
    HTTPFetch fetch("127.0.0.1", server.Port());
    Outcome o = Fetch(fetch, "/dir/cam.jpg?x=1");
    EXPECT_EQ(o.result, 0) << o.errors;
    EXPECT_EQ(o.body, "frame");
    EXPECT_STREQ(o.contentType.String(), "image/jpeg");
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(server.Accepted(), 1);
    std::string second = server.Received(0).substr(server.Received(0).find("\r\n\r\n") + 4);
    EXPECT_EQ(second.substr(0, second.find(' ', 4) + 1), "GET " + c.path + " ");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Redirect,
    testing::Values(
        RedirectCase{"Moved301", 301, "/other.jpg", "/other.jpg"},
        RedirectCase{"Found302Relative", 302, "snap.jpg", "/dir/snap.jpg"},
        RedirectCase{"SeeOther303UpOne", 303, "../up.jpg#frag", "/dir/../up.jpg"},
        RedirectCase{"Temporary307Absolute", 307, "http://127.0.0.1:{PORT}/abs.jpg", "/abs.jpg"},
        RedirectCase{"Permanent308SchemeRelative", 308, "//127.0.0.1:{PORT}/sr.jpg", "/sr.jpg"}),
    [](const testing::TestParamInfo<RedirectCase>& info) { return std::string(info.param.name); });

TEST_F(FeatureTest, FiveHopsAreFollowedASixthOrALoopFails)
{
    for (int hops : {5, 6}) {
        ScriptedServer server;
        ScriptedServer::Script script;
        for (int i = 1; i <= hops; i++)
            script.ReceiveRequest().Send(
                Reply("302 Found", "Location: /hop" + std::to_string(i) + "\r\n", ""));
        script.ReceiveRequest().Send(Reply("200 OK", "", "end"));
        server.AddConnection(script);
        HTTPFetch fetch("127.0.0.1", server.Port());
        Outcome o = Fetch(fetch, "/hop0");
        if (hops == 5) {
            EXPECT_EQ(o.result, 0) << o.errors;
            EXPECT_EQ(o.body, "end");
        } else {
            EXPECT_EQ(o.result, -1);
            EXPECT_EQ(o.reason, "too many redirects");
            EXPECT_EQ(server.RequestsReceived(), 6);
        }
    }

    ResetDiagnostics();
    ScriptedServer loop;
    loop.AddConnection(ScriptedServer::Script()
                           .ReceiveRequest()
                           .Send(Reply("301 Moved", "Location: /b\r\n", ""))
                           .ReceiveRequest()
                           .Send(Reply("301 Moved", "Location: /a\r\n", ""))
                           .Repeat(5));
    HTTPFetch fetch("127.0.0.1", loop.Port());
    Outcome o = Fetch(fetch, "/a");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.reason, "too many redirects");
    EXPECT_EQ(o.errors, "HTTPFetch::Get(): redirect: too many redirects\n");
    EXPECT_EQ(loop.RequestsReceived(), 2); // /a, /b, then /a again is the loop
}

// The user's login goes only where the user sent it.
TEST_F(FeatureTest, RedirectToAnotherPortCarriesNoCredentials)
{
    ScriptedServer other;
    other.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(
        Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n", "")));
    ScriptedServer home;
    home.AddConnection(
        ScriptedServer::Script()
            .ReceiveRequest()
            .Send(Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n", ""))
            .ReceiveRequest()
            .Send(Reply("302 Found",
                        "Location: http://127.0.0.1:" + std::to_string(other.Port()) + "/x.jpg\r\n",
                        "")));
    HTTPFetch fetch("127.0.0.1", home.Port());
    fetch.SetCredentials("admin", "secret");
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.reason, "401 Unauthorized");
    EXPECT_THAT(home.Received(0), HasSubstr("Authorization: Basic YWRtaW46c2VjcmV0\r\n"));
    EXPECT_THAT(other.Received(0), Not(HasSubstr("Authorization")));
    EXPECT_THAT(o.errors, Not(HasSubstr("secret")));
}

// #pragma mark - logins

std::string DigestChallenge(const std::string& nonce, bool stale = false,
                            const char* algorithm = "MD5")
{
    return "WWW-Authenticate: Digest realm=\"cam\", nonce=\"" + nonce +
           "\", qop=\"auth\", opaque=\"op\", algorithm=" + algorithm +
           (stale ? ", stale=true" : "") + "\r\n";
}

TEST_F(FeatureTest, BasicLoginCostsOneChallengePerConnection)
{
    ScriptedServer server;
    server.AddConnection(
        ScriptedServer::Script()
            .ReceiveRequest()
            .Send(Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n", "no"))
            .ReceiveRequest()
            .Send(Reply("200 OK", "", "one"))
            .ReceiveRequest()
            .Send(Reply("200 OK", "", "two"))
            .Close());
    server.AddConnection(
        ScriptedServer::Script().ReceiveRequest().Send(Reply("200 OK", "", "three")));
    HTTPFetch fetch("127.0.0.1", server.Port());
    fetch.SetCredentials("Aladdin", "open sesame");
    EXPECT_EQ(Fetch(fetch).body, "one");
    EXPECT_EQ(Fetch(fetch).body, "two");
    EXPECT_EQ(Fetch(fetch).body, "three"); // a new connection, still no new challenge
    EXPECT_EQ(Count(server.Received(0), "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"),
              2);
    EXPECT_THAT(server.Received(1),
                HasSubstr("Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"));
    EXPECT_EQ(server.RequestsReceived(), 4);
}

TEST_F(FeatureTest, DigestCountsNonceUsesAndAnswersAStaleNonce)
{
    for (const char* algorithm : {"MD5", "SHA-256"}) {
        ScriptedServer server;
        server.AddConnection(
            ScriptedServer::Script()
                .ReceiveRequest()
                .Send(Reply("401 Unauthorized", DigestChallenge("n1", false, algorithm), ""))
                .ReceiveRequest()
                .Send(Reply("200 OK", "", "one"))
                .ReceiveRequest()
                .Send(Reply("200 OK", "", "two"))
                .ReceiveRequest()
                .Send(Reply("401 Unauthorized", DigestChallenge("n2", true, algorithm), ""))
                .ReceiveRequest()
                .Send(Reply("200 OK", "", "three")));
        HTTPFetch fetch("127.0.0.1", server.Port());
        fetch.SetCredentials("user", "pw");
        fetch.SetFixedClientNonce("c0ffee");
        Outcome one = Fetch(fetch);
        Outcome two = Fetch(fetch);
        Outcome three = Fetch(fetch);
        EXPECT_EQ(one.body + two.body + three.body, "onetwothree") << algorithm;
        EXPECT_EQ(one.errors + two.errors + three.errors, "");
        const std::string& sent = server.Received(0);
        EXPECT_THAT(
            sent, HasSubstr("nonce=\"n1\", uri=\"/cam.jpg\", algorithm=" + std::string(algorithm)));
        EXPECT_THAT(sent, HasSubstr("qop=auth, nc=00000001, cnonce=\"c0ffee\", opaque=\"op\"\r\n"));
        EXPECT_THAT(sent, HasSubstr("nc=00000002"));
        EXPECT_THAT(
            sent, HasSubstr("nonce=\"n1\", uri=\"/cam.jpg\", algorithm=" + std::string(algorithm)));
        // The stale nonce is answered with the new one, counting from 1 again.
        size_t fresh = sent.find("nonce=\"n2\"");
        ASSERT_NE(fresh, std::string::npos);
        EXPECT_NE(sent.find("nc=00000001", fresh), std::string::npos);
        EXPECT_EQ(server.RequestsReceived(), 5);
        EXPECT_EQ(server.Accepted(), 1);
    }
}

TEST_F(FeatureTest, WrongPasswordIsAskedOncePerFetchAndNotPrinted)
{
    ScriptedServer server;
    ScriptedServer::Script refuse;
    refuse.ReceiveRequest().Send(Reply("401 Unauthorized", DigestChallenge("n1"), ""));
    refuse.ReceiveRequest().Send(Reply("401 Unauthorized", DigestChallenge("n2"), ""));
    server.AddConnection(refuse);
    server.AddConnection(refuse);
    HTTPFetch fetch("127.0.0.1", server.Port());
    fetch.SetCredentials("user", "wr0ng-pa55");
    for (int i = 0; i < 2; i++) {
        Outcome o = Fetch(fetch);
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.reason, "401 Unauthorized");
        EXPECT_THAT(o.errors, Not(HasSubstr("wr0ng")));
    }
    EXPECT_EQ(server.RequestsReceived(), 4); // two per fetch, no retry
    EXPECT_THAT(server.Received(0), Not(HasSubstr("wr0ng")));
}

TEST_F(FeatureTest, ServerCallingEveryNonceStaleIsARefusal)
{
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(Reply("401 Unauthorized", DigestChallenge("n", true), ""))
                             .Repeat(10));
    HTTPFetch fetch("127.0.0.1", server.Port());
    fetch.SetCredentials("user", "pw");
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.reason, "401 Unauthorized");
    EXPECT_LE(server.RequestsReceived(), 3);
}

TEST_F(FeatureTest, WithoutCredentialsA401FailsAtOnce)
{
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(
        Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n", "")));
    HTTPFetch fetch("127.0.0.1", server.Port());
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.reason, "401 Unauthorized");
    EXPECT_EQ(server.RequestsReceived(), 1);
}

// #pragma mark - MJPEG streams

std::string StreamHead()
{
    return "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n";
}

std::string Part(const std::string& body, bool withLength)
{
    std::string part = "--frame\r\nContent-Type: image/jpeg\r\n";
    if (withLength)
        part += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return part + "\r\n" + body + "\r\n";
}

class Stream : public FeatureTest, public testing::WithParamInterface<bool>
{
};

TEST_P(Stream, EachCallGivesTheNextPartOnOneConnection)
{
    const bool withLength = GetParam();
    ScriptedServer server;
    ScriptedServer::Script script;
    std::vector<std::shared_ptr<std::atomic<bool>>> taken;
    script.ReceiveRequest().Send(StreamHead());
    if (!withLength)
        script.Send("--frame\r\n");
    for (int i = 0; i < 4; i++) {
        taken.push_back(std::make_shared<std::atomic<bool>>(false));
        std::string body = "frame " + std::to_string(i);
        if (withLength) {
            script.Send(Part(body, true));
        } else {
            // Without a length a part is whole only once the next delimiter came.
            script.Send("Content-Type: image/jpeg\r\n\r\n" + body + "\r\n--frame\r\n");
        }
        script.Await(taken.back());
    }
    server.AddConnection(script);
    HTTPFetch fetch("127.0.0.1", server.Port());
    for (int i = 0; i < 4; i++) {
        Outcome o = Fetch(fetch, "/video.mjpg");
        taken[i]->store(true);
        ASSERT_EQ(o.result, 0) << o.errors;
        EXPECT_EQ(o.body, "frame " + std::to_string(i));
        EXPECT_STREQ(o.contentType.String(), "image/jpeg");
        EXPECT_EQ(o.errors, "");
    }
    EXPECT_EQ(server.RequestsReceived(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Stream, testing::Values(true, false));

TEST_F(FeatureTest, StreamGivesTheNewestPartAndDropsTheRest)
{
    auto firstTaken = std::make_shared<std::atomic<bool>>(false);
    auto burstSent = std::make_shared<std::atomic<bool>>(false);
    std::string burst;
    for (int i = 0; i < 100; i++)
        burst += Part("burst " + std::to_string(i) + std::string(300, 'x'), true);
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(StreamHead())
                             .Send(Part("first", true))
                             .Await(firstTaken)
                             .Send(burst)
                             .Signal(burstSent));
    HTTPFetch fetch("127.0.0.1", server.Port());
    EXPECT_EQ(Fetch(fetch).body, "first");
    firstTaken->store(true);
    while (!burstSent->load()) // the burst is waiting when the next refresh comes
        snooze(1000);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.body, "burst 99" + std::string(300, 'x'));
}

TEST_F(FeatureTest, StreamStallingMidPartTimesOutAndTheKillEndsItAtOnce)
{
    HTTPFetch::SetTimeout(400000);
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(StreamHead())
                             .Send(Part("whole", true))
                             .Send("--frame\r\nContent-Length: 100\r\n\r\nhalf"));
    ScriptedServer::Script silent;
    silent.ReceiveRequest().Send(StreamHead()).Send("--frame\r\nContent-Length: 100\r\n\r\nhalf");
    server.AddConnection(silent);
    HTTPFetch fetch("127.0.0.1", server.Port());
    EXPECT_EQ(Fetch(fetch).body, "whole");
    Outcome stalled = Fetch(fetch);
    EXPECT_EQ(stalled.result, -1);
    EXPECT_EQ(stalled.reason, "timed out");
    EXPECT_LT(stalled.elapsed, 2000000);

    HTTPFetch::SetTimeout(10000000);
    std::thread killer([&] {
        server.WaitForRequests(2, 5000);
        snooze(100000);
        fetch.KillConnection();
    });
    Outcome killed = Fetch(fetch);
    killer.join();
    EXPECT_EQ(killed.result, -1);
    EXPECT_LT(killed.elapsed, 2000000);
}

TEST_F(FeatureTest, AnotherPathEndsTheStream)
{
    ScriptedServer server;
    server.AddConnection(
        ScriptedServer::Script().ReceiveRequest().Send(StreamHead()).Send(Part("stream", true)));
    server.AddConnection(
        ScriptedServer::Script().ReceiveRequest().Send(Reply("200 OK", "", "snapshot")));
    HTTPFetch fetch("127.0.0.1", server.Port());
    EXPECT_EQ(Fetch(fetch, "/video.mjpg").body, "stream");
    Outcome o = Fetch(fetch, "/snap.jpg");
    EXPECT_EQ(o.body, "snapshot") << o.errors;
    EXPECT_EQ(server.Accepted(), 2);
}

// Node's http module chunks what a handler writes without a length.
TEST_F(FeatureTest, StreamInChunksGivesItsParts)
{
    auto Chunk = [](const std::string& data) {
        char size[16];
        snprintf(size, sizeof(size), "%zx\r\n", data.size());
        return size + data + "\r\n";
    };
    auto taken = std::make_shared<std::atomic<bool>>(false);
    std::string one = Part("one", true);
    std::string two = Part("two", false) + "--frame\r\n";
    ScriptedServer server;
    server.AddConnection(
        ScriptedServer::Script()
            .ReceiveRequest()
            .Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=frame\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n")
            .Send(Chunk(one.substr(0, 10)) + Chunk(one.substr(10)))
            .Await(taken)
            .Send(Chunk(two) + "0\r\n\r\n"));
    HTTPFetch fetch("127.0.0.1", server.Port());
    EXPECT_EQ(Fetch(fetch).body, "one");
    taken->store(true);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 0) << o.errors;
    EXPECT_EQ(o.body, "two");
    EXPECT_EQ(server.RequestsReceived(), 1);
}

TEST_F(FeatureTest, StreamEndedBetweenCallsIsAskedForAgain)
{
    auto taken = std::make_shared<std::atomic<bool>>(false);
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(StreamHead())
                             .Send(Part("a", true))
                             .Await(taken)
                             .Close());
    server.AddConnection(
        ScriptedServer::Script().ReceiveRequest().Send(StreamHead()).Send(Part("b", true)));
    HTTPFetch fetch("127.0.0.1", server.Port());
    EXPECT_EQ(Fetch(fetch).body, "a");
    taken->store(true);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 0) << o.errors;
    EXPECT_EQ(o.body, "b");
}

// #pragma mark - the whole fetch's deadline

TEST_F(FeatureTest, ServerDrippingBytesMeetsTheDeadline)
{
    HTTPFetch::SetTimeout(1000000); // each wait alone would never run out
    std::string reply = Reply("200 OK", "", std::string(200, 'd'));
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().SendSlowly(reply, 1, 20));
    HTTPFetch fetch("127.0.0.1", server.Port());
    fetch.SetDeadline(700000);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.reason, "timed out");
    EXPECT_GE(o.elapsed, 650000);
    EXPECT_LT(o.elapsed, 1500000);
}

// #pragma mark - IPv6

TEST_F(FeatureTest, Ipv6LiteralIsReachedAndNamedInBrackets)
{
    LoopbackServer listener(AF_INET6, 0, 4);
    if (!listener.Ok())
        GTEST_SKIP() << "this machine has no ::1: " << listener.Error();
    uint16 port = listener.Port();
    std::string received;
    std::thread server([&] {
        int s = accept(listener.Listener(), NULL, NULL);
        char buffer[4096];
        while (received.find("\r\n\r\n") == std::string::npos) {
            pollfd fds = {s, POLLIN, 0};
            if (poll(&fds, 1, 5000) <= 0)
                break;
            ssize_t got = read(s, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            received.append(buffer, (size_t)got);
        }
        std::string reply = Reply("200 OK", "", "six");
        ssize_t ignored = write(s, reply.data(), reply.size());
        (void)ignored;
        close(s);
    });
    HTTPFetch fetch("::1", port);
    Outcome o = Fetch(fetch);
    server.join();
    EXPECT_EQ(o.result, 0) << o.errors;
    EXPECT_EQ(o.body, "six");
    EXPECT_THAT(received, HasSubstr("\r\nHost: [::1]:" + std::to_string(port) + "\r\n"));
}

} // namespace
