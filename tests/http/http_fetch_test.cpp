/*
 * Runs HTTPFetch against a ScriptedServer and checks the exact request bytes, the result code, the
 * sink, the lines on stderr and how many connections were accepted. Most cases queue one script
 * per expected connection, point an HTTPFetch at the server's port and call Fetch(), which packs
 * what one Get leaves behind into an Outcome. The tables of parameterised cases cover requests,
 * replies, kill points, lookups and progress reports. Time-out, resolver and diagnostics are
 * shared by the whole process, so the fixture sets them before a case and puts time-out and
 * resolver back after it. Kill cases act from a second thread while Get blocks; progress cases
 * receive messages in a looper thread and wait for them through a condition variable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <DataIO.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Clock.h>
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

// Times are in microseconds, the unit of system_time(): this is half a second, the next one ten
// seconds. Checks on elapsed time compare against them or against limits well below the long one.
const bigtime_t kShortTimeout = 500000;  // cases that wait for it stay short
const bigtime_t kLongTimeout = 10000000; // a kill must not wait for this

// Names starting with a dot are "." and "..", the rest are one entry per open descriptor. With 0,
// 1 and 2 open, the directory itself takes 3, so four names are counted and 3 is returned.
int CountDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count - 1; // the one opendir holds
}

// The length is passed along, so a body with zero bytes in it is compared whole and not cut at the
// first one.
std::string Contents(const BMallocIO& io)
{
    return std::string(static_cast<const char*>(io.Buffer()), io.BufferLength());
}

// Everything a case can check about one Get. The errors are the text printed during that call
// alone, and elapsed is in microseconds.
struct Outcome {
    int result;
    std::string body;
    std::string errors;
    bigtime_t elapsed;
    BString contentType;
};

// Runs one Get with stderr captured around it. Without a sink of the caller's it uses a local one,
// whose bytes are copied into the Outcome before it goes away. With the caller's sink, body also
// holds what was in there before the call. Google Test allows one stderr capture at a time, so
// this must not be called while another capture is open.
Outcome Fetch(HTTPFetch& fetch, const char* path = "/cam.jpg", BMallocIO* sink = NULL)
{
    BMallocIO ownSink;
    if (sink == NULL)
        sink = &ownSink;
    Outcome o;
    // A marker no reply in these tests sends, so a case can tell that Get left the content type
    // alone from Get having set it to something.
    o.contentType = "untouched";
    testing::internal::CaptureStderr();
    bigtime_t start = system_time();
    o.result = fetch.Get(path, sink, &o.contentType);
    o.elapsed = system_time() - start;
    o.errors = testing::internal::GetCapturedStderr();
    o.body = Contents(*sink);
    return o;
}

// The search moves on by one character after a hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// The smallest reply that leaves the connection usable: a length, so the client knows where the
// body ends, and Keep-Alive, so it holds on to the connection for the next request.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: Keep-Alive\r\n\r\nok";

// The headers go between the status line and Content-Length, so they must be empty or end with
// CRLF; otherwise they would run into the length line. OkWith("", "new") announces a length of 3.
std::string OkWith(const std::string& headers, const std::string& body)
{
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: Keep-Alive\r\n\r\n" + body;
}

// Every test gives back every descriptor it opened, also on the kill
// paths, and leaves the time-out as the program has it.
class HTTPFetchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the test body opens anything, as this is the number TearDown must get back
        // to.
        fDescriptors = CountDescriptors();
        ResetDiagnostics(); // each case sees its own lines, not counts
        HTTPFetch::SetTimeout(kShortTimeout);
    }
    // Runs after the test body has returned, so its local servers and fetches are destroyed by
    // then and their sockets should be closed.
    void TearDown() override
    {
        // Both settings are static and would carry over into the next case. Tests that install a
        // resolver or the long time-out rely on this and do not undo it themselves.
        HTTPFetch::SetTimeout(SocketHelper::kDefaultTimeout);
        HTTPFetch::SetResolver(NULL);
        // A lookup thread may still be letting go of its record.
        for (int i = 0; i < 100 && CountDescriptors() != fDescriptors; i++)
            snooze(10000);
        // The loop above gives stragglers up to 100 times 10 ms, one second in all, and stops as
        // soon as the numbers agree. What is still open after that counts as a leak.
        EXPECT_EQ(CountDescriptors(), fDescriptors) << "descriptors leaked";
    }
    int fDescriptors;
};

// #pragma mark - the request

struct RequestCase {
    // One row of the request table. With proxy set, the scripted server plays the proxy, and host
    // and port are just names that end up in the request; without it they are what the client
    // connects to.
    const char* name;
    const char* host;
    int port; // 0: the server's
    bool proxy;
    const char* path;
    // The whole request as the server must receive it. {PORT} stands for the server's port, which
    // is known only once the server runs.
    std::string request;
};

// Empty on purpose: it joins the fixture's set-up and tear-down with the table's parameter. The
// other parameterised fixtures here do the same.
class RequestBytes : public HTTPFetchTest, public testing::WithParamInterface<RequestCase>
{
};

// Compares the full byte string, so an added, missing or reordered header fails as well. The row
// PathBytesEncoded shows the path rules: the space becomes %20, CR and LF become %0D%0A, the bytes
// 0x01 and 0x7f become %01 and %7F, while the colon and the ready-made %41 pass unchanged. The
// line break in the path thus cannot start a header of its own.
TEST_P(RequestBytes, AreExactlyThese)
{
    const RequestCase& c = GetParam();
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    int port = c.port != 0 ? c.port : server.Port();
    HTTPFetch fetch(c.host, port, c.proxy ? "127.0.0.1" : NULL, c.proxy ? server.Port() : 0);

    Outcome o = Fetch(fetch, c.path);
    EXPECT_EQ(o.result, 0) << o.errors;
    std::string expected = c.request;
    // Only the first {PORT} is replaced, six characters long, so a row can use it once. The proxy
    // rows have none, since their port is fixed in the row.
    size_t at = expected.find("{PORT}");
    if (at != std::string::npos)
        expected.replace(at, 6, std::to_string(server.Port()));
    EXPECT_EQ(server.Received(0), expected);
}

// Strict servers (Node's) refuse bare LF line ends; a Host without its
// port names another site on a server with several.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestBytes,
    testing::Values(
        // "localhost" may give ::1 first while the server listens on IPv4
        // only: this also shows that the next address is tried.
        RequestCase{"Direct", "localhost", 0, false, "/cam.jpg",
                    "GET /cam.jpg HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Quorvel/0.1\r\n"
                    "Host: localhost:{PORT}\r\nConnection: Keep-Alive\r\n\r\n"},
        RequestCase{"ThroughProxy", "cam.example", 8080, true, "/a/b.jpg?x=1:2",
                    "GET http://cam.example:8080/a/b.jpg?x=1:2 HTTP/1.1\r\nAccept: */*\r\n"
                    "User-Agent: Quorvel/0.1\r\nHost: cam.example:8080\r\n"
                    "Connection: Keep-Alive\r\n\r\n"},
        RequestCase{"DefaultPortLeftOut", "cam.example", 80, true, "/a.jpg",
                    "GET http://cam.example:80/a.jpg HTTP/1.1\r\nAccept: */*\r\n"
                    "User-Agent: Quorvel/0.1\r\nHost: cam.example\r\n"
                    "Connection: Keep-Alive\r\n\r\n"},
        RequestCase{"Ipv6Literal", "2001:db8::1", 8080, true, "/cam.jpg",
                    "GET http://[2001:db8::1]:8080/cam.jpg HTTP/1.1\r\nAccept: */*\r\n"
                    "User-Agent: Quorvel/0.1\r\nHost: [2001:db8::1]:8080\r\n"
                    "Connection: Keep-Alive\r\n\r\n"},
        RequestCase{"PathBytesEncoded", "127.0.0.1", 0, false, "/a b\r\nX-Evil: 1\x01\x7f%41.jpg",
                    "GET /a%20b%0D%0AX-Evil:%201%01%7F%41.jpg HTTP/1.1\r\nAccept: */*\r\n"
                    "User-Agent: Quorvel/0.1\r\nHost: 127.0.0.1:{PORT}\r\n"
                    "Connection: Keep-Alive\r\n\r\n"}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

