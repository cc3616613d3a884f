// BMessage's flattened form: the kit's own, little-endian and versioned.
// Unflatten checks every length and leaves the message empty on failure.
#include "Message.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include <DataIO.h>

#include "MessagePrivate.h"

using namespace kit::flat;

// Must count exactly the bytes _WriteTo emits, since the result is stored in the header and checks
// the caller's buffer. The 12 is a field's type, name length and value count; each value adds a
// 4-byte length. One field "x" holding one int32 gives 20 + 12 + 1 + 4 + 4 = 41.
ssize_t BMessage::FlattenedSize() const
{
    size_t size = kHeaderSize;
    for (const Field& f : fFields) {
        size += 12 + f.name.size();
        for (const auto& v : f.values)
            size += 4 + v.size();
    }
    return (ssize_t)size;
}

// Appends to out. The order of the five header words is fixed: Parse and the Unflatten overloads
// read the code at offset 8, the total at 12 and the field count at 16. Names carry a length and
// no terminator.
void BMessage::_WriteTo(std::vector<uint8>& out) const
{
    out.reserve(out.size() + FlattenedSize());
    Put32(out, kMagic);
    Put32(out, kVersion);
    Put32(out, what);
    Put32(out, (uint32)FlattenedSize());
    Put32(out, (uint32)fFields.size());
    for (const Field& f : fFields) {
        Put32(out, f.type);
        Put32(out, (uint32)f.name.size());
        out.insert(out.end(), f.name.begin(), f.name.end());
        Put32(out, (uint32)f.values.size());
        for (const auto& v : f.values) {
            Put32(out, (uint32)v.size());
            out.insert(out.end(), v.begin(), v.end());
        }
    }
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    ssize_t needed = FlattenedSize();
    // A larger buffer is fine: only the needed bytes are written and the rest is left alone.
    if (buffer == nullptr || size < needed)
        return B_BAD_VALUE;
    if ((size_t)needed > B_MESSAGE_MAX_FLAT_SIZE)
        return B_NO_MEMORY;
    std::vector<uint8> out;
    _WriteTo(out);
    memcpy(buffer, out.data(), out.size());
    return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
    if (stream == nullptr)
        return B_BAD_VALUE;
    if ((size_t)FlattenedSize() > B_MESSAGE_MAX_FLAT_SIZE)
        return B_NO_MEMORY;
    std::vector<uint8> out;
    _WriteTo(out);
    size_t written = 0;
    status_t err = stream->WriteExactly(out.data(), out.size(), &written);
    // Set even when the write failed, so the caller can see how much went out. The early returns
    // above leave it untouched.
    if (size)
        *size = (ssize_t)written;
    return err;
}

// Walks the flattened bytes with p, comparing every length with what is left before end. A wrong
// magic or version gives B_BAD_VALUE, damage past that B_BAD_DATA. On failure out may be half
// filled, so Unflatten passes a scratch message.
status_t BMessageParser::Parse(const uint8* data, size_t size, int depthLeft, BMessage* out)
{
    if (size < 4 || Get32(data) != kMagic)
        return B_BAD_VALUE;
    if (size < kHeaderSize)
        return B_BAD_DATA; // a message cut short in its header
    if (Get32(data + 4) != kVersion)
        return B_BAD_VALUE;
    // depthLeft counts this level too: with 1 a flat message passes, but a message nested in it
    // fails.
    if (depthLeft <= 0)
        return B_BAD_DATA;
    uint32 total = Get32(data + 12);
    // The input may be longer than total; the bytes after it are ignored at this level.
    if (total < kHeaderSize || total > size || total > B_MESSAGE_MAX_FLAT_SIZE)
        return B_BAD_DATA;
    uint32 fieldCount = Get32(data + 16);
    const uint8* p = data + kHeaderSize;
    const uint8* end = data + total;
    // Bounds the count before the reserve below relies on it. With a total of 41, 21 bytes follow
    // the header and 21 / 16 allows one field.
    if (fieldCount > (size_t)(end - p) / kFieldMinSize)
        return B_BAD_DATA;

    // The views point into data, so checking for repeated names copies nothing.
    std::unordered_set<std::string_view> names;
    if (out) {
        out->what = Get32(data + 8);
        out->fFields.reserve(fieldCount);
    }
    for (uint32 i = 0; i < fieldCount; i++) {
        if (end - p < 8)
            return B_BAD_DATA;
        type_code type = Get32(p);
        uint32 nameLength = Get32(p + 4);
        p += 8;
        if (type == B_ANY_TYPE || nameLength > (size_t)(end - p))
            return B_BAD_DATA;
        std::string_view name(reinterpret_cast<const char*>(p), nameLength);
        // An embedded zero would cut the name short for code that reads it as a C string, and a
        // repeated name would make two fields answer to one name.
        if (name.find('\0') != std::string_view::npos || !names.insert(name).second)
            return B_BAD_DATA;
        p += nameLength;
        if (end - p < 4)
            return B_BAD_DATA;
        uint32 count = Get32(p);
        p += 4;
        // A field without values is refused. Each value needs at least its 4-byte length, which
        // keeps the count, and the reserve below, within the input.
        if (count == 0 || count > (size_t)(end - p) / 4)
            return B_BAD_DATA;
        size_t fixed = FixedSize(type);
        BMessage::Field* field = nullptr;
        if (out) {
            out->fFields.emplace_back();
            field = &out->fFields.back();
            field->name.assign(name.data(), name.size());
            field->type = type;
            field->values.reserve(count);
        }
        for (uint32 j = 0; j < count; j++) {
            // The count check covered only the length words; earlier values may have used up those
            // bytes, so look again.
            if (end - p < 4)
                return B_BAD_DATA;
            uint32 valueSize = Get32(p);
            p += 4;
            if (valueSize > (size_t)(end - p))
                return B_BAD_DATA;
            if (fixed != 0 && valueSize != fixed)
                return B_BAD_DATA;
            // The terminator is part of the value, so an empty string has size 1. PrintToStream
            // prints the bytes with %s and needs it.
            if (type == B_STRING_TYPE && (valueSize == 0 || p[valueSize - 1] != 0))
                return B_BAD_DATA;
            if (type == B_MESSAGE_TYPE) {
                // Only checks the nested bytes; they are stored flat like any other value. Its
                // errors all become B_BAD_DATA, so a bad inner magic isn't taken for a bad outer
                // one.
                status_t err = Parse(p, valueSize, depthLeft - 1, nullptr);
                if (err != B_OK)
                    return B_BAD_DATA;
                // A nested message fills its value exactly.
                if (Get32(p + 12) != valueSize)
                    return B_BAD_DATA;
            }
            if (field)
                field->values.emplace_back(p, p + valueSize);
            p += valueSize;
        }
    }
    // The fields must use up total exactly; leftover bytes inside it mean a wrong count or length.
    if (p != end)
        return B_BAD_DATA;
    return B_OK;
}

