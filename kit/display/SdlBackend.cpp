#include "SdlBackend.h"

#include <Diagnostics.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <AppDefs.h>
#include <AppIdentity.h>
#include <Application.h>
#include <InputDefs.h>
#include <MainThread.h>
#include <Message.h>

#include "AltText.h"
#include "InputEvents.h"
#include "Placement.h"
#include "SdlSystem.h"
#include "X11Desktop.h"
#include "XdndTarget.h"
#include "XErrors.h"

namespace kit
{

struct SdlBackend::Native {
    int32 id = 0;
    WindowParams wanted;
    std::shared_ptr<WindowSurface> surface;
    BMessenger target;
    SDL_Window* window = NULL;
    bool direct = false;             // drawn into the window's own surface
    SDL_Renderer* renderer = NULL;   // otherwise through a renderer
    SDL_Texture* texture = NULL;
    int32 textureWidth = 0, textureHeight = 0;
    int32 surfaceWidth = 0, surfaceHeight = 0; // the window surface last drawn into
    int32 knownWidth = 0, knownHeight = 0; // the size the window was told
    int32 knownX = 0, knownY = 0;
    // Sizes and positions asked of the native window whose report has not
    // come yet, oldest first, with the time of the request. A report of an
    // earlier request can arrive after a later one was made: it is not a
    // change by the user.
    struct Request {
        int32 a, b;
        uint32 ticks;
    };
    std::deque<Request> pendingSizes, pendingMoves;
    unsigned long xwindow = 0; // on X11
    int32 parent = 0;
    bool fullScreen = false;
    bool fullByWindowManager = false;
    bool autoPlace = false; // the place is chosen at the first showing
    bool restoreFixed = false; // made resizable for full screen, to be fixed again
    uint32 restoreLimitsBy = 0; // the size limits come back then at the latest (0: done)
    bool moveAfterRestore = false; // a move asked for while the window manager restores
    ScreenArea before; // where the window was before full screen (no window manager)
    bool shown = false;
    bool minimized = false;
    bool needFull = true; // the whole picture must be shown again
};

namespace
{

const int32 kMaxSize = 16384;

// On X11 the display thread waits in poll() on SDL's connection and this
// eventfd (made once, kept for the process's life, since drawing threads may
// still write to it while the display closes); elsewhere, and until the
// first window shows the connection, in SDL_WaitEventTimeout, which an
// event in SDL's queue ends. SDL ends that wait by sending the connection
// an X event through the server, a round trip for every wake-up, and there
// are several each frame.
std::atomic<int> gWakeFd{-1};
std::atomic<bool> gPollWait{false};

// Ends the display thread's wait for events (SDL_PushEvent is thread-safe).
void push_wake(uint32 type)
{
    int fd = gWakeFd;
    if (fd >= 0) {
        uint64_t one = 1;
        ssize_t put = write(fd, &one, sizeof one);
        (void)put;
    }
    if (type == 0 || gPollWait)
        return;
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    SDL_PushEvent(&e);
}
// A request whose report has not come by then is taken as answered with
// whatever the native window now is.
const uint32 kRequestTimeoutMs = 500;
// Events handled in one round of the loop, so that a flood of them never
// keeps it from its other work (the application's quit among it).
const int kEventsPerRound = 256;

uint32 sdl_modifiers()
{
    SDL_Keymod m = SDL_GetModState();
    uint32 mods = 0;
    if (m & KMOD_SHIFT)
        mods |= B_SHIFT_KEY;
    if (m & KMOD_LSHIFT)
        mods |= B_LEFT_SHIFT_KEY;
    if (m & KMOD_RSHIFT)
        mods |= B_RIGHT_SHIFT_KEY;
    // The platform's Command key is Ctrl here.
    if (m & KMOD_CTRL)
        mods |= B_COMMAND_KEY | B_CONTROL_KEY;
    if (m & KMOD_LCTRL)
        mods |= B_LEFT_COMMAND_KEY | B_LEFT_CONTROL_KEY;
    if (m & KMOD_RCTRL)
        mods |= B_RIGHT_COMMAND_KEY | B_RIGHT_CONTROL_KEY;
    if (m & KMOD_ALT)
        mods |= B_OPTION_KEY;
    if (m & KMOD_LALT)
        mods |= B_LEFT_OPTION_KEY;
    if (m & KMOD_RALT)
        mods |= B_RIGHT_OPTION_KEY;
    if (m & KMOD_GUI)
        mods |= B_MENU_KEY;
    if (m & KMOD_CAPS)
        mods |= B_CAPS_LOCK;
    if (m & KMOD_NUM)
        mods |= B_NUM_LOCK;
    return mods;
}

uint32 sdl_buttons(uint32 state)
{
    uint32 b = 0;
    if (state & SDL_BUTTON_LMASK)
        b |= B_PRIMARY_MOUSE_BUTTON;
    if (state & SDL_BUTTON_RMASK)
        b |= B_SECONDARY_MOUSE_BUTTON;
    if (state & SDL_BUTTON_MMASK)
        b |= B_TERTIARY_MOUSE_BUTTON;
    return b;
}

uint32 sdl_button(uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return B_PRIMARY_MOUSE_BUTTON;
    case SDL_BUTTON_RIGHT:
        return B_SECONDARY_MOUSE_BUTTON;
    case SDL_BUTTON_MIDDLE:
        return B_TERTIARY_MOUSE_BUTTON;
    }
    return 0;
}

// The character a special key sends, or 0 for keys that arrive as text.
int32 special_key(SDL_Keycode sym, int32* function)
{
    *function = 0;
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return B_ENTER;
    case SDLK_TAB:
        return B_TAB;
    case SDLK_ESCAPE:
        return B_ESCAPE;
    case SDLK_BACKSPACE:
        return B_BACKSPACE;
    case SDLK_DELETE:
        return B_DELETE;
    case SDLK_LEFT:
        return B_LEFT_ARROW;
    case SDLK_RIGHT:
        return B_RIGHT_ARROW;
    case SDLK_UP:
        return B_UP_ARROW;
    case SDLK_DOWN:
        return B_DOWN_ARROW;
    case SDLK_HOME:
        return B_HOME;
    case SDLK_END:
        return B_END;
    case SDLK_PAGEUP:
        return B_PAGE_UP;
    case SDLK_PAGEDOWN:
        return B_PAGE_DOWN;
    case SDLK_INSERT:
        return B_INSERT;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) {
        *function = B_F1_KEY + (sym - SDLK_F1);
        return B_FUNCTION_KEY;
    }
    return 0;
}

std::string file_url(const char* path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char* p = (const unsigned char*)path; *p; p++) {
        if (isalnum(*p) || strchr("/-._~", *p) != NULL) {
            url += (char)*p;
        } else {
            url += '%';
            url += hex[*p >> 4];
            url += hex[*p & 15];
        }
    }
    return url;
}

