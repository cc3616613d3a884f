/*
 * Runs Xvfb, and openbox when asked, as child processes of the test, and answers questions about
 * the windows on that screen. Starting the server puts its display number into the DISPLAY
 * environment variable, which is the only link between the two halves: each x_ query opens its own
 * connection from DISPLAY, looks up its window by title or by screen point, and closes the
 * connection again. A query that gets no connection or finds no window returns false or an empty
 * string, so a test can repeat it until the window appears.
 */
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace
{

// Monotonic milliseconds, so a change of the wall clock can't shorten or stretch the deadlines
// built on it.
long long now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// A window manager that follows the EWMH convention puts this property, holding one window id, on
// the root window. Asking for it as XA_WINDOW with a length of one item makes n == 1 the sign that
// it is there; an absent property also returns Success, but with n == 0.
bool wm_running(Display* d)
{
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool ok = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                 &format, &n, &after, &data) == Success &&
              data != nullptr && n == 1;
    if (data)
        XFree(data);
    return ok;
}

void stop(pid_t* pid)
{
    // kill() gives 0 and -1 a special meaning (the caller's process group, or every process it may
    // signal), so a pid that was never set must not reach it.
    if (*pid <= 0)
        return;
    kill(*pid, SIGTERM);
    long long until = now_ms() + 3000;
    int status;
    // waitpid() returns 0 only while the child still runs; its pid or an error ends the loop. The
    // child gets three seconds to leave on SIGTERM, then SIGKILL, and the blocking wait after that
    // collects it so that no zombie stays behind.
    while (waitpid(*pid, &status, WNOHANG) == 0) {
        if (now_ms() > until) {
            kill(*pid, SIGKILL);
            waitpid(*pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    *pid = -1;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to WM_NAME when that is missing or empty. The 1024
// is in units of four bytes, so at most 4096 bytes of the title are read.
std::string name_of(Display* d, Window w)
{
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after,
                           &data) == Success &&
        data != nullptr)
        name.assign((const char*)data, n);
    if (data)
        XFree(data);
    if (name.empty()) {
        char* plain = nullptr;
        if (XFetchName(d, w, &plain) && plain != nullptr) {
            name = plain;
            XFree(plain);
        }
    }
    return name;
}

// Depth first from `w`: the window with that name.
Window find(Display* d, Window w, const std::string& title, int depth = 0)
{
    // The start window itself is not compared. With the root at depth 0, names are compared at
    // depths 1 to 4, and the check below stops the descent there.
    if (depth > 0 && name_of(d, w) == title)
        return w;
    if (depth > 3)
        return 0;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        // XQueryTree lists children bottom first, so counting down tries the topmost first: of two
        // windows with the same title under one parent, the upper one's branch wins.
        for (unsigned int i = count; i-- > 0 && found == 0;)
            found = find(d, children[i], title, depth + 1);
    }
    if (children)
        XFree(children);
    return found;
}

// The name of w, else of the first named window inside it (a window
// manager's frame holds the client a few levels down).
std::string first_name(Display* d, Window w, int depth = 0)
{
    std::string name = name_of(d, w);
    if (!name.empty() || depth > 3)
        return name;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count))
        for (unsigned int i = count; i-- > 0 && name.empty();)
            name = first_name(d, children[i], depth + 1);
    if (children)
        XFree(children);
    return name;
}

// Windows come and go while a test looks at them.
int ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

struct Connection {
    // The comma expression installs the error handler before the display is opened. Xlib's default
    // handler ends the process on an error such as BadWindow, which a window closing between two
    // requests would cause. The handler is process-wide and stays in place after this connection
    // closes.
    Display* d = (XSetErrorHandler(ignore_errors), XOpenDisplay(nullptr));
    ~Connection()
    {
        if (d)
            XCloseDisplay(d);
    }
};

std::vector<unsigned long> property(Display* d, Window w, const char* name, Atom type)
{
    std::vector<unsigned long> v;
    Atom actual;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    // Xlib hands out format 32 items as an array of unsigned long, even where a long has 64 bits,
    // hence the cast and the check of the format. The limit of 1 << 20 items, 4 MiB on the wire,
    // leaves room for large icons. A missing property or one of another type gives an empty
    // vector.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 20, False, type, &actual,
                           &format, &n, &after, &data) == Success &&
        data != nullptr && format == 32)
        v.assign((unsigned long*)data, (unsigned long*)data + n);
    if (data)
        XFree(data);
    return v;
}

} // namespace

bool XServer::Start(int width, int height, bool windowManager, std::string* reason)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *reason = "pipe";
        return false;
    }
    // Xvfb picks a free display number itself and writes it, ended by a newline, to the descriptor
    // named by -displayfd. The write end of the pipe therefore has to stay open across exec in the
    // child.
    fServer = fork();
    if (fServer == 0) {
        // The server ends with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", (char*)nullptr);
        _exit(127);
    }
    // With the parent's copy of the write end closed, a child that dies early shows up as end of
    // file, and the loop below ends at once instead of running through its ten seconds.
    close(fds[1]);
    std::string number;
    long long until = now_ms() + 10000;
    while (now_ms() < until) {
        // The 100 ms poll lets the deadline be checked again while nothing arrives. Bytes are
        // taken one at a time up to the newline, so display 12 arrives as '1', '2', '\n' and gives
        // "12".
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char c;
            ssize_t r = read(fds[0], &c, 1);
            if (r <= 0 || c == '\n')
                break;
            number += c;
        }
    }
    close(fds[0]);
    if (number.empty()) {
        *reason = "Xvfb did not start";
        // The child may be running or may have left with 127 because exec failed; Stop() ends and
        // collects it in both cases.
        Stop();
        return false;
    }
    // Connections opened from here on, here or in programs the test starts, find the server
    // through this variable. The window manager is started after it for the same reason.
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return !windowManager || StartWindowManager(reason);
}

