// The shared loopback listener: what the closing tables and every server
// of the tests rely on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <LoopbackServer.h>
#include <OS.h>

namespace
{

int ConnectTo(uint16_t port, bool wait)
{
    int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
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
    std::atomic<int> served{0};
    std::atomic<bool> waitEnded{false};
    std::thread waiter;
    server.Serve([&](int fd) {
        if (served++ == 0) {
            // The first connection's handler waits for bytes that never come.
            waiter = std::thread([&, fd] {
                EXPECT_FALSE(server.Wait(fd));
                waitEnded = true;
                close(fd);
            });
            return;
        }
        char c = 'k';
        EXPECT_EQ(write(fd, &c, 1), 1);
        close(fd);
    });
    int quiet = ConnectTo(server.Port(), true);
    int answered = ConnectTo(server.Port(), true);
    ASSERT_GE(answered, 0);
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
    int client = ConnectTo(full.Port(), false);
    EXPECT_TRUE(Eventually([&] { return full.PendingConnects() == 1; }));
    close(client);
    EXPECT_TRUE(Eventually([&] { return full.PendingConnects() == 0; }));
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
