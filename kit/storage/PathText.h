// Text operations on path names shared by the storage classes.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace storage_private {

// The user's home folder: $HOME when absolute, else the password entry.
bool home_folder(std::string* home);
// The platform's home folder, "/boot/home", is the user's home folder on
// Linux: a path below it is moved there, any other is returned as it is.
std::string host_path(const char* path);

// path taken from the current folder when relative (and moved by
// host_path); "" when it cannot be.
std::string absolute_path(const char* path);
// Without empty and "." components and without a trailing slash.
std::string clean_path(const std::string& absolute);
// The folder holding an absolute, clean path; "" for "/".
std::string parent_path(const std::string& path);
// The last component of an absolute, clean path; "" for "/".
std::string leaf_name(const std::string& path);
std::string join_path(const std::string& folder, const std::string& leaf);
// With symbolic links, "." and ".." resolved: the entry itself need not
// exist, its folder must. Sets errno on failure.
status_t resolve_path(const std::string& clean, std::string* resolved);

} // namespace storage_private
