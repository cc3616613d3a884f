#include "URL.h"

#include <cstdlib>

URL::URL(const BString& text) : protocol(text), port(0)
{
    int32 scheme = protocol.FindFirst("://");
    if (scheme >= 0) {
        protocol.CopyInto(host, scheme + 3, protocol.Length() - scheme - 3);
        protocol.Truncate(scheme);
    } else {
        host = protocol;
        protocol = "";
    }

    int32 slash = host.FindFirst('/');
    if (slash < 0)
        return;
    host.CopyInto(path, slash, host.Length() - slash);
    host.Truncate(slash);

    // Only the host part is searched, so a ":" in the query does not count.
    int32 colon = host.FindFirst(':');
    if (colon >= 0) {
        // strtol's reading (blanks, sign, stop at a non-digit), kept in 16 bits.
        port = (uint16)(unsigned long)strtol(host.String() + colon + 1, NULL, 10);
        host.Truncate(colon);
    }
}