bool XServer::StartWindowManager(std::string* reason)
{
    // The pid is kept even when the wait below fails, so a later Stop() still ends the process.
    fManager = fork();
    if (fManager == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
        _exit(127);
    }
    Connection c;
    if (c.d == nullptr) {
        *reason = "no X connection";
        return false;
    }
    long long until = now_ms() + 10000;
    while (!wm_running(c.d)) {
        if (now_ms() > until) {
            *reason = "openbox did not take the screen";
            return false;
        }
        usleep(20000);
    }
    return true;
}

void XServer::StopWindowManager()
{
    stop(&fManager);
}

void XServer::Stop()
{
    // The window manager is a client of the server, so it goes first, while its connection still
    // works.
    stop(&fManager);
    stop(&fServer);
}

bool x_window_geometry(const std::string& title, ShownGeometry* g)
{
    Connection c;
    if (c.d == nullptr)
        return false;
    Window root = DefaultRootWindow(c.d);
    Window w = find(c.d, root, title);
    if (w == 0)
        return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(c.d, w, &a))
        return false;
    Window child;
    int x, y;
    // A window's own x and y are relative to its parent, which under a window manager is usually
    // the frame. Translating its corner 0,0 to the root gives screen coordinates.
    XTranslateCoordinates(c.d, w, root, 0, 0, &x, &y, &child);
    g->x = x;
    g->y = y;
    g->width = a.width;
    g->height = a.height;
    g->viewable = a.map_state == IsViewable;
    // The frame: the ancestor that is a child of the root.
    Window top = w;
    // Climbs one parent at a time until the parent is the root. Without a window manager the
    // window is already a child of the root, so top stays w and the frame is the window itself.
    for (;;) {
        Window r, parent, *children = nullptr;
        unsigned int n;
        if (!XQueryTree(c.d, top, &r, &parent, &children, &n))
            break;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        top = parent;
    }
    XWindowAttributes fa;
    // top is a child of the root, so its x and y are already screen coordinates.
    XGetWindowAttributes(c.d, top, &fa);
    g->frameX = fa.x;
    g->frameY = fa.y;
    g->frameWidth = fa.width;
    g->frameHeight = fa.height;
    return true;
}

bool x_window_has_state(const std::string& title, const char* state)
{
    Connection c;
    if (c.d == nullptr)
        return false;
    Window w = find(c.d, DefaultRootWindow(c.d), title);
    if (w == 0)
        return false;
    Atom wanted = XInternAtom(c.d, state, False);
    for (unsigned long a : property(c.d, w, "_NET_WM_STATE", XA_ATOM))
        if (a == wanted)
            return true;
    return false;
}

std::string x_transient_for_title(const std::string& title)
{
    Connection c;
    if (c.d == nullptr)
        return "";
    Window w = find(c.d, DefaultRootWindow(c.d), title);
    Window parent = 0;
    if (w == 0 || !XGetTransientForHint(c.d, w, &parent) || parent == 0)
        return "";
    return name_of(c.d, parent);
}

std::string x_window_type(const std::string& title)
{
    Connection c;
    if (c.d == nullptr)
        return "";
    Window w = find(c.d, DefaultRootWindow(c.d), title);
    if (w == 0)
        return "";
    std::vector<unsigned long> v = property(c.d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (v.empty())
        return "";
    char* name = XGetAtomName(c.d, v[0]);
    std::string s = name ? name : "";
    if (name)
        XFree(name);
    return s;
}

std::string x_icon_sizes(const std::string& title)
{
    Connection c;
    if (c.d == nullptr)
        return "";
    Window w = find(c.d, DefaultRootWindow(c.d), title);
    if (w == 0)
        return "";
    std::vector<unsigned long> v = property(c.d, w, "_NET_WM_ICON", XA_CARDINAL);
    std::string sizes;
    // Each picture is its width, its height and then width * height pixels, one item each. For
    // 16x16 followed by 32x32, i goes from 0 to 258 (2 + 256) and then to 1284 (2 + 1024 more),
    // which ends the loop with "16x16 32x32".
    for (size_t i = 0; i + 1 < v.size();) {
        unsigned long wd = v[i], ht = v[i + 1];
        if (!sizes.empty())
            sizes += " ";
        sizes += std::to_string(wd) + "x" + std::to_string(ht);
        i += 2 + wd * ht;
    }
    return sizes;
}

std::string x_top_title_at(int x, int y)
{
    Connection c;
    if (c.d == nullptr)
        return "";
    Window root = DefaultRootWindow(c.d), r, parent, *children = nullptr;
    unsigned int count = 0;
    std::string title;
    // XQueryTree lists the root's children bottom first.
    if (XQueryTree(c.d, root, &r, &parent, &children, &count)) {
        for (unsigned int i = count; i-- > 0 && title.empty();) {
            // Unmapped windows and InputOnly ones, which have no pixels, can't be what the user
            // sees at the point, so the search goes on below them.
            XWindowAttributes a;
            if (!XGetWindowAttributes(c.d, children[i], &a) || a.map_state != IsViewable ||
                a.c_class == InputOnly)
                continue;
            // The right and bottom edges are exclusive: a window at x 10 with width 100 covers 10
            // to 109.
            if (x < a.x || y < a.y || x >= a.x + a.width || y >= a.y + a.height)
                continue;
            // A covering window without a name still hides what lies below it. The placeholder
            // makes title non-empty, which ends the loop here.
            title = first_name(c.d, children[i]);
            if (title.empty())
                title = "(unnamed)";
        }
    }
    if (children)
        XFree(children);
    return title;
}
