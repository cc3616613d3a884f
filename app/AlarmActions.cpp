#include "AlarmActions.h"

#include <Entry.h>
#include <File.h>
#include <Mime.h>
#include <Roster.h>

namespace alarm_actions {

namespace {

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
    quoted.ReplaceAll("'", "'\\''");
    quoted.Prepend("'");
    quoted.Append("'");
    return quoted;
}

status_t SaveFrame(const char* folder, const char* url, const char* stamp, const void* data,
                   size_t size, BPath* savedPath)
{
    BString stem = BaseName(url), ext = Ext(url);
    for (int32 n = 0;;) {
        BString name = stem;
        name << "_" << stamp;
        if (n > 0)
            name << "[" << n << "]";
        name << "." << ext;
        n++;
        savedPath->SetTo(folder, name.String(), false);
        BFile file(savedPath->Path(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
        status_t err = file.InitCheck();
        if (err == B_FILE_EXISTS && n <= 999)
            continue;
        if (err != B_OK)
            return err;
        file.Write(data, size);
        update_mime_info(savedPath->Path(), false, false, false);
        return B_OK;
    }
}

BString Command(const char* command, bool withFile, const char* savedPath)
{
    BString filePart(" ");
    if (withFile)
        filePart << ShellQuote(savedPath);
    BString result(command);
    result.ReplaceAll("{FILE}", filePart.String());
    return result;
}

status_t RunCommand(const char* command)
{
    BEntry shell("/bin/sh", false);
    entry_ref ref;
    if (!shell.Exists() || shell.GetRef(&ref) != B_OK)
        return B_ENTRY_NOT_FOUND;
    const char* args[] = {"-c", command};
    be_roster->Launch(&ref, 2, args, nullptr);
    return B_OK;
}

} // namespace alarm_actions
