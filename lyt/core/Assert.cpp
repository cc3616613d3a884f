#include "LytAssert.h"

#include <cstdio>
#include <cstdlib>

namespace lyt {

void AssertionFailed(const char* expr, const char* file, int line, const char* function)
{
    fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expr);
    fflush(stderr);
    abort();
}

} // namespace lyt
