// A reference to a file system entry. On Linux it is the entry's absolute
// path: no device or inode numbers, which would go stale on a rename.
#pragma once

#include <string>

#include <SupportDefs.h>

struct entry_ref {
    entry_ref() = default;
    explicit entry_ref(const char* path) : path(path ? path : "") {}

    // The leaf name, or "" for an empty reference.
    std::string name() const
    {
        size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    status_t set_name(const char* leaf);
    bool operator==(const entry_ref& o) const { return path == o.path; }
    bool operator!=(const entry_ref& o) const { return path != o.path; }

    std::string path;
};
