/*
 * Keeps an entry as a cleaned absolute path plus a status and holds no descriptor, so Exists and
 * the type checks ask the file system afresh at each call. SetTo builds the path with the PathText
 * helpers; the other operations work from the stored text and look at fStatus first. Rename moves
 * the stored path along with the entry, while Remove leaves it set, so the object still names what
 * was removed.
 */
#include "Entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <Path.h>

#include "PathText.h"

using namespace storage_private;

BEntry::BEntry() : fStatus(B_NO_INIT) {}

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT) { SetTo(path, traverse); }

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT) { SetTo(ref, traverse); }

status_t BEntry::SetTo(const char* path, bool traverse)
{
    Unset();
    if (path == nullptr || path[0] == '\0')
        return fStatus = B_BAD_VALUE;
    std::string full = absolute_path(path);
    // The empty path was refused above, so an empty result means getcwd failed and errno holds its
    // reason.
    if (full.empty())
        return fStatus = B_FROM_POSIX_ERROR(errno);
    full = clean_path(full);
    if (traverse) {
        std::string resolved;
        status_t err = resolve_path(full, &resolved);
        if (err != B_OK)
            return fStatus = err;
        full = resolved;
    } else if (full != "/") {
        // Only the folder is checked, so the entry may be missing: for "/tmp/new" the stat is on
        // "/tmp". stat follows links, so a link to a folder will do.
        std::string parent = parent_path(full);
        struct stat st;
        if (stat(parent.c_str(), &st) != 0)
            return fStatus = B_FROM_POSIX_ERROR(errno);
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return fStatus = B_NOT_A_DIRECTORY;
        }
    }
    // Set after the checks; a failed call leaves the path empty from Unset.
    fPath = full;
    return fStatus = B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
    if (ref == nullptr) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str(), traverse);
}

void BEntry::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

bool BEntry::Exists() const
{
    // lstat looks at the link itself, so a link with a missing target still exists.
    struct stat st;
    return fStatus == B_OK && lstat(fPath.c_str(), &st) == 0;
}

bool BEntry::IsFile() const
{
    struct stat st;
    return fStatus == B_OK && lstat(fPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const
{
    struct stat st;
    return fStatus == B_OK && lstat(fPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const
{
    struct stat st;
    return fStatus == B_OK && lstat(fPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

status_t BEntry::GetRef(entry_ref* ref) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    ref->path = fPath;
    return B_OK;
}

status_t BEntry::GetPath(BPath* path) const
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK) {
        path->Unset();
        return fStatus;
    }
    return path->SetTo(fPath.c_str());
}

status_t BEntry::GetParent(BEntry* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    std::string up = parent_path(fPath);
    if (up.empty())
        return B_ENTRY_NOT_FOUND;
    // parent may be this very entry: up is a local copy that survives the Unset inside SetTo.
    return parent->SetTo(up.c_str());
}

status_t BEntry::GetName(char* buffer) const
{
    if (buffer == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    std::string leaf = leaf_name(fPath);
    // A name over 255 bytes is cut to fit, with its terminator; "/" gives "".
    snprintf(buffer, B_FILE_NAME_LENGTH, "%s", leaf.c_str());
    return B_OK;
}

status_t BEntry::Rename(const char* path, bool clobber)
{
    if (fStatus != B_OK)
        return fStatus;
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    // For the entry "/a/b", "c" gives "/a/c".
    std::string target = path[0] == '/' ? std::string(path) : join_path(parent_path(fPath), path);
    target = clean_path(target);
    struct stat st;
    // rename() would replace an existing file silently, hence the look beforehand.
    if (!clobber && lstat(target.c_str(), &st) == 0) {
        errno = EEXIST;
        return B_FILE_EXISTS;
    }
    if (rename(fPath.c_str(), target.c_str()) != 0)
        return B_FROM_POSIX_ERROR(errno);
    fPath = target;
    return B_OK;
}

status_t BEntry::Remove()
{
    if (fStatus != B_OK)
        return fStatus;
    struct stat st;
    if (lstat(fPath.c_str(), &st) != 0)
        return B_FROM_POSIX_ERROR(errno);
    // After lstat a link to a folder counts as a link, so it goes to unlink and the folder stays.
    int rc = S_ISDIR(st.st_mode) ? rmdir(fPath.c_str()) : unlink(fPath.c_str());
    return rc == 0 ? B_OK : B_FROM_POSIX_ERROR(errno);
}

bool BEntry::operator==(const BEntry& other) const
{
    return fStatus == other.fStatus && fPath == other.fPath;
}
