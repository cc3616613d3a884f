/*
 * Turns an image URL into a file name, saves a frame under it without overwriting, and runs a
 * shell command that may be handed that file. SaveFrame builds its names from BaseName and Ext and
 * tries them until one is free; Command quotes the resulting path for the shell, and CommandRunner
 * starts the line. The runner holds one process id and one flag, so that Ended reports an exit no
 * more than once after Run.
 */
#include "AlarmActions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <File.h>
#include <Mime.h>
#include <Roster.h>

namespace alarm_actions
{

namespace
{

struct UrlName {
    int32 start; // first byte of the file name
    int32 dot;   // the last '.' inside it, or -1
};

UrlName Split(const BString& url)
{
    int32 slash = url.FindLast('/');
    int32 dot = url.FindLast('.');
    UrlName n;
    n.start = slash < 0 ? 0 : slash + 1;
    n.dot = dot >= 0 && (slash < 0 || dot > slash) ? dot : -1;
    return n;
}

} // namespace

BString BaseName(const char* url)
{
    BString u(url), result;
    UrlName n = Split(u);
    int32 end = n.dot >= 0 ? n.dot : u.Length();
    u.CopyInto(result, n.start, end - n.start);
    return result;
}

BString Ext(const char* url)
{
    BString u(url), result;
    UrlName n = Split(u);
    if (n.dot >= 0)
        u.CopyInto(result, n.dot + 1, u.Length() - n.dot - 1);
    return result;
}

BString ShellQuote(const char* path)
{
    BString quoted(path);
    // Done before the outer quotes are added, which would otherwise be escaped too: it's becomes
    // 'it'\''s'.
    quoted.ReplaceAll("'", "'\\''");
    quoted.Prepend("'");
    quoted.Append("'");
    return quoted;
}

namespace
{

// Gives temp the name path unless path exists (EEXIST then): never
// replaces a file, as the platform's B_FAIL_IF_EXISTS never did.
int rename_no_replace(const char* temp, const char* path)
{
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that rename: a hard link cannot replace either.
    if (link(temp, path) != 0)
        return errno;
    // Both names now lead to the same file, so dropping temp leaves path whole.
    unlink(temp);
    return 0;
}

} // namespace

status_t SaveFrame(const char* folder, const char* url, const char* stamp, const void* data,
                   size_t size, BPath* savedPath, BString* why)
{
    auto fail = [why](int error) {
        if (why != nullptr)
            why->SetTo(strerror(error));
        return B_FROM_POSIX_ERROR(error);
    };
    BString stem = BaseName(url), ext = Ext(url);
    BString first = stem;
    first << "_" << stamp << "." << ext;
    savedPath->SetTo(folder, first.String(), false);

    // The whole frame first, under a hidden name in the same folder.
    std::string temp = std::string(folder) + "/.quorvel-frame-XXXXXX";
    // mkostemp writes the chosen name over the X's. The file has to be in the target's folder,
    // since neither rename nor link crosses file systems.
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    bool ok = kit::write_fully(fd, data, size);
    // Kept before close, which may change errno. A failing close counts only when the write went
    // well, so the first error is the one reported.
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        return fail(error);
    }
    // Saved frames are for the user and whoever they share them with, as
    // any file they make.
    mode_t mask = umask(0);
    // Reading the mask meant setting it, so it is put back at once. With a mask of 022 the file
    // goes from mkostemp's 0600 to 0644.
    umask(mask);
    chmod(temp.c_str(), 0666 & ~mask);

    for (int32 n = 0;;) {
        BString name = stem;
        name << "_" << stamp;
        if (n > 0)
            name << "[" << n << "]";
        name << "." << ext;
        n++;
        savedPath->SetTo(folder, name.String(), false);
        int err = rename_no_replace(temp.c_str(), savedPath->Path());
        // n is already one ahead here: once [999] turns out to be taken it is 1000, and EEXIST
        // becomes the error returned.
        if (err == EEXIST && n <= 999)
            continue;
        if (err != 0) {
            unlink(temp.c_str());
            return fail(err);
        }
        update_mime_info(savedPath->Path(), false, false, false);
        return B_OK;
    }
}

BString Command(const char* command, bool withFile, const char* savedPath)
{
    // The leading space separates the words by itself: "view{FILE}" gives "view '/tmp/a.jpg'", or
    // just "view " without a file.
    BString filePart(" ");
    if (withFile)
        filePart << ShellQuote(savedPath);
    BString result(command);
    result.ReplaceAll("{FILE}", filePart.String());
    return result;
}

status_t RunCommand(const char* command, team_id* team)
{
    BEntry shell("/bin/sh", false);
    entry_ref ref;
    if (!shell.Exists() || shell.GetRef(&ref) != B_OK)
        return B_ENTRY_NOT_FOUND;
    const char* args[] = {"-c", command};
    return be_roster->Launch(&ref, 2, args, team);
}

CommandRunner::Outcome CommandRunner::Run(const char* command, BString* why)
{
    if (Running())
        return kBusy;
    team_id team = -1;
    status_t err = RunCommand(command, &team);
    if (err != B_OK) {
        why->SetTo(err == B_ENTRY_NOT_FOUND ? "Could not find /bin/sh" : status_text(err));
        return kCannotStart;
    }
    fTeam = team;
    fLookedAt = false;
    return kStarted;
}

bool CommandRunner::Running() const
{
    return fTeam > 0 && be_roster->IsRunning(fTeam);
}

bool CommandRunner::Ended(bool* unstarted, BString* why)
{
    if (fLookedAt || Running())
        return false;
    // Set before the status is asked for, so that an end whose status cannot be had is still
    // reported, and only once.
    fLookedAt = true;
    *unstarted = false;
    int status = 0;
    if (!be_roster->GetExitStatus(fTeam, &status))
        return true;
    // The shell's own answers for a command it could not run.
    if (status == 127) {
        *unstarted = true;
        why->SetTo("command not found");
    } else if (status == 126) {
        *unstarted = true;
        why->SetTo("command not executable");
    }
    return true;
}

} // namespace alarm_actions