class UnsafeHost : public HTTPFetchTest, public testing::WithParamInterface<const char*>
{
};

// The server has a script ready, so a connection would be taken and counted. Zero accepted
// connections therefore shows that the check on the host name comes before the connect.
TEST_P(UnsafeHost, IsRefusedBeforeAnyConnection)
{
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    // Through a proxy the host only goes into the request, so this shows
    // that no request is made at all.
    HTTPFetch fetch(GetParam(), 80, "127.0.0.1", server.Port());
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors,
              "HTTPFetch::Get(): sendreq: host name holds spaces or control characters\n");
    // The failure reason is a short text of its own, separate from the full diagnostic line on
    // stderr.
    EXPECT_STREQ(fetch.FailureReason().String(), "bad host name");
    EXPECT_EQ(server.Accepted(), 0);
}

// One row each for a line break, a plain space, a tab and the DEL byte 0x7f. The first would
// otherwise put a second header into the request.
INSTANTIATE_TEST_SUITE_P(Table, UnsafeHost,
                         testing::Values("cam\r\nX-Evil: 1", "cam example", "cam\t", "cam\x7f"));

// #pragma mark - one reply on a fresh connection

struct ReplyCase {
    // One row of the reply table: what the server sends and all that Get must make of it.
    const char* name;
    std::string reply;
    bool close; // the server closes after the reply; else it stays silent
    int result;
    std::string body;
    // The exact stderr text. An empty string demands that nothing was printed, also where the call
    // succeeds.
    std::string errors;
    // "untouched" is the marker Fetch puts in before the call, so it means that Get did not set a
    // type. The failing rows expect it too.
    const char* contentType;
};

class OneReply : public HTTPFetchTest, public testing::WithParamInterface<ReplyCase>
{
};

// Sends one reply on a new connection and compares each part of the outcome with the row. Without
// the close, a client that reads past the end of the reply has to sit out the time-out.
TEST_P(OneReply, GivesThisOutcome)
{
    const ReplyCase& c = GetParam();
    ScriptedServer server;
    ScriptedServer::Script script;
    script.ReceiveRequest().Send(c.reply);
    if (c.close)
        script.Close();
    // The script is handed over once complete, with or without its Close step. It is the only one,
    // as a fresh connection must do without a second.
    server.AddConnection(script);
    HTTPFetch fetch("127.0.0.1", server.Port());

    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.body, c.body);
    EXPECT_EQ(o.errors, c.errors);
    EXPECT_STREQ(o.contentType.String(), c.contentType);
    EXPECT_LT(o.elapsed, kShortTimeout * 3);
    // A fresh connection is never retried.
    EXPECT_EQ(server.Accepted(), 1);
}

// Printed when a read ends without data, whether the server closed or stayed silent. Where a body
// has no usable length, this line comes with a successful result.
const std::string kGot0 = "SocketHelper::Read(): got 0 bytes\n";
// A body on a kept connection that stops early gives both lines and a failure. The same short body
// on a closing connection gives just the first line and counts as complete.
const std::string kBodyStopped = kGot0 + "HTTPFetch::Get(): getdata: Read returned 0\n";

