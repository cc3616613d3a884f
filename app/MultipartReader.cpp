/*
 * Cuts a stream of multipart data, fed in pieces of any size, into its parts and keeps the newest
 * whole one for the caller. Feed runs a state machine: it looks for a delimiter line, reads the
 * headers and collects the body in fCurrent; Complete then moves that to fNewest and goes back to
 * looking. Unread bytes wait in fInput from fInputPos on, so a line or a delimiter may be split
 * between calls. A new part replaces one not yet fetched with TakeNewest. After a Fail, each later
 * Feed returns false.
 */
#include "MultipartReader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{

std::string Trimmed(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

} // namespace

bool MultipartReader::StreamBoundary(const char* contentType, BString* boundary)
{
    std::string type = contentType != NULL ? contentType : "";
    // Names are compared in lower case, but the value is cut from type, as a boundary's case
    // counts; both strings have the same offsets.
    std::string lower;
    for (char c : type)
        lower += (char)tolower((unsigned char)c);
    std::string media = Trimmed(lower.substr(0, lower.find(';')));
    if (media != "multipart/x-mixed-replace")
        return false;
    size_t at = 0;
    while ((at = lower.find(';', at)) != std::string::npos) {
        at++;
        size_t equals = lower.find('=', at);
        if (equals == std::string::npos)
            break;
        if (Trimmed(lower.substr(at, equals - at)) != "boundary")
            continue;
        // A quoted value may hold a semicolon: "a;b" gives a;b, while without the quotes the value
        // ends at a. If the closing quote is absent, the rest of the text is taken.
        std::string value = Trimmed(type.substr(equals + 1));
        if (!value.empty() && value[0] == '"') {
            size_t close = value.find('"', 1);
            value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else {
            value = Trimmed(value.substr(0, value.find(';')));
        }
        // It goes into a search of the stream only, but must be a line's text.
        if (value.empty() || value.size() > 200)
            return false;
        for (char c : value) {
            if ((unsigned char)c < 0x20 || c == 0x7f)
                return false;
        }
        boundary->SetTo(value.c_str());
        return true;
    }
    return false;
}

MultipartReader::MultipartReader(const BString& boundary, int64 maxPartBytes)
    : fBoundary(boundary.String()), fMaxPart(maxPartBytes)
{
}

bool MultipartReader::Fail(const char* why)
{
    // Feed never leaves kFailed, and the held input is dropped, since the place in the stream is
    // lost.
    fState = kFailed;
    fError = why;
    fInput.clear();
    fInputPos = 0;
    return false;
}

bool MultipartReader::TakeLine(std::string* line)
{
    size_t lf = fInput.find('\n', fInputPos);
    if (lf == std::string::npos)
        return false;
    line->assign(fInput, fInputPos, lf - fInputPos);
    if (!line->empty() && (*line)[line->size() - 1] == '\r')
        line->resize(line->size() - 1);
    fInputPos = lf + 1;
    return true;
}

// "--boundary" as the standard has it; cameras also send the boundary
// parameter itself when it already begins with "--".
bool MultipartReader::IsDelimiter(const std::string& text, bool* closing) const
{
    std::string line = text;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    for (const std::string& d : {"--" + fBoundary, fBoundary}) {
        // With the boundary xy only --xy can match; with --xy both ----xy and --xy do. The rest of
        // the line must be empty or --, so --xyz is no delimiter for xy.
        if (d.size() >= 2 && d.compare(0, 2, "--") == 0 && line.size() >= d.size() &&
            line.compare(0, d.size(), d) == 0) {
            std::string rest = line.substr(d.size());
            if (rest.empty() || rest == "--") {
                *closing = rest == "--";
                return true;
            }
        }
    }
    return false;
}

void MultipartReader::Header(const std::string& line)
{
    size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    std::string name = Trimmed(line.substr(0, colon));
    std::string value = Trimmed(line.substr(colon + 1));
    if (strcasecmp(name.c_str(), "Content-Length") == 0) {
        char* end = NULL;
        long long n = strtoll(value.c_str(), &end, 10);
        // Zero, a negative or no number counts as no length, and the body is then searched for the
        // next delimiter.
        fPartLength = end != value.c_str() && n > 0 ? (int64)n : -1;
    } else if (strcasecmp(name.c_str(), "Content-Type") == 0) {
        fPartType.SetTo(value.c_str());
    }
}

void MultipartReader::Complete()
{
    // An empty part is no frame.
    if (!fCurrent.empty()) {
        fNewest.swap(fCurrent);
        fNewestType = fPartType;
        fHaveNewest = true;
        fCompleted++;
    }
    fCurrent.clear();
    fState = kDelimiter;
    fJunkBytes = 0;
}

bool MultipartReader::TakeNewest(std::string* part, BString* contentType)
{
    if (!fHaveNewest)
        return false;
    part->swap(fNewest);
    fNewest.clear();
    if (contentType != NULL)
        *contentType = fNewestType;
    fHaveNewest = false;
    return true;
}

bool MultipartReader::Feed(const char* data, size_t length)
{
    if (fState == kFailed)
        return false;
    if (fState == kEnd)
        return true;
    // The body of a part with a length goes straight to the part: a large
    // frame is not copied twice.
    if (fState == kBody && fPartLength > 0 && fInputPos == fInput.size()) {
        // Nothing may be waiting in fInput, or these bytes would overtake older ones. With a
        // length of 1000 and 400 held, 600 bytes of a 700-byte piece are taken and the other 100
        // go to fInput as the start of what follows.
        size_t want = (size_t)(fPartLength - (int64)fCurrent.size());
        size_t take = length < want ? length : want;
        fCurrent.append(data, take);
        data += take;
        length -= take;
        if ((int64)fCurrent.size() == fPartLength)
            Complete();
    }
    fInput.append(data, length);

    for (;;) {
        if (fState == kDelimiter) {
            std::string line;
            if (!TakeLine(&line)) {
                if (fInput.size() - fInputPos > kMaxJunkBytes)
                    return Fail("no part delimiter");
                break;
            }
            bool closing = false;
            // After a part with a length, the line break before the delimiter is read here as an
            // empty line and costs one junk byte.
            if (IsDelimiter(line, &closing)) {
                if (closing) {
                    fState = kEnd;
                    break;
                }
                fState = kHeaders;
                fHeaderBytes = 0;
                fPartLength = -1;
                fPartType = "";
            } else if ((fJunkBytes += line.size() + 1) > kMaxJunkBytes) {
                return Fail("no part delimiter");
            }
        } else if (fState == kHeaders) {
            std::string line;
            if (!TakeLine(&line)) {
                if (fHeaderBytes + fInput.size() - fInputPos > kMaxHeaderBytes)
                    return Fail("part headers too long");
                break;
            }
            if ((fHeaderBytes += line.size() + 1) > kMaxHeaderBytes)
                return Fail("part headers too long");
            if (line.empty()) {
                // Tested before the reserve, so a huge stated length allocates nothing.
                if (fPartLength > fMaxPart)
                    return Fail("part too large");
                if (fPartLength > 0)
                    fCurrent.reserve((size_t)fPartLength);
                fState = kBody;
            } else {
                Header(line);
            }
        } else if (fState == kBody) {
            size_t held = fInput.size() - fInputPos;
            if (fPartLength > 0) {
                // With a length the body is not searched, so it may contain the delimiter's text.
                size_t want = (size_t)(fPartLength - (int64)fCurrent.size());
                size_t take = held < want ? held : want;
                fCurrent.append(fInput, fInputPos, take);
                fInputPos += take;
                if ((int64)fCurrent.size() == fPartLength)
                    Complete();
                else
                    break;
            } else {
                // The part ends at the line break before the next delimiter.
                std::string mark = "\n--" + fBoundary;
                size_t found = fInput.find(mark, fInputPos);
                // What could be the start of a mark, and the CR before it.
                size_t keep = mark.size();
                // Such a boundary may also come without the extra --. The earlier match wins, and
                // npos, the largest value, loses to any match.
                if (fBoundary.compare(0, 2, "--") == 0) {
                    std::string bare = "\n" + fBoundary;
                    size_t other = fInput.find(bare, fInputPos);
                    if (other < found)
                        found = other;
                }
                if (found == std::string::npos) {
                    // The longest unfinished start of a mark is one byte shorter than the mark,
                    // which leaves room for the CR: with the boundary xy the mark has 5 bytes, so
                    // 4 and the CR are held back, and 100 bytes give 95.
                    size_t take = held > keep ? held - keep : 0;
                    if ((int64)(fCurrent.size() + take) > fMaxPart)
                        return Fail("part too large");
                    fCurrent.append(fInput, fInputPos, take);
                    fInputPos += take;
                    break;
                }
                size_t end = found;
                // The CR belongs to the delimiter's line break, not to the body.
                if (end > fInputPos && fInput[end - 1] == '\r')
                    end--;
                if ((int64)(fCurrent.size() + (end - fInputPos)) > fMaxPart)
                    return Fail("part too large");
                fCurrent.append(fInput, fInputPos, end - fInputPos);
                // Only the line feed is skipped: the delimiter line is read again in the
                // kDelimiter state, which tells a closing one apart.
                fInputPos = found + 1;
                Complete();
            }
        } else {
            break;
        }
    }

    // Drop what was decided on, now and then, so the input stays small.
    if (fInputPos > 0 && (fInputPos >= fInput.size() || fInputPos > 65536)) {
        // Erasing moves the bytes that remain, so it waits until all are read or more than 65536
        // are done with.
        fInput.erase(0, fInputPos);
        fInputPos = 0;
    }
    return true;
}
