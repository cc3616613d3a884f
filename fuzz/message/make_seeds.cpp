// Writes the seed corpus of fuzz_message: a few flattened messages.
// How to build and run it: see README in this folder.
#include <cstdio>
#include <string>
#include <vector>

#include <Message.h>

// Builds messages in memory, flattens each one and writes it to its own file in the folder given
// as first argument, or in the current folder without one. Between them the seeds hold scalars,
// repeated names, strings, raw data and messages inside messages. A file that can't be opened is
// reported and skipped, so the seeds after it are still tried.
static void Write(const std::string& dir, const char* name, const BMessage& m)
{
    std::vector<char> bytes(m.FlattenedSize());
    m.Flatten(bytes.data(), bytes.size());
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        perror(path.c_str());
        return;
    }
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    Write(dir, "empty", BMessage('none'));

    BMessage scalars('scal');
    scalars.AddInt8("i8", -1);
    scalars.AddInt16("i16", 300);
    scalars.AddInt32("i32", 70000);
    // A second value under the same name and type, so this field holds two items.
    scalars.AddInt32("i32", -5);
    scalars.AddInt64("i64", 1LL << 40);
    scalars.AddFloat("f", 0.5f);
    scalars.AddDouble("d", 3.25);
    scalars.AddBool("b", false);
    scalars.AddPointer("ptr", nullptr);
    Write(dir, "scalars", scalars);

    BMessage text('text');
    text.AddString("url", "http://example.com/cam.jpg");
    text.AddString("url", "");
    entry_ref ref("/home/user/frames/cam-1.jpg");
    text.AddRef("refs", &ref);
    text.AddPoint("where", BPoint(10, 20));
    text.AddRect("frame", BRect(0, 0, 319, 239));
    const unsigned char raw[] = {1, 2, 3, 0, 255};
    text.AddData("raw", B_RAW_TYPE, raw, sizeof(raw));
    Write(dir, "text", text);

    BMessage settings('QVst');
    BMessage proxy('prox');
    proxy.AddString("proxy:host", "proxy.local");
    proxy.AddInt32("proxy:port", 3128);
    BMessage deeper('deep');
    // Two levels deep: the message under "nested" itself holds one, and "nested" gets a plain
    // second item below.
    deeper.AddMessage("proxy", &proxy);
    settings.AddMessage("nested", &deeper);
    settings.AddMessage("nested", &proxy);
    settings.AddBool("save:enabled", true);
    Write(dir, "nested", settings);
    return 0;
}
