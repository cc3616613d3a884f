// democam: a local test camera. See `democam --help`.
#include "DemoCam.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// The handler only sets this flag, since little else is allowed inside a signal handler; the real
// shutdown happens in main().
static volatile sig_atomic_t gStop = 0;
static void OnSignal(int) { gStop = 1; }

static void Usage()
{
    printf("usage: democam [--port N] [--size WxH] [--every SECONDS] [--scene-every N]\n"
           "               [--quality Q] [--log FILE] [--tls CERT.pem KEY.pem]\n"
           "Serves http://127.0.0.1:PORT/cam.jpg, a synthetic scene that changes a\n"
           "little with every new frame and a lot every N-th frame. --every 0 (the\n"
           "default) makes a new frame for every request; otherwise a frame lasts\n"
           "SECONDS and repeated requests get 304 Not Modified. With --tls it serves\n"
           "https://127.0.0.1:PORT/cam.jpg with that certificate chain and key.\n");
}

int main(int argc, char** argv)
{
    DemoCamOptions o;
    // Replaces the option's own default of 0, so the address stays the same between runs. --port 0
    // still asks for a free port, which the "serving" line then shows.
    o.port = 8090;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        // Null for the last argument. An option without its value therefore matches none of the
        // branches that need one and ends as a bad argument.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            Usage();
            return 0;
        } else if (!strcmp(a, "--port") && v) {
            o.port = atoi(v);
            i++;
        } else if (!strcmp(a, "--size") && v && sscanf(v, "%dx%d", &o.width, &o.height) == 2) {
            i++;
        } else if (!strcmp(a, "--every") && v) {
            o.changeEvery = atof(v);
            i++;
        } else if (!strcmp(a, "--scene-every") && v) {
            o.sceneEvery = atoi(v);
            i++;
        } else if (!strcmp(a, "--quality") && v) {
            o.quality = atoi(v);
            i++;
        } else if (!strcmp(a, "--log") && v) {
            o.logFile = v;
            i++;
        } else if (!strcmp(a, "--tls") && v && i + 2 < argc) {
            o.tlsCert = v;
            o.tlsKey = argv[i + 2];
            i += 2;
        } else {
            fprintf(stderr, "democam: bad argument: %s\n", a);
            Usage();
            return 2;
        }
    }
    // Checked once after all options. At the upper limit one uncompressed frame takes 8192 * 8192
    // * 3 bytes, 192 MiB, for each request being encoded.
    if (o.width < 1 || o.height < 1 || o.width > 8192 || o.height > 8192) {
        fprintf(stderr, "democam: bad size %dx%d\n", o.width, o.height);
        return 2;
    }
    DemoCam cam(o);
    if (!cam.Start())
        return 1;
    printf("democam: serving %s (%dx%d)\n", cam.Url().c_str(), o.width, o.height);
    // Output to a pipe is buffered in blocks, so without this a script waiting for the address
    // would see nothing while the server runs.
    fflush(stdout);
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    while (!gStop)
        pause();
    cam.Stop();
    return 0;
}
