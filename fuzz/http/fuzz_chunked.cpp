// Arbitrary bytes as a chunked body, fed in pieces whose sizes the first
// byte chooses. The decoder must never give more bytes than it took, never
// take bytes after the body's end, and say the same whatever the pieces.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ChunkedDecoder.h"

namespace
{

struct Result {
    std::string body;
    bool done;
    bool failed;
    size_t taken;
};

Result Decode(const uint8_t* data, size_t size, size_t piece)
{
    ChunkedDecoder decoder;
    Result r;
    r.taken = 0;
    for (size_t at = 0; at < size && !decoder.Done() && !decoder.Failed(); at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        size_t taken = decoder.Feed((const char*)data + at, n, [&](const char* d, size_t s) {
            r.body.append(d, s);
            return true;
        });
        if (taken > n)
            abort();
        r.taken += taken;
        if (taken < n && !decoder.Done() && !decoder.Failed())
            abort(); // it stops early only at the end or on a fault
    }
    r.done = decoder.Done();
    r.failed = decoder.Failed();
    if ((int64_t)r.body.size() != decoder.Decoded() || r.body.size() > r.taken)
        abort();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t piece = data[0] % 16 + 1;
    Result whole = Decode(data + 1, size - 1, size);
    Result pieces = Decode(data + 1, size - 1, piece);
    if (whole.done != pieces.done || whole.failed != pieces.failed)
        abort();
    if (whole.done && (whole.body != pieces.body || whole.taken != pieces.taken))
        abort();
    return 0;
}