// Some rows in numbers. "helloEXTRA" with length 5 yields "hello". Ten bytes announced and five
// sent succeed with "12345" on a closing connection, but fail with an empty sink under Keep-Alive.
// Lengths 0 and -5 count as no length, so the body runs until close or silence. Chunk sizes are
// hexadecimal: 1A is 26, the space plus the letters a to y, which after the 5 of "hello" makes 31
// bytes; the extension after the semicolon and the trailer are dropped. A length of 100000000 is
// over the limit of 67108864 and fails although just three bytes were sent.
INSTANTIATE_TEST_SUITE_P(
    Table, OneReply,
    testing::Values(
        ReplyCase{"LengthOnKeptConnection",
                  "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 5\r\n"
                  "Connection: Keep-Alive\r\n\r\nhelloEXTRA",
                  false, 0, "hello", "", "image/jpeg"},
        // Without the length the call would wait for the silent server and fail.
        ReplyCase{"NoSpaceAfterColon",
                  "HTTP/1.1 200 OK\nContent-Length:5\nConnection:keep-alive\n"
                  "Content-Type:text/plain\n\nhelloEXTRA",
                  false, 0, "hello", "", "text/plain"},
        // The name loses its last single space, the value its first one.
        ReplyCase{"SpacesAroundColon",
                  "HTTP/1.1 200 OK\r\ncontent-type :  image/png\r\nContent-Length : 2\r\n\r\nok",
                  true, 0, "ok", "", " image/png"},
        ReplyCase{"ContinuePassedOver",
                  "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                  false, 0, "ok", "", "untouched"},
        ReplyCase{"ContinueWithoutEmptyLine", "HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\n", true, -1,
                  "",
                  "HTTPFetch::Get(): statusreply: the HTTP/1.1 string1 should be empty (X-A: 1)\n",
                  "untouched"},
        ReplyCase{"ContinueThenClose", "HTTP/1.1 100 Continue\r\n", true, -1, "",
                  "HTTPFetch::Get(): statusreply: could not read HTTP/1.1 string1\n", "untouched"},
        ReplyCase{"ContinueThenNoStatus", "HTTP/1.1 100 Continue\r\n\r\n", true, -1, "",
                  "HTTPFetch::Get(): statusreply: could not read HTTP/1.1 string2\n", "untouched"},
        ReplyCase{"ContinueThenJunk", "HTTP/1.1 100 Continue\r\n\r\nnonsense\r\n", true, -1, "",
                  "HTTPFetch::Get(): statusreply: could not parse HTTP/1.1 string2 reply from "
                  "server: [nonsense]\n",
                  "untouched"},
        ReplyCase{"ZeroLengthUntilClose", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nall of it",
                  true, 0, "all of it", kGot0, "untouched"},
        ReplyCase{"ZeroLengthUntilSilence", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nxyz",
                  false, 0, "xyz", kGot0, "untouched"},
        ReplyCase{"NoLengthUntilClose", "HTTP/1.1 200 OK\r\n\r\nabc", true, 0, "abc", kGot0,
                  "untouched"},
        ReplyCase{"NegativeLengthIsNoLength",
                  "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabcdefgh", true, 0, "abcdefgh",
                  kGot0, "untouched"},
        ReplyCase{"ShortBodyOnClosingConnection",
                  "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", true, 0, "12345", kGot0,
                  "untouched"},
        // A failed attempt leaves the sink as it found it.
        ReplyCase{"ShortBodyOnKeptConnection",
                  "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: Keep-Alive\r\n\r\n12345",
                  true, -1, "", kBodyStopped, "untouched"},
        ReplyCase{"KeepAliveWithoutLengthTimesOut",
                  "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\n\r\nabc", false, -1, "",
                  kBodyStopped, "untouched"},
        ReplyCase{"NotFound", "HTTP/1.1 404 Not Found\r\n\r\n", false, -1, "",
                  "HTTPFetch::Get(): statusreply: error replyed with err 404: [HTTP/1.1 404 Not "
                  "Found]\n",
                  "untouched"},
        ReplyCase{"NotModifiedWritesNothing",
                  "HTTP/1.1 304 Not Modified\r\nContent-Type: image/jpeg\r\n\r\nstray", false, 304,
                  "", "", "image/jpeg"},
        // The body ends at the last chunk: no wait for the silent server.
        ReplyCase{"ChunkedDecoded",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=x\r\nhello\r\n"
                  "1A\r\n abcdefghijklmnopqrstuvwxy\r\n0\r\nX-Trailer: 1\r\n\r\n",
                  false, 0, "hello abcdefghijklmnopqrstuvwxy", "", "untouched"},
        ReplyCase{"ChunkedBadSize",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n",
                  false, -1, "",
                  "HTTPFetch::Get(): getdata: malformed chunked body: chunk size missing\n",
                  "untouched"},
        ReplyCase{"ChunkedDataTooLong",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n",
                  false, -1, "",
                  "HTTPFetch::Get(): getdata: malformed chunked body: chunk data not followed by "
                  "CRLF\n",
                  "untouched"},
        ReplyCase{"ChunkedCutOff", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
                  true, -1, "", "HTTPFetch::Get(): getdata: chunked body cut off\n", "untouched"},
        // Another coding over chunked cannot be read: the body runs to the end.
        ReplyCase{"GzipOverChunkedPassedRaw",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello", true, 0,
                  "5\r\nhello", kGot0, "untouched"},
        ReplyCase{"BadStatusLine", "ICY 200 OK\r\n\r\n", true, -1, "",
                  "HTTPFetch::Get(): statusreply: could not parse reply from server: [ICY 200 "
                  "OK]\n",
                  "untouched"},
        ReplyCase{"StatusWithoutCode", "HTTP/1.1\r\n\r\n", true, -1, "",
                  "HTTPFetch::Get(): statusreply: could not parse reply from server: "
                  "[HTTP/1.1]\n",
                  "untouched"},
        ReplyCase{"JunkHeaderIgnored",
                  "HTTP/1.1 200 OK\r\nnot a header\r\nContent-Length: 2\r\n\r\nok", false, 0, "ok",
                  "HTTPFetch::Get(): statusreply: server sent junk reply: [not a header]\n",
                  "untouched"},
        ReplyCase{"VersionZeroHasNoHeaders", "HTTP/0.9 200 OK\nContent-Length: 2\n\nok", true, 0,
                  "Content-Length: 2\n\nok", kGot0, "untouched"},
        ReplyCase{"NothingAtAll", "", true, -1, "",
                  "HTTPFetch::Get(): statusreply: could not read string\n", "untouched"},
        ReplyCase{"HeadersCutOff", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", true, -1, "",
                  "HTTPFetch::Get(): statusreply: could not read string\n", "untouched"},
        ReplyCase{"HugeLengthRefused", "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\nabc",
                  false, -1, "", "HTTPFetch::Get(): getdata: body larger than 67108864 bytes\n",
                  "untouched"},
        // Server text cannot drive the terminal through a diagnostic.
        ReplyCase{"ControlBytesInDiagnostics", "HTTP/1.1 500 \x1b[31mred\r\n\r\n", false, -1, "",
                  "HTTPFetch::Get(): statusreply: error replyed with err 500: [HTTP/1.1 500 "
                  "\\x1b[31mred]\n",
                  "untouched"}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// The server reads the request and says nothing. The call must end after about half a second: the
// lower bound allows 10 ms for timer inaccuracy, the upper one is 1.5 s.
TEST_F(HTTPFetchTest, SilenceCostsOneTimeout)
{
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest());
    HTTPFetch fetch("127.0.0.1", server.Port());
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, "HTTPFetch::Get(): statusreply: could not read string\n");
    // The diagnostic line is the same as for a server that closes without a word, so the failure
    // reason is what names the time-out.
    EXPECT_STREQ(fetch.FailureReason().String(), "timed out");
    EXPECT_GE(o.elapsed, kShortTimeout - 10000);
    EXPECT_LT(o.elapsed, kShortTimeout * 3);
}

// There is no length to refuse up front here, so the limit has to be noticed while the bytes come
// in. The body is 10000 bytes over it.
TEST_F(HTTPFetchTest, UnannouncedBodyIsCapped)
{
    HTTPFetch::SetTimeout(kLongTimeout); // a busy machine may stall the stream
    std::string reply = "HTTP/1.1 200 OK\r\n\r\n";
    reply += std::string(HTTPFetch::kMaxBodySize + 10000, 'z');
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(reply).Close());
    HTTPFetch fetch("127.0.0.1", server.Port());
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, "HTTPFetch::Get(): getdata: body larger than 67108864 bytes\n");
    // The bytes taken in before the limit was hit must be gone from the sink again.
    EXPECT_EQ(o.body.size(), 0u);
}

