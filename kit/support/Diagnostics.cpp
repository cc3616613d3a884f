/*
 * Prints diagnostic lines to standard error and holds back repeats. A message is formatted,
 * escaped and cut, then looked up among the recently printed lines: a match is just counted, a new
 * line is printed and remembered. Counts come out when a line's window ends, when it is pushed out
 * by newer ones, or on a flush. The remembered lines and the clock are shared by all threads under
 * one lock.
 */
#include "Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <OS.h>
#include <String.h>

namespace
{

struct Seen {
    std::string text;
    bigtime_t since; // when it was last printed
    int64 repeats;   // held back since then
};

// Few distinct lines repeat at once; the oldest gives way to a new one.
const size_t kRemembered = 32;

std::mutex gLock;
// Ordered by age, since new lines go to the back; the front is the one to drop.
std::vector<Seen> gSeen;
bigtime_t (*gClock)() = NULL;
bool gAtExit = false;

bigtime_t Now()
{
    return gClock != NULL ? gClock() : system_time();
}

// Puts a comma wherever a multiple of three digits remains: 1234567 becomes 1,234,567.
std::string Grouped(int64 n)
{
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

void PrintCount(const Seen& seen)
{
    fprintf(stderr, "%s (\xe2\x80\xa6 repeated %s %s in the last minute)\n", seen.text.c_str(),
            Grouped(seen.repeats).c_str(), seen.repeats == 1 ? "time" : "times");
}

// With gLock held: the counts of lines whose minute is over.
void SettleLocked(bigtime_t now)
{
    for (size_t i = 0; i < gSeen.size();) {
        if (now - gSeen[i].since >= kDiagnosticRepeatWindow) {
            if (gSeen[i].repeats > 0)
                PrintCount(gSeen[i]);
            // The next entry slides into slot i, so i must not advance here.
            gSeen.erase(gSeen.begin() + (long)i);
        } else {
            i++;
        }
    }
}

void FlushAtExit()
{
    FlushDiagnostics();
}

} // namespace

// An escape is never split: with 199 bytes out, a control byte would make 203, so the text goes
// back to 199 and gets the dots. The result can thus reach 203 bytes.
BString DiagnosticForm(const char* text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == '\n')
        length--;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        size_t before = out.size();
        if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += (char)c;
        }
        if (out.size() > (size_t)kDiagnosticLimit) {
            // Cut on whole escapes, and say that something is missing.
            out.resize(before);
            out += "...";
            break;
        }
    }
    return BString(out.c_str());
}

void DiagnoseText(const char* text)
{
    BString line = DiagnosticForm(text != NULL ? text : "");
    // Held to the end, printing included. The mutex is not recursive, so neither the clock nor the
    // helpers called here may come back into Diagnose or FlushDiagnostics.
    std::lock_guard<std::mutex> guard(gLock);
    if (!gAtExit) {
        gAtExit = true;
        atexit(FlushAtExit);
    }
    bigtime_t now = Now();
    // Runs before the lookup, so a line whose window is over has its count printed, is forgotten,
    // and then prints afresh.
    SettleLocked(now);
    for (Seen& seen : gSeen) {
        if (seen.text == line.String()) {
            // The time stays that of the printing, so steady repeats cannot extend the window.
            seen.repeats++;
            return;
        }
    }
    if (gSeen.size() >= kRemembered) {
        if (gSeen.front().repeats > 0)
            PrintCount(gSeen.front());
        gSeen.erase(gSeen.begin());
    }
    gSeen.push_back(Seen{line.String(), now, 0});
    fprintf(stderr, "%s\n", line.String());
}

void Diagnose(const char* format, ...)
{
    // Every raw byte gives at least one printed byte, so the bytes beyond
    // these cannot reach the printed form.
    char text[kDiagnosticLimit * 2 + 16];
    va_list args;
    va_start(args, format);
    int needed = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A negative result is a formatting error and drops the message; one that is merely too long
    // arrives cut.
    if (needed >= 0)
        DiagnoseText(text);
}

// Counts still owed are discarded, not printed.
void ResetDiagnostics(bigtime_t (*clock)())
{
    std::lock_guard<std::mutex> guard(gLock);
    gSeen.clear();
    gClock = clock;
}

void FlushDiagnostics()
{
    std::lock_guard<std::mutex> guard(gLock);
    for (const Seen& seen : gSeen) {
        if (seen.repeats > 0)
            PrintCount(seen);
    }
    gSeen.clear();
}
