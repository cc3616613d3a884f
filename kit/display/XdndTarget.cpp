/*
 * Receives drags from other programs through an unseen proxy window that a thread of its own
 * listens for. A drag runs through the handlers in order: enter picks a data type, position
 * answers whether a drop is welcome, drop asks for the data, and the selection's arrival turns it
 * into a message for the window's messenger. The state of the drag belongs to that thread alone,
 * while the table of windows is shared with callers under a lock. Starting happens by itself when
 * the first window is added; stopping joins the thread before the connection is closed.
 */
#include "XdndTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <AppIdentity.h>
#include <Point.h>

#include "InputEvents.h"

namespace kit
{
namespace xdnd
{

namespace
{

// The order is the preference, and the NULL ends the list for best_of() and for callers of
// accepted_types().
const char* const kTypes[] = {"text/uri-list", "text/x-moz-url", "_NETSCAPE_URL",
                              "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", NULL};
// The most of a drop's data that is read: a link, not a document.
const long kMaxData = 64 * 1024;

// Guards the window table and the starting and stopping. It is not recursive: ours() takes it, so
// the thread must not hold it when calling that.
std::mutex gLock;
std::map<unsigned long, BMessenger> gWindows;
bool gStarted = false;
int gWake[2] = {-1, -1}; // stop() ends the thread through it
std::thread gThread;
Display* gDisplay = NULL;
Window gProxy = 0;

// Filled in by start() before the thread exists, and only read from then on.
struct Atoms {
    Atom aware, proxy, enter, position, status, leave, drop, finished, selection, typeList,
        actionCopy, property;
} A;

// UTF-16LE to UTF-8 (Mozilla's text/x-moz-url).
std::string utf16_to_utf8(const std::string& data)
{
    std::string out;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        // The low byte comes first: 41 00 is 0x0041. A single byte left at the end is dropped by
        // the loop's condition.
        uint32 c = (uint8)data[i] | ((uint8)data[i + 1] << 8);
        if (c >= 0xd800 && c < 0xdc00 && i + 3 < data.size()) {
            uint32 low = (uint8)data[i + 2] | ((uint8)data[i + 3] << 8);
            if (low >= 0xdc00 && low < 0xe000) {
                // Two halves make one character: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200
                // = 0x1F600, and the extra step skips the second half.
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
        }
        // One to four bytes by the size of the value: 0xE9, for example, becomes C3 A9.
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xc0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += (char)(0xe0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3f));
            out += (char)(0x80 | (c & 0x3f));
        } else {
            out += (char)(0xf0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3f));
            out += (char)(0x80 | ((c >> 6) & 0x3f));
            out += (char)(0x80 | (c & 0x3f));
        }
    }
    return out;
}

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

void send(Window to, Window about, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)about;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever that client has selected.
    XSendEvent(gDisplay, to, False, NoEventMask, &e);
    XFlush(gDisplay);
}

// One drag at a time, as the protocol has it.
struct Drag {
    Window source = 0;
    Window target = 0; // our top-level window under the pointer
    Atom type = None;  // the best type offered, None when nothing we take
    BPoint where;      // on the screen
    bool dropping = false;
} gDrag;

Atom best_of(const std::vector<Atom>& offered)
{
    // The outer loop runs over our own list, so our preference decides: a source offering
    // text/plain before text/uri-list still gets text/uri-list.
    for (int i = 0; kTypes[i] != NULL; i++) {
        Atom a = XInternAtom(gDisplay, kTypes[i], False);
        for (Atom o : offered)
            if (o == a)
                return a;
    }
    return None;
}

void on_enter(const XClientMessageEvent& m)
{
    // Starting afresh drops whatever an earlier, unfinished drag left behind.
    gDrag = Drag();
    gDrag.source = (Window)m.data.l[0];
    gDrag.target = m.window;
    std::vector<Atom> offered;
    // The low bit says that the source has more than three types and lists them in a property on
    // its window; otherwise they are in the message itself, with None in the unused places.
    if (m.data.l[1] & 1) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = NULL;
        if (XGetWindowProperty(gDisplay, gDrag.source, A.typeList, 0, 256, False, XA_ATOM, &type,
                               &format, &n, &after, &data) == Success &&
            data != NULL && format == 32)
            offered.assign((Atom*)data, (Atom*)data + n);
        if (data != NULL)
            XFree(data);
    } else {
        for (int i = 2; i <= 4; i++)
            if (m.data.l[i] != None)
                offered.push_back((Atom)m.data.l[i]);
    }
    gDrag.type = best_of(offered);
}

bool ours(Window w)
{
    std::lock_guard<std::mutex> g(gLock);
    return gWindows.count(w) != 0;
}

