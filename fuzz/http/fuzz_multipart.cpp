// Arbitrary bytes as an MJPEG stream (multipart/x-mixed-replace) with the
// boundary "frame", in pieces whose sizes the first byte chooses. Parts stay
// within the cap, memory with them, and whole parts are the same whatever
// the pieces.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MultipartReader.h"

namespace
{

const int64_t kCap = 4096;

std::vector<std::string> Read(const uint8_t* data, size_t size, size_t piece, bool* failed)
{
    MultipartReader reader("frame", kCap);
    std::vector<std::string> parts;
    bool ok = true;
    for (size_t at = 0; at < size && ok; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        ok = reader.Feed((const char*)data + at, n);
        if (reader.PartReceived() > kCap)
            abort();
        std::string part;
        if (reader.TakeNewest(&part, NULL)) {
            if (part.empty() || (int64_t)part.size() > kCap)
                abort();
            parts.push_back(part);
        }
    }
    *failed = !ok;
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t piece = data[0] % 64 + 1;
    bool failedWhole, failedPieces;
    std::vector<std::string> whole = Read(data + 1, size - 1, size, &failedWhole);
    std::vector<std::string> pieces = Read(data + 1, size - 1, piece, &failedPieces);
    // Fed at once only the newest part is handed over: it is the last of
    // those seen piece by piece (unless a cap was reached at another point).
    if (!failedWhole && !failedPieces && !whole.empty() &&
        (pieces.empty() || pieces.back() != whole.back()))
        abort();
    return 0;
}