// The other side of the boundary: a body as long as the limit still passes, one that is longer
// does not.
TEST_F(HTTPFetchTest, BodyOfExactlyTheCapIsTaken)
{
    HTTPFetch::SetTimeout(kLongTimeout);
    std::string body(HTTPFetch::kMaxBodySize, 'y');
    ScriptedServer server;
    server.AddConnection(
        ScriptedServer::Script().ReceiveRequest().Send("HTTP/1.1 200 OK\r\n\r\n" + body).Close());
    HTTPFetch fetch("127.0.0.1", server.Port());
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 0);
    // A plain comparison, since a failing EXPECT_EQ would print both bodies, each as long as the
    // limit.
    EXPECT_TRUE(o.body == body);
}

// #pragma mark - the kept connection

TEST_F(HTTPFetchTest, LastModifiedComesBackAsIfModifiedSince)
{
    const std::string stamp = "Tue, 01 Dec 2026 10:00:00 GMT";
    ScriptedServer server;
    // All three exchanges are scripted on one connection, so the client has to keep it open after
    // a 200 and after a 304, which has no body and no length.
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(OkWith("Last-Modified: " + stamp + "\r\n", "abc"))
                             .ReceiveRequest()
                             .Send("HTTP/1.1 304 Not Modified\r\nConnection: Keep-Alive\r\n\r\n")
                             .ReceiveRequest()
                             .Send(OkWith("", "def")));
    HTTPFetch fetch("127.0.0.1", server.Port());

    Outcome first = Fetch(fetch);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.body, "abc");
    Outcome second = Fetch(fetch);
    EXPECT_EQ(second.result, 304);
    EXPECT_EQ(second.body, "");
    // The 304 carried no Last-Modified, yet this third request must still send the stamp of the
    // first reply.
    Outcome third = Fetch(fetch);
    EXPECT_EQ(third.result, 0);
    EXPECT_EQ(third.body, "def");
    EXPECT_EQ(first.errors + second.errors + third.errors, "");

    const std::string head = "GET /cam.jpg HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Quorvel/0.1\r\n";
    const std::string tail =
        "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\nConnection: Keep-Alive\r\n\r\n";
    const std::string conditional = head + "If-Modified-Since: " + stamp + "\r\n" + tail;
    // Received(0) is everything that came in on the first connection, so the three requests stand
    // in it back to back: the first without a condition, the next two with the stamp word for word
    // as the server gave it.
    EXPECT_EQ(server.Received(0), head + tail + conditional + conditional);
    EXPECT_EQ(server.Accepted(), 1);
}

// A failure on a reused connection gets one more attempt on a new one. The first Fetch leaves the
// connection kept, the second gets a 404 there, reconnects, gets a 404 again and gives up.
TEST_F(HTTPFetchTest, NotFoundOnKeptConnectionRetriesOnce)
{
    const std::string notFound = "HTTP/1.1 404 Not Found\r\n\r\n";
    const std::string line =
        "HTTPFetch::Get(): statusreply: error replyed with err 404: [HTTP/1.1 404 Not Found]\n";
    ScriptedServer server;
    server.AddConnection(
        ScriptedServer::Script().ReceiveRequest().Send(kOk).ReceiveRequest().Send(notFound));
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(notFound));
    HTTPFetch fetch("127.0.0.1", server.Port());

    EXPECT_EQ(Fetch(fetch).result, 0);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    // The second 404 line is the same: it is counted, not printed again.
    EXPECT_EQ(o.errors, line + "HTTPFetch::Get(): retrying...\n");
    // Taken from the status line without its HTTP version, and present although the second 404
    // line was not printed.
    EXPECT_STREQ(fetch.FailureReason().String(), "404 Not Found");
    // One connection for the first call and the failed reuse, one for the retry. A third would
    // mean that the retry was retried.
    EXPECT_EQ(server.Accepted(), 2);
}

// The close is seen before the request goes out: no failed reuse.
TEST_F(HTTPFetchTest, ConnectionClosedBetweenCallsIsRebuilt)
{
    // The first connection closes right after a reply that promised Keep-Alive, so the client
    // holds a connection that is already dead when the next call starts.
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk).Close());
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(OkWith("", "new")));
    HTTPFetch fetch("127.0.0.1", server.Port());

    EXPECT_EQ(Fetch(fetch).result, 0);
    ASSERT_TRUE(server.WaitForEnded(1, 10000)); // the server's close is on its way
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.body, "new");
    // A reuse that failed and was then repeated would also end in "new", but would leave a
    // "retrying..." line. The empty text tells the two apart.
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(server.Accepted(), 2);
}

