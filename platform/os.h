// The little the module needs from the operating system.
#pragma once

#include <cstdint>

namespace platform {

// The wait between two attempts at a busy voice lock.
void sleep_one_ms();

// printf-style formatting into a fixed-size text, always zero-terminated; returns the length.
int format_text(char* out, uint32_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Sends a text to the debugger output (standard error, in one write, where there is no debugger).
void debug_output(const char* text);

}  // namespace platform
