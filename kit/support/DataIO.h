// Byte streams: BDataIO reads and writes, BPositionIO adds a position,
// BMallocIO is a growable buffer in memory, BMemoryIO wraps a given one.
#pragma once

#include <cstdio>
#include <vector>

#include <SupportDefs.h>

class BDataIO {
public:
    virtual ~BDataIO() = default;
    // The number of bytes moved, or a negative error.
    virtual ssize_t Read(void* buffer, size_t size);
    virtual ssize_t Write(const void* buffer, size_t size);
    // Loops until everything is moved; B_PARTIAL_READ-like short reads
    // give B_IO_ERROR.
    status_t ReadExactly(void* buffer, size_t size, size_t* bytesRead = nullptr);
    status_t WriteExactly(const void* buffer, size_t size, size_t* bytesWritten = nullptr);
};

class BPositionIO : public BDataIO {
public:
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
    // seekMode is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position.
    virtual off_t Seek(off_t position, uint32 seekMode) = 0;
    virtual off_t Position() const = 0;
    virtual status_t SetSize(off_t size);
    virtual status_t GetSize(off_t* size) const;
};

class BMallocIO : public BPositionIO {
public:
    BMallocIO();
    ~BMallocIO() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    // Growing fills with zeros; shrinking keeps the position in range.
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    void SetBlockSize(size_t blockSize);
    // Never null, also while empty.
    const void* Buffer() const { return fData ? (const void*)fData : (const void*)""; }
    size_t BufferLength() const { return fLength; }

private:
    BMallocIO(const BMallocIO&) = delete;
    BMallocIO& operator=(const BMallocIO&) = delete;
    // Grows the allocation to hold at least size bytes (not zero-filled).
    bool _Reserve(size_t size);

    uint8* fData = nullptr;
    size_t fLength = 0;
    size_t fCapacity = 0;
    off_t fPosition = 0;
};

class BMemoryIO : public BPositionIO {
public:
    BMemoryIO(void* data, size_t length);
    BMemoryIO(const void* data, size_t length); // read-only
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

private:
    uint8* fData;
    size_t fLength;
    size_t fCapacity;
    bool fReadOnly;
    off_t fPosition = 0;
};
