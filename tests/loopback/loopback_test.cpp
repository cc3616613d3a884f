// The shared loopback listener: what the closing tables and every server
// of the tests rely on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <LoopbackServer.h>
#include <OS.h>

namespace
{

int ConnectTo(uint16_t port, bool wait, int c = -1)
{
    if (c < 0)
        c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    int r = connect(c, (sockaddr*)&a, sizeof(a));
    if (r != 0 && wait) {
        close(c);
        return -1;
    }
    return c;
}

// A client socket bound to a port of its own before it connects, so that
// the server can tell it from any other program's connection to the port.
int BoundClient(uint16_t* port)
{
    int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(a);
    if (bind(c, (sockaddr*)&a, sizeof(a)) != 0 || getsockname(c, (sockaddr*)&a, &size) != 0) {
        close(c);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return c;
}

uint16_t PeerPort(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof(a);
    return getpeername(fd, (sockaddr*)&a, &size) == 0 ? ntohs(a.sin_port) : 0;
}

template <class F> bool Eventually(F condition)
{
    for (int i = 0; i < 5000; i++) {
        if (condition())
            return true;
        snooze(1000);
    }
    return condition();
}

TEST(LoopbackServer, ServesEachConnectionAndStopsItsWaits)
{
    LoopbackServer server;
    ASSERT_TRUE(server.Ok()) << server.Error();
    EXPECT_EQ(server.Url("/x"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/x");
    // Only the test's own two connections count: on a busy machine another
    // program (a test probing a port it took for free) may connect too.
    uint16_t quietPort = 0, answeredPort = 0;
    int quiet = BoundClient(&quietPort);
    int answered = BoundClient(&answeredPort);
    ASSERT_GE(quiet, 0);
    ASSERT_GE(answered, 0);
    std::atomic<int> served{0};
    std::atomic<bool> waitEnded{false};
    std::thread waiter;
    server.Serve([&](int fd) {
        uint16_t peer = PeerPort(fd);
        if (peer == quietPort) {
            served++;
            // The quiet connection's handler waits for bytes that never come.
            waiter = std::thread([&, fd] {
                EXPECT_FALSE(server.Wait(fd));
                waitEnded = true;
                close(fd);
            });
            return;
        }
        if (peer == answeredPort) {
            served++;
            char c = 'k';
            EXPECT_EQ(write(fd, &c, 1), 1);
        }
        close(fd);
    });
    ASSERT_EQ(ConnectTo(server.Port(), true, quiet), quiet);
    ASSERT_EQ(ConnectTo(server.Port(), true, answered), answered);
    char c = 0;
    EXPECT_EQ(read(answered, &c, 1), 1);
    EXPECT_EQ(c, 'k');
    EXPECT_EQ(served.load(), 2);
    EXPECT_FALSE(waitEnded.load());
    server.Stop();
    waiter.join();
    EXPECT_TRUE(waitEnded.load()) << "a wait went on past Stop()";
    close(quiet);
    close(answered);
}

TEST(LoopbackServer, AFullQueueKeepsAConnectPendingAndShowsIt)
{
    LoopbackServer full(AF_INET, 0, 0);
    ASSERT_TRUE(full.Ok()) << full.Error();
    full.FillQueue();
    EXPECT_EQ(full.PendingConnects(), 0) << "its own fillers are not a client";
    // The client's own connect is the one counted: another program's connect
    // to the port on a busy machine would sit in the full queue too.
    uint16_t clientPort = 0;
    int client = BoundClient(&clientPort);
    ASSERT_GE(client, 0);
    int flags = fcntl(client, F_GETFL);
    ASSERT_EQ(fcntl(client, F_SETFL, flags | O_NONBLOCK), 0);
    ConnectTo(full.Port(), false, client);
    EXPECT_TRUE(Eventually([&] { return full.PendingConnects(clientPort) == 1; }));
    close(client);
    EXPECT_TRUE(Eventually([&] { return full.PendingConnects(clientPort) == 0; }));
}

TEST(LoopbackServer, APortAskedForThatIsTakenIsAnError)
{
    LoopbackServer first;
    ASSERT_TRUE(first.Ok());
    LoopbackServer second(AF_INET, first.Port());
    EXPECT_FALSE(second.Ok());
    EXPECT_NE(second.Error().find("cannot listen on 127.0.0.1:" + std::to_string(first.Port())),
              std::string::npos)
        << second.Error();
}

} // namespace
