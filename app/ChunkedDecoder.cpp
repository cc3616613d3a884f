/*
 * Takes a chunked body apart byte by byte, except for chunk data, which is passed on in runs. The
 * state lives in the fields, so the body may be cut anywhere between two calls of Feed. A chunk
 * goes through size, extension, line end, data and data end; a size of 0 leads to the trailer and
 * then to the end. After Fail or the end, further calls take nothing.
 */
#include "ChunkedDecoder.h"

#include "HexDigit.h"

size_t ChunkedDecoder::Fail(const char* why, size_t taken)
{
    fState = kFailed;
    fError = why;
    return taken;
}

size_t ChunkedDecoder::Feed(const char* data, size_t length, const Output& output)
{
    size_t i = 0;
    while (i < length) {
        char c = data[i];
        switch (fState) {
        case kSize: {
            int digit = HexDigit(c);
            if (digit >= 0) {
                // Sixteen hex digits would overflow; no body is that large.
                if (fChunkLeft >> 59 != 0)
                    return Fail("chunk size too large", i);
                // fChunkLeft is below 2^59 here, so the result stays below 2^63: 7 and fourteen
                // f's can take a sixteenth digit, 8 and fourteen zeros cannot.
                fChunkLeft = fChunkLeft * 16 + (uint64)digit;
                fDigits++;
                fLineBytes++;
                i++;
                break;
            }
            if (fDigits == 0)
                return Fail("chunk size missing", i);
            fState = kExtension;
            break; // the same byte again, as part of the rest of the line
        }
        case kExtension:
            // The digits are counted already, so fLineBytes is fDigits + 1 exactly at the first
            // byte after them: "5;x" goes on, "5x" fails.
            if (++fLineBytes > kMaxLineBytes)
                return Fail("chunk size line too long", i);
            i++;
            if (c == '\r') {
                fState = kSizeLf;
            } else if (c == '\n') {
                fState = kSizeLf;
                i--; // handled there as the line's end
            } else if (c != ';' && c != ' ' && c != '\t' && fLineBytes == (size_t)fDigits + 1) {
                // Right after the digits only white space or an extension.
                return Fail("junk after chunk size", i - 1);
            }
            break;
        case kSizeLf:
            if (c != '\n')
                return Fail("chunk size line without LF", i);
            i++;
            // The line counters start afresh for the next size line. fChunkLeft needs no reset,
            // since the data runs it down to 0.
            fLineBytes = 0;
            fDigits = 0;
            if (fChunkLeft == 0) {
                fLastChunk = true;
                fState = kTrailer;
                fTrailerLineBytes = 0;
            } else {
                fState = kData;
            }
            break;
        case kData: {
            size_t take = length - i;
            if ((uint64)take > fChunkLeft)
                take = (size_t)fChunkLeft;
            fChunkLeft -= take;
            fDecoded += (int64)take;
            bool go = output ? output(data + i, take) : true;
            i += take;
            // The bytes of the refused run still count as taken, since i has moved past them.
            if (!go)
                return Fail("stopped", i);
            if (fChunkLeft == 0)
                fState = kDataCr;
            break;
        }
        case kDataCr:
            if (c == '\n') {
                fState = kSize; // a bare LF, taken as a line end
                i++;
            } else if (c == '\r') {
                fState = kDataLf;
                i++;
            } else {
                return Fail("chunk data not followed by CRLF", i);
            }
            break;
        case kDataLf:
            if (c != '\n')
                return Fail("chunk data not followed by CRLF", i);
            fState = kSize;
            i++;
            break;
        case kTrailer:
            i++;
            if (++fTrailerBytes > kMaxTrailerBytes)
                return Fail("trailers too long", i - 1);
            if (c == '\n') {
                // A CR is not counted, so "\r\n" and a bare "\n" are both an empty line and end
                // the body.
                if (fTrailerLineBytes == 0) {
                    fState = kDone;
                    return i;
                }
                fTrailerLineBytes = 0;
            } else if (c != '\r') {
                fTrailerLineBytes++;
            }
            break;
        case kDone:
        case kFailed:
            return i;
        }
    }
    return i;
}
