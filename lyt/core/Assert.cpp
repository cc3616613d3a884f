#include "LytAssert.h"

#include <cstdio>
#include <cstdlib>

namespace lyt
{

void AssertionFailed(const char* expr, const char* file, int line, const char* function)
{
    // The same form as the program's other assertions, with the function.
    fprintf(stderr, "Assertion failed: %s, file %s, line %d, function %s\n", expr, file, line,
            function);
    fflush(stderr);
    abort();
}

} // namespace lyt
