/*
 * Translates between errno values, status codes and readable text. Both tables are searched from
 * the top, so the first matching row wins. An errno value without a row is not lost: it is stored
 * as an offset from B_POSIX_ERROR_BASE, and status_text undoes that offset to ask strerror. The
 * two functions must therefore agree on the base and the range.
 */
#include "Errors.h"

#include <cerrno>
#include <cstring>

namespace {

struct StatusName {
    int32_t code;
    const char* text;
};

// Codes missing here still get a text from status_text, either through strerror or as the unknown
// error, so a new code needs a row to be named properly.
const StatusName kNames[] = {
    {B_OK, "No error"},
    {B_ERROR, "General error"},
    {B_NO_MEMORY, "Out of memory"},
    {B_IO_ERROR, "I/O error"},
    {B_PERMISSION_DENIED, "Permission denied"},
    {B_BAD_INDEX, "Index not in range"},
    {B_BAD_TYPE, "Bad type"},
    {B_BAD_VALUE, "Invalid argument"},
    {B_MISMATCHED_VALUES, "Mismatched values"},
    {B_NAME_NOT_FOUND, "Name not found"},
    {B_NAME_IN_USE, "Name in use"},
    {B_TIMED_OUT, "Operation timed out"},
    {B_INTERRUPTED, "Interrupted"},
    {B_WOULD_BLOCK, "Operation would block"},
    {B_CANCELED, "Operation canceled"},
    {B_NO_INIT, "Not initialized"},
    {B_BUSY, "Device busy"},
    {B_NOT_ALLOWED, "Operation not allowed"},
    {B_BAD_DATA, "Bad data"},
    {B_DONT_DO_THAT, "Don't do that"},
    {B_UNSUPPORTED, "Not supported"},
    {B_BAD_SEM_ID, "Bad semaphore ID"},
    {B_NO_MORE_SEMS, "No more semaphores"},
    {B_BAD_THREAD_ID, "Bad thread ID"},
    {B_NO_MORE_THREADS, "No more threads"},
    {B_BAD_THREAD_STATE, "Thread is inappropriate state"},
    {B_BAD_REPLY, "Bad reply"},
    {B_BAD_HANDLER, "Bad handler"},
    {B_ALREADY_RUNNING, "Already running"},
    {B_LAUNCH_FAILED, "Launch failed"},
    {B_FILE_ERROR, "Bad file descriptor"},
    {B_FILE_NOT_FOUND, "File not found"},
    {B_FILE_EXISTS, "File exists"},
    {B_ENTRY_NOT_FOUND, "No such file or directory"},
    {B_NAME_TOO_LONG, "File name too long"},
    {B_NOT_A_DIRECTORY, "Not a directory"},
    {B_DIRECTORY_NOT_EMPTY, "Directory not empty"},
    {B_DEVICE_FULL, "No space left on device"},
    {B_READ_ONLY_DEVICE, "Read-only file system"},
    {B_IS_A_DIRECTORY, "Is a directory"},
    {B_NO_MORE_FDS, "Too many open files"},
    {B_CROSS_DEVICE_LINK, "Cross-device link"},
    {B_LINK_LIMIT, "Too many symbolic links"},
    {B_BUSTED_PIPE, "Broken pipe"},
    {B_UNSUPPORTED_FILE, "Unsupported file"},
    {B_NO_TRANSLATOR, "No translator found"},
    {B_ILLEGAL_DATA, "Illegal data"},
};

// Holds the errno values that have a status code of their own. Adding a row changes what
// B_FROM_POSIX_ERROR returns for that errno, so the new code should have a row in kNames as well.
const struct {
    int error;
    int32_t code;
} kPosix[] = {
    {ENOMEM, B_NO_MEMORY},       {EIO, B_IO_ERROR},
    {EACCES, B_PERMISSION_DENIED}, {EPERM, B_NOT_ALLOWED},
    {EINVAL, B_BAD_VALUE},       {ETIMEDOUT, B_TIMED_OUT},
    {EINTR, B_INTERRUPTED},      {EAGAIN, B_WOULD_BLOCK},
    {EBUSY, B_BUSY},             {EBADF, B_FILE_ERROR},
    {EEXIST, B_FILE_EXISTS},     {ENOENT, B_ENTRY_NOT_FOUND},
    {ENAMETOOLONG, B_NAME_TOO_LONG}, {ENOTDIR, B_NOT_A_DIRECTORY},
    {ENOTEMPTY, B_DIRECTORY_NOT_EMPTY}, {ENOSPC, B_DEVICE_FULL},
    {EROFS, B_READ_ONLY_DEVICE}, {EISDIR, B_IS_A_DIRECTORY},
    {EMFILE, B_NO_MORE_FDS},     {EXDEV, B_CROSS_DEVICE_LINK},
    {ELOOP, B_LINK_LIMIT},       {EPIPE, B_BUSTED_PIPE},
};

} // namespace

// Expects errno as the system sets it, that is positive. A value without a row, say 10, becomes
// B_POSIX_ERROR_BASE + 10; a negated errno would land below the base, where status_text does not
// look for it.
int32_t B_FROM_POSIX_ERROR(int error)
{
    if (error == 0)
        return B_OK;
    for (const auto& p : kPosix)
        if (p.error == error)
            return p.code;
    return B_POSIX_ERROR_BASE + error;
}

const char* status_text(int32_t status)
{
    // Positive values are taken as plain errno numbers. Text from strerror may be overwritten by a
    // later call, so callers should copy it if they keep it.
    if (status > 0)
        return strerror(status);
    for (const auto& n : kNames)
        if (n.code == status)
            return n.text;
    // Reverses the fallback above: base + 10 gives strerror(10). The base itself is left out
    // because error 0 has already become B_OK.
    if (status > B_POSIX_ERROR_BASE && status < B_POSIX_ERROR_BASE + 0x1000)
        return strerror(status - B_POSIX_ERROR_BASE);
    return "Unknown error";
}
