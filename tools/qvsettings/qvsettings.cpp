// qvsettings: reads and edits a Quorvel settings file from the shell.
// It writes a file exactly as the program does (vesk::write_settings_file)
// and prints one with BMessage's own printer.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Message.h>

#include "Settings_.h"

namespace
{

// Each command turns its arguments into one pass over a flattened BMessage held in memory, and
// every refusal leaves through Fail with status 2. A dump reads the whole file, unflattens it and
// prints it. A set checks the type and value count, locks the folder, reads the current message,
// replaces one name in it and hands the result to the writer. The lock has to come before the
// read, or an edit made in between would be overwritten. No state outlives the call apart from the
// constant type table.
const char* const kUsage =
    "usage: qvsettings dump FILE\n"
    "       qvsettings set [--force] FILE NAME TYPE VALUE...\n"
    "       qvsettings --help\n"
    "\n"
    "dump prints the settings file FILE.\n"
    "set gives NAME the VALUE of TYPE, one of: bool (true, false), int32, int64,\n"
    "float, string, point (X Y), rect (LEFT TOP RIGHT BOTTOM). A missing file or\n"
    "folder is made. A NAME the file holds with another type is refused, since the\n"
    "program would read it as nothing; --force replaces it. A link is written\n"
    "through to the file it names.\n"
    "Exit status: 0 done, 2 refused (nothing written).\n";

// Hands back the exit status, so that callers can print the reason and leave in one return
// statement.
int Fail(const std::string& text)
{
    fprintf(stderr, "qvsettings: %s\n", text.c_str());
    return 2;
}

// Appends to out without clearing it, so after a failed read out may hold part of the file; use it
// only when the result is true.
bool ReadAll(const char* path, std::string* out, int* err)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    char buf[65536];
    ssize_t n;
    // A read interrupted by a signal is tried again; the loop ends at end of file (0) or on
    // another error.
    while ((n = read(fd, buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            out->append(buf, (size_t)n);
    *err = n < 0 ? errno : 0;
    // errno was saved above because close may change it.
    close(fd);
    return n == 0;
}

struct TypeName {
    const char* name;
    type_code code;
    // How many command-line arguments make up one value, for example 4 for a rect.
    int values;
};

// Searched by name for the command line and by code for messages. A type added here also needs a
// case in AddValue, which otherwise refuses it with B_BAD_VALUE.
const TypeName kTypes[] = {
    {"bool", B_BOOL_TYPE, 1},   {"int32", B_INT32_TYPE, 1},   {"int64", B_INT64_TYPE, 1},
    {"float", B_FLOAT_TYPE, 1}, {"string", B_STRING_TYPE, 1}, {"point", B_POINT_TYPE, 2},
    {"rect", B_RECT_TYPE, 4},
};

const TypeName* FindType(const char* name)
{
    for (const TypeName& t : kTypes)
        if (strcmp(t.name, name) == 0)
            return &t;
    return NULL;
}

std::string NameOfType(type_code code)
{
    for (const TypeName& t : kTypes)
        if (t.code == code)
            return t.name;
    if (code == B_MESSAGE_TYPE)
        return "message";
    // Other codes are shown as their four bytes, highest first: 0x41424344 gives type 'ABCD'. The
    // length is passed because the array has no terminator.
    char c[4] = {(char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code};
    return "type '" + std::string(c, 4) + "'";
}

int DoDump(const char* path)
{
    std::string bytes;
    int err;
    if (!ReadAll(path, &bytes, &err))
        return Fail(std::string("cannot read ") + path + ": " + strerror(err));
    BMessage msg;
    if (msg.Unflatten(bytes.data(), (ssize_t)bytes.size()) != B_OK)
        return Fail(std::string(path) + " is not a settings file");
    msg.PrintToStream();
    return 0;
}

bool ParseFloat(const char* s, float* v)
{
    char* end;
    errno = 0;
    *v = strtof(s, &end);
    // The test of *s refuses an empty argument, where end stays at the start and would look fully
    // parsed. *end refuses trailing text such as "1.5x", and errno a value out of range.
    return *s && !*end && errno == 0;
}

bool ParseInt(const char* s, long long* v, long long lo, long long hi)
{
    char* end;
    errno = 0;
    *v = strtoll(s, &end, 10);
    // The caller's limits narrow the range further: 3000000000 fits a long long but is refused for
    // int32, whose upper limit is 2147483647.
    return *s && !*end && errno == 0 && *v >= lo && *v <= hi;
}

// Reads as many entries of vals as the type's values field says, so the caller must have checked
// the count. Text that does not parse returns B_BAD_VALUE before msg is touched.
status_t AddValue(BMessage* msg, const char* name, const TypeName& type, char** vals)
{
    switch (type.code) {
    case B_BOOL_TYPE:
        if (strcmp(vals[0], "true") && strcmp(vals[0], "false"))
            return B_BAD_VALUE;
        return msg->AddBool(name, !strcmp(vals[0], "true"));
    case B_INT32_TYPE: {
        long long v;
        if (!ParseInt(vals[0], &v, INT32_MIN, INT32_MAX))
            return B_BAD_VALUE;
        return msg->AddInt32(name, (int32)v);
    }
    case B_INT64_TYPE: {
        long long v;
        if (!ParseInt(vals[0], &v, INT64_MIN, INT64_MAX))
            return B_BAD_VALUE;
        return msg->AddInt64(name, v);
    }
    case B_FLOAT_TYPE: {
        float v;
        if (!ParseFloat(vals[0], &v))
            return B_BAD_VALUE;
        return msg->AddFloat(name, v);
    }
    case B_STRING_TYPE:
        return msg->AddString(name, vals[0]);
    case B_POINT_TYPE: {
        float x, y;
        if (!ParseFloat(vals[0], &x) || !ParseFloat(vals[1], &y))
            return B_BAD_VALUE;
        return msg->AddPoint(name, BPoint(x, y));
    }
    case B_RECT_TYPE: {
        float v[4];
        for (int i = 0; i < 4; i++)
            if (!ParseFloat(vals[i], &v[i]))
                return B_BAD_VALUE;
        return msg->AddRect(name, BRect(v[0], v[1], v[2], v[3]));
    }
    }
    return B_BAD_VALUE;
}

// Works on the text alone: "a.conf" gives ".", "/a.conf" gives "/" and "/etc/a.conf" gives "/etc".
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Two edits at once must both land: each holds the folder's lock from its
// read to its rename. A missing folder is made first, as the write would.
int LockFolderOf(const char* path)
{
    char real[4096];
    // Links are resolved so that edits through a link and through the real path lock the same
    // folder. realpath fails for a file that does not exist yet, and the path is then used as
    // given.
    std::string target = realpath(path, real) != NULL ? std::string(real) : std::string(path);
    std::string folder = FolderOf(target);
    if (access(folder.c_str(), F_OK) != 0) {
        std::string mk = folder;
        for (size_t pos = 1; pos != std::string::npos;) {
            pos = mk.find('/', pos + 1);
            mkdir(mk.substr(0, pos).c_str(), 0700);
        }
    }
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        flock(fd, LOCK_EX);
    return fd;
}

int DoSet(bool force, const char* path, const char* name, const char* typeName, int nvals,
          char** vals)
{
    const TypeName* type = FindType(typeName);
    if (type == NULL || nvals != type->values)
        return Fail(std::string("bad type or value count for ") + typeName +
                    " (types: bool int32 int64 float string point rect)");
    // Comes after the type check, so a mistyped command makes no folder.
    int lock = LockFolderOf(path);
    // Closing the descriptor drops the lock on every return below, and only after the write has
    // finished.
    struct Unlock {
        int fd;
        ~Unlock()
        {
            if (fd >= 0)
                close(fd);
        }
    } unlock{lock};

    // This message code is for a new file; unflattening an existing one replaces it with the code
    // stored there.
    BMessage msg('vesk');
    std::string bytes;
    int err;
    if (ReadAll(path, &bytes, &err)) {
        if (msg.Unflatten(bytes.data(), (ssize_t)bytes.size()) != B_OK)
            return Fail(std::string(path) + " is not a settings file");
    } else if (err != ENOENT) {
        return Fail(std::string("cannot read ") + path + ": " + strerror(err));
    }
    type_code held;
    if (msg.GetInfo(name, &held) == B_OK && held != type->code && !force)
        return Fail(std::string(name) + " is " + NameOfType(held) + " in " + path + ", not " +
                    type->name + "; the program would not read it (--force replaces it)");
    // The Add calls append to a name, so the old values must go first or the file would hold both.
    // This changes only the copy in memory: a bad value below leaves the file as it was.
    msg.RemoveName(name);
    if (AddValue(&msg, name, *type, vals) != B_OK)
        return Fail(std::string("bad value for type ") + type->name);

    vesk::SettingsWriteFailure why;
    if (vesk::write_settings_file(msg, path, &why) != B_OK)
        return Fail(std::string("cannot write ") + path + ": " + why.reason);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 3 && !strcmp(argv[1], "dump"))
        return DoDump(argv[2]);
    if (argc >= 3 && !strcmp(argv[1], "set")) {
        bool force = !strcmp(argv[2], "--force");
        int first = force ? 3 : 2;
        // FILE, NAME, TYPE and at least one VALUE must remain. For "set --force F N int32 5", argc
        // is 7 and first is 3, which leaves 4 arguments, one of them a value.
        if (argc - first >= 4)
            return DoSet(force, argv[first], argv[first + 1], argv[first + 2], argc - first - 3,
                         argv + first + 3);
    }
    fputs(kUsage, stderr);
    return 2;
}
