/*
 * Owns one descriptor and its status. SetTo first closes the old descriptor through Unset, then
 * gives the result of open to _Adopt, which stores it or turns errno into the status.
 */
#include "Node.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

BNode::BNode() : fFd(-1), fStatus(B_NO_INIT) {}

BNode::BNode(const char* path) : fFd(-1), fStatus(B_NO_INIT) { SetTo(path); }

BNode::~BNode()
{
    if (fFd >= 0)
        close(fFd);
}

status_t BNode::SetTo(const char* path)
{
    Unset();
    if (path == nullptr || path[0] == '\0')
        return fStatus = B_BAD_VALUE;
    return _Adopt(open(path, O_RDONLY | O_CLOEXEC));
}

void BNode::Unset()
{
    if (fFd >= 0) {
        // Keeps a caller's errno from being overwritten by close().
        int saved = errno;
        close(fFd);
        errno = saved;
    }
    fFd = -1;
    fStatus = B_NO_INIT;
}

status_t BNode::GetStat(struct stat* st) const
{
    if (st == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    return fstat(fFd, st) == 0 ? B_OK : B_FROM_POSIX_ERROR(errno);
}

status_t BNode::Sync()
{
    if (fStatus != B_OK)
        return fStatus;
    return fsync(fFd) == 0 ? B_OK : B_FROM_POSIX_ERROR(errno);
}

// Overwrites fFd without closing it, so Unset must come first or the old descriptor leaks.
status_t BNode::_Adopt(int fd)
{
    if (fd < 0) {
        fFd = -1;
        return fStatus = B_FROM_POSIX_ERROR(errno);
    }
    fFd = fd;
    return fStatus = B_OK;
}
