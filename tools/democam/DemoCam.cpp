/*
 * Serves a computed JPEG scene over HTTP or HTTPS on the loopback address, with one detached
 * thread per connection. The accept thread of LoopbackServer hands each socket to Accepted(),
 * which registers it and starts Serve(); that wraps the socket in TLS if needed and lets
 * Converse() answer requests until one side ends. The frame number drives the rest of a picture
 * reply: the pixels and Last-Modified both derive from it. fLock guards the list and count of
 * clients, and Stop() relies on them to wake the threads and wait until the last has left.
 */
#include "DemoCam.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <jpeglib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace {

// Seconds on the monotonic clock, so setting the wall clock does not make frame numbers jump.
double Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// gmtime_r fills a local struct; the shared buffer of gmtime() would be a race between the client
// threads.
std::string HttpDate(time_t t)
{
    char buf[64];
    struct tm tm;
    gmtime_r(&t, &tm);
    strftime(buf, sizeof(buf), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

bool SendAll(int fd, SSL* ssl, const void* data, size_t size)
{
    const char* p = (const char*)data;
    // Without partial writes enabled, SSL_write reports success only when the whole buffer has
    // gone out, so one call is enough. A size of 0 is answered here because SSL_write is not
    // defined for it.
    if (ssl != nullptr)
        return size == 0 || SSL_write(ssl, p, (int)size) == (int)size;
    while (size > 0) {
        // send() may take only part of the data, so the loop continues with the rest. MSG_NOSIGNAL
        // turns a vanished peer into an error return instead of a SIGPIPE.
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= n;
    }
    return true;
}

// A cheap deterministic noise so that frames compress like photographs.
inline uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

} // namespace

// The clock for timed frames starts at construction, not in Start().
DemoCam::DemoCam(const DemoCamOptions& options) : fOptions(options), fStartTime(Now()) {}

DemoCam::~DemoCam() { Stop(); }

std::string DemoCam::Url() const
{
    return (fTls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(fPort) +
           "/cam.jpg";
}

bool DemoCam::Start()
{
    // Either path alone switches to TLS, and then both files must load and match; giving only one
    // makes Start() fail rather than fall back to plain HTTP.
    if (!fOptions.tlsCert.empty() || !fOptions.tlsKey.empty()) {
        fTls = SSL_CTX_new(TLS_server_method());
        if (fTls == nullptr ||
            SSL_CTX_use_certificate_chain_file(fTls, fOptions.tlsCert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(fTls, fOptions.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(fTls) != 1) {
            char reason[256];
            ERR_error_string_n(ERR_get_error(), reason, sizeof(reason));
            fprintf(stderr, "democam: cannot use the certificate %s and key %s: %s\n",
                    fOptions.tlsCert.c_str(), fOptions.tlsKey.c_str(), reason);
            SSL_CTX_free(fTls);
            fTls = nullptr;
            return false;
        }
    }
    fServer.reset(new LoopbackServer(AF_INET, (uint16_t)fOptions.port, 16));
    if (!fServer->Ok()) {
        fprintf(stderr, "democam: %s\n", fServer->Error().c_str());
        fServer.reset();
        return false;
    }
    // With port 0 in the options the system chooses, so the port is read back from the server
    // before Url() is used.
    fPort = fServer->Port();
    fServer->Serve([this](int fd) { Accepted(fd); });
    return true;
}

void DemoCam::Stop()
{
    if (!fServer)
        return;
    // The order matters. Once the accept thread has stopped, no client can be added; only then
    // does shutting down the listed sockets reach all of them and wake threads blocked in a read.
    // The wait needs fLock free, because each leaving thread takes it to sign off.
    fStopping = true;
    fServer->Stop();
    {
        std::lock_guard<std::mutex> g(fLock);
        for (int fd : fClientFds)
            shutdown(fd, SHUT_RDWR);
    }
    {
        // Client threads are detached; wait until the last one has left.
        std::unique_lock<std::mutex> g(fLock);
        fClientsDone.wait(g, [this] { return fActiveClients == 0; });
    }
    fServer.reset();
    // Client threads create their SSL objects from this context, so it is freed only after the
    // last of them is gone.
    SSL_CTX_free(fTls);
    fTls = nullptr;
}

void DemoCam::Accepted(int fd)
{
    int one = 1;
    // Headers and body go out in separate writes. With Nagle's algorithm on, a small last segment
    // could wait for the viewer's acknowledgement and add delay to a frame.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // The client is counted before its thread exists, so Stop() can't miss one that has not run
    // yet. A thread that finishes at once blocks on fLock until this method is done.
    std::lock_guard<std::mutex> g(fLock);
    fClientFds.push_back(fd);
    fActiveClients++;
    std::thread([this, fd] { Serve(fd); }).detach();
}

int64_t DemoCam::CurrentFrameNumber()
{
    // Timed mode: with changeEvery 0.5, a request 1.3 s after the start gets frame 2, and so does
    // each one until 1.5 s. Otherwise every call uses up a number, beginning with 0, so a call
    // here has a side effect.
    if (fOptions.changeEvery > 0)
        return (int64_t)((Now() - fStartTime) / fOptions.changeEvery);
    return fPerRequestCounter++;
}

void DemoCam::Log(const std::string& line)
{
    if (fOptions.logFile.empty())
        return;
    // Takes fLock, so it must not be called with that lock held. Opening and closing the file for
    // each line means the line is written out before the reply is sent.
    std::lock_guard<std::mutex> g(fLock);
    if (FILE* f = fopen(fOptions.logFile.c_str(), "a")) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }
}

void DemoCam::Serve(int fd)
{
    // OpenSSL writes with write(): a viewer that goes away must give EPIPE
    // here, not a SIGPIPE that ends the process. This thread is ours alone,
    // and a signal left pending on it goes with it.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* ssl = nullptr;
    if (fTls != nullptr) {
        ssl = SSL_new(fTls);
        // A failed handshake leaves ssl null, which skips the conversation below but not the
        // sign-off at the end.
        if (ssl != nullptr && (SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1)) {
            SSL_free(ssl);
            ssl = nullptr;
        }
    }
    if (fTls == nullptr || ssl != nullptr)
        Converse(fd, ssl);
    if (ssl != nullptr) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    // OpenSSL's per-thread state goes now, not when this detached thread
    // finally exits: Stop() returns once the count below reaches zero, and a
    // process ending then would find that state still allocated.
    if (fTls != nullptr)
        OPENSSL_thread_stop();
    // The descriptor leaves the list before it is closed, under one lock. Otherwise Stop() could
    // shut down a number the system had already given to another file. Notifying with the lock
    // still held keeps Stop() from returning, and the condition variable from being destroyed,
    // while this thread is inside notify_all().
    std::lock_guard<std::mutex> g(fLock);
    for (auto it = fClientFds.begin(); it != fClientFds.end(); ++it)
        if (*it == fd) {
            fClientFds.erase(it);
            break;
        }
    close(fd);
    fActiveClients--;
    fClientsDone.notify_all();
}

// Requests and replies on one connection until either side ends it.
void DemoCam::Converse(int fd, SSL* ssl)
{
    std::string buffer;
    char chunk[4096];
    // The time stamps are made up: frame n "was taken" n seconds after a
    // fixed epoch, so Last-Modified differs for every frame even when
    // frames change faster than once a second.
    const time_t epoch = 1700000000;
    while (!fStopping) {
        size_t end;
        // Accepts bare newlines as well as CRLF as the end of the headers. Reading goes on until
        // one is found; a client that sends more than 65536 bytes without it is dropped.
        while ((end = buffer.find("\n\n")) == std::string::npos &&
               (end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > 65536)
                return;
            ssize_t n = ssl ? SSL_read(ssl, chunk, sizeof(chunk)) : recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return;
            buffer.append(chunk, n);
        }
        {
            std::string head = buffer.substr(0, end);
            // Removes just this request and its blank line, four bytes for CRLF or two for bare
            // newlines. Bytes of a following request that came in the same read stay for the next
            // round.
            buffer.erase(0, end + (buffer.compare(end, 4, "\r\n\r\n") == 0 ? 4 : 2));
            fRequests++;
            std::string requestLine = head.substr(0, head.find('\n'));
            if (!requestLine.empty() && requestLine.back() == '\r')
                requestLine.pop_back();
            std::string ims;
            bool wantsClose = false;
            size_t pos = 0;
            // Starts at the first newline, so the request line is skipped. Each pass cuts one
            // header line, and the last one, which has no newline after it, runs to the end of
            // head.
            while ((pos = head.find('\n', pos)) != std::string::npos) {
                pos++;
                std::string line = head.substr(pos, head.find('\n', pos) - pos);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (strncasecmp(line.c_str(), "If-Modified-Since:", 18) == 0)
                    ims = line.substr(line.find_first_not_of(' ', 18));
                if (strncasecmp(line.c_str(), "Connection:", 11) == 0 &&
                    strcasestr(line.c_str(), "close"))
                    wantsClose = true;
            }
            Log(requestLine);
            char method[16] = "", path[1024] = "";
            // The widths leave room for the terminating zero in each array. An empty request line
            // leaves both strings empty and ends in the 404 below.
            sscanf(requestLine.c_str(), "%15s %1023s", method, path);
            std::string p = path;
            if (p.compare(0, 7, "http://") == 0) { // through a proxy: absolute URI
                size_t slash = p.find('/', 7);
                p = slash == std::string::npos ? "/" : p.substr(slash);
            }
            std::string reply;
            std::vector<uint8_t> body;
            if (strcmp(method, "GET") != 0 || p != "/cam.jpg") {
                const char* text = "not found\n";
                reply = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: " +
                        std::to_string(strlen(text)) + "\r\n\r\n" + text;
            } else {
                int64_t n = CurrentFrameNumber();
                std::string modified = HttpDate(epoch + n);
                // The date is compared as text, not as a time: only the exact string sent earlier
                // for this same frame gives a 304. With a new frame per request, the date from the
                // previous reply no longer matches.
                if (!ims.empty() && ims == modified) {
                    fNotModified++;
                    reply = "HTTP/1.1 304 Not Modified\r\nLast-Modified: " + modified + "\r\n\r\n";
                } else {
                    // The text still goes out as 200 with type image/jpeg, so the viewer learns
                    // only from decoding that it is no picture.
                    if (fOptions.notAnImage) {
                        const char* text = "this is not a picture\n";
                        body.assign(text, text + strlen(text));
                    } else {
                        body = EncodeFrame(n);
                    }
                    fFrames++;
                    reply = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nLast-Modified: " + modified +
                            "\r\nCache-Control: no-cache\r\n" +
                            (wantsClose ? "Connection: close\r\n" : "Connection: keep-alive\r\n") +
                            "\r\n";
                }
            }
            // For 404 and 304 the body vector is empty and reply holds everything. A failed send
            // or a requested close ends the connection.
            if (!SendAll(fd, ssl, reply.data(), reply.size()) ||
                (!body.empty() && !SendAll(fd, ssl, body.data(), body.size())) || wantsClose)
                return;
        }
    }
}

std::vector<uint8_t> DemoCam::EncodeFrame(int64_t n) const
{
    const int w = fOptions.width, h = fOptions.height;
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    // A sky-to-meadow background, a sun that moves a little every frame, and
    // every sceneEvery-th frame a large red box: the "larger change".
    double sunX = w * (0.2 + 0.6 * (0.5 + 0.5 * sin(n * 0.35)));
    double sunY = h * 0.3;
    double sunR = std::max(4.0, h * 0.08);
    // With sceneEvery 10 this holds for frames 10, 20 and so on. Frame 0 is left out, and a value
    // of 0 or less turns the box off.
    bool scene = fOptions.sceneEvery > 0 && n > 0 && n % fOptions.sceneEvery == 0;
    for (int y = 0; y < h; y++) {
        uint8_t* row = &rgb[(size_t)y * w * 3];
        for (int x = 0; x < w; x++) {
            int r, g, b;
            if (y < h * 0.6) {
                r = 90 + 80 * y / h;
                g = 140 + 60 * y / h;
                b = 230;
            } else {
                r = 40 + (x * 30) / w;
                g = 120 + ((x + y) % 40);
                b = 40;
            }
            double dx = x - sunX, dy = y - sunY;
            if (dx * dx + dy * dy < sunR * sunR) {
                r = 255;
                g = 220;
                b = 60;
            }
            if (scene && x > w / 4 && x < w * 3 / 4 && y > h / 4 && y < h * 3 / 4) {
                r = 200;
                g = 30;
                b = 30;
            }
            // The noise runs from -4 to 4 and depends only on the pixel's position and n, so a
            // frame number always gives the same pixels. Clamping is needed because 255 + 4 would
            // wrap to 3 in a byte.
            int noise = (int)(Hash((uint32_t)(y * w + x) ^ (uint32_t)(n * 2654435761u)) % 9) - 4;
            row[x * 3 + 0] = (uint8_t)std::clamp(r + noise, 0, 255);
            row[x * 3 + 1] = (uint8_t)std::clamp(g + noise, 0, 255);
            row[x * 3 + 2] = (uint8_t)std::clamp(b + noise, 0, 255);
        }
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // libjpeg allocates this buffer and may replace it as it grows. out and outSize are final only
    // after jpeg_finish_compress(), and the caller has to free() the buffer.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; they also set the
    // quality, so jpeg_set_quality() has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, fOptions.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[(size_t)cinfo.next_scanline * w * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> result(out, out + outSize);
    free(out);
    jpeg_destroy_compress(&cinfo);
    return result;
}
