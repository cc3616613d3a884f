// The HTTP client against servers no one here wrote, started on 127.0.0.1
// from the Debian packages: nginx (static file, Basic login, return
// 301/302), lighttpd (Digest login, MD5 and SHA-256) and Node's http module
// (strict parser, chunked bodies, an MJPEG stream). Each: frames arrive, an
// unchanged file gives 304, a login costs at most one challenge per
// connection. A missing server binary skips its tests with a note.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include <DataIO.h>
#include <Diagnostics.h>
#include <OS.h>

#include "HTTPFetch.h"
#include "LocalServer.h"

using testing::HasSubstr;

namespace
{

using namespace local_server;

// In these tests result is 0 when a frame came, 304 when the server said it is unchanged and -1 on
// failure; errors is what the fetch printed to stderr.
struct Outcome {
    int result;
    std::string body;
    std::string errors;
    std::string reason;
};

// The caller owns the HTTPFetch and passes the same one again, so what it remembers from one
// request can make the next a 304. Stderr is captured around Get alone, and googletest allows one
// such capture at a time, so calls can't be nested.
Outcome Fetch(HTTPFetch& fetch, const char* path)
{
    BMallocIO sink;
    testing::internal::CaptureStderr();
    Outcome o;
    o.result = fetch.Get(path, &sink, NULL);
    o.errors = testing::internal::GetCapturedStderr();
    // The copy is made by length because a JPEG contains zero bytes, and before sink frees its
    // buffer on return.
    o.body.assign(static_cast<const char*>(sink.Buffer()), sink.BufferLength());
    o.reason = fetch.FailureReason().String();
    return o;
}

// Read before main runs. ReadFile gives an empty string for a file it can't open, which SetUp
// turns into a failure.
const std::string kFrameA = ReadFile(QV_TEST_DATA "/coffee-a.jpg");
const std::string kFrameB = ReadFile(QV_TEST_DATA "/coffee-b.jpg");

class RealServer : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetDiagnostics();
        // The timeout is static, shared by every HTTPFetch, so TearDown has to set it back.
        HTTPFetch::SetTimeout(5000000);
        ASSERT_FALSE(kFrameA.empty());
    }
    void TearDown() override { HTTPFetch::SetTimeout(30000000); }

    // Frames arrive, an unchanged file is a 304, a changed one a 200.
    void FramesAndNotModified(HTTPFetch& fetch, const char* path, const std::string& file)
    {
        // Needs a fetch that has not asked for path yet and a file still holding kFrameA. It
        // leaves kFrameB in the file, which the tests count on afterwards.
        Outcome first = Fetch(fetch, path);
        ASSERT_EQ(first.result, 0) << first.errors << first.reason;
        EXPECT_TRUE(first.body == kFrameA);
        Outcome same = Fetch(fetch, path);
        EXPECT_EQ(same.result, 304) << same.errors << same.reason;
        WriteFile(file, kFrameB);
        // The callers stamped the file 100 seconds back and this stamps it 10 ahead, so the two
        // times lie about 110 seconds apart, far more than the one-second resolution of HTTP
        // dates.
        Touch(file, time(NULL) + 10);
        Outcome changed = Fetch(fetch, path);
        EXPECT_EQ(changed.result, 0) << changed.errors << changed.reason;
        EXPECT_TRUE(changed.body == kFrameB);
        EXPECT_EQ(first.errors + same.errors + changed.errors, "");
    }
};

// #pragma mark - nginx

const char* const kNginx[] = {"/usr/sbin/nginx", "/usr/bin/nginx", NULL};

// Call it only once Find(kNginx) has found a binary: a NULL can't become one of the argument
// strings. The pages and the password file are written before the start, and every path in the
// configuration lies in the server's own folder, so no root rights are needed.
bool StartNginx(Server& server)
{
    std::string d = server.Dir();
    mkdir((d + "/www").c_str(), 0700);
    mkdir((d + "/www/private").c_str(), 0700);
    WriteFile(d + "/www/cam.jpg", kFrameA);
    WriteFile(d + "/www/private/cam.jpg", kFrameA);
    Touch(d + "/www/cam.jpg", time(NULL) - 100);
    Touch(d + "/www/private/cam.jpg", time(NULL) - 100);
    WriteFile(d + "/htpasswd", "viewer:{PLAIN}p@ss w0rd\n");
    std::ostringstream conf;
    // With daemon and master process off, the forked process is nginx itself, so the SIGTERM and
    // waitpid in Server::Stop reach the process that serves and writes the log.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
         << "error_log " << d << "/error.log;\nevents { worker_connections 64; }\n"
         << "http {\n"
         << "  log_format seen '$connection $status $request_uri';\n"
         << "  access_log " << d << "/access.log seen;\n"
         << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
         << "  fastcgi_temp_path " << d << "/fcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
         << "  scgi_temp_path " << d << "/scgi;\n"
         << "  server {\n    listen 127.0.0.1:" << server.Port() << ";\n"
         << "    root " << d << "/www;\n"
         << "    location /private/ { auth_basic \"nginx cam\"; auth_basic_user_file " << d
         << "/htpasswd; }\n"
         << "    location = /moved.jpg { return 301 /cam.jpg; }\n"
         << "    location = /elsewhere.jpg { return 302 http://127.0.0.1:" << server.Port()
         << "/private/cam.jpg; }\n"
         << "  }\n}\n";
    WriteFile(d + "/nginx.conf", conf.str());
    // -e names the error log for the time before the configuration is read, when nginx would
    // otherwise open its built-in path.
    return server.Start({Find(kNginx), "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log"});
}

