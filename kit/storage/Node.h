// An open file system node: the descriptor that BFile and BDirectory share.
#pragma once

#include <sys/stat.h>

#include <StorageDefs.h>

class BNode {
public:
    BNode();
    explicit BNode(const char* path);
    virtual ~BNode();

    status_t SetTo(const char* path);
    virtual void Unset();
    status_t InitCheck() const { return fStatus; }

    status_t GetStat(struct stat* st) const;
    // Flushes written data to the device (fsync).
    status_t Sync();

protected:
    // Takes over fd (or records the error of the call that failed to make
    // it: errno is left as that call set it).
    status_t _Adopt(int fd);

    int fFd;
    status_t fStatus;

private:
    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;
};
