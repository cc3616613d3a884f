// One line of diagnostics on standard error, safe against what servers and
// files put into it: cut at kDiagnosticLimit bytes, control and 8-bit bytes
// written as \xNN, and a line that repeats within a minute printed once,
// then counted ("... repeated N times in the last minute").
#pragma once

#include <String.h>
#include <SupportDefs.h>

// printf-style; a trailing newline in the format is optional.
void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for text that is already formatted.
void DiagnoseText(const char* text);

// The escaped, cut form of text as Diagnose prints it (without the newline).
BString DiagnosticForm(const char* text);

static const int32 kDiagnosticLimit = 200;
static const bigtime_t kDiagnosticRepeatWindow = 60000000;

// Tests: forget every line seen, and read time from clock (NULL: the real one).
void ResetDiagnostics(bigtime_t (*clock)() = 0);
// Prints the counts still owed (at exit this happens on its own).
void FlushDiagnostics();
