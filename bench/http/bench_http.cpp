// The HTTP client against a local keep-alive server, side by side in one
// run: 1000 GETs of a 200 KB image on the kept connection and on a new
// connection each time, 304 round trips, and the same 1000 GETs by curl
// reusing one connection; then the kept connection and a new connection
// each time over TLS (a certificate of a test authority made at start), with
// the client's CPU per GET beside plain HTTP's; a Digest-authorised GET on
// the kept connection (one challenge, then every request answered from it)
// beside a plain one, and a part of an MJPEG stream beside a kept GET. The
// ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <DataIO.h>
#include <OS.h>

#include "HTTPFetch.h"
#include "LoopbackServer.h"
#include "TestPki.h"

#include <openssl/ssl.h>

namespace
{

const int kGets = 1000;
const size_t kImageSize = 200 * 1024;

// Serves /img.jpg (always 200) and /cond.jpg (304 once the client sends
// If-Modified-Since), keeping every connection open until the client goes.
class ImageServer
{
public:
    // tls: serve inside TLS sessions with this context (held, not owned).
    explicit ImageServer(SSL_CTX* tls = NULL) : fTls(tls), fServer(AF_INET, 0, 128)
    {
        fImage.resize(kImageSize);
        uint32_t x = 12345;
        for (char& c : fImage) {
            x = x * 1103515245 + 12345;
            c = (char)(x >> 24);
        }
        if (!fServer.Ok())
            abort();
        fServer.Serve([this](int s) { fThreads.emplace_back(&ImageServer::Serve, this, s); });
    }

    ~ImageServer()
    {
        fServer.Stop();
        for (std::thread& t : fThreads)
            t.join();
    }

    uint16_t Port() const { return fServer.Port(); }
    int64_t PartsSent() const { return fPartsSent; }

private:
    bool Wait(int fd) { return fServer.Wait(fd); }

