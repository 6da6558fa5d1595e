#include <windows.h>

#include <cstdio>

#include "host/shared_library.h"

namespace zau {

namespace {

bool to_wide(const std::string& text, std::wstring* wide) {
    if (text.empty()) return false;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return false;
    wide->assign(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide->data(), length);
    return true;
}

std::string system_message(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message(text != nullptr ? text : "", length);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    char number[32];
    std::snprintf(number, sizeof number, "Windows error %lu", static_cast<unsigned long>(code));
    return message.empty() ? number : message + " (" + number + ")";
}

HMODULE module_holding(const void* address, DWORD flags) {
    HMODULE module = nullptr;
    if (address == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags,
                                                  static_cast<LPCWSTR>(address), &module)) {
        return nullptr;
    }
    return module;
}

}  // namespace

void* open_library(const std::string& path, std::string* why) {
    std::wstring wide;
    if (!to_wide(path, &wide)) {
        *why = "the file name is not valid UTF-8";
        return nullptr;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *why = system_message(GetLastError());
        return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *why = "not a regular file";
        return nullptr;
    }
    // A file that is no DLL must fail here, not open a dialog box.
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE library = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previous_mode, nullptr);
    if (library == nullptr) *why = "not loadable (" + system_message(error) + ")";
    return library;
}

void* library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

const void* library_base(const void* address) {
    // A module handle is the address the file is mapped at.
    return module_holding(address, GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
}

// A module imports its host operations from zau32.dll by name, so it binds to this library
// already loaded.
void prepare_host_for_modules() {}

// The host's state and its timer thread live until the process ends, and a FreeLibrary by the
// client must not unmap the code they run.
void pin_host_library() {
    static const bool pinned = module_holding(reinterpret_cast<const void*>(&pin_host_library),
                                              GET_MODULE_HANDLE_EX_FLAG_PIN) != nullptr;
    (void)pinned;
}

}  // namespace zau
