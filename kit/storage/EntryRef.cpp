/*
 * Swaps the last component of a reference's path as text, without touching the disk.
 */
#include "EntryRef.h"

#include <cstring>

status_t entry_ref::set_name(const char* leaf)
{
    if (leaf == nullptr || leaf[0] == '\0' || strchr(leaf, '/') != nullptr)
        return B_BAD_VALUE;
    if (path.empty())
        return B_NO_INIT;
    // "/a/b" with leaf "c" becomes "/a/c".
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        path = leaf;
    else
        path = path.substr(0, slash + 1) + leaf;
    return B_OK;
}
