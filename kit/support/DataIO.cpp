/*
 * Implements byte streams on two levels. Sequential Read and Write on a positioned stream take the
 * current position, call ReadAt or WriteAt, then seek forward by what was moved, so a subclass
 * supplies just the positioned calls. The exact variants loop over Read and Write until the size
 * is reached. One memory stream owns a block that grows on demand; the other works inside a
 * caller's buffer of fixed capacity.
 */
#include "DataIO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Both directions refuse by default, so a subclass overrides just those it supports.
ssize_t BDataIO::Read(void*, size_t) { return B_NOT_ALLOWED; }
ssize_t BDataIO::Write(const void*, size_t) { return B_NOT_ALLOWED; }

// Stores the bytes moved through bytesRead on failure too: for size 10, reads of 4, 4 and 0 give
// B_IO_ERROR with 8 stored. A size of 0 returns B_OK without calling Read.
status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
    size_t done = 0;
    status_t err = B_OK;
    while (done < size) {
        ssize_t n = Read((uint8*)buffer + done, size - done);
        if (n < 0) {
            err = (status_t)n;
            break;
        }
        // Zero means the stream has ended; without this exit the loop would never finish.
        if (n == 0) {
            err = B_IO_ERROR;
            break;
        }
        done += n;
    }
    if (bytesRead)
        *bytesRead = done;
    return err;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
    size_t done = 0;
    status_t err = B_OK;
    while (done < size) {
        ssize_t n = Write((const uint8*)buffer + done, size - done);
        if (n < 0) {
            err = (status_t)n;
            break;
        }
        // A stream that accepts nothing, such as a full BMemoryIO, would otherwise keep this loop
        // running forever.
        if (n == 0) {
            err = B_IO_ERROR;
            break;
        }
        done += n;
    }
    if (bytesWritten)
        *bytesWritten = done;
    return err;
}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
    off_t pos = Position();
    ssize_t n = ReadAt(pos, buffer, size);
    // Moves by the bytes really read; at the end or on an error the position stays put.
    if (n > 0)
        Seek(pos + n, SEEK_SET);
    return n;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
    off_t pos = Position();
    ssize_t n = WriteAt(pos, buffer, size);
    if (n > 0)
        Seek(pos + n, SEEK_SET);
    return n;
}

status_t BPositionIO::SetSize(off_t) { return B_ERROR; }

// Measures by seeking to the end and back, hence the const_cast. A negative result from Seek lands
// in *size and is also returned as the status.
status_t BPositionIO::GetSize(off_t* size) const
{
    if (!size)
        return B_BAD_VALUE;
    auto* self = const_cast<BPositionIO*>(this);
    off_t cur = self->Position();
    *size = self->Seek(0, SEEK_END);
    self->Seek(cur, SEEK_SET);
    return *size < 0 ? (status_t)*size : B_OK;
}

BMallocIO::BMallocIO() = default;
BMallocIO::~BMallocIO() { free(fData); }

// Takes the largest of the request, twice the old capacity and 4096: a first byte allocates 4096,
// needing 5000 then gives 8192, and needing 20000 after that gives exactly 20000.
bool BMallocIO::_Reserve(size_t size)
{
    if (size <= fCapacity)
        return true;
    // Doubling keeps appends linear; no zero-fill, the caller writes it.
    size_t capacity = std::max(size, std::max<size_t>(fCapacity * 2, 4096));
    // Kept apart from fData because a failed realloc leaves the old block allocated, and it must
    // stay reachable.
    uint8* data = (uint8*)realloc(fData, capacity);
    if (data == nullptr)
        return false;
    fData = data;
    fCapacity = capacity;
    return true;
}

ssize_t BMallocIO::ReadAt(off_t pos, void* buffer, size_t size)
{
    if (!buffer || pos < 0)
        return B_BAD_VALUE;
    // Must come before the subtraction below, which would wrap around for a position past the end.
    if ((size_t)pos >= fLength)
        return 0;
    size_t n = std::min(size, fLength - (size_t)pos);
    memcpy(buffer, fData + pos, n);
    return (ssize_t)n;
}

