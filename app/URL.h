// The parts of a URL text: protocol, user and password, host, port and path.
#pragma once

#include <String.h>
#include <SupportDefs.h>

class URL
{
public:
    // A text that does not fit gives empty parts; the caller tests them.
    URL(const BString& text);

    BString protocol; // before the first "://"; empty without one
    BString user;     // before the last "@" of the host part, percent-decoded
    BString password; // after the user's first ":", percent-decoded
    bool hasPassword; // a ":" followed the user (the password may be empty)
    BString host;     // without the port; an IPv6 literal without its brackets
    uint16 port;      // 0 when the text gives none
    BString path;     // from the first "/" after the host, query included

    // The text with the password (and its ":") taken out of the user part,
    // everything else as given: what the program shows and names files by.
    static BString WithoutPassword(const BString& text);
    // host as it goes into a Host header or a URI: an IPv6 literal in brackets.
    static BString HostForUri(const BString& host);
    // "%XY" to its byte; other bytes as they are.
    static BString PercentDecode(const BString& text);
};
