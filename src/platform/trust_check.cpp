/*
 * Prints one line to standard error, then aborts, so control never returns to the failed check.
 */
#include "platform/trust_check.h"

#include <cstdio>
#include <cstdlib>

namespace quarrow::platform {

void trust_broken(const char* what, const char* file, int line) noexcept {
    std::fprintf(stderr, "%s:%d: the caller's %s differs from the one derived again\n", file, line, what);
    std::abort();
}

}  // namespace quarrow::platform
