/*
 * Scales a video frame down to packed RGB and posts desktop notifications through the Notify call
 * on the user's session bus. Pixels and an optional file path travel in a NotifyImage; when a path
 * is set it wins and the pixels are not sent. Each send opens its own connection, builds the
 * message strictly in the order of Notify's arguments, blocks for the reply and closes again, so
 * nothing is kept between calls.
 */
#include "DesktopNotify.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <systemd/sd-bus.h>

#include <Bitmap.h>

namespace
{

// file:// URI of an absolute path, every byte outside the unreserved set
// and '/' escaped, so a name with spaces or '#' stays one file.
std::string FileUri(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, because a negative char would be invalid for isalnum and would index hex out of
    // range. A space (0x20) becomes %20, the byte 0xC3 becomes %C3.
    for (unsigned char c : path) {
        if (isalnum(c) || strchr("/-._~", c) != nullptr) {
            uri += (char)c;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

struct BusRef {
    sd_bus* bus = nullptr;
    ~BusRef()
    {
        if (bus != nullptr)
            sd_bus_flush_close_unref(bus);
    }
};

struct MessageRef {
    sd_bus_message* m = nullptr;
    // Unref accepts null, so a message that was never created needs no check.
    ~MessageRef() { sd_bus_message_unref(m); }
};

} // namespace

// Nearest-neighbour scaling that keeps the aspect ratio and never enlarges. An unusable frame or
// size gives the default image, whose empty rgb makes Send leave the picture out.
NotifyImage MakeThumbnail(const BBitmap* frame, int32 maxSide)
{
    NotifyImage image;
    if (frame == nullptr || !frame->IsValid() ||
        (frame->ColorSpace() != B_RGB32 && frame->ColorSpace() != B_RGBA32))
        return image;
    BRect b = frame->Bounds();
    // Bounds are inclusive: a 640 pixel wide frame has Width() 639.
    int32 w = (int32)std::lround(b.Width()) + 1, h = (int32)std::lround(b.Height()) + 1;
    if (w <= 0 || h <= 0 || maxSide <= 0)
        return image;
    int32 tw = w, th = h;
    if (w > maxSide || h > maxSide) {
        if (w >= h) {
            tw = maxSide;
            // 1920x1080 with maxSide 256 gives 256x144. Very flat frames would round to 0, hence
            // the minimum of 1.
            th = std::max<int32>(1, (int32)((int64)h * maxSide / w));
        } else {
            th = maxSide;
            tw = std::max<int32>(1, (int32)((int64)w * maxSide / h));
        }
    }
    image.width = tw;
    image.height = th;
    image.rowStride = tw * 3;
    image.rgb.resize((size_t)image.rowStride * th);
    const uint8* bits = (const uint8*)frame->Bits();
    int32 bpr = frame->BytesPerRow();
    for (int32 y = 0; y < th; y++) {
        // As y < th, the source row stays below h: with 1080 rows scaled to 144, row 143 reads row
        // 1072.
        const uint8* row = bits + (size_t)((int64)y * h / th) * bpr;
        uint8* out = &image.rgb[(size_t)y * image.rowStride];
        for (int32 x = 0; x < tw; x++) {
            const uint8* p = row + (size_t)((int64)x * w / tw) * 4; // B, G, R, A
            out[x * 3 + 0] = p[2];
            out[x * 3 + 1] = p[1];
            out[x * 3 + 2] = p[0];
        }
    }
    return image;
}

// On failure only why is written, on success only id.
status_t DesktopNotify::Send(const char* app, const char* summary, const char* body,
                             const NotifyImage& image, bigtime_t timeout, uint32* id,
                             std::string* why)
{
    auto fail = [why](const std::string& text, int r) {
        if (why != nullptr)
            *why = text;
        return r < 0 ? B_FROM_POSIX_ERROR(-r) : B_ERROR;
    };
    BusRef bus;
    int r = sd_bus_open_user(&bus.bus);
    if (r < 0)
        return fail(std::string("no session bus: ") + strerror(-r), r);

    // Declared after bus, so messages are released before the connection closes.
    MessageRef m;
    // From here the first negative r skips all later steps, and one check after the last append
    // reports it.
    r = sd_bus_message_new_method_call(bus.bus, &m.m, "org.freedesktop.Notifications",
                                       "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
    // expire_timeout)
    if (r >= 0)
        r = sd_bus_message_append(m.m, "susss", app, (uint32)0, "", summary, body);
    if (r >= 0)
        r = sd_bus_message_append(m.m, "as", 0);
    if (r >= 0)
        r = sd_bus_message_open_container(m.m, 'a', "{sv}");
    if (r >= 0)
        r = sd_bus_message_append(m.m, "{sv}", "urgency", "y", (uint8)1);
    if (r >= 0)
        r = sd_bus_message_append(m.m, "{sv}", "category", "s", "device");
    if (r >= 0 && !image.path.empty())
        r = sd_bus_message_append(m.m, "{sv}", "image-path", "s", FileUri(image.path).c_str());
    if (r >= 0 && image.path.empty() && !image.rgb.empty()) {
        r = sd_bus_message_open_container(m.m, 'e', "sv");
        if (r >= 0)
            r = sd_bus_message_append(m.m, "s", "image-data");
        if (r >= 0)
            r = sd_bus_message_open_container(m.m, 'v', "(iiibiiay)");
        if (r >= 0)
            r = sd_bus_message_open_container(m.m, 'r', "iiibiiay");
        if (r >= 0)
            r = sd_bus_message_append(m.m, "iiibii", image.width, image.height, image.rowStride, 0,
                                      8, 3);
        if (r >= 0)
            r = sd_bus_message_append_array(m.m, 'y', image.rgb.data(), image.rgb.size());
        // Closes the struct, the variant and the dictionary entry; the hints array itself stays
        // open until the next step.
        for (int i = 0; i < 3 && r >= 0; i++)
            r = sd_bus_message_close_container(m.m);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(m.m);
    // Leaves the display time to the notification server; timeout limits only the wait for the
    // reply.
    if (r >= 0)
        r = sd_bus_message_append(m.m, "i", (int32)-1);
    if (r < 0)
        return fail(std::string("cannot build the message: ") + strerror(-r), r);

    sd_bus_error error = SD_BUS_ERROR_NULL;
    MessageRef reply;
    // sd-bus takes 0 as its default timeout, so zero or less becomes 1 microsecond.
    r = sd_bus_call(bus.bus, m.m, (uint64_t)(timeout > 0 ? timeout : 1), &error, &reply.m);
    if (r < 0) {
        // Copied before the error is freed, since the message belongs to it.
        std::string text = error.message != nullptr ? error.message : strerror(-r);
        sd_bus_error_free(&error);
        return fail(text, r);
    }
    sd_bus_error_free(&error);
    uint32 number = 0;
    // An unreadable reply still counts as sent, with id 0.
    if (sd_bus_message_read(reply.m, "u", &number) < 0)
        number = 0;
    if (id != nullptr)
        *id = number;
    return B_OK;
}
