#include "URL.h"

#include <cctype>
#include <cstdlib>

#include "HexDigit.h"

namespace
{

// Where the host part of text begins (after "://", or 0) and ends (the
// first "/" after that, or the end).
void HostPart(const BString& text, int32* start, int32* end)
{
    int32 scheme = text.FindFirst("://");
    *start = scheme >= 0 ? scheme + 3 : 0;
    int32 slash = text.FindFirst('/', *start);
    *end = slash >= 0 ? slash : text.Length();
}

// The last "@" of the host part: a password may hold a plain "@".
int32 LastAt(const BString& text, int32 start, int32 end)
{
    for (int32 i = end - 1; i >= start; i--) {
        if (text[i] == '@')
            return i;
    }
    return -1;
}

} // namespace

BString URL::PercentDecode(const BString& text)
{
    BString out;
    for (int32 i = 0; i < text.Length(); i++) {
        if (text[i] == '%' && i + 2 < text.Length()) {
            int high = HexDigit(text[i + 1]);
            int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out << (char)(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out << text[i];
    }
    return out;
}

BString URL::HostForUri(const BString& host)
{
    if (host.FindFirst(':') < 0)
        return host;
    BString bracketed("[");
    bracketed << host << "]";
    return bracketed;
}

BString URL::WithoutPassword(const BString& text)
{
    int32 start, end;
    HostPart(text, &start, &end);
    int32 at = LastAt(text, start, end);
    if (at < 0)
        return text;
    int32 colon = text.FindFirst(':', start);
    if (colon < 0 || colon > at)
        return text;
    BString out(text.String(), colon);
    out << (text.String() + at);
    return out;
}

URL::URL(const BString& text) : protocol(text), hasPassword(false), port(0)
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
    if (slash >= 0) {
        host.CopyInto(path, slash, host.Length() - slash);
        host.Truncate(slash);
    }

    int32 at = LastAt(host, 0, host.Length());
    if (at >= 0) {
        BString userInfo(host.String(), at);
        host.Remove(0, at + 1);
        int32 colon = userInfo.FindFirst(':');
        if (colon >= 0) {
            hasPassword = true;
            password = PercentDecode(BString(userInfo.String() + colon + 1));
            userInfo.Truncate(colon);
        }
        user = PercentDecode(userInfo);
    }

    if (slash < 0)
        return;

    // An IPv6 literal: the address inside the brackets, the port after them.
    if (host.Length() > 0 && host[0] == '[') {
        int32 close = host.FindFirst(']');
        if (close > 0) {
            BString rest(host.String() + close + 1);
            host.Truncate(close);
            host.Remove(0, 1);
            if (rest.Length() > 0 && rest[0] == ':')
                port = (uint16)(unsigned long)strtol(rest.String() + 1, NULL, 10);
            return;
        }
    }

    // Only the host part is searched, so a ":" in the query does not count.
    int32 colon = host.FindFirst(':');
    if (colon >= 0) {
        // strtol's reading (blanks, sign, stop at a non-digit), kept in 16 bits.
        port = (uint16)(unsigned long)strtol(host.String() + colon + 1, NULL, 10);
        host.Truncate(colon);
    }
}
