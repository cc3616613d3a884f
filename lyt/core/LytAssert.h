// Fatal precondition checks of the layout library. The message names the
// broken condition, the function, the source and the line as given by the
// caller, so it stays the same whatever path the compiler was handed.
#pragma once

namespace lyt
{

[[noreturn]] void AssertionFailed(const char* expr, const char* file, int line,
                                  const char* function);

} // namespace lyt
