/*
 * Formats into a 256-byte stack buffer, so longer text is cut at 255 characters.
 */
#include "module/boundary.h"

#include <cstdio>

#include "platform/host_api.h"

void RecordEscape(const char* operation, const char* what) noexcept {
    char text[256];
    std::snprintf(text, sizeof text, "%s: %s", operation, what);
    VOK_set_error(text);
}