void on_position(const XClientMessageEvent& m)
{
    // A message from a source other than the one that entered does not belong to this drag.
    if ((Window)m.data.l[0] != gDrag.source)
        return;
    gDrag.target = m.window;
    // Both coordinates are packed into one value, x in the upper 16 bits: 0x012C00C8 is (300,
    // 200).
    gDrag.where = BPoint((float)((m.data.l[2] >> 16) & 0xffff), (float)(m.data.l[2] & 0xffff));
    bool accept = gDrag.type != None && ours(m.window);
    // A refusal is sent as well, since the source waits for a status before it goes on.
    send(gDrag.source, m.window, A.status, accept ? 1 : 0, 0, 0, accept ? (long)A.actionCopy : 0);
}

void finish(bool accepted)
{
    // Sent for refused drops too, so that the source can let go of its data. It must come before
    // the reset, which clears the source and the target.
    send(gDrag.source, gDrag.target, A.finished, accepted ? 1 : 0,
         accepted ? (long)A.actionCopy : 0, 0, 0);
    gDrag = Drag();
}

void on_drop(const XClientMessageEvent& m)
{
    if ((Window)m.data.l[0] != gDrag.source)
        return;
    if (gDrag.type == None || !ours(gDrag.target)) {
        finish(false);
        return;
    }
    gDrag.dropping = true;
    // Only a request: the source writes the data into a property of the proxy window, and the
    // answer comes to loop() as a SelectionNotify. The drop's own timestamp tells the source which
    // selection is meant.
    XConvertSelection(gDisplay, A.selection, gDrag.type, A.property, gProxy, (Time)m.data.l[2]);
    XFlush(gDisplay);
}

void on_selection(const XSelectionEvent& s)
{
    if (!gDrag.dropping || s.requestor != gProxy)
        return;
    std::string data;
    // None means the source could not deliver the type; the data stays empty and the drop is
    // refused below.
    if (s.property != None) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* bytes = NULL;
        // The length is in 32-bit units, so kMaxData / 4 = 16384 units are 65536 bytes. True
        // deletes the property once it has been read to its end.
        if (XGetWindowProperty(gDisplay, gProxy, s.property, 0, kMaxData / 4, True,
                               AnyPropertyType, &type, &format, &n, &after, &bytes) == Success &&
            bytes != NULL && format == 8)
            data.assign((const char*)bytes, n);
        if (bytes != NULL)
            XFree(bytes);
    }
    char* name = XGetAtomName(gDisplay, gDrag.type);
    std::string text = drop_text(name != NULL ? name : "", data);
    if (name != NULL)
        XFree(name);
    // The messenger is copied under the lock and used after it is released, so sending does not
    // hold up other threads. A window forgotten since the drop leaves it invalid, and the drop is
    // refused.
    BMessenger target;
    {
        std::lock_guard<std::mutex> g(gLock);
        auto it = gWindows.find(gDrag.target);
        if (it != gWindows.end())
            target = it->second;
    }
    bool accepted = !text.empty() && target.IsValid();
    if (accepted) {
        BMessage drop;
        make_url_drop(text, gDrag.where, &drop);
        target.SendMessage(&drop);
    }
    finish(accepted);
}

