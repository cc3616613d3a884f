#include "ScaleFactor.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <AppIdentity.h>

#include "DisplayBackend.h"

namespace kit
{

namespace
{

std::mutex gLock;
float gScale = 0; // 0: not read yet

// A positive number filling the whole text, or 0.
float number(const char* text)
{
    if (text == NULL)
        return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    char* end = NULL;
    double v = strtod(text, &end);
    if (end == text)
        return 0;
    while (*end == ' ' || *end == '\t' || *end == '\r')
        end++;
    if (*end != '\0' || !(v > 0) || v > 1000)
        return 0;
    return (float)v;
}

float clamp(float v)
{
    return v < 0.5f ? 0.5f : v > 4.0f ? 4.0f : v;
}

// The value of "Xft.dpi" in a resource database text, or 0.
float xft_dpi(const char* resources)
{
    if (resources == NULL)
        return 0;
    const char* line = resources;
    while (*line != '\0') {
        const char* next = strchr(line, '\n');
        std::string text = next != NULL ? std::string(line, next - line) : std::string(line);
        const char* p = text.c_str();
        while (*p == ' ' || *p == '\t')
            p++;
        // "Xft.dpi" or "*dpi"-like loose bindings are not ours to read.
        if (strncmp(p, "Xft.dpi", 7) == 0) {
            p += 7;
            while (*p == ' ' || *p == '\t')
                p++;
            if (*p == ':')
                return number(p + 1);
        }
        if (next == NULL)
            break;
        line = next + 1;
    }
    return 0;
}

float read_scale()
{
    const char* qv = app_getenv("SCALE");
    bool headless = display_is_headless();
    std::string resources;
    bool haveResources = false;
    if (number(qv) == 0 && !headless) {
        // A connection of its own: this may run in any thread, before or
        // after the display thread has opened its own.
        if (Display* d = XOpenDisplay(NULL)) {
            if (const char* r = XResourceManagerString(d)) {
                resources = r;
                haveResources = true;
            }
            XCloseDisplay(d);
        }
    }
    return scale_from(qv, headless, haveResources ? resources.c_str() : NULL,
                      getenv("GDK_SCALE"));
}

} // namespace

float scale_from(const char* qvScale, bool headless, const char* resources, const char* gdkScale)
{
    if (float v = number(qvScale))
        return clamp(v);
    if (headless)
        return 1.0f;
    if (float dpi = xft_dpi(resources))
        return clamp(dpi / 96.0f);
    float gdk = number(gdkScale);
    if (gdk >= 1)
        return clamp((float)(int)gdk); // GTK takes only whole numbers
    return 1.0f;
}

float scale_factor()
{
    std::lock_guard<std::mutex> g(gLock);
    if (gScale <= 0)
        gScale = read_scale();
    return gScale;
}

void set_scale_factor(float scale)
{
    std::lock_guard<std::mutex> g(gLock);
    gScale = scale > 0 ? clamp(scale) : 0;
}

} // namespace kit
