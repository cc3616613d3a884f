// Decodes a body sent with Transfer-Encoding: chunked (RFC 9112 section 7.1):
// hex sizes in either case, chunk extensions and trailers passed over.
// It is fed whatever bytes arrived and says how many of them were its own,
// so the bytes after the last chunk stay with the connection.
#pragma once

#include <functional>

#include <String.h>
#include <SupportDefs.h>

class ChunkedDecoder
{
public:
    // Body bytes go to output as they are decoded; output returns false to stop.
    typedef std::function<bool(const char* data, size_t length)> Output;

    // The bytes of data taken; fewer than length only when the body ended
    // (Done) or the coding broke (Failed) within them.
    size_t Feed(const char* data, size_t length, const Output& output);

    bool Done() const { return fState == kDone; }
    bool Failed() const { return fState == kFailed; }
    const char* Error() const { return fError; }
    int64 Decoded() const { return fDecoded; }

    // A size line (extensions included) or trailer block longer than these
    // is not a chunked body.
    static const size_t kMaxLineBytes = 4096;
    static const size_t kMaxTrailerBytes = 64 * 1024;

private:
    enum State {
        kSize,      // hex digits of a chunk size
        kExtension, // after the size up to the line's end
        kSizeLf,    // a CR was seen at the end of the size line
        kData,
        kDataCr, // the CRLF after a chunk's data
        kDataLf,
        kTrailer, // trailer lines, up to an empty one
        kDone,
        kFailed,
    };
    size_t Fail(const char* why, size_t taken);

    State fState = kSize;
    int fDigits = 0;
    uint64 fChunkLeft = 0;
    size_t fLineBytes = 0;
    size_t fTrailerBytes = 0;
    size_t fTrailerLineBytes = 0; // of the trailer line being read
    bool fLastChunk = false;
    int64 fDecoded = 0;
    const char* fError = "";
};
