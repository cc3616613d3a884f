/*
 * Opens regular files with POSIX calls and turns their failures into the kit's codes. The SetTo
 * overloads for a reference or an entry boil down to a path, and the one taking a path opens it,
 * checks the descriptor and passes it to BNode::_Adopt, which sets fFd and fStatus. The I/O
 * methods refuse to run unless fStatus is B_OK. write_fully stands apart and works on a bare
 * descriptor.
 */
#include "File.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <Entry.h>
#include <EntryRef.h>

#include "PathText.h"

namespace {

// Translates the kit's mode bits to open() flags: B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE,
// 0x0602, gives O_RDWR | O_CREAT | O_TRUNC, plus O_CLOEXEC so that programs started by exec do not
// inherit the descriptor.
int open_flags(uint32 mode)
{
    int flags = O_CLOEXEC;
    switch (mode & B_ACCESS_MODE_MASK) {
    case B_WRITE_ONLY:
        flags |= O_WRONLY;
        break;
    case B_READ_WRITE:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (mode & B_CREATE_FILE) {
        flags |= O_CREAT;
        // O_EXCL is defined only together with O_CREAT, so B_FAIL_IF_EXISTS alone has no effect.
        if (mode & B_FAIL_IF_EXISTS)
            flags |= O_EXCL;
    }
    // POSIX leaves O_TRUNC with O_RDONLY undefined, so erasing is ignored for read-only opens.
    if ((mode & B_ERASE_FILE) && (mode & B_ACCESS_MODE_MASK) != B_READ_ONLY)
        flags |= O_TRUNC;
    return flags;
}

} // namespace

BFile::BFile() : fMode(0) {}

BFile::BFile(const char* path, uint32 openMode) : fMode(0) { SetTo(path, openMode); }

BFile::BFile(const entry_ref* ref, uint32 openMode) : fMode(0) { SetTo(ref, openMode); }

BFile::BFile(const BEntry* entry, uint32 openMode) : fMode(0) { SetTo(entry, openMode); }

// Closes the descriptor and sets it to -1, so the BNode destructor that runs next does not close
// it again.
BFile::~BFile() { Unset(); }

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    Unset();
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return fStatus = B_BAD_VALUE;
    }
    std::string hostPath = storage_private::host_path(path);
    int fd;
    do
        fd = open(hostPath.c_str(), open_flags(openMode), 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // open() accepts a folder for reading; a file it is not.
        struct stat st;
        int rc = fstat(fd, &st);
        if (rc != 0 || S_ISDIR(st.st_mode)) {
            // close() may change errno, and _Adopt reads the cause from there, so it is kept
            // across the call.
            int err = rc != 0 ? errno : EISDIR;
            close(fd);
            errno = err;
            fd = -1;
        } else if ((openMode & B_OPEN_AT_END) && lseek(fd, 0, SEEK_END) < 0) {
            // Something that cannot seek, such as a pipe, fails the whole open here. The end is
            // just the starting position: a later Seek moves where writes go.
            int err = errno;
            close(fd);
            errno = err;
            fd = -1;
        }
    }
    // Runs after a failure too: with fd at -1, _Adopt records errno as the status and fMode stays
    // 0 from Unset.
    if (_Adopt(fd) == B_OK)
        fMode = openMode;
    return fStatus;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    if (ref == nullptr) {
        Unset();
        errno = EINVAL;
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
    entry_ref ref;
    if (entry == nullptr || entry->GetRef(&ref) != B_OK) {
        Unset();
        errno = EINVAL;
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(&ref, openMode);
}

void BFile::Unset()
{
    BNode::Unset();
    fMode = 0;
}

bool BFile::IsReadable() const
{
    // The mode of a closed file is 0, which equals B_READ_ONLY, so fStatus has to be tested as
    // well.
    uint32 access = fMode & B_ACCESS_MODE_MASK;
    return fStatus == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
    uint32 access = fMode & B_ACCESS_MODE_MASK;
    return fStatus == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    // One successful read per call: it may bring fewer bytes than asked, and 0 means the end of
    // the file.
    ssize_t n;
    do
        n = read(fFd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n < 0 ? B_FROM_POSIX_ERROR(errno) : n;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    // May write less than size; the caller has to go on with the rest.
    ssize_t n;
    do
        n = write(fFd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n < 0 ? B_FROM_POSIX_ERROR(errno) : n;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    // pread takes its own offset and leaves the file position alone, as pwrite does in WriteAt.
    ssize_t n;
    do
        n = pread(fFd, buffer, size, position);
    while (n < 0 && errno == EINTR);
    return n < 0 ? B_FROM_POSIX_ERROR(errno) : n;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    ssize_t n;
    do
        n = pwrite(fFd, buffer, size, position);
    while (n < 0 && errno == EINTR);
    return n < 0 ? B_FROM_POSIX_ERROR(errno) : n;
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
    if (fStatus != B_OK)
        return fStatus;
    off_t pos = lseek(fFd, position, (int)seekMode);
    return pos < 0 ? B_FROM_POSIX_ERROR(errno) : pos;
}

off_t BFile::Position() const
{
    if (fStatus != B_OK)
        return fStatus;
    // Moving by 0 from the current position reports it without changing it.
    off_t pos = lseek(fFd, 0, SEEK_CUR);
    return pos < 0 ? B_FROM_POSIX_ERROR(errno) : pos;
}

status_t BFile::SetSize(off_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    if (size < 0)
        return B_BAD_VALUE;
    // Growing fills the new part with zeros; the file position does not move.
    return ftruncate(fFd, size) == 0 ? B_OK : B_FROM_POSIX_ERROR(errno);
}

status_t BFile::GetSize(off_t* size) const
{
    if (size == nullptr)
        return B_BAD_VALUE;
    struct stat st;
    status_t err = GetStat(&st);
    if (err == B_OK)
        *size = st.st_size;
    return err;
}

bool kit::write_fully(int fd, const void* data, size_t size)
{
    const char* p = (const char*)data;
    // If write takes 4 of 10 bytes, p moves on by 4 and 6 remain. A size of 0 succeeds without a
    // write. On failure, earlier rounds may already have written part of the data.
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 does not set errno, so a cause is supplied.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        size -= (size_t)n;
    }
    return true;
}