// The program's icon on a new window: every size in _NET_WM_ICON on X11
// (SDL would set one), else SDL's one picture, the largest.
void set_window_icon_of(SDL_Window* window, void* xdisplay, unsigned long xwindow)
{
    std::vector<IconPicture> icon = window_icon();
    if (icon.empty())
        return;
    if (xdisplay != nullptr && xwindow != 0) {
        std::vector<x11::Icon> pictures;
        for (IconPicture& p : icon)
            pictures.push_back(x11::Icon{p.width, p.height, std::move(p.argb)});
        x11::set_icon(xdisplay, xwindow, pictures);
        return;
    }
    IconPicture& p = *std::max_element(icon.begin(), icon.end(), [](auto& a, auto& b) {
        return a.width * a.height < b.width * b.height;
    });
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(p.argb.data(), p.width, p.height, 32,
                                                        p.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (s != NULL) {
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }
}

} // namespace

SdlBackend::SdlBackend() {}

SdlBackend::~SdlBackend() {}

void SdlBackend::EnsureStarted()
{
    std::lock_guard<std::mutex> g(fLock);
    if (fStarted)
        return;
    fStarted = true;
    run_in_main_thread([this] { Loop(); });
}

void SdlBackend::Call(std::function<void()> fn, bool wait)
{
    EnsureStarted();
    if (in_main_thread()) {
        // The display thread itself (or the main thread before the
        // application runs): do it now.
        {
            std::lock_guard<std::mutex> g(fLock);
            if (fStopped)
                return;
        }
        if (!fOpened && !OpenDisplay())
            return;
        fn();
        return;
    }
    std::unique_lock<std::mutex> lock(fLock);
    if (fStopped)
        return;
    if (!wait) {
        fQueue.push_back(std::move(fn));
        uint32 wake = fWakeEvent;
        lock.unlock();
        push_wake(wake);
        return;
    }
    auto done = std::make_shared<bool>(false);
    fQueue.push_back([fn, done, this] {
        fn();
        std::lock_guard<std::mutex> g(fLock);
        *done = true;
        fDone.notify_all();
    });
    uint32 wake = fWakeEvent;
    lock.unlock();
    push_wake(wake);
    lock.lock();
    fDone.wait(lock, [&] { return *done || fStopped; });
}

void SdlBackend::FailOpen(const std::string& reason)
{
    std::lock_guard<std::mutex> g(fLock);
    fOpenFailed = true;
    fOpenError = reason;
}

status_t SdlBackend::Open(std::string* reason)
{
    bool ok = false;
    if (in_main_thread()) {
        ok = OpenDisplay();
    } else {
        Call([&ok, this] { ok = OpenDisplay(); }, true);
    }
    if (ok)
        return B_OK;
    OpenStatus(reason);
    return B_ERROR;
}

status_t SdlBackend::OpenStatus(std::string* reason)
{
    std::lock_guard<std::mutex> g(fLock);
    if (!fOpenFailed)
        return B_OK;
    if (reason != NULL)
        *reason = fOpenError;
    return B_ERROR;
}

bool SdlBackend::OpenDisplay()
{
    if (fOpened)
        return true;
    if (fOpenFailed)
        return false;
    // Only a real desktop: SDL's off-screen and dummy drivers would run the
    // program where nobody sees it. The DISPLAY switch (kit::app_getenv) set
    // to "headless" is the way to ask for no screen.
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((x == NULL || *x == '\0') && (wayland == NULL || *wayland == '\0')) {
        FailOpen("no X display (DISPLAY is not set) and no Wayland display (WAYLAND_DISPLAY is "
                 "not set)");
        return false;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    bool haveX = x != NULL && *x != '\0';
    bool haveWayland = wayland != NULL && *wayland != '\0';
    // Only the desktops the environment names: a probe of the other one
    // prints its own complaints.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER,
                            haveX && haveWayland ? "x11,wayland" : haveX ? "x11" : "wayland",
                            SDL_HINT_DEFAULT);
    // Windows draw into their own surfaces; a renderer is used only when the
    // environment names one (SDL_RENDER_DRIVER). The software one is the
    // default then: a GL renderer on a machine without a GPU (llvmpipe)
    // costs a dozen threads and several times the CPU.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // Before SDL's video starts: SDL puts a handler of its own in front
    // and, when video stops, puts back the one it found, and the answer to
    // a wake-up sent to a window destroyed meanwhile (the program quitting)
    // may come only then.
    if (haveX)
        tolerate_stale_window_events();
    std::string why;
    if (!sdl_start(kSdlVideo, &why)) {
        if (haveX && !haveWayland)
            why = std::string("cannot connect to the X display \"") + x + "\" (" + why + ")";
        FailOpen(why);
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == NULL || (strcmp(driver, "x11") != 0 && strcmp(driver, "wayland") != 0)) {
        FailOpen(std::string("no X or Wayland display (SDL offers only \"") +
                 (driver != NULL ? driver : "none") + "\")");
        sdl_stop(kSdlVideo);
        return false;
    }
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) == 0) {
        fScreenWidth = r.w;
        fScreenHeight = r.h;
    } else {
        fScreenWidth = 1920;
        fScreenHeight = 1080;
    }
    uint32 wake = SDL_RegisterEvents(1);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_ENABLE);
    SDL_StartTextInput();
    {
        std::lock_guard<std::mutex> g(fLock);
        fWakeEvent = wake == (uint32)-1 ? 0 : wake;
    }
    fOpened = true;
    return true;
}

void SdlBackend::Watchdog(SdlBackend* self)
{
    // Once the application has quit, the display thread has a second to
    // leave its loop; a display thread stuck in the X server (or anywhere)
    // must not keep a program that has written its settings alive.
    wait_for_application_quit(B_INFINITE_TIMEOUT);
    std::unique_lock<std::mutex> lock(self->fLock);
    if (self->fDone.wait_for(lock, std::chrono::seconds(1), [self] { return !self->fRunning; }))
        return;
    lock.unlock();
    Diagnose("SdlBackend::Watchdog: the display did not stop within a second; leaving\n");
    fflush(stderr);
    _exit(0);
}

namespace
{
// The display thread sleeps until an event, a job or a change to present
// arrives; these wake it from the drawing threads.
std::atomic<uint32> gWakeType{0};
std::atomic<bool> gChangesWaiting{false};
std::atomic<bool> gWakePosted{false};
// The display thread sleeps only until its next present: a change drawn
// meanwhile is shown then without waking it first.
std::atomic<bool> gPresentPending{false};

// What the desktop shows as a window's title: an empty one (an alert's)
// would be the window manager's "Unnamed Window", so it is the program's.
std::string shown_title(const std::string& title)
{
    if (!title.empty())
        return title;
    AppIdentity identity = app_identity();
    return identity.title.empty() ? identity.name : identity.title;
}

void surface_dirtied()
{
    gChangesWaiting = true;
    if (gPresentPending)
        return;
    uint32 type = gWakeType;
    if (type != 0 && !gWakePosted.exchange(true))
        push_wake(type);
}
} // namespace

