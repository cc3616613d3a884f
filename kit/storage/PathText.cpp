/*
 * Supplies the path steps that the storage classes chain together: absolute_path makes a name
 * absolute, clean_path tidies it, and resolve_path follows links where asked. Apart from
 * resolve_path they leave the named entry alone and work on text, the environment, the password
 * entry and the current folder. Failures show as an empty string, false or a status.
 */
#include "PathText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include <StorageDefs.h>

namespace storage_private {

bool home_folder(std::string* home)
{
    const char* env = getenv("HOME");
    if (env != nullptr && env[0] == '/') {
        *home = env;
        return true;
    }
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    // A user without an entry gives 0 with found still null, so both are tested. pw_dir points
    // into buffer, hence the copy into home.
    if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        *home = found->pw_dir;
        return true;
    }
    return false;
}

std::string host_path(const char* path)
{
    static const char kPlatformHome[] = "/boot/home";
    const size_t length = sizeof(kPlatformHome) - 1;
    std::string home;
    if (path == nullptr)
        return std::string();
    // The prefix must end at a component: "/boot/home/x" is moved, "/boot/homes" is not. With the
    // home folder "/home/u" the first becomes "/home/u/x".
    if (strncmp(path, kPlatformHome, length) != 0 || (path[length] != '\0' && path[length] != '/'))
        return path;
    if (!home_folder(&home))
        return path;
    return home + (path + length);
}

std::string absolute_path(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return std::string();
    if (path[0] == '/')
        return host_path(path);
    char cwd[PATH_MAX];
    // Fails, for example, when the current folder has been deleted; errno tells the caller why.
    if (getcwd(cwd, sizeof(cwd)) == nullptr)
        return std::string();
    return join_path(cwd, path);
}

std::string clean_path(const std::string& absolute)
{
    std::string out;
    size_t i = 0;
    // "/a//./b/" splits into empty parts, "a", "." and "b", and gives "/a/b". A ".." is kept,
    // since dropping it with the part before would go wrong if that part is a link.
    while (i < absolute.size()) {
        size_t end = absolute.find('/', i);
        if (end == std::string::npos)
            end = absolute.size();
        std::string part = absolute.substr(i, end - i);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        i = end + 1;
    }
    return out.empty() ? std::string("/") : out;
}

std::string parent_path(const std::string& path)
{
    if (path.size() <= 1)
        return std::string();
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // The parent of "/a" is "/", not an empty string, which stands for no parent.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string leaf_name(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join_path(const std::string& folder, const std::string& leaf)
{
    // Avoids a double slash below "/", and an empty folder yields the leaf alone.
    if (folder.empty() || folder.back() == '/')
        return folder + leaf;
    return folder + "/" + leaf;
}

status_t resolve_path(const std::string& clean, std::string* resolved)
{
    char buffer[PATH_MAX];
    if (realpath(clean.c_str(), buffer) != nullptr) {
        *resolved = buffer;
        return B_OK;
    }
    // Just a missing entry gets the second try below; other errors, such as a loop of links, are
    // final.
    if (errno != ENOENT)
        return B_FROM_POSIX_ERROR(errno);
    // A missing leaf is fine when its folder is there.
    std::string parent = parent_path(clean);
    std::string leaf = leaf_name(clean);
    // A ".." cannot serve as the name of a new entry: joined back on, it would remain unresolved
    // in the result.
    if (parent.empty() || leaf == "..")
        return B_ENTRY_NOT_FOUND;
    // For a missing "/a/new" where "/a" links to "/b", this gives "/b" and the result is "/b/new".
    if (realpath(parent.c_str(), buffer) == nullptr)
        return B_FROM_POSIX_ERROR(errno);
    *resolved = join_path(buffer, leaf);
    return B_OK;
}

} // namespace storage_private