    void Serve(int s)
    {
        // TLS writes its reply record by record; on loopback every record is
        // below one segment, and Nagle would hold each for the peer's ack.
        int on = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        SSL* ssl = NULL;
        if (fTls != NULL) {
            ssl = SSL_new(fTls);
            SSL_set_fd(ssl, s); // a blocking socket: the calls below wait
            if (SSL_accept(ssl) != 1) {
                SSL_free(ssl);
                close(s);
                return;
            }
        }
        const std::string lastModified = "Tue, 01 Dec 2026 10:00:00 GMT";
        const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                               std::to_string(fImage.size()) +
                               "\r\nLast-Modified: " + lastModified +
                               "\r\nConnection: Keep-Alive\r\n\r\n" + fImage;
        const std::string notModified =
            "HTTP/1.1 304 Not Modified\r\nLast-Modified: " + lastModified +
            "\r\nConnection: Keep-Alive\r\n\r\n";
        std::string pending;
        char buffer[8192];
        while ((ssl != NULL && SSL_pending(ssl) > 0) || Wait(s)) {
            ssize_t got;
            if (ssl != NULL) {
                size_t done = 0;
                got = SSL_read_ex(ssl, buffer, sizeof(buffer), &done) == 1 ? (ssize_t)done : -1;
            } else {
                got = recv(s, buffer, sizeof(buffer), 0);
            }
            if (got <= 0)
                break;
            pending.append(buffer, got);
            for (;;) {
                size_t lf = pending.find("\n\n");
                size_t crlf = pending.find("\r\n\r\n");
                size_t end = std::min(lf == std::string::npos ? lf : lf + 2,
                                      crlf == std::string::npos ? crlf : crlf + 4);
                if (end == std::string::npos)
                    break;
                std::string head = pending.substr(0, end);
                pending.erase(0, end);
                bool conditional = head.find("GET /cond.jpg") == 0 &&
                                   head.find("If-Modified-Since:") != std::string::npos;
                if (head.find("GET /stream.mjpg") == 0 && ssl == NULL) {
                    Stream(s);
                    break;
                }
                // A camera's Digest login: a request without an answer is challenged.
                bool challenged = head.find("GET /auth.jpg") == 0 &&
                                  head.find("\r\nAuthorization: Digest ") == std::string::npos;
                const std::string& reply = challenged ? kChallenge : conditional ? notModified : ok;
                size_t done = 0;
                while (done < reply.size()) {
                    ssize_t sent;
                    if (ssl != NULL) {
                        size_t written = 0;
                        sent = SSL_write_ex(ssl, reply.data() + done, reply.size() - done,
                                            &written) == 1
                                   ? (ssize_t)written
                                   : -1;
                    } else {
                        sent = send(s, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
                    }
                    if (sent <= 0)
                        break;
                    done += sent;
                }
            }
        }
        SSL_free(ssl);
        close(s);
    }

    // Parts of the image back to back until the client goes.
    void Stream(int s)
    {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                           "boundary=benchframe\r\n\r\n";
        std::string part = "--benchframe\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                           std::to_string(fImage.size()) + "\r\n\r\n" + fImage + "\r\n";
        if (send(s, head.data(), head.size(), MSG_NOSIGNAL) <= 0)
            return;
        for (;;) {
            size_t done = 0;
            while (done < part.size()) {
                if (!fServer.Wait(s, POLLOUT))
                    return;
                ssize_t sent = send(s, part.data() + done, part.size() - done, MSG_NOSIGNAL);
                if (sent <= 0)
                    return;
                done += sent;
            }
            fPartsSent++;
        }
    }

    const std::string kChallenge =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"bench\", "
        "nonce=\"5f0e2a\", qop=\"auth\", opaque=\"77\", algorithm=MD5\r\n"
        "Content-Length: 0\r\nConnection: Keep-Alive\r\n\r\n";
    std::atomic<int64_t> fPartsSent{0};
    SSL_CTX* fTls;
    std::string fImage;
    LoopbackServer fServer;
    std::vector<std::thread> fThreads;
};

ImageServer* gServer;
ImageServer* gTlsServer;
std::map<std::string, double> gMicrosPerGet;
std::map<std::string, double> gCpuMicrosPerGet;
double gPartsPerFrame = 0;

// The CPU of this thread, which runs the client (the servers have threads
// of their own).
bigtime_t ThreadCpu()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (bigtime_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

void Record(const char* name, bigtime_t elapsed, int gets, benchmark::State& state,
            bigtime_t cpu = -1)
{
    double perGet = (double)elapsed / gets;
    gMicrosPerGet[name] = perGet;
    state.counters["us_per_get"] = perGet;
    state.counters["gets_per_s"] = 1e6 / perGet;
    if (cpu >= 0) {
        gCpuMicrosPerGet[name] = (double)cpu / gets;
        state.counters["client_cpu_us_per_get"] = (double)cpu / gets;
    }
}

// The sink is emptied, not remade, between GETs: what is measured is the
// client (curl writes to /dev/null), not the growth of a fresh buffer.
bool GetInto(HTTPFetch& fetch, BMallocIO& sink)
{
    sink.SetSize(0);
    sink.Seek(0, SEEK_SET);
    return fetch.Get("/img.jpg", &sink, NULL) == 0 && sink.BufferLength() == kImageSize;
}

void KeptConnection(benchmark::State& state, bool secure, const char* name)
{
    HTTPFetch fetch("127.0.0.1", (secure ? gTlsServer : gServer)->Port(), NULL, 0, secure);
    BMallocIO sink;
    bigtime_t start = system_time();
    bigtime_t cpu = ThreadCpu();
    for (auto _ : state) {
        if (!GetInto(fetch, sink))
            state.SkipWithError("GET failed");
    }
    Record(name, system_time() - start, state.iterations(), state, ThreadCpu() - cpu);
}

void BM_KeptConnection(benchmark::State& state)
{
    KeptConnection(state, false, "kept");
}

void BM_TlsKeptConnection(benchmark::State& state)
{
    KeptConnection(state, true, "tls kept");
}

// A handshake for every GET: the cost of a server that never keeps one.
void BM_TlsNewConnectionEachTime(benchmark::State& state)
{
    BMallocIO sink;
    bigtime_t start = system_time();
    bigtime_t cpu = ThreadCpu();
    for (auto _ : state) {
        HTTPFetch fetch("127.0.0.1", gTlsServer->Port(), NULL, 0, true);
        if (!GetInto(fetch, sink))
            state.SkipWithError("GET failed");
    }
    Record("tls new", system_time() - start, state.iterations(), state, ThreadCpu() - cpu);
}

// As the fetch cycle does it: a new sink for every frame.
void BM_KeptConnectionFreshSink(benchmark::State& state)
{
    HTTPFetch fetch("127.0.0.1", gServer->Port());
    bigtime_t start = system_time();
    for (auto _ : state) {
        BMallocIO sink;
        if (!GetInto(fetch, sink))
            state.SkipWithError("GET failed");
    }
    Record("fresh sink", system_time() - start, state.iterations(), state);
}

void BM_NewConnectionEachTime(benchmark::State& state)
{
    BMallocIO sink;
    bigtime_t start = system_time();
    for (auto _ : state) {
        HTTPFetch fetch("127.0.0.1", gServer->Port());
        if (!GetInto(fetch, sink))
            state.SkipWithError("GET failed");
    }
    Record("new", system_time() - start, state.iterations(), state);
}

void BM_NotModifiedRoundTrip(benchmark::State& state)
{
    HTTPFetch fetch("127.0.0.1", gServer->Port());
    BMallocIO first;
    if (fetch.Get("/cond.jpg", &first, NULL) != 0)
        state.SkipWithError("first GET failed");
    bigtime_t start = system_time();
    for (auto _ : state) {
        BMallocIO sink;
        if (fetch.Get("/cond.jpg", &sink, NULL) != 304)
            state.SkipWithError("no 304");
    }
    Record("304", system_time() - start, state.iterations(), state);
    state.SetItemsProcessed(state.iterations());
}

// One curl process fetching the URL 1000 times over one connection.
void BM_CurlKeptConnection(benchmark::State& state)
{
    char config[] = "/tmp/bench_http_curl_XXXXXX";
    int fd = mkstemp(config);
    FILE* file = fdopen(fd, "w");
    for (int i = 0; i < kGets; i++)
        fprintf(file, "url = \"http://127.0.0.1:%u/img.jpg\"\noutput = \"/dev/null\"\n",
                gServer->Port());
    fclose(file);
    std::string command = std::string("curl -s -f --config ") + config;
    bigtime_t elapsed = 0;
    for (auto _ : state) {
        bigtime_t start = system_time();
        if (system(command.c_str()) != 0)
            state.SkipWithError("curl failed (is it installed?)");
        elapsed += system_time() - start;
    }
    unlink(config);
    Record("curl", elapsed, kGets * state.iterations(), state);
}

// The login's cost once the challenge is kept: an MD5 answer per request.
void BM_DigestKeptConnection(benchmark::State& state)
{
    HTTPFetch fetch("127.0.0.1", gServer->Port());
    fetch.SetCredentials("viewer", "secret");
    BMallocIO sink;
    bigtime_t start = system_time();
    bigtime_t cpu = ThreadCpu();
    for (auto _ : state) {
        sink.SetSize(0);
        sink.Seek(0, SEEK_SET);
        if (fetch.Get("/auth.jpg", &sink, NULL) != 0 || sink.BufferLength() != kImageSize)
            state.SkipWithError("GET failed");
    }
    Record("digest", system_time() - start, state.iterations(), state, ThreadCpu() - cpu);
}

// Each Get takes the newest whole part of a stream the server writes as
// fast as the connection takes it.
void BM_MjpegPart(benchmark::State& state)
{
    HTTPFetch fetch("127.0.0.1", gServer->Port());
    BMallocIO sink;
    bigtime_t start = system_time();
    bigtime_t cpu = ThreadCpu();
    for (auto _ : state) {
        sink.SetSize(0);
        sink.Seek(0, SEEK_SET);
        if (fetch.Get("/stream.mjpg", &sink, NULL) != 0 || sink.BufferLength() != kImageSize)
            state.SkipWithError("part failed");
    }
    Record("mjpeg", system_time() - start, state.iterations(), state, ThreadCpu() - cpu);
    // The parts that went by for each one taken: the backlog read to reach the newest.
    gPartsPerFrame = (double)gServer->PartsSent() / state.iterations();
    state.counters["parts_sent_per_frame"] = gPartsPerFrame;
}

BENCHMARK(BM_KeptConnection)->Iterations(kGets)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KeptConnectionFreshSink)
    ->Iterations(kGets)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_NewConnectionEachTime)
    ->Iterations(kGets)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_NotModifiedRoundTrip)->Iterations(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CurlKeptConnection)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DigestKeptConnection)->Iterations(kGets)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MjpegPart)->Iterations(kGets)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TlsKeptConnection)->Iterations(kGets)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TlsNewConnectionEachTime)
    ->Iterations(kGets)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TestPki::Get();           // before the first client context
    signal(SIGPIPE, SIG_IGN); // the TLS server writes with write()
    ImageServer server;
    gServer = &server;
    ImageServer tlsServer(TestPki::Get().ServerContext(TestPki::kGood));
    gTlsServer = &tlsServer;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto has = [](const char* name) { return gMicrosPerGet.count(name) != 0; };
    printf("\n");
    if (has("kept") && has("new"))
        printf("new connection each time / kept connection: %.2f (time per GET)\n",
               gMicrosPerGet["new"] / gMicrosPerGet["kept"]);
    if (has("kept") && has("fresh sink"))
        printf("fresh sink per GET / emptied sink: %.2f (time per GET)\n",
               gMicrosPerGet["fresh sink"] / gMicrosPerGet["kept"]);
    if (has("304"))
        printf("304 round trips per second: %.0f\n", 1e6 / gMicrosPerGet["304"]);
    if (has("kept") && has("curl"))
        printf("curl / ours on the kept connection: %.2f (time per GET; above 1: ours is "
               "faster)\n",
               gMicrosPerGet["curl"] / gMicrosPerGet["kept"]);
    if (has("kept") && has("digest"))
        printf("Digest-authorised / plain on the kept connection: %.2f (time per GET), %.2f "
               "(client CPU per GET)\n",
               gMicrosPerGet["digest"] / gMicrosPerGet["kept"],
               gCpuMicrosPerGet["digest"] / gCpuMicrosPerGet["kept"]);
    if (has("kept") && has("mjpeg"))
        printf("MJPEG part / kept-connection GET: %.2f (time per frame), %.2f (client CPU per "
               "frame)\n",
               gMicrosPerGet["mjpeg"] / gMicrosPerGet["kept"],
               gCpuMicrosPerGet["mjpeg"] / gCpuMicrosPerGet["kept"]);
    if (has("mjpeg"))
        printf("MJPEG parts the server sent per part taken: %.2f (the rest were dropped)\n",
               gPartsPerFrame);
    if (has("kept") && has("tls kept"))
        printf("TLS / plain on the kept connection: %.2f (time per GET), %.2f (client CPU per "
               "GET)\n",
               gMicrosPerGet["tls kept"] / gMicrosPerGet["kept"],
               gCpuMicrosPerGet["tls kept"] / gCpuMicrosPerGet["kept"]);
    if (has("tls kept") && has("tls new"))
        printf("TLS new connection each time / kept: %.2f (time per GET), %.2f (client CPU per "
               "GET)\n",
               gMicrosPerGet["tls new"] / gMicrosPerGet["tls kept"],
               gCpuMicrosPerGet["tls new"] / gCpuMicrosPerGet["tls kept"]);
    return 0;
}