void SdlBackend::Loop()
{
    {
        std::lock_guard<std::mutex> g(fLock);
        fRunning = true;
    }
    if (!OpenDisplay()) {
        // The application hears of it through display_status() and quits;
        // nothing here ends the process.
        Diagnose("%s: cannot open display: %s\n", kit::app_identity().name.c_str(),
                 fOpenError.c_str());
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> g(fLock);
            fStopped = true;
            fRunning = false;
            dropped.swap(fQueue);
            fDone.notify_all();
        }
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
        return;
    }
    std::thread(Watchdog, this).detach();
    if (gWakeFd < 0)
        gWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    gWakeType = fWakeEvent;
    set_surface_dirtied_hook(surface_dirtied);
    uint32 lastPresent = 0;
    bool presentDue = true;
    while (main_thread_pump(0)) {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> g(fLock);
            jobs.swap(fQueue);
        }
        for (auto& job : jobs)
            job();

        // Changes are shown at most every 15 ms; with nothing to show the
        // thread sleeps (the wake-ups above end the sleep), looking round
        // now and then for held-back changes that were let go.
        if (gChangesWaiting.exchange(false))
            presentDue = true;
        uint32 now = SDL_GetTicks();
        int timeout = 250;
        if (presentDue)
            timeout = now - lastPresent >= 15 ? 0 : (int)(15 - (now - lastPresent));
        SDL_Event e;
        bool got;
        gPresentPending = presentDue;
        if (timeout > 0 && fXDisplay != nullptr && gWakeFd >= 0) {
            // From now on wake-ups come through the eventfd alone.
            gPollWait = true;
            got = SDL_PollEvent(&e);
            if (!got && x11::wait_for_input(fXDisplay, gWakeFd, timeout))
                got = SDL_PollEvent(&e);
        } else {
            got = timeout > 0 ? SDL_WaitEventTimeout(&e, timeout) : SDL_PollEvent(&e);
        }
        gPresentPending = false;
        gWakePosted = false;
        if (got) {
            HandleEvent(&e);
            for (int i = 1; i < kEventsPerRound && SDL_PollEvent(&e); i++)
                HandleEvent(&e);
        }
        ExpireRequests();
        if (gChangesWaiting.exchange(false))
            presentDue = true;
        now = SDL_GetTicks();
        if (now - lastPresent >= 250)
            presentDue = true;
        if (presentDue && now - lastPresent >= 15) {
            lastPresent = now;
            presentDue = false;
            PresentAll(false);
        }
    }
    set_surface_dirtied_hook(nullptr);
    gWakeType = 0;
    gPollWait = false;
    // The application has quit: nothing is shown any more.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> g(fLock);
        fStopped = true;
        fRunning = false;
        dropped.swap(fQueue);
        fDone.notify_all();
    }
    for (auto& it : fNatives) {
        Native* n = it.second;
        if (n->texture)
            SDL_DestroyTexture(n->texture);
        if (n->renderer)
            SDL_DestroyRenderer(n->renderer);
        TakeBackSurface(n);
        if (n->window)
            SDL_DestroyWindow(n->window);
        delete n;
    }
    fNatives.clear();
    xdnd::stop();
    // SDL itself ends only when the audio does not use it either.
    sdl_stop(kSdlVideo);
    fOpened = false;
}

void SdlBackend::ScreenSize(int32* width, int32* height)
{
    Call([] {}, true);
    *width = fScreenWidth > 0 ? fScreenWidth : 1920;
    *height = fScreenHeight > 0 ? fScreenHeight : 1080;
}

ScreenArea SdlBackend::WorkArea()
{
    ScreenArea a;
    bool ok = false;
    Call(
        [&a, &ok] {
            // SDL reads the desktop's _NET_WORKAREA on X11.
            SDL_Rect r;
            if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) {
                a = ScreenArea{r.x, r.y, r.w, r.h};
                ok = true;
            }
        },
        true);
    if (!ok) {
        a = ScreenArea();
        ScreenSize(&a.width, &a.height);
    }
    return a;
}

int32 SdlBackend::CreateWindow(const WindowParams& wanted, std::shared_ptr<WindowSurface> surface,
                               const BMessenger& target)
{
    int32 id;
    {
        std::lock_guard<std::mutex> g(fLock);
        id = fNextId++;
    }
    Call(
        [this, id, wanted, surface, target] {
            Native* n = new Native;
            n->id = id;
            n->wanted = wanted;
            n->surface = surface;
            n->target = target;
            uint32 flags = SDL_WINDOW_HIDDEN;
            if (wanted.intent.popup) {
                // Menus and other pop-ups: no frame, above the others.
                flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
            } else if (wanted.intent.resizable || OnX11()) {
                // On X11 a fixed size is the size hints' alone (SetResizable).
                flags |= SDL_WINDOW_RESIZABLE;
            }
            n->window = SDL_CreateWindow(shown_title(wanted.title).c_str(), wanted.x, wanted.y,
                                         wanted.width, wanted.height, flags);
            if (n->window == NULL) {
                // The window stays without a native one: requests for it
                // are dropped.
                Diagnose("SdlBackend::CreateWindow: %s\n", SDL_GetError());
                delete n;
                return;
            }
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(n->window, &info) && info.subsystem == SDL_SYSWM_X11) {
                fXDisplay = info.info.x11.display;
                n->xwindow = (unsigned long)info.info.x11.window;
                // The frame's size is known before the window is shown, so
                // the first placement already puts the content where asked.
                x11::request_frame_extents(fXDisplay, n->xwindow);
                // Links dragged from a browser: SDL takes only local files.
                xdnd::add_window(n->xwindow, target);
            }
            if (!wanted.intent.popup)
                set_window_icon_of(n->window, fXDisplay, n->xwindow);
            // Unless the environment asks for an SDL renderer by name
            // (SDL_RENDER_DRIVER), the picture goes straight into the
            // window's surface (shared memory on X11): one copy of the
            // changed rows, no texture and no blit.
            const char* driver = getenv("SDL_RENDER_DRIVER");
            n->direct = driver == NULL || *driver == '\0';
            if (!n->direct) {
                n->renderer = SDL_CreateRenderer(n->window, -1, SDL_RENDERER_ACCELERATED);
                if (n->renderer == NULL)
                    n->renderer = SDL_CreateRenderer(n->window, -1, SDL_RENDERER_SOFTWARE);
            }
            n->knownWidth = wanted.width;
            n->knownHeight = wanted.height;
            n->knownX = wanted.x;
            n->knownY = wanted.y;
            fNatives[id] = n;
            if (!wanted.intent.popup && !wanted.intent.resizable)
                SetResizable(n, false);
        },
        false);
    return id;
}

