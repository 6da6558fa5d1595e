#include "host/trace.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace zau {

bool tracing() {
    // Read once: the environment is not expected to change under a running host.
    static const bool on = std::getenv("ZAU_TRACE") != nullptr;
    return on;
}

void trace(const char* format, ...) {
    if (!tracing()) return;
    char line[512];
    int used = std::snprintf(line, sizeof line, "zau32: ");
    va_list args;
    va_start(args, format);
    int more = std::vsnprintf(line + used, sizeof line - used - 1, format, args);
    va_end(args);
    if (more < 0) return;
    used += more;
    if (used > static_cast<int>(sizeof line) - 2) used = static_cast<int>(sizeof line) - 2;
    line[used++] = '\n';
    // One write, so lines from several threads do not interleave.
    ssize_t written = ::write(STDERR_FILENO, line, static_cast<size_t>(used));
    (void)written;
}

}  // namespace zau
