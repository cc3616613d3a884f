/*
 * Stores named, typed values in two BMessage layers: a persistent one read from a file in the
 * user's settings folder, and a transient one that covers it and is never written. A persistent
 * set changes only names that already exist, so defaults are set after the constructor has loaded
 * the file. A write takes a snapshot and replaces the file through a temporary one; it happens on
 * request, from an optional background thread after changes, and at destruction if asked for.
 * fLock guards the layers and the writer's state; fWriteLock orders the writes and is taken before
 * fLock.
 */
#include "Settings_.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <DataIO.h>
#include <Directory.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>

#include "Assert.h"

namespace vesk {

// What GetMessage returns when the name is not found; the what code lets a caller tell it from a
// stored message with another code.
const BMessage gEmptyMessage('BOOM');

namespace {

// A writer killed between writing its new file and renaming it leaves that
// file behind (".NAME.tmp-PID.XXXXXX"); the next write removes those of
// processes that are gone.
void remove_stale_temporaries(const char* folder, const std::string& prefix)
{
    DIR* dir = opendir(folder);
    if (dir == NULL)
        return;
    while (struct dirent* e = readdir(dir)) {
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        char* end = NULL;
        // For ".NAME.tmp-1234.Ab12Cd" this gives 1234 and stops at the dot; without digits it
        // gives 0 and the file is skipped. Files of this process are skipped as well, since
        // another thread may be in the middle of writing one.
        long pid = strtol(e->d_name + prefix.size(), &end, 10);
        if (end == NULL || (*end != 0 && *end != '.') || pid <= 0 || pid == (long)getpid())
            continue;
        // Signal 0 only asks whether the process exists. Just ESRCH means that it is gone; with
        // EPERM it lives under another user, so its file stays.
        if (kill((pid_t)pid, 0) != 0 && errno == ESRCH)
            unlink((std::string(folder) + "/" + e->d_name).c_str());
    }
    closedir(dir);
}

// The what code both layers start with; a loaded file brings its own for the persistent one.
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

// "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
std::string parent_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write replaces: a link is followed to what it names, also when
// that does not exist yet.
std::string write_target(const std::string& path)
{
    std::string target = path;
    // A rename onto a link would replace the link and not the file behind it. The limit ends a
    // circle of links; the path reached by then is returned.
    for (int hops = 0; hops < 16; hops++) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        char link[B_PATH_NAME_LENGTH * 4];
        // readlink adds no terminator, hence the spare byte and the zero stored below.
        ssize_t n = readlink(target.c_str(), link, sizeof(link) - 1);
        if (n <= 0)
            return target;
        link[n] = 0;
        // A relative link counts from the folder that holds it: "../c" read from "/a/b/s" gives
        // "/a/b/../c".
        target = link[0] == '/' ? std::string(link) : parent_of(target) + "/" + link;
    }
    return target;
}

// Writes bytes to path through a temporary file and a rename; errno tells
// why when it fails.
bool replace_file(const std::string& path, const void* data, size_t size, bool* wrote)
{
    std::string folder = parent_of(path);
    std::string prefix = "." + leaf_of(path) + ".tmp-";
    remove_stale_temporaries(folder.c_str(), prefix);
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkostemp replaces the X's in this string, so temp holds the real name afterwards.
    std::string temp = folder + "/" + prefix + std::to_string((long)getpid()) + ".XXXXXX";
    int fd = mkostemp(&temp[0], O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    *wrote = true;
    // The data must reach the disk before the rename; otherwise a crash could leave incomplete
    // content under the final name, with the old file gone.
    bool ok = kit::write_fully(fd, data, size) && fsync(fd) == 0;
    // Saved at once, because close and unlink may overwrite errno, which the caller reads after a
    // failure.
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is in place by now, so a failure from here on is not reported.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// A find succeeds only for a value of the matching type, so a transient value of another type does
// not hide the persistent one.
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

// A transient set leaves the persistent value alone and covers it. A persistent set likewise
// leaves a transient value of that name in place, so plain gets go on returning the transient one
// until RemoveTransient.
template <typename Replace, typename Add>
status_t set_value(BMessage& transient, BMessage& persistentLayer, bool persistent,
                   Replace replace, Add add)
{
    // A persistent set never creates a name: it needs a default first.
    if (persistent)
        return replace(persistentLayer);
    // Replace comes first: adding to an existing name would append a second value, while the finds
    // used here read the first.
    status_t err = replace(transient);
    if (err != B_OK)
        err = add(transient);
    return err;
}

// A value loaded from the file wins over the default. The callers do not go through _Changed, so a
// default alone wakes no writer; it goes out with the next write.
template <typename Has, typename Add>
status_t set_default(BMessage& persistentLayer, Has has, Add add)
{
    if (has(persistentLayer))
        return B_OK;
    return add(persistentLayer);
}

} // namespace

// On failure fills in why, if given: flatten is true when producing or storing the bytes failed,
// and false when the file could not be reached or created, in which case the result is -1.
status_t write_settings_file(const BMessage& message, const std::string& path,
                             SettingsWriteFailure* why)
{
    auto fail = [why](bool flatten, const std::string& reason, status_t status) {
        if (why != NULL) {
            why->flatten = flatten;
            why->reason = reason;
        }
        return status;
    };
    std::string target = write_target(path);
    struct stat st;
    bool exists = stat(target.c_str(), &st) == 0;
    // What would stop opening the file itself stops the write too.
    if (exists && S_ISDIR(st.st_mode))
        return fail(false, strerror(EISDIR), -1);
    // rename needs rights on the folder only, so without this check a read-only file would be
    // replaced.
    if (exists && access(target.c_str(), W_OK) != 0)
        return fail(false, strerror(errno), -1);
    // A new user may have no settings folder yet.
    if (create_directory(parent_of(target).c_str(), 0700) != B_OK)
        return fail(false, strerror(errno), -1);

    // Flattened in memory first, so a message that fails to flatten leaves the file untouched.
    BMallocIO bytes;
    status_t err = message.Flatten(&bytes);
    if (err != B_OK)
        return fail(true, status_text(err), err);
    bool wrote = false;
    if (!replace_file(target, bytes.Buffer(), bytes.BufferLength(), &wrote)) {
        int error = errno;
        // Writing the content failed (a full disk, a size limit): that is
        // the flattening into the file failing.
        if (wrote)
            return fail(true, strerror(error), B_FROM_POSIX_ERROR(error));
        return fail(false, strerror(error), -1);
    }
    return B_OK;
}

// A missing or unreadable file is logged and leaves the persistent layer empty; construction still
// succeeds. The name is kept only with writeOnDestruct, which is why Write(NULL) and
// WriteChangesWithin insist on that flag.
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
    std::thread writer;
    {
        // Setting the flag under the lock keeps the writer from missing it between testing its
        // condition and going to sleep. The thread is moved out so that the join runs without
        // fLock, which the writer needs in order to wake up and leave.
        std::lock_guard<std::mutex> lock(fLock);
        fStopWriter = true;
        writer.swap(fWriter);
    }
    fWake.notify_all();
    if (writer.joinable())
        writer.join();
    // Comes after the join, so this last write also holds changes whose delay was cut short.
    if (fWriteOnDestruct)
        Write(fFileName.String());
}

// Takes no lock, as the constructor calls it before the store is shared. Each failure is logged
// and leaves fPersistent as it was.
void Settings::_Read(const char* name)
{
    BPath folder;
    std::string full;
    if (settings_path(name, &folder, &full) != B_OK) {
        fprintf(stderr, "Settings: could not find user config path: %s: %s\n", name,
                strerror(errno));
        return;
    }
    int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Opening a folder for reading succeeds, so it is turned down here as though open had failed.
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        fd = -1;
        errno = EISDIR;
    }
    if (fd < 0) {
        fprintf(stderr, "Settings: could not open file: %s: %s\n", full.c_str(), strerror(errno));
        return;
    }
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    // A read interrupted by a signal is repeated. The loop ends with n at 0 for the end of the
    // file, or below 0 for a real error, which is tested further down.
    while ((n = read(fd, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes.append(buffer, (size_t)n);
    int readError = errno;
    close(fd);
    // All or nothing: a file that breaks off part-way contributes no
    // values, so defaults never mix with the remains of a damaged file.
    BMessage loaded;
    status_t err = n < 0 ? B_FROM_POSIX_ERROR(readError)
                         : loaded.Unflatten(bytes.data(), (ssize_t)bytes.size());
    if (err != B_OK) {
        // The next write replaces the file: keep what it held (the URL, the
        // history, the command) beside it for the user. An empty file held
        // nothing.
        std::string kept;
        if (!bytes.empty()) {
            std::string copy = full + ".damaged";
            bool ignored;
            if (replace_file(copy, bytes.data(), bytes.size(), &ignored))
                kept = " (kept as " + copy + ")";
            // Names the copy only when it was really made.
            if (!kept.empty())
                fDamagedCopy = copy.c_str();
        }
        fprintf(stderr, "Settings: could not unflatten file: %s: %s%s\n", full.c_str(),
                status_text(err), kept.c_str());
        return;
    }
    fPersistent = loaded;
}

status_t Settings::Write(const char* filename)
{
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
    // In order: a later write always carries a later snapshot. The store's
    // own lock is held only for the copy, so readers never wait for a disk.
    std::lock_guard<std::mutex> order(fWriteLock);
    BMessage snapshot;
    {
        std::lock_guard<std::mutex> lock(fLock);
        snapshot = fPersistent;
        // Cleared together with the copy: a change made during the disk write sets it again and
        // gets a write of its own.
        fDirty = false;
    }
    SettingsWriteFailure why;
    err = write_settings_file(snapshot, full, &why);
    if (err != B_OK) {
        fprintf(stderr, "Settings: could not %s: %s: %s\n",
                why.flatten ? "flatten to file" : "open file", full.c_str(), why.reason.c_str());
    }
    return err;
}

// Passes the result of a set through, and wakes the writer only if a persistent value was replaced
// and WriteChangesWithin has given a delay. Transient and failed sets cause no write.
status_t Settings::_Changed(bool persistent, status_t setResult)
{
    // Called with fLock held.
    if (persistent && setResult == B_OK && fWriteDelay >= 0) {
        fDirty = true;
        fWake.notify_all();
    }
    return setResult;
}

// The first call starts the writer thread; a later one only changes the delay, which applies from
// the next wait on. The delay is in microseconds, and a negative one becomes 0.
void Settings::WriteChangesWithin(bigtime_t delay)
{
    std::lock_guard<std::mutex> lock(fLock);
    VESK_ASSERT(fWriteOnDestruct);
    fWriteDelay = delay < 0 ? 0 : delay;
    if (!fWriter.joinable() && !fStopWriter)
        fWriter = std::thread(&Settings::_WriterLoop, this);
}

// Further changes do not restart the delay: with 500000, changes at 0, 0.1 and 0.4 seconds go out
// in one write at about 0.5 seconds. Only the stop flag cuts the wait short.
void Settings::_WriterLoop()
{
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        // The condition is tested before sleeping, so a change made while the last write ran is
        // not lost although its notification found nobody waiting.
        fWake.wait(lock, [this] { return fDirty || fStopWriter; });
        if (fStopWriter)
            return; // the destructor writes
        // Let a burst of changes (a slider being dragged) settle into one write.
        fWake.wait_for(lock, std::chrono::microseconds(fWriteDelay),
                       [this] { return fStopWriter; });
        if (fStopWriter)
            return;
        // _Write takes fLock itself, so holding it here would deadlock.
        lock.unlock();
        _Write(fFileName.String());
        lock.lock();
    }
}

// The fallback's right edge lies left of its left edge, so IsValid() tells a missing rectangle
// from a valid stored one.
BRect Settings::GetRect(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, BRect(0, 0, -1, -1),
                     [name](const BMessage& m, BRect* v) { return m.FindRect(name, v); });
}

status_t Settings::SetRect(const char* name, BRect value, bool persistent)
{
    // Held until the return, so the value and the dirty flag change in one step as the writer sees
    // them.
    std::lock_guard<std::mutex> lock(fLock);
    return _Changed(persistent, set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceRect(name, value); },
        [&](BMessage& m) { return m.AddRect(name, value); }));
}

