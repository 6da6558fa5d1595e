#include "platform/os.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace platform {

void sleep_one_ms() {
#if defined(_WIN32)
    Sleep(1);
#else
    timespec wait{0, 1000000};
    while (nanosleep(&wait, &wait) != 0) {
    }
#endif
}

int format_text(char* out, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
#if defined(_WIN32)
    // wvsprintfA writes at most 1024 bytes; format into that, then cut to the caller's size.
    char wide[1025];
    int length = wvsprintfA(wide, format, args);
    lstrcpynA(out, wide, static_cast<int>(size));
#else
    int length = std::vsnprintf(out, size, format, args);
#endif
    va_end(args);
    return length;
}

void debug_output(const char* text) {
#if defined(_WIN32)
    OutputDebugStringA(text);
#else
    // One write, so that lines from two threads never interleave.
    ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
#endif
}

}  // namespace platform
