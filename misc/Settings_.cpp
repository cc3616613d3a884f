#include "Settings_.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <Directory.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>

#include "Assert.h"

namespace vesk {

const BMessage gEmptyMessage('BOOM');

namespace {

// A writer killed between writing its new file and renaming it leaves that
// file behind; the next write removes those of processes that are gone.
void remove_stale_temporaries(const char* folder, const std::string& prefix)
{
    DIR* dir = opendir(folder);
    if (dir == NULL)
        return;
    while (struct dirent* e = readdir(dir)) {
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        char* end = NULL;
        long pid = strtol(e->d_name + prefix.size(), &end, 10);
        if (end == NULL || *end != 0 || pid <= 0 || pid == (long)getpid())
            continue;
        if (kill((pid_t)pid, 0) != 0 && errno == ESRCH)
            unlink((std::string(folder) + "/" + e->d_name).c_str());
    }
    closedir(dir);
}

const uint32 kLayerWhat = 'vesk';

// The settings folder and the full path of the file name in it. The name
// is appended as one more component, as it is: no normalisation.
status_t settings_path(const char* name, BPath* folder, std::string* full)
{
    status_t err = find_directory(B_USER_SETTINGS_DIRECTORY, folder);
    if (err != B_OK)
        return err;
    *full = std::string(folder->Path()) + "/" + name;
    return B_OK;
}

template <typename T, typename Find>
T get_value(const BMessage& transient, const BMessage& persistent, bool persistentOnly,
            const T& fallback, Find find)
{
    T value;
    if (!persistentOnly && find(transient, &value) == B_OK)
        return value;
    if (find(persistent, &value) == B_OK)
        return value;
    return fallback;
}

template <typename Replace, typename Add>
status_t set_value(BMessage& transient, BMessage& persistentLayer, bool persistent,
                   Replace replace, Add add)
{
    // A persistent set never creates a name: it needs a default first.
    if (persistent)
        return replace(persistentLayer);
    status_t err = replace(transient);
    if (err != B_OK)
        err = add(transient);
    return err;
}

template <typename Has, typename Add>
status_t set_default(BMessage& persistentLayer, Has has, Add add)
{
    if (has(persistentLayer))
        return B_OK;
    return add(persistentLayer);
}

} // namespace

Settings::Settings(const char* name, bool writeOnDestruct)
    : fWriteOnDestruct(false), fPersistent(kLayerWhat), fTransient(kLayerWhat)
{
    _Read(name != NULL ? name : "");
    fWriteOnDestruct = writeOnDestruct;
    if (fWriteOnDestruct)
        fFileName = name;
}

Settings::~Settings()
{
    if (fWriteOnDestruct)
        Write(fFileName.String());
}

void Settings::_Read(const char* name)
{
    BPath folder;
    std::string full;
    if (settings_path(name, &folder, &full) != B_OK) {
        fprintf(stderr, "Settings: could not find user config path: %s: %s\n", name,
                strerror(errno));
        return;
    }
    BFile file(full.c_str(), B_READ_ONLY);
    if (file.InitCheck() != B_OK) {
        fprintf(stderr, "Settings: could not open file: %s: %s\n", full.c_str(), strerror(errno));
        return;
    }
    // All or nothing: a file that breaks off part-way contributes no
    // values, so defaults never mix with the remains of a damaged file.
    BMessage loaded;
    status_t err = loaded.Unflatten(&file);
    if (err != B_OK) {
        fprintf(stderr, "Settings: could not unflatten file: %s: %s\n", full.c_str(),
                status_text(err));
        return;
    }
    fPersistent = loaded;
}

status_t Settings::Write(const char* filename)
{
    std::lock_guard<std::mutex> lock(fLock);
    VESK_ASSERT(filename!=NULL || fWriteOnDestruct);
    if (filename == NULL)
        filename = fFileName.String();
    return _Write(filename);
}

status_t Settings::_Write(const char* name)
{
    BPath folder;
    std::string full;
    status_t err = settings_path(name, &folder, &full);
    if (err != B_OK) {
        fprintf(stderr, "Settings: could not find user config path: %s: %s\n", name,
                strerror(errno));
        return err;
    }
    auto cannotOpen = [&full](int error) {
        fprintf(stderr, "Settings: could not open file: %s: %s\n", full.c_str(),
                strerror(error));
        return -1;
    };

    // A link is written through: the file it names is replaced.
    std::string target = full;
    struct stat st;
    bool exists = lstat(target.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char real[B_PATH_NAME_LENGTH * 4];
        if (realpath(target.c_str(), real) != NULL)
            target = real;
        exists = stat(target.c_str(), &st) == 0;
    }
    // What would stop opening the file itself stops the write too.
    if (exists && S_ISDIR(st.st_mode))
        return cannotOpen(EISDIR);
    if (exists && access(target.c_str(), W_OK) != 0)
        return cannotOpen(errno);

    // A new user may have no settings folder yet.
    BPath targetPath(target.c_str());
    BPath parent;
    if (targetPath.GetParent(&parent) != B_OK)
        return cannotOpen(errno != 0 ? errno : EINVAL);
    if (create_directory(parent.Path(), 0700) != B_OK)
        return cannotOpen(errno);

    // Write a new file beside the old one and rename it over: a crash or a
    // full disk leaves the old file or the new one, never half of one.
    std::string prefix = std::string(".") + targetPath.Leaf() + ".tmp-";
    remove_stale_temporaries(parent.Path(), prefix);
    std::string temp = std::string(parent.Path()) + "/" + prefix + std::to_string((long)getpid());
    BFile file(temp.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
    if (file.InitCheck() != B_OK)
        return cannotOpen(errno);
    if (exists)
        chmod(temp.c_str(), st.st_mode & 07777);

    err = fPersistent.Flatten(&file);
    if (err == B_OK)
        err = file.Sync();
    file.Unset();
    if (err != B_OK) {
        unlink(temp.c_str());
        fprintf(stderr, "Settings: could not flatten to file: %s: %s\n", full.c_str(),
                status_text(err));
        return err;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        unlink(temp.c_str());
        return cannotOpen(error);
    }
    // Make the rename itself durable.
    BNode(parent.Path()).Sync();
    return B_OK;
}

BRect Settings::GetRect(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, BRect(0, 0, -1, -1),
                     [name](const BMessage& m, BRect* v) { return m.FindRect(name, v); });
}

status_t Settings::SetRect(const char* name, BRect value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceRect(name, value); },
        [&](BMessage& m) { return m.AddRect(name, value); });
}