void SdlBackend::DestroyWindow(int32 id)
{
    Call(
        [this, id] {
            auto it = fNatives.find(id);
            if (it == fNatives.end())
                return;
            Native* n = it->second;
            if (n->xwindow != 0)
                xdnd::forget_window(n->xwindow);
            if (n->texture)
                SDL_DestroyTexture(n->texture);
            if (n->renderer)
                SDL_DestroyRenderer(n->renderer);
            TakeBackSurface(n);
            if (n->window)
                SDL_DestroyWindow(n->window);
            delete n;
            fNatives.erase(it);
            if (fActive == id)
                fActive = 0;
            KeyboardAfterGone(id);
        },
        false);
}

void SdlBackend::GiveKeyboard(int32 id)
{
    auto it = fNatives.find(id);
    if (it == fNatives.end())
        return;
    Native* n = it->second;
    if (n->window == NULL || !n->shown)
        return;
    if (SDL_GetKeyboardFocus() != n->window) {
        SDL_RaiseWindow(n->window);
        SDL_SetWindowInputFocus(n->window);
        // Pop-ups stay above: without a window manager nothing else keeps
        // them there, and the keyboard comes back here when a pop-up goes,
        // which may be after the next one is up (one menu to the next).
        if (fXDisplay != nullptr && !n->wanted.intent.popup &&
            !x11::has_window_manager(fXDisplay))
            for (auto& other : fNatives)
                if (other.second != n && other.second->shown &&
                    other.second->wanted.intent.popup && other.second->xwindow != 0)
                    x11::raise_window(fXDisplay, other.second->xwindow);
    }
    SetActive(n);
}

void SdlBackend::KeyboardAfterGone(int32 goneId)
{
    SDL_Window* focus = SDL_GetKeyboardFocus();
    Native* holder = focus != NULL ? FindByWindowId(SDL_GetWindowID(focus)) : NULL;
    auto usable = [this](int32 id) {
        auto it = fNatives.find(id);
        return it != fNatives.end() && it->second->shown && !it->second->minimized &&
               it->second->wanted.intent.takesFocus && !it->second->wanted.intent.popup;
    };
    bool othersHaveIt = holder != NULL && holder->id != goneId && holder->shown &&
                        holder->wanted.intent.takesFocus;
    if (int32 to = fFocus.Gone(goneId, othersHaveIt, usable))
        GiveKeyboard(to);
}

void SdlBackend::ShowWindow(int32 id, bool show)
{
    Call(
        [this, id, show] {
            auto it = fNatives.find(id);
            if (it == fNatives.end())
                return;
            Native* n = it->second;
            n->shown = show;
            if (show) {
                bool managed = fXDisplay != nullptr && n->xwindow != 0 &&
                               x11::has_window_manager(fXDisplay);
                bool placed = !n->autoPlace;
                if (n->autoPlace) {
                    n->autoPlace = false;
                    if (managed) {
                        // The window manager's place: its report comes as
                        // a move the window did not ask for.
                        x11::let_window_manager_place(fXDisplay, n->xwindow);
                    } else {
                        std::vector<ScreenArea> others;
                        if (fXDisplay != nullptr)
                            for (const x11::Box& b : x11::shown_top_levels(fXDisplay, n->xwindow))
                                others.push_back(ScreenArea{b.x, b.y, b.width, b.height});
                        free_place(others, WorkAreaNow(), n->knownWidth, n->knownHeight,
                                   &n->knownX, &n->knownY);
                        placed = true;
                        PostGeometry(n, true, false);
                    }
                }
                if (managed && placed && !n->fullScreen) {
                    // The window manager puts the frame where the window
                    // asks to be: the content goes right and down by the
                    // frame's size unless the frame is taken off first.
                    n->pendingMoves.push_back(Native::Request{n->knownX, n->knownY, SDL_GetTicks()});
                    x11::move_content(fXDisplay, n->xwindow, n->knownX, n->knownY);
                }
                SDL_ShowWindow(n->window);
                // Without a window manager the window may not be where it
                // was asked to be: place it again.
                if (!managed && !n->fullScreen) {
                    n->pendingMoves.push_back(Native::Request{n->knownX, n->knownY, SDL_GetTicks()});
                    SDL_SetWindowPosition(n->window, n->knownX, n->knownY);
                } else if (placed && !n->fullScreen) {
                    // Mapped now, the frame is known for sure.
                    x11::move_content(fXDisplay, n->xwindow, n->knownX, n->knownY);
                }
                n->needFull = true;
                PresentOne(n);
                // Without a window manager nobody else says so.
                if (fFocus.Shown(n->id, n->wanted.intent) == n->id)
                    SetActive(n);
            } else {
                SDL_HideWindow(n->window);
                if (fActive == n->id)
                    SetActive(NULL);
                KeyboardAfterGone(n->id);
            }
        },
        false);
}

void SdlBackend::MoveWindow(int32 id, int32 x, int32 y)
{
    Call(
        [this, id, x, y] {
            auto it = fNatives.find(id);
            if (it == fNatives.end())
                return;
            Native* n = it->second;
            n->autoPlace = false;
            if (n->fullScreen)
                return; // the screen decides; the place comes back on leaving
            int32 cx, cy;
            SDL_GetWindowPosition(n->window, &cx, &cy);
            n->knownX = x;
            n->knownY = y;
            if (n->restoreLimitsBy != 0) {
                // Just out of full screen: the frame is not back yet, so
                // its size is unknown; the move waits for it.
                n->moveAfterRestore = true;
                return;
            }
            if (cx == x && cy == y && n->pendingMoves.empty())
                return;
            n->pendingMoves.push_back(Native::Request{x, y, SDL_GetTicks()});
            if (fXDisplay != nullptr && n->xwindow != 0 && x11::has_window_manager(fXDisplay))
                x11::move_content(fXDisplay, n->xwindow, x, y);
            else
                SDL_SetWindowPosition(n->window, x, y);
        },
        false);
}

void SdlBackend::ResizeWindow(int32 id, int32 width, int32 height)
{
    Call(
        [this, id, width, height] {
            auto it = fNatives.find(id);
            if (it == fNatives.end())
                return;
            Native* n = it->second;
            if (n->fullScreen)
                return;
            int32 cw, ch;
            SDL_GetWindowSize(n->window, &cw, &ch);
            n->knownWidth = width;
            n->knownHeight = height;
            if (cw == width && ch == height && n->pendingSizes.empty())
                return;
            n->pendingSizes.push_back(Native::Request{width, height, SDL_GetTicks()});
            if (OnX11() && n->xwindow != 0 && !n->wanted.intent.resizable && !n->wanted.intent.popup)
                ApplyLimits(n); // a fixed size is the hints' (at the new size)
            SDL_SetWindowSize(n->window, width, height);
        },
        false);
}

void SdlBackend::SetTitle(int32 id, const char* title)
{
    std::string t = shown_title(title != NULL ? title : "");
    Call(
        [this, id, t] {
            auto it = fNatives.find(id);
            if (it != fNatives.end())
                SDL_SetWindowTitle(it->second->window, t.c_str());
        },
        false);
}