// 401s per connection in nginx's log of "$connection $status".
std::map<std::string, int> ChallengesPerConnection(const std::string& log, int* lines)
{
    std::map<std::string, int> counts;
    std::istringstream in(log);
    std::string connection, status, uri;
    *lines = 0;
    while (in >> connection >> status >> uri) {
        (*lines)++;
        // Indexing creates the entry at 0, so a connection without a 401 is listed too. The lines
        // "7 401 /a" and "7 200 /a" give counts["7"] = 1 and *lines = 2.
        counts[connection] += status == "401";
    }
    return counts;
}

TEST_F(RealServer, NginxStaticBasicLoginAndRedirects)
{
    if (Find(kNginx) == NULL)
        GTEST_SKIP() << "nginx is not installed here (scripts/install-deps test installs it)";
    Server server;
    ASSERT_TRUE(StartNginx(server)) << server.Log();

    HTTPFetch plain("127.0.0.1", server.Port());
    FramesAndNotModified(plain, "/cam.jpg", server.Dir() + "/www/cam.jpg");

    HTTPFetch login("127.0.0.1", server.Port());
    login.SetCredentials("viewer", "p@ss w0rd");
    FramesAndNotModified(login, "/private/cam.jpg", server.Dir() + "/www/private/cam.jpg");
    // The same object goes on, so these are 304s. If each request first went out without the
    // login, this connection would collect several 401s and be counted below.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Fetch(login, "/private/cam.jpg").result, 304);

    // 301 to the plain file, 302 to the one behind the login (same origin).
    HTTPFetch moved("127.0.0.1", server.Port());
    Outcome o = Fetch(moved, "/moved.jpg");
    EXPECT_EQ(o.result, 0) << o.errors;
    EXPECT_TRUE(o.body == kFrameB);
    HTTPFetch elsewhere("127.0.0.1", server.Port());
    elsewhere.SetCredentials("viewer", "p@ss w0rd");
    o = Fetch(elsewhere, "/elsewhere.jpg");
    EXPECT_EQ(o.result, 0) << o.errors << o.reason;
    EXPECT_TRUE(o.body == kFrameB);

    HTTPFetch wrong("127.0.0.1", server.Port());
    wrong.SetCredentials("viewer", "guess");
    o = Fetch(wrong, "/private/cam.jpg");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.reason, "401 Unauthorized");
    HTTPFetch missing("127.0.0.1", server.Port());
    o = Fetch(missing, "/nothing.jpg");
    EXPECT_EQ(o.reason, "404 Not Found");

    // The log is complete only after the server has ended; its folder stays until the Server
    // object goes.
    server.Stop();
    int lines;
    std::map<std::string, int> counts =
        ChallengesPerConnection(ReadFile(server.Dir() + "/access.log"), &lines);
    // One line per request: plain 3, login 9 (a challenge, 3 and 5), moved 2, elsewhere 3 (302,
    // 401, 200), wrong 2 and missing 1 make 20. The start's probe sends no request.
    EXPECT_GE(lines, 20);
    int wrongConnections = 0;
    for (const auto& c : counts) {
        // The wrong password's connection had its two 401s.
        if (c.second > 1)
            wrongConnections++;
    }
    EXPECT_LE(wrongConnections, 1);
    // The log holds the request URI, so this shows that the password was never put there.
    EXPECT_EQ(ReadFile(server.Dir() + "/access.log").find("p@ss"), std::string::npos);
}

// #pragma mark - lighttpd

int CountLines(const std::string& log, const std::string& start)
{
    // The access log format puts the status first, so a start of "401 " counts answers by status.
    // A line shorter than start just doesn't match.
    int n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        n += line.compare(0, start.size(), start) == 0;
    return n;
}

class LighttpdDigest : public RealServer, public testing::WithParamInterface<const char*>
{
};

