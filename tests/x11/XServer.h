// A private X server for one test (Xvfb, optionally with openbox as the
// window manager), and what the test reads back of its windows with plain
// Xlib, kept apart from the kit's headers (Xlib's names would clash).
#pragma once

#include <string>
#include <sys/types.h>

class XServer
{
public:
    ~XServer() { Stop(); }
    // Starts Xvfb with a screen of that size (and openbox, waiting until it
    // manages the screen); sets DISPLAY. False with a reason on failure.
    bool Start(int width, int height, bool windowManager, std::string* reason);
    void Stop();
    // Starts or stops the window manager on the running server.
    bool StartWindowManager(std::string* reason);
    void StopWindowManager();

private:
    pid_t fServer = -1;
    pid_t fManager = -1;
};

struct ShownGeometry {
    int x = 0, y = 0, width = 0, height = 0; // the content, in screen coordinates
    int frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0; // with the window manager's frame
    bool viewable = false;
};

// The top-level window whose WM_NAME (or _NET_WM_NAME) is `title`; false
// when there is none (yet).
bool x_window_geometry(const std::string& title, ShownGeometry* geometry);
// Whether its _NET_WM_STATE holds the atom named `state`.
bool x_window_has_state(const std::string& title, const char* state);
// The title of the window named in its WM_TRANSIENT_FOR ("" for none).
std::string x_transient_for_title(const std::string& title);
// The atom name of its _NET_WM_WINDOW_TYPE ("" for none).
std::string x_window_type(const std::string& title);
// The title of the topmost shown top-level window (or of the client in a
// window manager's frame) that covers screen point x, y ("" for none).
std::string x_top_title_at(int x, int y);
// The sizes of the pictures in its _NET_WM_ICON ("16x16 32x32", "" for none).
std::string x_icon_sizes(const std::string& title);