void SdlBackend::SetSizeLimits(int32 id, int32 minWidth, int32 maxWidth, int32 minHeight,
                               int32 maxHeight)
{
    Call(
        [this, id, minWidth, maxWidth, minHeight, maxHeight] {
            auto it = fNatives.find(id);
            if (it == fNatives.end())
                return;
            Native* n = it->second;
            n->wanted.minWidth = minWidth;
            n->wanted.maxWidth = maxWidth;
            n->wanted.minHeight = minHeight;
            n->wanted.maxHeight = maxHeight;
            ApplyLimits(n);
        },
        false);
}

bool SdlBackend::OnX11() const
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != NULL && strcmp(driver, "x11") == 0;
}

void SdlBackend::SetResizable(Native* n, bool resizable)
{
    // SDL's switch on X11 also moves the window to the place SDL last
    // knew less the frame's size: a window not shown yet walked up and
    // left by the frame at every change, and one just shown (before the
    // window manager's place had come back) went there, partly off the
    // screen. There the size hints do it alone, as the window's state
    // says (ApplyLimits).
    if (fXDisplay != nullptr && n->xwindow != 0) {
        ApplyLimits(n);
        return;
    }
    SDL_SetWindowResizable(n->window, resizable ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::ApplyLimits(Native* n)
{
    int32 minW = 1, minH = 1, maxW = kMaxSize, maxH = kMaxSize;
    // In full screen the screen's size must fit whatever the window asks.
    if (!n->fullScreen) {
        const WindowParams& w = n->wanted;
        minW = std::max<int32>(1, w.minWidth);
        minH = std::max<int32>(1, w.minHeight);
        maxW = std::min(kMaxSize, std::max<int32>(1, w.maxWidth));
        maxH = std::min(kMaxSize, std::max<int32>(1, w.maxHeight));
    }
    if (fXDisplay != nullptr && n->xwindow != 0) {
        // On X11 the hints alone: SDL's calls would also move the window
        // to the place it last knew (stale just after full screen) and
        // raise it, at every layout. A window of fixed size is held at its
        // size by them (unless it waits for the window manager to give its
        // old size back after full screen).
        if (!n->fullScreen && !n->wanted.intent.resizable && !n->wanted.intent.popup &&
            !n->restoreFixed)
            x11::set_size_limits(fXDisplay, n->xwindow, n->knownWidth, n->knownHeight,
                                 n->knownWidth, n->knownHeight);
        else if (n->fullScreen || n->wanted.intent.resizable || n->restoreFixed)
            x11::set_size_limits(fXDisplay, n->xwindow, minW, minH, maxW, maxH);
        return;
    }
    SDL_SetWindowMinimumSize(n->window, minW, minH);
    SDL_SetWindowMaximumSize(n->window, maxW, maxH);
}

void SdlBackend::SetIntent(int32 id, const WindowIntent& intent)
{
    Call(
        [this, id, intent] {
            auto it = fNatives.find(id);
            if (it == fNatives.end())
                return;
            Native* n = it->second;
            // A pop-up stays what it was made as: SDL cannot change that.
            bool popup = n->wanted.intent.popup;
            n->wanted.intent = intent;
            n->wanted.intent.popup = popup;
            if (!popup)
                SetResizable(n, intent.resizable);
            if (fXDisplay != nullptr && n->xwindow != 0 && !popup)
                x11::set_dialog_type(fXDisplay, n->xwindow, intent.dialog);
        },
        false);
}

void SdlBackend::PlaceAutomatically(int32 id)
{
    Call(
        [this, id] {
            auto it = fNatives.find(id);
            if (it != fNatives.end() && !it->second->shown)
                it->second->autoPlace = true;
        },
        false);
}

ScreenArea SdlBackend::WorkAreaNow()
{
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0)
        return ScreenArea{r.x, r.y, r.w, r.h};
    return ScreenArea{0, 0, fScreenWidth, fScreenHeight};
}

void SdlBackend::SetParent(int32 id, int32 parentId)
{
    Call(
        [this, id, parentId] {
            auto it = fNatives.find(id);
            if (it == fNatives.end())
                return;
            Native* n = it->second;
            n->parent = parentId;
            auto parent = fNatives.find(parentId);
            unsigned long p = parent != fNatives.end() ? parent->second->xwindow : 0;
            if (fXDisplay != nullptr && n->xwindow != 0)
                x11::set_transient_for(fXDisplay, n->xwindow, p);
        },
        false);
}

void SdlBackend::PostGeometry(Native* n, bool moved, bool resized)
{
    if (moved) {
        BMessage m;
        make_moved(BPoint((float)n->knownX, (float)n->knownY), true, &m);
        n->target.SendMessage(&m);
    }
    if (resized) {
        BMessage m;
        make_resized(n->knownWidth, n->knownHeight, true, &m);
        n->target.SendMessage(&m);
    }
}

void SdlBackend::SetFullScreen(int32 id, bool fullScreen)
{
    Call(
        [this, id, fullScreen] {
            auto it = fNatives.find(id);
            if (it == fNatives.end() || it->second->fullScreen == fullScreen)
                return;
            Native* n = it->second;
            uint32 now = SDL_GetTicks();
            if (fullScreen) {
                n->before = ScreenArea{n->knownX, n->knownY, n->knownWidth, n->knownHeight};
                n->fullScreen = true;
                n->restoreLimitsBy = 0;
                ApplyLimits(n);
                if (!n->wanted.intent.resizable)
                    SetResizable(n, true);
            } else {
                n->fullScreen = false;
            }
            if (fXDisplay != nullptr && n->xwindow != 0 &&
                (n->fullByWindowManager ||
                 x11::has_window_manager(fXDisplay, "_NET_WM_STATE_FULLSCREEN"))) {
                // The window manager takes the frame away and gives the
                // screen; its new geometry comes as changes the window did
                // not ask for. Leaving, it gives the old place back.
                if (!fullScreen && !n->wanted.intent.resizable)
                    n->restoreFixed = true;
                // SDL applies new limits by resizing the window to the size
                // it knows, which is the screen's until the window manager
                // has given the old size back.
                if (!fullScreen)
                    n->restoreLimitsBy = now + 1000;
                n->fullByWindowManager = fullScreen;
                n->pendingSizes.clear();
                n->pendingMoves.clear();
                x11::set_fullscreen_state(fXDisplay, n->xwindow, fullScreen, n->shown);
            } else {
                ScreenArea to = n->before;
                if (fullScreen)
                    to = ScreenArea{0, 0, fScreenWidth, fScreenHeight};
                n->knownX = to.x;
                n->knownY = to.y;
                n->knownWidth = to.width;
                n->knownHeight = to.height;
                n->pendingMoves.push_back(Native::Request{to.x, to.y, now});
                n->pendingSizes.push_back(Native::Request{to.width, to.height, now});
                SDL_SetWindowPosition(n->window, to.x, to.y);
                SDL_SetWindowSize(n->window, to.width, to.height);
                SDL_RaiseWindow(n->window);
                PostGeometry(n, true, true);
            }
            if (!fullScreen && n->restoreLimitsBy == 0) {
                ApplyLimits(n);
                // A window of fixed size gets that back once it has its old
                // size again (SDL fixes it at the size it has then).
                if (!n->wanted.intent.resizable && !n->wanted.intent.popup) {
                    if (!n->restoreFixed)
                        SetResizable(n, false);
                }
            }
        },
        false);
}

void SdlBackend::Minimize(int32 id, bool minimize)
{
    Call(
        [this, id, minimize] {
            auto it = fNatives.find(id);
            if (it == fNatives.end())
                return;
            it->second->minimized = minimize;
            if (minimize)
                SDL_MinimizeWindow(it->second->window);
            else
                SDL_RestoreWindow(it->second->window);
        },
        false);
}

void SdlBackend::Activate(int32 id)
{
    Call(
        [this, id] {
            auto it = fNatives.find(id);
            if (it != fNatives.end())
                SDL_RaiseWindow(it->second->window);
        },
        false);
}

void SdlBackend::RequestAttention(int32 id)
{
    Call(
        [this, id] {
            auto it = fNatives.find(id);
            if (it != fNatives.end())
                SDL_FlashWindow(it->second->window, SDL_FLASH_UNTIL_FOCUSED);
        },
        false);
}

void SdlBackend::Present(int32 id, bool wait)
{
    if (!wait) {
        // A flush: the display thread shows the change at its next round,
        // within the 15 ms between presents, as it shows any drawing. A
        // window's status line flushes several times a frame; presenting
        // each at once cost a round trip to the X server.
        surface_dirtied();
        return;
    }
    Call(
        [this, id] {
            auto it = fNatives.find(id);
            if (it != fNatives.end())
                PresentOne(it->second);
        },
        wait);
}

bool SdlBackend::PutText(int (*set)(const char*), const char* text)
{
    std::string t = text != NULL ? text : "";
    bool ok = false;
    Call([&ok, set, t] { ok = set(t.c_str()) == 0; }, true);
    return ok;
}

bool SdlBackend::TakeText(char* (*get)(), std::string* text)
{
    bool ok = false;
    std::string result;
    Call(
        [&ok, &result, get] {
            char* t = get();
            if (t != NULL) {
                result = t;
                ok = true;
                SDL_free(t);
            }
        },
        true);
    *text = result;
    return ok;
}

bool SdlBackend::SetClipboardText(const char* text)
{
    return PutText(SDL_SetClipboardText, text);
}

bool SdlBackend::GetClipboardText(std::string* text)
{
    return TakeText(SDL_GetClipboardText, text);
}

bool SdlBackend::SetPrimaryText(const char* text)
{
    return PutText(SDL_SetPrimarySelectionText, text);
}

bool SdlBackend::GetPrimaryText(std::string* text)
{
    return TakeText(SDL_GetPrimarySelectionText, text);
}

namespace
{

// What a present must show: everything when needFull, else the changed rows.
SDL_Rect update_rect(bool needFull, const WindowSurface* s, int32 width, int32 height)
{
    if (needFull)
        return SDL_Rect{0, 0, width, height};
    return SDL_Rect{s->dirtyLeft, s->dirtyTop, s->dirtyRight - s->dirtyLeft + 1,
                    s->dirtyBottom - s->dirtyTop + 1};
}

} // namespace

// The window's surface goes with the window: a backing store living in it
// gets its own memory again first (the window may still draw).
void SdlBackend::TakeBackSurface(Native* n)
{
    if (!n->surface)
        return;
    std::lock_guard<std::mutex> g(n->surface->lock);
    n->surface->Unlend();
}

void SdlBackend::MarkPresented(Native* n, WindowSurface* s)
{
    s->ClearDirty();
    s->presented = s->version;
    n->needFull = false;
}

// Shows the changed part of the backing store. When the window's surface
// (SDL's, in X shared memory) has the backing store's size and layout, the
// backing store lives in it (WindowSurface::Lend): showing is then only
// telling SDL the changed rectangle, with no copy. Otherwise the changed
// part is copied in; the surface follows the window's size, which may
// differ from the backing store's for a moment while a resize is under way:
// the rest is panel grey.
bool SdlBackend::PresentDirect(Native* n)
{
    WindowSurface* s = n->surface.get();
    // Held throughout: SDL reads a lent surface's pixels while it shows
    // them, and making its surface anew frees the memory lent.
    std::lock_guard<std::mutex> g(s->lock);
    if (s->hold > 0)
        return false;
    if (s->lent != nullptr) {
        if (!n->needFull && !s->IsDirty())
            return false;
        SDL_Rect r = update_rect(n->needFull, s, s->width, s->height);
        // Once a size change has made the window's surface stale, SDL
        // refuses this and changes nothing: the memory lent is still there
        // to take the pixels back from.
        if (SDL_UpdateWindowSurfaceRects(n->window, &r, 1) == 0) {
            MarkPresented(n, s);
            return true;
        }
        s->Unlend();
        n->needFull = true;
    }
    SDL_Surface* ws = SDL_GetWindowSurface(n->window);
    if (ws == NULL)
        return false;
    if (n->surfaceWidth != ws->w || n->surfaceHeight != ws->h) {
        n->surfaceWidth = ws->w;
        n->surfaceHeight = ws->h;
        n->needFull = true;
    }
    if (!n->needFull && !s->IsDirty())
        return false;
    const uint32 format = ws->format->format;
    const bool sameLayout = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    if (sameLayout && !SDL_MUSTLOCK(ws) && ws->w == s->width && ws->h == s->height &&
        ws->pitch >= s->width * 4) {
        s->Lend(ws->pixels, ws->pitch);
        SDL_Rect all{0, 0, ws->w, ws->h};
        MarkPresented(n, s);
        SDL_UpdateWindowSurfaceRects(n->window, &all, 1);
        return true;
    }
    SDL_Rect r = update_rect(n->needFull, s, ws->w, ws->h);
    // X11 refuses an update that reaches past the surface.
    r.w = std::min(r.x + r.w, ws->w) - r.x;
    r.h = std::min(r.y + r.h, ws->h) - r.y;
    if (r.w <= 0 || r.h <= 0) {
        MarkPresented(n, s);
        return false;
    }
    if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0)
        return false;
    if (n->needFull && (ws->w > s->width || ws->h > s->height))
        SDL_FillRect(ws, NULL, SDL_MapRGB(ws->format, 216, 216, 216));
    int32 w = std::min<int32>(r.x + r.w, std::min(s->width, ws->w)) - r.x;
    int32 h = std::min<int32>(r.y + r.h, std::min(s->height, ws->h)) - r.y;
    if (w > 0 && h > 0) {
        const int32 bpr = s->BytesPerRow();
        const uint8* from = (const uint8*)s->Bits() + (size_t)r.y * bpr + (size_t)r.x * 4;
        uint8* to = (uint8*)ws->pixels + (size_t)r.y * ws->pitch + (size_t)r.x * 4;
        if (sameLayout) {
            for (int32 y = 0; y < h; y++)
                memcpy(to + (size_t)y * ws->pitch, from + (size_t)y * bpr, (size_t)w * 4);
        } else {
            SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, from, bpr, format,
                              (uint8*)ws->pixels + (size_t)r.y * ws->pitch +
                                  (size_t)r.x * ws->format->BytesPerPixel,
                              ws->pitch);
        }
    }
    if (SDL_MUSTLOCK(ws))
        SDL_UnlockSurface(ws);
    MarkPresented(n, s);
    SDL_UpdateWindowSurfaceRects(n->window, &r, 1);
    return true;
}

