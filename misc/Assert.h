// Fatal assertions of preconditions. They guard programming errors only and
// stay on in every build.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesk {

[[noreturn]] inline void AssertFailed(const char* condition, const char* file, int line)
{
    // Name the file from the top of the source tree, not the build's
    // absolute path.
#ifdef VESK_SOURCE_DIR
    size_t rootLength = strlen(VESK_SOURCE_DIR);
    if (strncmp(file, VESK_SOURCE_DIR, rootLength) == 0)
        file += rootLength;
#endif
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
    fflush(stderr);
    abort();
}

} // namespace vesk

#define VESK_ASSERT(condition)                                                                     \
    ((condition) ? (void)0 : ::vesk::AssertFailed(#condition, __FILE__, __LINE__))
