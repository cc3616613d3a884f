// The settings store on an arbitrary file: it reads it (or keeps a damaged
// one aside), the program's defaults fill in, every name is read with
// every type, and what it writes reads back to the same values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <Message.h>

#include "Settings_.h"

namespace
{

// Checks that settings survive a round trip. Each input becomes the store's file in a private
// folder made once at start; one store reads it, takes the defaults, is read out in full and
// writes itself back, then a second store does the same from the written file and both sets of
// values must match. This table drives the reading and the comparing, and its order matters: the
// arrays in Values have 20 slots to match it, and index 1 must stay "url".
const char* const kNames[] = {"winpos",           "url",
                              "updatetime",       "refvalue",
                              "scalevalue",       "playalarm:enable",
                              "save:enable",      "save:savepath",
                              "selectrect",       "urlhistory",
                              "runfile:enable",   "runfile:filename",
                              "proxy:enable",     "proxy:host",
                              "proxy:port",       "alarm:quiettime",
                              "alarm:upperlimit", "notify:enable",
                              "config:winpos",    ""};

std::string gFolder;

// Both stores must get the same defaults, or a name missing from the file could read differently
// the second time.
void RegisterDefaults(vesk::Settings& s)
{
    s.SetDefaultPoint("winpos", BPoint(10, 40));
    s.SetDefaultString("url", "http://127.0.0.1/cam.jpg");
    s.SetDefaultInt64("updatetime", 300000000);
    s.SetDefaultFloat("refvalue", 0.5f);
    s.SetDefaultFloat("scalevalue", 1.0f);
    s.SetDefaultBool("save:enable", false);
    s.SetDefaultRect("selectrect", BRect(0, 0, -1, -1));
    s.SetDefaultMessage("urlhistory", BMessage('urls'));
    s.SetDefaultInt32("proxy:port", 8080);
    s.SetDefaultInt64("alarm:quiettime", 0);
    s.SetDefaultFloat("alarm:upperlimit", 0);
}

// NaN is unequal to itself, so a plain comparison would report a NaN that came back intact as a
// change.
bool SameFloat(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

struct Values {
    BRect rect[20];
    BPoint point[20];
    bool b[20];
    float f[20];
    int64 i64[20];
    int32 i32[20];
    std::string text[20];
    BMessage message[20];
};

// Every getter is tried on every name, whatever type the file or the default gives it: "url" is
// also read as a rectangle, for instance.
void ReadAll(const vesk::Settings& s, Values* v)
{
    for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); i++) {
        const char* n = kNames[i];
        v->rect[i] = s.GetRect(n);
        v->point[i] = s.GetPoint(n);
        v->b[i] = s.GetBool(n);
        v->f[i] = s.GetFloat(n);
        v->i64[i] = s.GetInt64(n);
        v->i32[i] = s.GetInt32(n);
        v->text[i] = s.GetString(n);
        v->message[i] = s.GetMessage(n);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In memory where there is such a folder: every input is written and
    // synced twice.
    char shm[] = "/dev/shm/fuzz-settings-XXXXXX";
    char tmp[] = "/tmp/fuzz-settings-XXXXXX";
    const char* folder = mkdtemp(shm);
    gFolder = folder != NULL ? folder : mkdtemp(tmp);
    // Must come before the first store is made, so that it looks for its file in this folder and
    // not in the user's own settings.
    setenv("XDG_CONFIG_HOME", gFolder.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = gFolder + "/Quorvel-fuzz";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == NULL)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);

    Values first, second;
    {
        vesk::Settings s("Quorvel-fuzz", true);
        RegisterDefaults(s);
        ReadAll(s, &first);
        s.SetString("url", "http://127.0.0.1/other.jpg");
        // Puts back the value just read, so the url comparison below still holds after the change.
        s.SetString("url", first.text[1].c_str());
        if (s.Write() != B_OK)
            abort();
    }
    {
        vesk::Settings s("Quorvel-fuzz", false);
        RegisterDefaults(s);
        ReadAll(s, &second);
    }
    for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); i++) {
        const BRect &a = first.rect[i], &b = second.rect[i];
        if (!SameFloat(a.left, b.left) || !SameFloat(a.top, b.top) ||
            !SameFloat(a.right, b.right) || !SameFloat(a.bottom, b.bottom))
            abort();
        if (!SameFloat(first.point[i].x, second.point[i].x) ||
            !SameFloat(first.point[i].y, second.point[i].y))
            abort();
        // Messages are compared only by their what code and their number of names, not by the
        // contents of their fields.
        if (first.b[i] != second.b[i] || !SameFloat(first.f[i], second.f[i]) ||
            first.i64[i] != second.i64[i] || first.i32[i] != second.i32[i] ||
            first.text[i] != second.text[i] || first.message[i].what != second.message[i].what ||
            first.message[i].CountNames(B_ANY_TYPE) != second.message[i].CountNames(B_ANY_TYPE))
            abort();
    }
    // Removes a damaged file kept aside, so that it doesn't carry over into the next input; when
    // there is none the call just fails.
    unlink((path + ".damaged").c_str());
    return 0;
}