bool SdlBackend::PresentOne(Native* n)
{
    if (!n->shown)
        return false;
    if (n->direct)
        return PresentDirect(n);
    if (n->renderer == NULL)
        return false;
    WindowSurface* s = n->surface.get();
    {
        std::lock_guard<std::mutex> g(s->lock);
        if (s->hold > 0)
            return false;
        if (n->texture == NULL || n->textureWidth != s->width || n->textureHeight != s->height) {
            if (n->texture != NULL)
                SDL_DestroyTexture(n->texture);
            n->texture = SDL_CreateTexture(n->renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, s->width, s->height);
            if (n->texture == NULL)
                return false;
            SDL_SetTextureBlendMode(n->texture, SDL_BLENDMODE_NONE);
            n->textureWidth = s->width;
            n->textureHeight = s->height;
            n->needFull = true;
        }
        if (!n->needFull && !s->IsDirty())
            return false;
        SDL_Rect r = update_rect(n->needFull, s, s->width, s->height);
        SDL_UpdateTexture(n->texture, &r,
                          (const uint8*)s->Bits() + (size_t)r.y * s->BytesPerRow() + r.x * 4,
                          s->BytesPerRow());
        MarkPresented(n, s);
    }
    SDL_SetRenderDrawColor(n->renderer, 216, 216, 216, 255);
    SDL_RenderClear(n->renderer);
    SDL_Rect dst{0, 0, n->textureWidth, n->textureHeight};
    SDL_RenderCopy(n->renderer, n->texture, NULL, &dst);
    SDL_RenderPresent(n->renderer);
    return true;
}

