/*
 * Opens a folder and walks its entries, keeping a descriptor for the node, a directory stream for
 * reading and the cleaned absolute path. The SetTo forms lead to the one taking a path, which
 * drops the old state first. Reading calls share the stream's single position, so GetNextEntry and
 * GetNextRef continue each other and CountEntries starts them over. Entries are built by joining
 * the stored path and a name, so they follow the path and not the open descriptor.
 */
#include "Directory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <EntryRef.h>

#include "PathText.h"

using namespace storage_private;

BDirectory::BDirectory() : fDir(nullptr) {}

BDirectory::BDirectory(const char* path) : fDir(nullptr) { SetTo(path); }

BDirectory::BDirectory(const entry_ref* ref) : fDir(nullptr) { SetTo(ref); }

BDirectory::BDirectory(const BEntry* entry) : fDir(nullptr) { SetTo(entry); }

BDirectory::~BDirectory() { Unset(); }

status_t BDirectory::SetTo(const char* path)
{
    Unset();
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return fStatus = B_BAD_VALUE;
    }
    std::string full = absolute_path(path);
    if (full.empty())
        return fStatus = B_FROM_POSIX_ERROR(errno);
    full = clean_path(full);
    int fd = open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return _Adopt(fd);
    // The stream gets its own descriptor so that closing it leaves fFd.
    int dirFd = dup(fd);
    DIR* dir = dirFd >= 0 ? fdopendir(dirFd) : nullptr;
    if (dir == nullptr) {
        // The closes below may overwrite errno, so the first failure's value is kept and put back
        // before _Adopt.
        int err = errno;
        if (dirFd >= 0)
            close(dirFd);
        close(fd);
        errno = err;
        return _Adopt(-1);
    }
    // Stored only once both descriptor and stream exist, so a failed SetTo leaves fDir null and
    // fPath empty.
    fDir = dir;
    fPath = full;
    return _Adopt(fd);
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
    if (ref == nullptr) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str());
}

status_t BDirectory::SetTo(const BEntry* entry)
{
    entry_ref ref;
    if (entry == nullptr || entry->GetRef(&ref) != B_OK) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(&ref);
}

void BDirectory::Unset()
{
    if (fDir != nullptr) {
        // Keeps closedir from changing an errno that the caller may still want to report.
        int saved = errno;
        closedir(fDir);
        errno = saved;
    }
    fDir = nullptr;
    fPath.clear();
    BNode::Unset();
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    return entry->SetTo(fPath.c_str());
}

// Gives the next name without "." and "..". On false, errno tells the reason: 0 at the end of the
// folder, anything else a read error.
bool BDirectory::_NextName(std::string* name)
{
    for (;;) {
        // readdir returns null both at the end and on failure and leaves errno alone at the end,
        // so an old value would look like an error.
        errno = 0;
        struct dirent* d = readdir(fDir);
        if (d == nullptr)
            return false;
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
            continue;
        *name = d->d_name;
        return true;
    }
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    std::string name;
    if (!_NextName(&name)) {
        entry->Unset();
        return errno != 0 ? B_FROM_POSIX_ERROR(errno) : B_ENTRY_NOT_FOUND;
    }
    return entry->SetTo(join_path(fPath, name).c_str(), traverse);
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    std::string name;
    if (!_NextName(&name))
        return errno != 0 ? B_FROM_POSIX_ERROR(errno) : B_ENTRY_NOT_FOUND;
    ref->path = join_path(fPath, name);
    return B_OK;
}

status_t BDirectory::Rewind()
{
    if (fStatus != B_OK)
        return fStatus;
    rewinddir(fDir);
    return B_OK;
}

// Reads the whole folder, so its cost grows with the entries. An unopened directory gives its
// status code in place of a count.
int32 BDirectory::CountEntries()
{
    if (fStatus != B_OK)
        return fStatus;
    rewinddir(fDir);
    int32 count = 0;
    std::string name;
    while (_NextName(&name))
        count++;
    // Leaves the stream at the start, not where it was: a call in the middle of a GetNextEntry
    // loop makes that loop begin again.
    rewinddir(fDir);
    return count;
}

// An absolute path is used as it is, without regard to this directory. The stream is not touched,
// so this can be called during a walk.
status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
    if (path == nullptr || entry == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    std::string full = path[0] == '/' ? std::string(path) : join_path(fPath, path);
    status_t err = entry->SetTo(full.c_str(), traverse);
    // SetTo alone does not prove that the entry exists, so a missing one is turned into an error
    // here and entry is left unset.
    if (err == B_OK && !entry->Exists()) {
        entry->Unset();
        errno = ENOENT;
        return B_ENTRY_NOT_FOUND;
    }
    return err;
}

// Also false for a null path or a directory that is not open.
bool BDirectory::Contains(const char* path) const
{
    BEntry entry;
    return FindEntry(path, &entry) == B_OK;
}

bool BDirectory::IsRootDirectory() const { return fStatus == B_OK && fPath == "/"; }

// Succeeds when the folder is already there. mode, reduced by the umask, applies to each folder
// made on the way; after a failure those already made remain.
status_t create_directory(const char* path, mode_t mode)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return B_BAD_VALUE;
    }
    std::string full = absolute_path(path);
    if (full.empty())
        return B_FROM_POSIX_ERROR(errno);
    full = clean_path(full);
    // Make each missing folder from the top down.
    size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts past the leading slash. "/a/b" gives "/a" and then, with no slash
        // left, the whole path, which ends the loop.
        pos = full.find('/', pos + 1);
        std::string part = full.substr(0, pos);
        struct stat st;
        if (stat(part.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return B_FROM_POSIX_ERROR(errno);
            // Another process may make it at the same moment.
            if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
                return B_FROM_POSIX_ERROR(errno);
            // The failed stat left st unset, and what another process made may be a file, so the
            // check below needs a fresh look.
            if (stat(part.c_str(), &st) != 0)
                return B_FROM_POSIX_ERROR(errno);
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return B_NOT_A_DIRECTORY;
        }
    }
    return B_OK;
}
