// A regular file opened for reading, writing or both. Errors are the kit's
// codes (B_FROM_POSIX_ERROR), and errno keeps the cause for strerror.
#pragma once

#include <DataIO.h>
#include <Node.h>

struct entry_ref;
class BEntry;

class BFile : public BNode, public BPositionIO {
public:
    BFile();
    BFile(const char* path, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);
    ~BFile() override;

    // A folder gives B_IS_A_DIRECTORY; B_CREATE_FILE | B_FAIL_IF_EXISTS on
    // an existing entry gives B_FILE_EXISTS.
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    void Unset() override;

    bool IsReadable() const;
    bool IsWritable() const;

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

private:
    uint32 fMode;
};

namespace kit
{

// Writes all size bytes to fd, going on through short writes and EINTR.
// false with errno set when it cannot; a write that takes nothing is
// ENOSPC (the disk is full).
bool write_fully(int fd, const void* data, size_t size);

} // namespace kit