void SdlBackend::PresentAll(bool force)
{
    for (auto& it : fNatives) {
        if (force)
            it.second->needFull = true;
        PresentOne(it.second);
    }
}

void SdlBackend::SizeSeen(Native* n, int32 width, int32 height)
{
    if (width < 1 || height < 1)
        return; // not a size a window can have (seen while a window is made)
    for (size_t i = 0; i < n->pendingSizes.size(); i++) {
        if (n->pendingSizes[i].a == width && n->pendingSizes[i].b == height) {
            n->pendingSizes.erase(n->pendingSizes.begin(), n->pendingSizes.begin() + i + 1);
            break;
        }
    }
    // While requests are on their way, a size between them is one of their
    // steps: the last one's report, or its time-out, settles it.
    if (!n->pendingSizes.empty())
        return;
    int32 w, h;
    SDL_GetWindowSize(n->window, &w, &h);
    if (w < 1 || h < 1) {
        w = width;
        h = height;
    }
    if (n->restoreLimitsBy != 0 && !n->fullScreen && (w != fScreenWidth || h != fScreenHeight))
        Restored(n);
    if (n->restoreFixed && !n->fullScreen && w == n->before.width && h == n->before.height) {
        n->restoreFixed = false;
        n->knownWidth = w;
        n->knownHeight = h;
        SetResizable(n, false);
    }
    if (w == n->knownWidth && h == n->knownHeight)
        return;
    n->knownWidth = w;
    n->knownHeight = h;
    PostGeometry(n, false, true);
}

void SdlBackend::PositionSeen(Native* n, int32 x, int32 y)
{
    for (size_t i = 0; i < n->pendingMoves.size(); i++) {
        if (n->pendingMoves[i].a == x && n->pendingMoves[i].b == y) {
            n->pendingMoves.erase(n->pendingMoves.begin(), n->pendingMoves.begin() + i + 1);
            break;
        }
    }
    if (!n->pendingMoves.empty())
        return;
    int32 cx, cy;
    SDL_GetWindowPosition(n->window, &cx, &cy);
    if (cx == n->knownX && cy == n->knownY)
        return;
    n->knownX = cx;
    n->knownY = cy;
    PostGeometry(n, true, false);
}

void SdlBackend::Restored(Native* n)
{
    n->restoreLimitsBy = 0;
    ApplyLimits(n);
    if (!n->moveAfterRestore)
        return;
    n->moveAfterRestore = false;
    int32 x = n->knownX, y = n->knownY;
    n->pendingMoves.push_back(Native::Request{x, y, SDL_GetTicks()});
    if (fXDisplay != nullptr && n->xwindow != 0 && x11::has_window_manager(fXDisplay))
        x11::move_content(fXDisplay, n->xwindow, x, y);
    else
        SDL_SetWindowPosition(n->window, x, y);
}

void SdlBackend::ExpireRequests()
{
    uint32 now = SDL_GetTicks();
    for (auto& it : fNatives) {
        Native* n = it.second;
        if (!n->pendingSizes.empty() && now - n->pendingSizes.front().ticks > kRequestTimeoutMs) {
            // A window manager may change a request or ignore it (and a
            // size the window already had gets no report at all).
            n->pendingSizes.clear();
            int32 w, h;
            SDL_GetWindowSize(n->window, &w, &h);
            SizeSeen(n, w, h);
        }
        if (n->restoreLimitsBy != 0 && !n->fullScreen && SDL_TICKS_PASSED(now, n->restoreLimitsBy))
            Restored(n);
        if (!n->pendingMoves.empty() && now - n->pendingMoves.front().ticks > kRequestTimeoutMs) {
            n->pendingMoves.clear();
            int32 x, y;
            SDL_GetWindowPosition(n->window, &x, &y);
            PositionSeen(n, x, y);
        }
    }
}

void SdlBackend::SetActive(Native* n)
{
    int32 id = n != NULL ? n->id : 0;
    if (id == fActive)
        return;
    auto tell = [](Native* w, bool active) {
        BMessage m;
        make_activated(active, &m);
        w->target.SendMessage(&m);
    };
    auto old = fNatives.find(fActive);
    if (old != fNatives.end())
        tell(old->second, false);
    fActive = id;
    if (n != NULL)
        tell(n, true);
}

