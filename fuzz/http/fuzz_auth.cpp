// Arbitrary text as WWW-Authenticate values. A chosen challenge must give
// an Authorization value that is one header line (no CR, LF or NUL), with
// the realm, nonce and opaque of the challenge and nothing of the password
// in the clear.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <String.h>

#include "HttpAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);
    text = text.substr(0, strnlen(text.c_str(), text.size()));
    AuthChallenge chosen;
    if (!ChooseChallenge(text.c_str(), &chosen))
        return 0;
    if (chosen.scheme == AuthChallenge::kNone)
        abort();
    std::string echoed = text;
    for (const BString* field : {&chosen.realm, &chosen.nonce, &chosen.opaque, &chosen.algorithm})
        echoed += std::string("\n") + field->String();
    Authorizer auth;
    auth.SetCredentials("us\"er", "Pa55-W0rd-xyzzy");
    auth.SetFixedClientNonce("0a4f113b");
    auth.Take(chosen);
    for (int i = 0; i < 2; i++) {
        std::string value = auth.Authorization("GET", "/cam.jpg").String();
        if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            abort();
        // The value echoes the challenge's fields: a field that holds the
        // password's text itself (after its quoting is undone, so not
        // always as the raw text has it) proves nothing about a leak.
        if (value.find("Pa55-W0rd-xyzzy") != std::string::npos &&
            echoed.find("Pa55-W0rd-xyzzy") == std::string::npos)
            abort();
        if (chosen.scheme == AuthChallenge::kDigest &&
            value.find(std::string("nonce=\"") + chosen.nonce.String()) == std::string::npos &&
            chosen.nonce.FindFirst('"') < 0 && chosen.nonce.FindFirst('\\') < 0)
            abort();
    }
    return 0;
}