void loop()
{
    int fd = ConnectionNumber(gDisplay);
    for (;;) {
        // Everything Xlib holds is handled before sleeping, since events already read from the
        // socket would not wake poll().
        while (XPending(gDisplay) > 0) {
            XEvent e;
            XNextEvent(gDisplay, &e);
            if (e.type == ClientMessage) {
                const XClientMessageEvent& m = e.xclient;
                if (m.message_type == A.enter)
                    on_enter(m);
                else if (m.message_type == A.position)
                    on_position(m);
                else if (m.message_type == A.drop)
                    on_drop(m);
                else if (m.message_type == A.leave)
                    gDrag = Drag();
            } else if (e.type == SelectionNotify) {
                on_selection(e.xselection);
            }
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {gWake[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR)
            return;
        // Anything on the pipe means stop(); the byte need not be read, as stop() closes both
        // ends.
        if (p[1].revents != 0)
            return;
    }
}

int ignore_errors(Display*, XErrorEvent*)
{
    return 0; // a source or a window that has gone meanwhile
}

} // namespace

const char* const* accepted_types()
{
    return kTypes;
}

std::string drop_text(const std::string& type, const std::string& data)
{
    std::string text = data;
    if (type == "text/x-moz-url")
        text = utf16_to_utf8(data);
    // The text ends at the first NUL, so a terminator sent along does not become part of the link.
    size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    // Takes the first line that is left after trimming, which also removes the carriage return: "#
    // note\r\nlink\r\n" as a URI list gives "link".
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = trim(text.substr(start, end == std::string::npos ? std::string::npos
                                                                            : end - start));
        // A URI list's comments; the other types' later lines are titles.
        if (!line.empty() && !(type == "text/uri-list" && line[0] == '#'))
            return line;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

bool start()
{
    std::lock_guard<std::mutex> g(gLock);
    // The first attempt's result is remembered, so a display that could not be opened is not tried
    // again with each window.
    if (gStarted)
        return gDisplay != NULL;
    gStarted = true;
    gDisplay = XOpenDisplay(NULL);
    if (gDisplay == NULL)
        return false;
    XSetErrorHandler(ignore_errors);
    A.aware = XInternAtom(gDisplay, "XdndAware", False);
    A.proxy = XInternAtom(gDisplay, "XdndProxy", False);
    A.enter = XInternAtom(gDisplay, "XdndEnter", False);
    A.position = XInternAtom(gDisplay, "XdndPosition", False);
    A.status = XInternAtom(gDisplay, "XdndStatus", False);
    A.leave = XInternAtom(gDisplay, "XdndLeave", False);
    A.drop = XInternAtom(gDisplay, "XdndDrop", False);
    A.finished = XInternAtom(gDisplay, "XdndFinished", False);
    A.selection = XInternAtom(gDisplay, "XdndSelection", False);
    A.typeList = XInternAtom(gDisplay, "XdndTypeList", False);
    A.actionCopy = XInternAtom(gDisplay, "XdndActionCopy", False);
    A.property =
        XInternAtom(gDisplay, (kit::app_identity().envPrefix + "XDND_DATA").c_str(), False);
    XSetWindowAttributes attributes;
    // Keeps the window manager's hands off the proxy, which is input-only, lies outside the screen
    // and is never mapped.
    attributes.override_redirect = True;
    gProxy = XCreateWindow(gDisplay, DefaultRootWindow(gDisplay), -10, -10, 1, 1, 0,
                           CopyFromParent, InputOnly, CopyFromParent, CWOverrideRedirect,
                           &attributes);
    // A long because Xlib reads format 32 data as longs. The value is the protocol version
    // announced to sources.
    long version = 5;
    XChangeProperty(gDisplay, gProxy, A.aware, XA_ATOM, 32, PropModeReplace,
                    (unsigned char*)&version, 1);
    // The proxy names itself, as the protocol asks of a proxy.
    XChangeProperty(gDisplay, gProxy, A.proxy, XA_WINDOW, 32, PropModeReplace,
                    (unsigned char*)&gProxy, 1);
    XFlush(gDisplay);
    if (pipe(gWake) != 0)
        gWake[0] = gWake[1] = -1;
    // Last, because the thread uses the atoms, the proxy and the pipe from its first event on.
    gThread = std::thread(loop);
    return true;
}

void stop()
{
    std::unique_lock<std::mutex> g(gLock);
    if (gDisplay == NULL)
        return;
    if (gWake[1] >= 0) {
        char c = 0;
        ssize_t n = write(gWake[1], &c, 1);
        (void)n;
    }
    // Released while joining: the thread may be waiting for this lock in ours() or on_selection(),
    // and would then never end.
    g.unlock();
    if (gThread.joinable())
        gThread.join();
    g.lock();
    gWindows.clear();
    // Only after the join, since the thread reads from this connection. Closing it also destroys
    // the proxy window.
    XCloseDisplay(gDisplay);
    gDisplay = NULL;
    close(gWake[0]);
    close(gWake[1]);
    gWake[0] = gWake[1] = -1;
    // A new display loop may start it again.
    gStarted = false;
}

void add_window(unsigned long window, const BMessenger& target)
{
    // Called before the lock is taken, because start() takes the same one.
    if (!start())
        return;
    std::lock_guard<std::mutex> g(gLock);
    // Entered before the window is announced, so that a drag arriving at once already finds its
    // target.
    gWindows[window] = target;
    long version = 5;
    // Xlib calls from two threads on one connection need its lock.
    XLockDisplay(gDisplay);
    XChangeProperty(gDisplay, (Window)window, A.aware, XA_ATOM, 32, PropModeReplace,
                    (unsigned char*)&version, 1);
    XChangeProperty(gDisplay, (Window)window, A.proxy, XA_WINDOW, 32, PropModeReplace,
                    (unsigned char*)&gProxy, 1);
    XFlush(gDisplay);
    XUnlockDisplay(gDisplay);
}

void forget_window(unsigned long window)
{
    std::lock_guard<std::mutex> g(gLock);
    // The window's properties stay, so a drag over it still reaches the proxy, but ours() now says
    // no and it is refused.
    gWindows.erase(window);
}

} // namespace xdnd
} // namespace kit
