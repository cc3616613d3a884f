// A desktop notification (the freedesktop Notifications interface) over
// the session D-Bus, with sd-bus.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

class BBitmap;

struct NotifyImage {
    // Either a file (the saved frame), or pixels: RGB, 8 bits each, rows of
    // rowStride bytes.
    std::string path;
    int32 width = 0;
    int32 height = 0;
    int32 rowStride = 0;
    std::vector<uint8> rgb;
};

// A picture of at most maxSide pixels on its longer side, for a frame that
// was not saved. A B_RGB32 bitmap; an empty image for anything else.
NotifyImage MakeThumbnail(const BBitmap* frame, int32 maxSide = 128);

class DesktopNotify
{
public:
    // Sends one notification from app ("Quorvel") with summary, body and
    // image (none when empty); waits at most timeout for the server's
    // answer. B_OK with *id the server's number, or an error with the
    // reason in *why ("no session bus: ...", the server's error).
    static status_t Send(const char* app, const char* summary, const char* body,
                         const NotifyImage& image, bigtime_t timeout, uint32* id, std::string* why);
};