status_t Settings::SetDefaultRect(const char* name, BRect value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasRect(name); },
        [&](BMessage& m) { return m.AddRect(name, value); });
}

// A missing point reads as (0, 0), just like one stored with those coordinates.
BPoint Settings::GetPoint(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, BPoint(0, 0),
                     [name](const BMessage& m, BPoint* v) { return m.FindPoint(name, v); });
}

status_t Settings::SetPoint(const char* name, BPoint value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return _Changed(persistent, set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplacePoint(name, value); },
        [&](BMessage& m) { return m.AddPoint(name, value); }));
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

// With persistent true and no default for the name, the replace fails: its error is returned, and
// nothing is stored or scheduled.
status_t Settings::SetBool(const char* name, bool value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return _Changed(persistent, set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceBool(name, value); },
        [&](BMessage& m) { return m.AddBool(name, value); }));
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
    return _Changed(persistent, set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceFloat(name, value); },
        [&](BMessage& m) { return m.AddFloat(name, value); }));
}

// If the file already gave 0.8, a default of 0.5 leaves it and returns B_OK; only an absent name
// gets 0.5.
status_t Settings::SetDefaultFloat(const char* name, float value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasFloat(name); },
        [&](BMessage& m) { return m.AddFloat(name, value); });
}

// BMessage keeps a type with each name: a value stored by SetInt32 is not found here and reads as
// 0.
int64 Settings::GetInt64(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, (int64)0,
                     [name](const BMessage& m, int64* v) { return m.FindInt64(name, v); });
}

