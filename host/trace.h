// Optional call tracing to standard error, switched on by the environment variable ZAU_TRACE.
#pragma once

namespace zau {

bool tracing();

// One line "zau32: <text>\n" in one write, only while tracing() is true.
void trace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace zau
