/*
 * Holds an absolute path as text, with fPath empty unless fStatus is B_OK. The constructors, the
 * assignment from text, Append and the reference overload go through the three-argument SetTo,
 * which builds the result in a local string and stores it once each step has passed. A failure
 * there clears the previous path.
 */
#include "Path.h"

#include <cerrno>
#include <cstring>

#include <EntryRef.h>

#include "PathText.h"

using namespace storage_private;

BPath::BPath() : fStatus(B_NO_INIT) {}

BPath::BPath(const char* path, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
    SetTo(path, leaf, normalize);
}

BPath::BPath(const entry_ref* ref) : fStatus(B_NO_INIT) { SetTo(ref); }

BPath& BPath::operator=(const char* path)
{
    if (path == nullptr)
        Unset();
    else
        SetTo(path);
    return *this;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
    if (path == nullptr || path[0] == '\0' || (leaf != nullptr && leaf[0] == '/')) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    std::string full = absolute_path(path);
    if (full.empty()) {
        status_t err = B_FROM_POSIX_ERROR(errno);
        Unset();
        return fStatus = err;
    }
    // "/a" with leaf "b/./c" ends up as "/a/b/c"; a ".." stays in the text unless normalize is
    // set.
    if (leaf != nullptr && leaf[0] != '\0')
        full = join_path(full, leaf);
    full = clean_path(full);
    if (normalize) {
        std::string resolved;
        status_t err = resolve_path(full, &resolved);
        if (err != B_OK) {
            Unset();
            return fStatus = err;
        }
        full = resolved;
    }
    // The longest path kept is 1023 bytes, which with its terminator fills a buffer of
    // B_PATH_NAME_LENGTH.
    if (full.size() >= B_PATH_NAME_LENGTH) {
        Unset();
        errno = ENAMETOOLONG;
        return fStatus = B_NAME_TOO_LONG;
    }
    // fPath is untouched up to here, so path and leaf may point into it.
    fPath = full;
    return fStatus = B_OK;
}

status_t BPath::SetTo(const entry_ref* ref)
{
    if (ref == nullptr || ref->path.empty()) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str());
}

status_t BPath::Append(const char* path, bool normalize)
{
    if (fStatus != B_OK)
        return fStatus;
    // A refused argument leaves the old path in place, unlike a failure inside SetTo. An empty
    // path is accepted and appends nothing.
    if (path == nullptr || path[0] == '/')
        return B_BAD_VALUE;
    std::string base = fPath;
    return SetTo(base.c_str(), path, normalize);
}

void BPath::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

const char* BPath::Path() const { return fStatus == B_OK ? fPath.c_str() : nullptr; }

const char* BPath::Leaf() const
{
    if (fStatus != B_OK)
        return nullptr;
    // A set path is absolute, so a slash is found: "/a/b" gives "b", and "/" gives the empty end
    // of the string.
    size_t slash = fPath.find_last_of('/');
    return fPath.c_str() + slash + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    std::string up = parent_path(fPath);
    if (up.empty()) {
        parent->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    // up is already clean and shorter than a valid path, so it is stored without another SetTo.
    parent->fPath = up;
    parent->fStatus = B_OK;
    return B_OK;
}

bool BPath::operator==(const BPath& other) const
{
    return fStatus == other.fStatus && fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
    // An unset path equals a null pointer and nothing else. The comparison below is by exact text:
    // "/a/" does not match "/a".
    if (fStatus != B_OK || path == nullptr)
        return fStatus != B_OK && path == nullptr;
    return fPath == path;
}
