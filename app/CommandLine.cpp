/*
 * Reads the arguments into a Parsed and acts on it in a second step. Parse prints nothing: it
 * stops at a help, version or unknown option or at a bad name, and leaves the action and the error
 * for Report, which prints what is due and returns the exit status, or -1 when the program is to
 * go on.
 */
#include "CommandLine.h"

#include <cstdio>
#include <cstring>

namespace command_line
{

namespace
{

const int kMaxNameBytes = 64;

} // namespace

const char* Usage()
{
    return "usage: quorvel [NAME]\n"
           "       quorvel --help | --version\n"
           "\n"
           "Watches an image on a web server and raises an alarm when it changes.\n"
           "NAME runs a separate instance with its own settings file, Quorvel-NAME\n"
           "in $XDG_CONFIG_HOME (else ~/.config); a second start of a running\n"
           "instance brings its window to the front.\n"
           "\n"
           "  -h, --help     print this help and exit\n"
           "  -V, --version  print the version and exit\n";
}

const char* Version()
{
    return "Quorvel 1.0.0";
}

bool RefuseInstanceName(const char* name, BString* why)
{
    // The first reason found is the one given: "../x" is refused for its '/'. Exactly 64 bytes
    // pass, and so does an empty name.
    const char* reason = NULL;
    if (strchr(name, '/') != NULL)
        reason = "it holds a '/'";
    else if (name[0] == '.')
        reason = "it starts with '.'";
    else if (strlen(name) > (size_t)kMaxNameBytes)
        reason = "it is longer than 64 bytes";
    if (reason == NULL)
        return false;
    if (why != NULL) {
        // The name may be anything a shell passes; show at most its start.
        BString shown(name, 80);
        why->SetTo("");
        *why << "quorvel: the instance name \"" << shown << "\" cannot be used: " << reason;
    }
    return true;
}

Parsed Parse(int argc, const char* const* argv)
{
    Parsed p;
    bool options = true;
    bool named = false;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i] != NULL ? argv[i] : "";
        if (options && strcmp(a, "--") == 0) {
            options = false;
            continue;
        }
        // A lone "-" is no option and can name the instance, as can "-x" once "--" has ended the
        // options.
        if (options && a[0] == '-' && a[1] != 0) {
            if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
                p.action = kHelp;
                return p;
            }
            if (strcmp(a, "--version") == 0 || strcmp(a, "-V") == 0) {
                p.action = kVersion;
                return p;
            }
            p.action = kUsageError;
            BString shown(a, 80);
            p.error.SetTo("");
            p.error << "quorvel: unknown option \"" << shown << "\"";
            return p;
        }
        // Later names are passed over unchecked, but the loop goes on, so that "garden --help"
        // still asks for the help.
        if (named)
            continue;
        named = true;
        p.instance = a;
        if (RefuseInstanceName(a, &p.error)) {
            p.action = kBadName;
            return p;
        }
    }
    return p;
}

int Report(const Parsed& parsed)
{
    switch (parsed.action) {
    case kRun:
        return -1;
    case kHelp:
        fputs(Usage(), stdout);
        return 0;
    case kVersion:
        printf("%s\n", Version());
        return 0;
    case kUsageError:
        fprintf(stderr, "%s\n%s", parsed.error.String(), Usage());
        return 2;
    case kBadName:
        fprintf(stderr, "%s\n", parsed.error.String());
        return 2;
    }
    // Reached only by a value outside the enum, since each case above returns.
    return 2;
}

} // namespace command_line
