// A folder whose entries can be listed, enough for a file panel.
#pragma once

#include <dirent.h>
#include <string>

#include <Node.h>

struct entry_ref;
class BEntry;

class BDirectory : public BNode {
public:
    BDirectory();
    explicit BDirectory(const char* path);
    explicit BDirectory(const entry_ref* ref);
    explicit BDirectory(const BEntry* entry);
    ~BDirectory() override;

    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    void Unset() override;

    status_t GetEntry(BEntry* entry) const;
    // The entries other than "." and "..", in the order the file system
    // gives them; B_ENTRY_NOT_FOUND after the last one.
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    status_t GetNextRef(entry_ref* ref);
    status_t Rewind();
    int32 CountEntries();

    // path relative to this folder, or absolute.
    status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
    bool Contains(const char* path) const;
    bool IsRootDirectory() const;

private:
    bool _NextName(std::string* name);

    DIR* fDir;
    std::string fPath;
};

// Makes path and every missing folder above it (mkdir -p). A folder that
// is already there is fine; anything else there gives an error.
status_t create_directory(const char* path, mode_t mode);
