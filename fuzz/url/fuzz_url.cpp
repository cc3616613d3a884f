// Arbitrary text through the URL splitter. The parts must fit together:
// no "/" in the host, a path that is empty or starts with "/", no "://" in
// the protocol, and the parts never longer than the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <String.h>

#include "URL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The program's texts come from a text field or the settings: no NUL.
    size_t length = strnlen((const char*)data, size);
    BString text((const char*)data, (int32)length);
    URL url(text);

    if (url.host.FindFirst('/') >= 0)
        abort();
    if (url.path.Length() > 0 && url.path.String()[0] != '/')
        abort();
    if (url.protocol.FindFirst("://") >= 0)
        abort();
    if (url.protocol.Length() + url.host.Length() + url.path.Length() > text.Length())
        abort();
    // The path is the tail of the text, as given.
    if (url.path.Length() > 0 &&
        strcmp(text.String() + text.Length() - url.path.Length(), url.path.String()) != 0)
        abort();
    // A port is only read from a host that had one.
    if (url.port != 0 && url.path.Length() == 0)
        abort();
    return 0;
}
