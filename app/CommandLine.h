// The program's command line: options, and the instance name that picks
// the settings file ("Quorvel-NAME"), checked before anything is opened.
#pragma once

#include <String.h>

namespace command_line
{

enum Action {
    kRun,        // run the instance Parsed::instance ("" for the default one)
    kHelp,       // print Usage() on standard output, exit 0
    kVersion,    // print Version() on standard output, exit 0
    kUsageError, // print error and Usage() on standard error, exit 2
    kBadName,    // print error on standard error, exit 2
};

struct Parsed {
    Action action = kRun;
    BString instance;
    BString error; // one line, without the newline
};

// argv[0] is the program's name. The first argument that is not an option
// names the instance; later ones are ignored. "--" ends the options.
Parsed Parse(int argc, const char* const* argv);

// Why name cannot name an instance, or false when it can. The name becomes
// part of a file name in the settings folder: a '/' or a leading '.' would
// put the file elsewhere or hide it, and 64 bytes are plenty.
bool RefuseInstanceName(const char* name, BString* why);

const char* Usage();
const char* Version();

// Prints what action asks for; the exit status of the program, or -1 for kRun.
int Report(const Parsed& parsed);

} // namespace command_line