// The second Get receives 5 of 10 bytes on the kept connection, then repeats the request on a new
// one. The sink must go back to where it stood before the call, position 7, and not to zero:
// "prefix:012340123456789" would show the partial body left in, "0123456789" the prefix lost.
TEST_F(HTTPFetchTest, RetriedBodyReplacesThePartialOne)
{
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(kOk)
                             .ReceiveRequest()
                             .Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n"
                                   "Connection: Keep-Alive\r\n\r\n01234")
                             .Close());
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(OkWith("", "0123456789")));
    HTTPFetch fetch("127.0.0.1", server.Port());

    EXPECT_EQ(Fetch(fetch).result, 0);
    BMallocIO sink;
    sink.Write("prefix:", 7); // what the sink held before the call stays
    Outcome o = Fetch(fetch, "/cam.jpg", &sink);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.body, "prefix:0123456789");
    // Counted on its own, because the broken first attempt prints lines of its own that do not
    // matter here.
    EXPECT_EQ(Count(o.errors, "HTTPFetch::Get(): retrying...\n"), 1);
}

// A new stamp may count only once its body has arrived in full. The first call stores A. The
// second sees B but gets 2 of 5 bytes, and its retry ends in a 404. If B had been kept, the server
// could later answer 304 for a picture the caller never got.
TEST_F(HTTPFetchTest, FailedAttemptKeepsTheOldLastModified)
{
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(OkWith("Last-Modified: A\r\n", "x"))
                             .ReceiveRequest()
                             .Send("HTTP/1.1 200 OK\r\nLast-Modified: B\r\nContent-Length: 5\r\n"
                                   "Connection: Keep-Alive\r\n\r\nab")
                             .Close());
    server.AddConnection(
        ScriptedServer::Script().ReceiveRequest().Send("HTTP/1.1 404 Not Found\r\n\r\n"));
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(
        "HTTP/1.1 304 Not Modified\r\nConnection: Keep-Alive\r\n\r\n"));
    HTTPFetch fetch("127.0.0.1", server.Port());

    EXPECT_EQ(Fetch(fetch).result, 0);
    EXPECT_EQ(Fetch(fetch).result, -1);
    EXPECT_EQ(Fetch(fetch).result, 304);
    // Connection 1 is the retry inside the failed call, connection 2 the call after it. The
    // newline in front and the CRLF behind make sure that the header starts a line and that its
    // value is A and nothing more.
    EXPECT_THAT(server.Received(1), HasSubstr("\nIf-Modified-Since: A\r\n"));
    EXPECT_THAT(server.Received(2), HasSubstr("\nIf-Modified-Since: A\r\n"));
}

// The stamp goes back to the server inside a request header, so one holding the byte 0x01 is
// dropped and the next request goes out without a condition.
TEST_F(HTTPFetchTest, LastModifiedWithControlBytesIsNotSentBack)
{
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script()
                             .ReceiveRequest()
                             .Send(OkWith(std::string("Last-Modified: A\x01\r\n"), "x"))
                             .ReceiveRequest()
                             .Send(kOk));
    HTTPFetch fetch("127.0.0.1", server.Port());
    EXPECT_EQ(Fetch(fetch).result, 0);
    EXPECT_EQ(Fetch(fetch).result, 0);
    // Both requests went over the one scripted connection, so this looks at the second as well as
    // the first.
    EXPECT_THAT(server.Received(0), Not(HasSubstr("If-Modified-Since")));
}

// #pragma mark - killing

// Where the server stops talking on the second request of a kept connection.
struct StallCase {
    const char* name;
    // What goes out in answer to the second request before the server falls silent; empty means
    // not even a status line.
    std::string sent;
};

class KillDuringExchange : public HTTPFetchTest, public testing::WithParamInterface<StallCase>
{
};

// A reused connection is needed here, because a fresh one is not retried anyway. The second script
// would serve a retry at once, so a Get that took the kill for an ordinary failure would return 0
// and be noticed.
TEST_P(KillDuringExchange, FailsAtOnceWithoutRetry)
{
    HTTPFetch::SetTimeout(kLongTimeout);
    ScriptedServer server;
    server.AddConnection(
        ScriptedServer::Script().ReceiveRequest().Send(kOk).ReceiveRequest().Send(GetParam().sent));
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    HTTPFetch fetch("127.0.0.1", server.Port());
    ASSERT_EQ(Fetch(fetch).result, 0);

    // Waits until the second request has reached the server, then 50 ms more, so that the client
    // can take in what was sent and block in its next read. KillConnection is then called from
    // this thread while Get runs in the other.
    std::thread killer([&] {
        server.WaitForRequests(2, 5000);
        snooze(50000);
        fetch.KillConnection();
    });
    Outcome o = Fetch(fetch);
    killer.join();
    EXPECT_EQ(o.result, -1);
    // Two seconds against a time-out of ten: the call can only have been ended by the kill.
    EXPECT_LT(o.elapsed, 2000000);
    EXPECT_THAT(o.errors, Not(HasSubstr("retrying")));
    EXPECT_EQ(o.body, "");
    EXPECT_EQ(server.Accepted(), 1);

    // The next call clears the kill and connects anew.
    Outcome next = Fetch(fetch);
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(next.body, "ok");
    EXPECT_EQ(server.Accepted(), 2);
}