status_t Settings::SetDefaultRect(const char* name, BRect value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasRect(name); },
        [&](BMessage& m) { return m.AddRect(name, value); });
}

BPoint Settings::GetPoint(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, BPoint(0, 0),
                     [name](const BMessage& m, BPoint* v) { return m.FindPoint(name, v); });
}

status_t Settings::SetPoint(const char* name, BPoint value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplacePoint(name, value); },
        [&](BMessage& m) { return m.AddPoint(name, value); });
}

status_t Settings::SetDefaultPoint(const char* name, BPoint value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasPoint(name); },
        [&](BMessage& m) { return m.AddPoint(name, value); });
}

bool Settings::GetBool(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, false,
                     [name](const BMessage& m, bool* v) { return m.FindBool(name, v); });
}

status_t Settings::SetBool(const char* name, bool value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceBool(name, value); },
        [&](BMessage& m) { return m.AddBool(name, value); });
}

status_t Settings::SetDefaultBool(const char* name, bool value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasBool(name); },
        [&](BMessage& m) { return m.AddBool(name, value); });
}

float Settings::GetFloat(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, 0.0f,
                     [name](const BMessage& m, float* v) { return m.FindFloat(name, v); });
}

status_t Settings::SetFloat(const char* name, float value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceFloat(name, value); },
        [&](BMessage& m) { return m.AddFloat(name, value); });
}

status_t Settings::SetDefaultFloat(const char* name, float value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasFloat(name); },
        [&](BMessage& m) { return m.AddFloat(name, value); });
}

int64 Settings::GetInt64(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, (int64)0,
                     [name](const BMessage& m, int64* v) { return m.FindInt64(name, v); });
}

status_t Settings::SetInt64(const char* name, int64 value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceInt64(name, value); },
        [&](BMessage& m) { return m.AddInt64(name, value); });
}

status_t Settings::SetDefaultInt64(const char* name, int64 value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasInt64(name); },
        [&](BMessage& m) { return m.AddInt64(name, value); });
}

int32 Settings::GetInt32(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, (int32)0,
                     [name](const BMessage& m, int32* v) { return m.FindInt32(name, v); });
}

status_t Settings::SetInt32(const char* name, int32 value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceInt32(name, value); },
        [&](BMessage& m) { return m.AddInt32(name, value); });
}

status_t Settings::SetDefaultInt32(const char* name, int32 value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasInt32(name); },
        [&](BMessage& m) { return m.AddInt32(name, value); });
}

const char* Settings::GetString(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    const char* text = get_value(
        fTransient, fPersistent, persistentOnly, (const char*)"",
        [name](const BMessage& m, const char** v) { return m.FindString(name, v); });
    // The message's own text dies with the next set of the name; hand out
    // the store's copy instead.
    return fStrings.insert(text).first->c_str();
}

status_t Settings::SetString(const char* name, const char* value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceString(name, value); },
        [&](BMessage& m) { return m.AddString(name, value); });
}

status_t Settings::SetDefaultString(const char* name, const char* value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasString(name); },
        [&](BMessage& m) { return m.AddString(name, value); });
}

BMessage Settings::GetMessage(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, gEmptyMessage,
                     [name](const BMessage& m, BMessage* v) { return m.FindMessage(name, v); });
}

status_t Settings::SetMessage(const char* name, const BMessage& value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceMessage(name, &value); },
        [&](BMessage& m) { return m.AddMessage(name, &value); });
}

status_t Settings::SetDefaultMessage(const char* name, const BMessage& value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasMessage(name); },
        [&](BMessage& m) { return m.AddMessage(name, &value); });
}

void Settings::RemoveTransient(const char* name)
{
    std::lock_guard<std::mutex> lock(fLock);
    fTransient.RemoveName(name);
}

} // namespace vesk