SdlBackend::Native* SdlBackend::FindByWindowId(uint32 sdlId)
{
    for (auto& it : fNatives)
        if (it.second->window != NULL && SDL_GetWindowID(it.second->window) == sdlId)
            return it.second;
    return NULL;
}

void SdlBackend::HandleEvent(const void* event)
{
    const SDL_Event& e = *(const SDL_Event*)event;
    auto post = [](Native* n, BMessage* m) { n->target.SendMessage(m); };
    auto mouse = [&](Native* n, uint32 what, int32 x, int32 y, uint32 buttons, int32 clicks) {
        MouseInput in;
        in.what = what;
        in.where = BPoint((float)x, (float)y);
        in.screenWhere = BPoint((float)(x + n->knownX), (float)(y + n->knownY));
        in.buttons = buttons;
        in.modifiers = sdl_modifiers();
        in.clicks = clicks;
        BMessage m;
        make_mouse(in, &m);
        post(n, &m);
    };
    auto key = [&](Native* n, uint32 what, const char* bytes, int32 code, uint32 without = 0) {
        KeyInput in;
        in.what = what;
        in.bytes = bytes;
        in.key = code;
        in.modifiers = sdl_modifiers() & ~without;
        BMessage m;
        make_key(in, &m);
        post(n, &m);
    };

    switch (e.type) {
    case SDL_MOUSEMOTION: {
        Native* n = FindByWindowId(e.motion.windowID);
        if (n != NULL)
            mouse(n, B_MOUSE_MOVED, e.motion.x, e.motion.y, sdl_buttons(e.motion.state), 0);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Native* n = FindByWindowId(e.button.windowID);
        uint32 b = sdl_button(e.button.button);
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            fButtons |= b;
            // As a window manager would on a click; pop-ups and windows that
            // avoid the focus are left alone.
            if (n != NULL && fFocus.Clicked(n->id, n->wanted.intent) == n->id)
                GiveKeyboard(n->id);
        } else {
            fButtons &= ~b;
        }
        if (n != NULL && b != 0)
            mouse(n, e.type == SDL_MOUSEBUTTONDOWN ? B_MOUSE_DOWN : B_MOUSE_UP, e.button.x,
                  e.button.y, fButtons, e.button.clicks);
        break;
    }
    case SDL_MOUSEWHEEL: {
        Native* n = FindByWindowId(e.wheel.windowID);
        if (n == NULL)
            break;
        BMessage m;
        make_wheel((float)e.wheel.x, (float)-e.wheel.y, &m);
        post(n, &m);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Native* n = FindByWindowId(e.key.windowID);
        if (n == NULL)
            break;
        int32 function;
        int32 c = special_key(e.key.keysym.sym, &function);
        uint32 what = e.type == SDL_KEYDOWN ? B_KEY_DOWN : B_KEY_UP;
        int32 code = function != 0 ? function : (int32)e.key.keysym.scancode;
        if (c != 0) {
            char bytes[2] = {(char)c, 0};
            key(n, what, bytes, code);
            break;
        }
        SDL_Keycode sym = e.key.keysym.sym;
        uint16 mod = e.key.keysym.mod;
        if (what == B_KEY_DOWN)
            fLastKey = (int32)sym;
        bool printable = sym >= 32 && sym < 127;
        // Text comes as SDL_TEXTINPUT, except with Ctrl or Alt (shortcuts)
        // and for releases.
        bool chord = (mod & (KMOD_CTRL | KMOD_ALT)) != 0;
        if (printable && chord && what == B_KEY_DOWN && (mod & KMOD_CTRL) == 0) {
            // AltGr: the text SDL has queued behind this press is the
            // key's, not a shortcut (its letter might open a menu).
            SDL_Event next;
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1 &&
                alt_composed_text((int32)sym, next.text.text, (mod & KMOD_LALT) != 0,
                                  (mod & KMOD_RALT) != 0))
                break;
        }
        if (printable && (chord || what == B_KEY_UP)) {
            char bytes[2] = {(char)sym, 0};
            key(n, what, bytes, code);
        }
        break;
    }
    case SDL_TEXTINPUT: {
        Native* n = FindByWindowId(e.text.windowID);
        SDL_Keymod mod = SDL_GetModState();
        if (n == NULL || (mod & KMOD_CTRL))
            break;
        // With Alt the key went as a shortcut, unless AltGr composed the
        // text: that is typed, as text without Alt.
        if ((mod & KMOD_ALT) && !alt_composed_text(fLastKey, e.text.text, (mod & KMOD_LALT) != 0,
                                                    (mod & KMOD_RALT) != 0))
            break;
        SDL_Keycode sym = (SDL_Keycode)(uint8)e.text.text[0];
        key(n, B_KEY_DOWN, e.text.text, (int32)SDL_GetScancodeFromKey(sym),
            B_OPTION_KEY | B_LEFT_OPTION_KEY | B_RIGHT_OPTION_KEY);
        break;
    }
    case SDL_DROPFILE:
    case SDL_DROPTEXT: {
        Native* n = FindByWindowId(e.drop.windowID);
        if (n == NULL && !fNatives.empty())
            n = fNatives.begin()->second;
        if (e.drop.file != NULL) {
            if (n != NULL) {
                std::string url =
                    e.type == SDL_DROPFILE ? file_url(e.drop.file) : std::string(e.drop.file);
                int mx = 0, my = 0;
                SDL_GetGlobalMouseState(&mx, &my);
                BMessage m;
                make_url_drop(url, BPoint((float)mx, (float)my), &m);
                post(n, &m);
            }
            SDL_free(e.drop.file);
        }
        break;
    }
    case SDL_WINDOWEVENT: {
        Native* n = FindByWindowId(e.window.windowID);
        if (n == NULL)
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            n->needFull = true;
            SizeSeen(n, e.window.data1, e.window.data2);
            break;
        case SDL_WINDOWEVENT_MOVED:
            // A window not shown has no place on the screen: what SDL says
            // of it then (while a window manager takes it in or lets it go)
            // is relative to a frame, not the window's place.
            if (n->shown)
                PositionSeen(n, e.window.data1, e.window.data2);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            n->target.SendMessage(B_QUIT_REQUESTED);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
            bool minimize = e.window.event == SDL_WINDOWEVENT_MINIMIZED;
            if (minimize == n->minimized)
                break;
            n->minimized = minimize;
            BMessage m;
            make_minimized(minimize, true, &m);
            post(n, &m);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            fFocus.Focused(n->id, n->wanted.intent);
            SetActive(n);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (fActive == n->id)
                SetActive(NULL);
            break;
        case SDL_WINDOWEVENT_LEAVE: {
            // A move far outside lets the window tell its views they were left.
            if (fButtons == 0)
                mouse(n, B_MOUSE_MOVED, -100000, -100000, 0, 0);
            break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
            n->needFull = true;
            PresentOne(n);
            break;
        }
        break;
    }
    }
}

} // namespace kit