// The rows stop in four different places: before the status line, among the headers, after 5 of
// 100 body bytes, and in a body without a length.
INSTANTIATE_TEST_SUITE_P(
    Table, KillDuringExchange,
    testing::Values(StallCase{"BeforeStatusLine", ""},
                    StallCase{"InHeaders", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n"},
                    StallCase{"InKeptBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n"
                                            "Connection: Keep-Alive\r\n\r\n12345"},
                    // Without the kill, the end of this stream would be a success.
                    StallCase{"InBodyUntilClose", "HTTP/1.1 200 OK\r\n\r\n12345"}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// Kills a Get that is still waiting for its connection to be set up. This ends in B_INTERRUPTED
// and prints nothing, unlike a kill during the exchange, which gives -1.
TEST_F(HTTPFetchTest, KillDuringConnectInterrupts)
{
    HTTPFetch::SetTimeout(kLongTimeout);
    // A listener that never accepts, its queue filled: the next connect
    // stays pending.
    LoopbackServer listener(AF_INET, 0, 0);
    ASSERT_TRUE(listener.Ok()) << listener.Error();
    listener.FillQueue();

    HTTPFetch fetch("127.0.0.1", listener.Port());
    std::atomic<bool> connecting{false};
    std::thread killer([&] {
        // The kill comes once the fetch sits in its connect.
        for (int i = 0; i < 10000 && listener.PendingConnects() == 0; i++)
            snooze(1000);
        // Noted before the kill, because afterwards there is nothing pending to look at. The wait
        // above lasts at least 10000 steps of 1 ms at most; the kill is sent even if no connect
        // showed up, so that Fetch still returns.
        connecting = listener.PendingConnects() > 0;
        fetch.KillConnection();
    });
    Outcome o = Fetch(fetch);
    killer.join();
    EXPECT_TRUE(connecting.load()) << "the fetch never got to its connect: " << o.errors;
    EXPECT_EQ(o.result, B_INTERRUPTED);
    EXPECT_EQ(o.errors, "");
}

// A resolver that holds every lookup until it is let go.
std::mutex gResolverLock;
// Signalled after each change to the two values below, which are read and written under
// gResolverLock. They are globals because a resolver has the parameters of getaddrinfo and no room
// for a context pointer.
std::condition_variable gResolverChanged;
bool gResolverOpen = false;
// Lookups that are inside HeldResolver at the moment, including one whose Get has already given up
// on it.
int gResolversRunning = 0;

// Reports that a lookup has begun, waits for the gate, then does the real lookup. The count goes
// up first and down last, so the test can wait for both the start and the end of it.
int HeldResolver(const char* host, const char* service, const addrinfo* hints, addrinfo** result)
{
    std::unique_lock<std::mutex> guard(gResolverLock);
    gResolversRunning++;
    gResolverChanged.notify_all();
    // The lock is released while waiting, so the test can take it to open the gate. The limit of
    // 10 s lets the thread go on even if the gate is never opened.
    gResolverChanged.wait_for(guard, std::chrono::seconds(10), [] { return gResolverOpen; });
    // The real lookup may take time and touches none of the shared values, so it runs without the
    // lock.
    guard.unlock();
    int status = getaddrinfo(host, service, hints, result);
    guard.lock();
    gResolversRunning--;
    gResolverChanged.notify_all();
    return status;
}

// The lookup cannot finish while the gate is shut, so the Get can return early only by leaving it
// behind. The lookup then goes on by itself and must not disturb the next call on the same object.
TEST_F(HTTPFetchTest, KillDuringLookupInterrupts)
{
    HTTPFetch::SetTimeout(kLongTimeout);
    // The test leaves the gate open at its end, so a repeated run in the same process has to shut
    // it again.
    gResolverOpen = false;
    HTTPFetch::SetResolver(HeldResolver);
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    HTTPFetch fetch("127.0.0.1", server.Port());

    std::thread killer([&] {
        {
            // The kill comes while the lookup is held.
            std::unique_lock<std::mutex> guard(gResolverLock);
            // The condition looks at the count and not just at the signal, so a lookup that began
            // before this thread got here is seen too.
            gResolverChanged.wait_for(guard, std::chrono::seconds(10),
                                      [] { return gResolversRunning > 0; });
        }
        fetch.KillConnection();
    });
    Outcome o = Fetch(fetch);
    killer.join();
    EXPECT_EQ(o.result, B_INTERRUPTED);
    // Five seconds, half the time-out and also half of what the resolver would hold the lookup by
    // itself.
    EXPECT_LT(o.elapsed, kLongTimeout / 2);
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(server.Accepted(), 0);

    // The abandoned lookup ends on its own; the next call looks up again.
    {
        std::unique_lock<std::mutex> guard(gResolverLock);
        gResolverOpen = true;
        gResolverChanged.notify_all();
        EXPECT_TRUE(gResolverChanged.wait_for(guard, std::chrono::seconds(5),
                                              [] { return gResolversRunning == 0; }));
    }
    // The gate is still open, so this second lookup passes straight through HeldResolver.
    EXPECT_EQ(Fetch(fetch).result, 0);
    // One connection in total: the abandoned lookup, though it finished, did not lead to a connect
    // of its own.
    EXPECT_EQ(server.Accepted(), 1);
}

// With no Get running, the kill must still close the kept connection. The first script has no
// second reply, so a client that went on using that connection would fail there first.
TEST_F(HTTPFetchTest, KillWhileIdleDropsTheConnection)
{
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    server.AddConnection(ScriptedServer::Script().ReceiveRequest().Send(kOk));
    HTTPFetch fetch("127.0.0.1", server.Port());
    EXPECT_EQ(Fetch(fetch).result, 0);
    fetch.KillConnection();
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.errors, ""); // a new connection, not a failed reuse
    EXPECT_EQ(server.Accepted(), 2);
}

// Deletes the object while another thread is inside its Get. The destructor has to end that call
// and wait for it, as the worker still uses the object until Get returns.
TEST_F(HTTPFetchTest, DestructorEndsARunningGet)
{
    HTTPFetch::SetTimeout(kLongTimeout);
    ScriptedServer server;
    server.AddConnection(ScriptedServer::Script().ReceiveRequest());
    HTTPFetch* fetch = new HTTPFetch("127.0.0.1", server.Port());
    // Starts at a value other than the expected -1, so a result that was never stored is noticed.
    std::atomic<int> result{1};
    // The Get runs in a thread of its own and not through Fetch, so its output is captured here.
    // The text is thrown away below.
    testing::internal::CaptureStderr();
    std::thread worker([&] {
        BMallocIO sink;
        result = fetch->Get("/cam.jpg", &sink, NULL);
    });
    // Makes sure that the Get is under way and has sent its request; otherwise the delete could
    // come before the call.
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    bigtime_t start = system_time();
    delete fetch; // waits for the Get, which the kill ends
    bigtime_t took = system_time() - start;
    // The destructor waits for the Get, not for the worker thread. The join makes sure that the
    // result has been stored before it is checked.
    worker.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_LT(took, 2000000);
}

// #pragma mark - connecting

struct LookupCase {
    // One row of the lookup table; a NULL proxy means a direct connection.
    const char* name;
    const char* host;
    const char* proxy;
};

// Fails like getaddrinfo does for an unknown name, at once and without asking the network, so the
// outcome does not depend on how the machine resolves names. The result pointer is left alone.
int FailingResolver(const char*, const char*, const addrinfo*, addrinfo**)
{
    return EAI_NONAME;
}

class LookupFailure : public HTTPFetchTest, public testing::WithParamInterface<LookupCase>
{
};

// Whichever name has to be looked up, the host's or the proxy's, the message and the reason are
// the same and speak of the host.
TEST_P(LookupFailure, ReportsHostNotFound)
{
    HTTPFetch::SetResolver(FailingResolver);
    HTTPFetch fetch(GetParam().host, 80, GetParam().proxy, 8080);
    Outcome o = Fetch(fetch);
    // A code of its own, different from the -1 of other failures, so a caller can tell a failed
    // lookup apart.
    EXPECT_EQ(o.result, -2147418112);
    EXPECT_EQ(o.errors, "HTTPFetch::Get(): could not look up host\n");
    EXPECT_STREQ(fetch.FailureReason().String(), "host not found");
}

INSTANTIATE_TEST_SUITE_P(Table, LookupFailure,
                         testing::Values(LookupCase{"UnknownHost", "no.such.host", NULL},
                                         LookupCase{"UnknownProxy", "cam.example", "no.such.proxy"},
                                         LookupCase{"EmptyProxy", "cam.example", ""}),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HTTPFetchTest, RefusedConnectFails)
{
    // The inner block starts a server just to get a port number and destroys it again, so that
    // nothing listens on that port when the fetch connects.
    uint16 port;
    {
        ScriptedServer closed;
        port = closed.Port();
    }
    HTTPFetch fetch("127.0.0.1", port);
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, "HTTPFetch::Get(): get stuff: could not connect to server\n");
    EXPECT_STREQ(fetch.FailureReason().String(), "connection refused");
    // A failed connect is not retried within the call; the next call tries
    // again (its line, the same, is counted instead of printed).
    o = Fetch(fetch);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.errors, "");
    // The reason is there even though the second failure printed nothing, so a caller need not
    // rely on stderr.
    EXPECT_STREQ(fetch.FailureReason().String(), "connection refused");
}