// With 3 bytes stored, writing 2 at position 5 makes the length 7 and zeros bytes 3 and 4. If
// memory runs out, contents and length stay as they were.
ssize_t BMallocIO::WriteAt(off_t pos, const void* buffer, size_t size)
{
    if (!buffer || pos < 0)
        return B_BAD_VALUE;
    size_t end = (size_t)pos + size;
    if (end > fLength) {
        if (!_Reserve(end))
            return B_NO_MEMORY;
        // A write past the end leaves a hole of zeros.
        if ((size_t)pos > fLength)
            memset(fData + fLength, 0, pos - fLength);
        fLength = end;
    }
    if (size > 0)
        memcpy(fData + pos, buffer, size);
    return (ssize_t)size;
}

// The position may lie past the end: reads there return 0, and a write fills the gap. A mode other
// than SEEK_CUR or SEEK_END counts from the start.
off_t BMallocIO::Seek(off_t position, uint32 mode)
{
    off_t base = mode == SEEK_CUR ? fPosition : mode == SEEK_END ? (off_t)fLength : 0;
    if (base + position < 0)
        return B_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
    if (size < 0)
        return B_BAD_VALUE;
    if ((size_t)size > fLength) {
        if (!_Reserve((size_t)size))
            return B_NO_MEMORY;
        // Needed even without a new allocation, since shrinking keeps the old bytes in the block.
        memset(fData + fLength, 0, (size_t)size - fLength);
    }
    fLength = (size_t)size;
    if (fPosition > size)
        fPosition = size;
    return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const
{
    if (!size)
        return B_BAD_VALUE;
    *size = (off_t)fLength;
    return B_OK;
}

// Ignored; _Reserve decides how the block grows.
void BMallocIO::SetBlockSize(size_t) {}

// Neither copies nor frees data, so the buffer must outlive this object. The whole buffer counts
// as content from the start.
BMemoryIO::BMemoryIO(void* data, size_t length)
    : fData((uint8*)data), fLength(length), fCapacity(length), fReadOnly(false)
{
}

// The cast drops const, and fReadOnly makes WriteAt and SetSize refuse before they touch anything.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fData((uint8*)data), fLength(length), fCapacity(length), fReadOnly(true)
{
}

ssize_t BMemoryIO::ReadAt(off_t pos, void* buffer, size_t size)
{
    if (!buffer || pos < 0)
        return B_BAD_VALUE;
    if ((size_t)pos >= fLength)
        return 0;
    size_t n = std::min(size, fLength - (size_t)pos);
    memcpy(buffer, fData + pos, n);
    return (ssize_t)n;
}

// Writes stop at the capacity: with 10 bytes, writing 8 at position 6 stores 4 and returns 4. A
// write starting at the capacity returns 0.
ssize_t BMemoryIO::WriteAt(off_t pos, const void* buffer, size_t size)
{
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (!buffer || pos < 0)
        return B_BAD_VALUE;
    if ((size_t)pos >= fCapacity)
        return 0;
    size_t n = std::min(size, fCapacity - (size_t)pos);
    memcpy(fData + pos, buffer, n);
    // After SetSize has shortened the content, a write can extend it again, up to the capacity.
    fLength = std::max(fLength, (size_t)pos + n);
    return (ssize_t)n;
}

off_t BMemoryIO::Seek(off_t position, uint32 mode)
{
    off_t base = mode == SEEK_CUR ? fPosition : mode == SEEK_END ? (off_t)fLength : 0;
    if (base + position < 0)
        return B_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (size < 0 || (size_t)size > fCapacity)
        return B_ERROR;
    fLength = (size_t)size;
    return B_OK;
}

status_t BMemoryIO::GetSize(off_t* size) const
{
    if (!size)
        return B_BAD_VALUE;
    *size = (off_t)fLength;
    return B_OK;
}
