// An entry (file, folder or link) named by its absolute path. The entry
// need not exist, but its folder must.
#pragma once

#include <string>

#include <EntryRef.h>
#include <StorageDefs.h>

class BPath;

class BEntry {
public:
    BEntry();
    // With traverse, a symbolic link is replaced by what it points to.
    BEntry(const char* path, bool traverse = false);
    BEntry(const entry_ref* ref, bool traverse = false);
    BEntry(const BEntry& other) = default;
    BEntry& operator=(const BEntry& other) = default;
    virtual ~BEntry() = default;

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    bool Exists() const;
    bool IsFile() const;      // a regular file (a link is not followed)
    bool IsDirectory() const; // a folder (a link is not followed)
    bool IsSymLink() const;

    status_t GetRef(entry_ref* ref) const;
    status_t GetPath(BPath* path) const;
    status_t GetParent(BEntry* parent) const;
    // buffer holds at least B_FILE_NAME_LENGTH bytes.
    status_t GetName(char* buffer) const;

    // A relative path is taken from the entry's folder. Without clobber an
    // existing target gives B_FILE_EXISTS.
    status_t Rename(const char* path, bool clobber = false);
    // Removes a file or link, or an empty folder.
    status_t Remove();

    bool operator==(const BEntry& other) const;
    bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
    std::string fPath;
    status_t fStatus;
};