// #pragma mark - progress reports

struct Report {
    // False if the message has no length at all, which is different from a length of 0.
    bool hasLength;
    int32 length;
    int32 position;
    // How many values the message holds under each name. Adding to a BMessage appends, so a
    // message reused without clearing would show 2 here on the second report.
    int32 lengthValues;
    int32 positionValues;
};

// Collects progress messages in the looper's own thread, while the test thread and the pacer read
// them. The lock guards the list and the flag, and both kinds of message wake the waiting threads.
class ProgressRecorder : public BLooper
{
public:
    ProgressRecorder() : BLooper("progress recorder") {}

    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        // Sent by Reports() to mark the end of the queue; it is not a report and is not stored.
        if (message->what == 'done') {
            fDone = true;
            fChanged.notify_all();
            return;
        }
        if (message->what != 'dlpr')
            return;
        // Zeroed first, because a message without a length gives nothing to fill those fields
        // with.
        Report r = {};
        r.hasLength = message->FindInt32("length", &r.length) == B_OK;
        message->FindInt32("position", &r.position);
        type_code type;
        message->GetInfo("length", &type, &r.lengthValues);
        message->GetInfo("position", &type, &r.positionValues);
        fReports.push_back(r);
        fChanged.notify_all();
    }

    // Waits until count reports have arrived; false after 10 s.
    bool WaitForReports(size_t count)
    {
        // The condition asks for at least count reports, so it also holds if more have come in
        // meanwhile or if they were there before the call.
        std::unique_lock<std::mutex> guard(fLock);
        return fChanged.wait_for(guard, std::chrono::seconds(10),
                                 [&] { return fReports.size() >= count; });
    }

    // Every report sent before this call.
    std::vector<Report> Reports()
    {
        // A looper handles its messages in the order they arrive, so once this one is handled, all
        // that were posted earlier are in the list.
        PostMessage('done');
        std::unique_lock<std::mutex> guard(fLock);
        fChanged.wait_for(guard, std::chrono::seconds(5), [&] { return fDone; });
        // Cleared for the next call, which would otherwise return without waiting for its own
        // marker.
        fDone = false;
        return fReports;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<Report> fReports;
    bool fDone = false;
};

struct ProgressCase {
    const char* name;
    bool announce;
    bool stepped; // the clock moves on by the client's 20 ms between pieces
    // The positions of all reports, in the order they must arrive.
    std::vector<int32> positions;
};

// Found by Google Test when it describes a parameter; without it the struct would be shown as raw
// bytes.
void PrintTo(const ProgressCase& c, std::ostream* os)
{
    *os << c.name;
}

class Progress : public HTTPFetchTest, public testing::WithParamInterface<ProgressCase>
{
};

