// Reads a multipart/x-mixed-replace stream (an MJPEG camera's) as it
// arrives: each part with its own headers, delimited by a Content-Length
// of its own or by the boundary alone. It keeps the part being read and
// the newest complete one only, so memory stays bounded however many
// parts come.
#pragma once

#include <string>

#include <String.h>
#include <SupportDefs.h>

class MultipartReader
{
public:
    // The boundary parameter of a multipart/x-mixed-replace Content-Type;
    // false when the type is another one or names no boundary.
    static bool StreamBoundary(const char* contentType, BString* boundary);

    MultipartReader(const BString& boundary, int64 maxPartBytes);

    // Takes data (holding what it cannot decide on yet); false once the
    // stream broke (Failed). Bytes after a closing delimiter (Ended) are
    // passed over.
    bool Feed(const char* data, size_t length);

    bool Failed() const { return fState == kFailed; }
    bool Ended() const { return fState == kEnd; }
    const char* Error() const { return fError; }

    // Parts completed so far; a new one replaces the newest held.
    int64 PartsCompleted() const { return fCompleted; }
    // Hands over the newest complete part not handed over yet; false when
    // there is none.
    bool TakeNewest(std::string* part, BString* contentType);
    bool HasNewest() const { return fHaveNewest; }

    // The part being read: its bytes so far and its announced length (-1
    // without one); InPart is false between parts.
    bool InPart() const { return fState == kBody; }
    int64 PartReceived() const { return (int64)fCurrent.size(); }
    int64 PartLength() const { return fPartLength; }

    static const size_t kMaxHeaderBytes = 64 * 1024;
    // Bytes between parts that are no delimiter: more is no stream.
    static const size_t kMaxJunkBytes = 1024 * 1024;

private:
    enum State { kDelimiter, kHeaders, kBody, kEnd, kFailed };

    bool TakeLine(std::string* line); // from fInput, false when none is whole
    void Header(const std::string& line);
    void Complete();
    bool Fail(const char* why);
    bool IsDelimiter(const std::string& line, bool* closing) const;

    std::string fBoundary;
    int64 fMaxPart;
    State fState = kDelimiter;
    std::string fInput; // received, not yet decided on
    size_t fInputPos = 0;
    size_t fHeaderBytes = 0;
    size_t fJunkBytes = 0;
    std::string fCurrent;
    int64 fPartLength = -1;
    BString fPartType;
    std::string fNewest;
    BString fNewestType;
    bool fHaveNewest = false;
    int64 fCompleted = 0;
    const char* fError = "";
};