status_t Settings::SetInt64(const char* name, int64 value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return _Changed(persistent, set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceInt64(name, value); },
        [&](BMessage& m) { return m.AddInt64(name, value); }));
}

status_t Settings::SetDefaultInt64(const char* name, int64 value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasInt64(name); },
        [&](BMessage& m) { return m.AddInt64(name, value); });
}

// With a default of 5 and a transient set of 7 this returns 7, but 5 with persistentOnly; after
// RemoveTransient both give 5.
int32 Settings::GetInt32(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, (int32)0,
                     [name](const BMessage& m, int32* v) { return m.FindInt32(name, v); });
}

status_t Settings::SetInt32(const char* name, int32 value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return _Changed(persistent, set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceInt32(name, value); },
        [&](BMessage& m) { return m.AddInt32(name, value); }));
}

status_t Settings::SetDefaultInt32(const char* name, int32 value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasInt32(name); },
        [&](BMessage& m) { return m.AddInt32(name, value); });
}

// Equal texts share one entry in fStrings. Nothing here removes entries, so the store grows by
// each distinct text handed out.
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
    return _Changed(persistent, set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceString(name, value); },
        [&](BMessage& m) { return m.AddString(name, value); }));
}

status_t Settings::SetDefaultString(const char* name, const char* value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasString(name); },
        [&](BMessage& m) { return m.AddString(name, value); });
}