// Four pieces of 1000 bytes, each sent only when the test lets it go. With
// the clock stepped between them every piece is a report; within one of
// the client's 20 ms intervals only the first piece and the last position
// are.
TEST_P(Progress, OneReportBeforeTheBodyAndOnePerPieceAtMostEveryInterval)
{
    const ProgressCase& c = GetParam();
    // Must match the client's own interval: with a shorter step, the reports the stepped rows wait
    // for would be held back.
    const bigtime_t kInterval = 20000;
    const std::string body(4000, 'p');
    // One flag per piece, set by the pacer and watched by the server. Shared ownership keeps a
    // flag alive for whichever side lets go of it last.
    std::shared_ptr<std::atomic<bool>> gates[4];
    ScriptedServer::Script script;
    script.ReceiveRequest().Send(c.announce ? "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n"
                                            : "HTTP/1.1 200 OK\r\n\r\n");
    for (int i = 0; i < 4; i++) {
        // Gate 0 starts open, so the first piece follows the headers without help. The pacer opens
        // the other three.
        gates[i] = std::make_shared<std::atomic<bool>>(i == 0);
        script.Await(gates[i]).Send(body.substr(i * 1000, 1000));
    }
    ScriptedServer server;
    // The close ends the body for the rows that announce no length.
    server.AddConnection(script.Close());

    // On the heap, because a running BLooper deletes itself in Quit().
    ProgressRecorder* recorder = new ProgressRecorder;
    recorder->Run();
    HTTPFetch fetch("127.0.0.1", server.Port());
    fetch.ProcessMessage(new BMessage('dlpr'), new BMessenger(recorder));

    // From here on the client's clock stands still except for Step(), so a slow machine cannot add
    // reports by letting real time pass.
    kit::FrozenClock clock;
    // Stepped: piece i goes once the report of piece i - 1 is in, so the
    // client reads each piece alone. Within one interval: the rest go
    // after the first piece's report, together or not.
    std::thread pacer([&] {
        for (size_t i = 1; i < 4; i++) {
            // In the stepped rows, gate 1 waits for two reports (0 and 1000), gate 2 for three and
            // gate 3 for four. In the others each gate waits for the same two. If they do not
            // come, the remaining gates stay shut and the fetch cannot get its whole body.
            if (!recorder->WaitForReports(c.stepped ? i + 1 : 2))
                break;
            // The clock must move before the gate opens. The other way round, the client could
            // read the piece while the old interval still runs and hold back its report.
            if (c.stepped)
                clock.Step(kInterval);
            gates[i]->store(true);
        }
    });
    Outcome o = Fetch(fetch);
    pacer.join();
    EXPECT_EQ(o.result, 0) << o.errors;
    EXPECT_EQ(o.body, body);
    // Asked for after the fetch has returned, so the last position is among them.
    std::vector<Report> reports = recorder->Reports();
    // Quit() must be called with the looper locked. It also deletes the recorder, so the reports
    // are copied out before.
    recorder->Lock();
    recorder->Quit();

    std::vector<int32> positions;
    for (const Report& r : reports) {
        positions.push_back(r.position);
        EXPECT_EQ(r.positionValues, 1);
        // Without an announced length the field has to be missing, not zero, so that a receiver
        // can tell that the size is unknown.
        EXPECT_EQ(r.hasLength, c.announce);
        if (c.announce) {
            EXPECT_EQ(r.length, 4000);
            EXPECT_EQ(r.lengthValues, 1);
        }
    }
    EXPECT_EQ(positions, c.positions);
}

// The stepped rows give five reports. In the others the clock stands still: 0 and 1000 still both
// come, so the report before the body does not start the interval, 2000 and 3000 are held back,
// and 4000 comes because it is the end. The announced length changes none of the positions.
INSTANTIATE_TEST_SUITE_P(
    Table, Progress,
    testing::Values(ProgressCase{"Announced", true, true, {0, 1000, 2000, 3000, 4000}},
                    ProgressCase{"Unannounced", false, true, {0, 1000, 2000, 3000, 4000}},
                    ProgressCase{"AnnouncedWithinOneInterval", true, false, {0, 1000, 4000}},
                    ProgressCase{"UnannouncedWithinOneInterval", false, false, {0, 1000, 4000}}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

// A 304 brings no body, so not even the report with position 0 may be sent, which a receiver would
// take for the start of a download.
TEST_F(HTTPFetchTest, NotModifiedSendsNoReport)
{
    ScriptedServer server;
    server.AddConnection(
        ScriptedServer::Script().ReceiveRequest().Send("HTTP/1.1 304 Not Modified\r\n\r\n"));
    ProgressRecorder* recorder = new ProgressRecorder;
    recorder->Run();
    HTTPFetch fetch("127.0.0.1", server.Port());
    fetch.ProcessMessage(new BMessage('dlpr'), new BMessenger(recorder));
    EXPECT_EQ(Fetch(fetch).result, 304);
    // Reports() first lets the recorder work off its queue, so a report still on its way would be
    // found and not missed.
    EXPECT_EQ(recorder->Reports().size(), 0u);
    recorder->Lock();
    recorder->Quit();
}

// A stream's progress is the part's: its length and the bytes of it so far.
TEST_F(HTTPFetchTest, StreamProgressCountsThePart)
{
    const std::string part(3000, 'q');
    ScriptedServer server;
    // The outer headers give no length; the 3000 stands in the headers of the part. The CRLF after
    // the part belongs to the multipart framing and must not be counted or end up in the body.
    server.AddConnection(
        ScriptedServer::Script()
            .ReceiveRequest()
            .Send("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=b\r\n\r\n"
                  "--b\r\nContent-Length: 3000\r\n\r\n")
            .SendSlowly(part + "\r\n", 1000, 40));
    ProgressRecorder* recorder = new ProgressRecorder;
    recorder->Run();
    HTTPFetch fetch("127.0.0.1", server.Port());
    fetch.ProcessMessage(new BMessage('dlpr'), new BMessenger(recorder));
    Outcome o = Fetch(fetch);
    EXPECT_EQ(o.result, 0) << o.errors;
    EXPECT_EQ(o.body, part);
    std::vector<Report> reports = recorder->Reports();
    recorder->Lock();
    recorder->Quit();
    // The clock runs freely here, so the number of reports varies and just their limits are
    // checked. This one is an ASSERT because front() and back() need a list that is not empty.
    ASSERT_GE(reports.size(), 2u);
    for (const Report& r : reports) {
        EXPECT_TRUE(r.hasLength);
        EXPECT_EQ(r.length, 3000);
        EXPECT_LE(r.position, 3000);
    }
    EXPECT_EQ(reports.back().position, 3000);
    // Together with the line above, this shows that the position grew during the transfer and was
    // not reported just once at the end.
    EXPECT_LT(reports.front().position, 3000);
}

// EXPECT_DEATH runs each block in a child process, so the abort does not end the test program, and
// looks for the given text in what the child wrote to stderr.
TEST(HTTPFetchDeath, PreconditionsAreFatal)
{
    EXPECT_DEATH(HTTPFetch(NULL), "host != NULL");
    // In this block and the next one argument is NULL and the other is not, so the text shows
    // which of the two checks stopped the call.
    EXPECT_DEATH(
        {
            HTTPFetch fetch("cam");
            fetch.ProcessMessage(NULL, new BMessenger());
        },
        "message != NULL");
    EXPECT_DEATH(
        {
            HTTPFetch fetch("cam");
            fetch.ProcessMessage(new BMessage('dlpr'), NULL);
        },
        "messenger != NULL");
}

} // namespace
