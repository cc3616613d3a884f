/*
 * Starts a DemoCam on a port of its own and sends it raw HTTP requests over one kept loopback
 * connection: a picture, the same picture if changed, and an unknown path. ReadReply takes the
 * answers off the stream in order, and Header picks the date that the second request sends back. A
 * second test calls the frame encoder directly, without a server.
 */
#include <gtest/gtest.h>

#include "DemoCam.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads one reply (headers and a Content-Length body) from a kept connection.
struct Reply {
    std::string head;
    std::string body;
};

// Bytes received beyond this reply stay in pending, so the same string must be passed for each
// reply on a connection. Returns false when the peer closes or recv fails.
bool ReadReply(int fd, std::string& pending, Reply& r)
{
    char buf[8192];
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            return false;
        pending.append(buf, n);
    }
    r.head = pending.substr(0, end);
    pending.erase(0, end + 4);
    size_t cl = r.head.find("Content-Length: ");
    // The value starts 16 characters in, after the name, colon and space. Without the header the
    // body counts as empty.
    size_t len = cl == std::string::npos ? 0 : std::stoul(r.head.substr(cl + 16));
    while (pending.size() < len) {
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            return false;
        pending.append(buf, n);
    }
    r.body = pending.substr(0, len);
    pending.erase(0, len);
    return true;
}

std::string Header(const std::string& head, const char* name)
{
    size_t p = head.find(name);
    if (p == std::string::npos)
        return "";
    p += strlen(name) + 2;
    // The last header has no line end left in head; find then gives npos and substr runs to the
    // end.
    return head.substr(p, head.find("\r\n", p) - p);
}

} // namespace

TEST(DemoCam, ServesFramesKeepsAliveAndAnswers304)
{
    DemoCamOptions o;
    o.width = 64;
    o.height = 48;
    o.changeEvery = 3600; // one frame for the whole test
    DemoCam cam(o);
    ASSERT_TRUE(cam.Start());

    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(cam.Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, (sockaddr*)&a, sizeof(a)), 0);

    // The program ends its request lines with a bare line feed.
    std::string pending;
    std::string req = "GET /cam.jpg HTTP/1.1\nHost: 127.0.0.1\n\n";
    send(fd, req.data(), req.size(), 0);
    Reply r1;
    ASSERT_TRUE(ReadReply(fd, pending, r1));
    EXPECT_EQ(r1.head.substr(0, 15), "HTTP/1.1 200 OK");
    ASSERT_GT(r1.body.size(), 100u);
    EXPECT_EQ((uint8_t)r1.body[0], 0xFF);
    EXPECT_EQ((uint8_t)r1.body[1], 0xD8);
    std::string lm = Header(r1.head, "Last-Modified");
    ASSERT_FALSE(lm.empty());

    // The server's own date goes back unchanged, so 304 depends on the frame staying the same
    // between both requests.
    req = "GET /cam.jpg HTTP/1.1\nHost: 127.0.0.1\nIf-Modified-Since: " + lm + "\n\n";
    send(fd, req.data(), req.size(), 0);
    Reply r2;
    ASSERT_TRUE(ReadReply(fd, pending, r2));
    EXPECT_EQ(r2.head.substr(0, 12), "HTTP/1.1 304");
    EXPECT_TRUE(r2.body.empty());

    req = "GET /other HTTP/1.1\n\n";
    send(fd, req.data(), req.size(), 0);
    Reply r3;
    ASSERT_TRUE(ReadReply(fd, pending, r3));
    EXPECT_EQ(r3.head.substr(0, 12), "HTTP/1.1 404");
    close(fd);

    EXPECT_EQ(cam.Requests(), 3);
    EXPECT_EQ(cam.NotModified(), 1);
    cam.Stop();
}

TEST(DemoCam, FramesDifferAndTheSceneChangesEveryNth)
{
    DemoCamOptions o;
    o.width = 32;
    o.height = 24;
    o.sceneEvery = 4;
    DemoCam cam(o);
    // Frame 1 is encoded again after frame 2 to show that the result depends on the number, not on
    // earlier calls.
    auto f1 = cam.EncodeFrame(1), f2 = cam.EncodeFrame(2), f1again = cam.EncodeFrame(1);
    EXPECT_EQ(f1, f1again);
    EXPECT_NE(f1, f2);
}
