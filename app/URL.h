// The parts of a URL text: protocol, host, port and path.
#pragma once

#include <String.h>
#include <SupportDefs.h>

class URL
{
public:
    // A text that does not fit gives empty parts; the caller tests them.
    URL(const BString& text);

    BString protocol; // before the first "://"; empty without one
    BString host;     // without the port
    uint16 port;      // 0 when the text gives none
    BString path;     // from the first "/" after the host, query included
};