// Returned by value and copied under the lock, so a later set does not reach the caller's message.
BMessage Settings::GetMessage(const char* name, bool persistentOnly) const
{
    std::lock_guard<std::mutex> lock(fLock);
    return get_value(fTransient, fPersistent, persistentOnly, gEmptyMessage,
                     [name](const BMessage& m, BMessage* v) { return m.FindMessage(name, v); });
}

// The layer stores a copy of the message, so the caller keeps ownership of value.
status_t Settings::SetMessage(const char* name, const BMessage& value, bool persistent)
{
    std::lock_guard<std::mutex> lock(fLock);
    return _Changed(persistent, set_value(
        fTransient, fPersistent, persistent,
        [&](BMessage& m) { return m.ReplaceMessage(name, &value); },
        [&](BMessage& m) { return m.AddMessage(name, &value); }));
}

status_t Settings::SetDefaultMessage(const char* name, const BMessage& value)
{
    std::lock_guard<std::mutex> lock(fLock);
    return set_default(
        fPersistent, [&](const BMessage& m) { return m.HasMessage(name); },
        [&](BMessage& m) { return m.AddMessage(name, &value); });
}

// Uncovers the persistent value, or the getter's fallback if there is none. A name without a
// transient value is no error, and no write is scheduled because the persistent layer stays the
// same.
void Settings::RemoveTransient(const char* name)
{
    std::lock_guard<std::mutex> lock(fLock);
    fTransient.RemoveName(name);
}

} // namespace vesk