status_t BMessage::_Parse(const uint8* data, size_t size, int depthLeft)
{
    return BMessageParser::Parse(data, size, depthLeft, this);
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
    // Cleared before any check, so that a failed call leaves no old contents behind.
    fFields.clear();
    what = 0;
    fDropped = false;
    if (buffer == nullptr || size < 0)
        return B_BAD_VALUE;
    // Parsed into a scratch message, because Parse fills its target as it goes; this one changes
    // only after the whole input has passed.
    BMessage parsed;
    status_t err =
        parsed._Parse(reinterpret_cast<const uint8*>(buffer), (size_t)size, B_MESSAGE_MAX_DEPTH);
    if (err != B_OK)
        return err;
    what = parsed.what;
    fFields = std::move(parsed.fFields);
    return B_OK;
}

// Takes the size from the header, so the buffer must really hold as many bytes as it claims.
status_t BMessage::Unflatten(const char* buffer)
{
    if (buffer == nullptr)
        return B_BAD_VALUE;
    const uint8* p = reinterpret_cast<const uint8*>(buffer);
    // With no magic the word at offset 12 means nothing. Passing 4 bytes lets Parse reject the
    // magic, and the message is cleared on the way.
    if (Get32(p) != kMagic)
        return Unflatten(buffer, 4);
    return Unflatten(buffer, (ssize_t)Get32(p + 12));
}

status_t BMessage::Unflatten(BDataIO* stream)
{
    fFields.clear();
    what = 0;
    fDropped = false;
    if (stream == nullptr)
        return B_BAD_VALUE;
    std::vector<uint8> buffer(kHeaderSize);
    size_t got = 0;
    status_t err = stream->ReadExactly(buffer.data(), kHeaderSize, &got);
    // A header cut short is bad data. If nothing was read, an error other than B_IO_ERROR goes
    // back as it is, so the caller can tell a stream with no further message from a damaged one.
    if (err != B_OK)
        return got > 0 || err == B_IO_ERROR ? B_BAD_DATA : err;
    if (Get32(buffer.data()) != kMagic || Get32(buffer.data() + 4) != kVersion)
        return B_BAD_VALUE;
    uint32 total = Get32(buffer.data() + 12);
    if (total < kHeaderSize || total > B_MESSAGE_MAX_FLAT_SIZE)
        return B_BAD_DATA;
    // Grow with what actually arrives, so a lying header cannot make us
    // take memory the stream never fills.
    const size_t kChunk = 64 * 1024;
    while (buffer.size() < total) {
        size_t old = buffer.size();
        // Never asks for more than the message holds, so what follows it stays in the stream. A
        // total of 150000 is read as 20, 65536, 65536 and 18908 bytes.
        size_t piece = std::min<size_t>(kChunk, total - old);
        buffer.resize(old + piece);
        err = stream->ReadExactly(buffer.data() + old, piece, &got);
        if (err != B_OK)
            return err == B_IO_ERROR ? B_BAD_DATA : err;
    }
    return Unflatten(reinterpret_cast<const char*>(buffer.data()), (ssize_t)buffer.size());
}