TEST_P(LighttpdDigest, FramesNotModifiedAndOneChallenge)
{
    if (Find(kLighttpd) == NULL)
        GTEST_SKIP() << "lighttpd is not installed here (scripts/install-deps test installs it)";
    Server server;
    // The folder must exist before the frame is written; the mkdir in StartLighttpd then fails,
    // and its result is ignored.
    mkdir((server.Dir() + "/www").c_str(), 0700);
    WriteFile(server.Dir() + "/www/cam.jpg", kFrameA);
    Touch(server.Dir() + "/www/cam.jpg", time(NULL) - 100);
    ASSERT_TRUE(StartLighttpd(server, GetParam(), "s3cret!")) << server.Log();

    HTTPFetch fetch("127.0.0.1", server.Port());
    fetch.SetCredentials("viewer", "s3cret!");
    FramesAndNotModified(fetch, "/cam.jpg", server.Dir() + "/www/cam.jpg");
    for (int i = 0; i < 10; i++) {
        Outcome o = Fetch(fetch, "/cam.jpg");
        EXPECT_EQ(o.result, 304) << o.errors << o.reason;
    }

    HTTPFetch wrong("127.0.0.1", server.Port());
    wrong.SetCredentials("viewer", "s3cret?");
    Outcome o = Fetch(wrong, "/cam.jpg");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.reason, "401 Unauthorized");

    // Thirteen frames on one kept connection cost one challenge; the
    // wrong password two (the challenge, then the refusal).
    server.Stop();
    std::string log = ReadFile(server.Dir() + "/access.log");
    EXPECT_EQ(CountLines(log, "401 "), 3) << log;
    // The 13 are two 200s, for kFrameA and kFrameB, and eleven 304s: one in FramesAndNotModified
    // and ten in the loop.
    EXPECT_EQ(CountLines(log, "200 ") + CountLines(log, "304 "), 13) << log;
}

// The string goes into the lighttpd configuration and also picks the hash for the password file,
// where anything but "SHA-256" means MD5.
INSTANTIATE_TEST_SUITE_P(Table, LighttpdDigest, testing::Values("MD5", "SHA-256"));

// #pragma mark - Node

const char* const kNode[] = {"/usr/bin/node", "/usr/bin/nodejs", "/usr/local/bin/node", NULL};

// The -1 stays when the reply can't be read, so a failed fetch can't pass for zero bad requests.
struct NodeStats {
    int connections = -1;
    int challenges = -1;
    int badRequests = -1;
};

// Each call makes its own HTTPFetch and so adds a connection to the number it reports.
NodeStats Stats(uint16 port)
{
    HTTPFetch fetch("127.0.0.1", port);
    fetch.SetCredentials("cam", "node pw");
    Outcome o = Fetch(fetch, "/stats");
    NodeStats s;
    // Order and spacing must match the server's JSON exactly; sscanf stops at the first difference
    // and leaves the remaining fields at -1.
    sscanf(o.body.c_str(), "{\"connections\":%d,\"challenges\":%d,\"badRequests\":%d}",
           &s.connections, &s.challenges, &s.badRequests);
    return s;
}

TEST_F(RealServer, NodeStrictParserChunkedBodiesAndAStream)
{
    if (Find(kNode) == NULL)
        GTEST_SKIP() << "node is not installed here (scripts/install-deps test installs nodejs)";
    Server server;
    std::string file = server.Dir() + "/cam.jpg";
    WriteFile(file, kFrameA);
    Touch(file, time(NULL) - 100);
    // The arguments go to execv without a shell, so the space in "node pw" needs no quoting.
    ASSERT_TRUE(server.Start({Find(kNode), QV_SOURCE_DIR "/tests/realservers/camera.js",
                              std::to_string(server.Port()), file, "cam", "node pw"}))
        << server.Log();

    HTTPFetch fetch("127.0.0.1", server.Port());
    fetch.SetCredentials("cam", "node pw");
    FramesAndNotModified(fetch, "/cam.jpg", file);
    NodeStats s = Stats(server.Port());
    EXPECT_EQ(s.badRequests, 0);
    // The fetches' one connection, one challenge (/stats asks for no login);
    // the start's probe and Stats took a connection each.
    EXPECT_EQ(s.challenges, 1);
    EXPECT_EQ(s.connections, 3);

    HTTPFetch stream("127.0.0.1", server.Port());
    stream.SetCredentials("cam", "node pw");
    // Each Get returns one frame of the stream. The counts below hold only if all five share one
    // connection and one login.
    for (int i = 0; i < 5; i++) {
        Outcome o = Fetch(stream, "/stream.mjpg");
        ASSERT_EQ(o.result, 0) << o.errors << o.reason;
        EXPECT_TRUE(o.body == kFrameB) << o.body.size();
    }
    NodeStats after = Stats(server.Port());
    EXPECT_EQ(after.badRequests, 0);
    EXPECT_EQ(after.challenges, 2); // one more for the stream's connection
    // One connection is the stream's, the other that of the second Stats call.
    EXPECT_EQ(after.connections - s.connections, 2);
}

} // namespace
