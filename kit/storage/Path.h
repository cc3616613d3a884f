// An absolute path name. Without normalisation the text is only made
// absolute and cleaned of empty and "." components; with it, ".." and
// symbolic links are resolved against the file system. "/boot/home", the
// platform's home folder, stands for the user's home folder.
#pragma once

#include <string>

#include <StorageDefs.h>

struct entry_ref;

class BPath {
public:
    BPath();
    BPath(const char* path, const char* leaf = NULL, bool normalize = false);
    explicit BPath(const entry_ref* ref);
    BPath(const BPath& other) = default;
    BPath& operator=(const BPath& other) = default;
    BPath& operator=(const char* path);
    ~BPath() = default;

    // A relative path is taken from the current folder; leaf, when given,
    // must be relative and is appended.
    status_t SetTo(const char* path, const char* leaf = NULL, bool normalize = false);
    status_t SetTo(const entry_ref* ref);
    status_t Append(const char* path, bool normalize = false);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // NULL while not initialised.
    const char* Path() const;
    // The last component; "" for "/", NULL while not initialised.
    const char* Leaf() const;
    status_t GetParent(BPath* parent) const;

    bool operator==(const BPath& other) const;
    bool operator!=(const BPath& other) const { return !(*this == other); }
    bool operator==(const char* path) const;
    bool operator!=(const char* path) const { return !(*this == path); }

private:
    std::string fPath;
    status_t fStatus;
};
