#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/shared_library.h"

namespace zau {

void* open_library(const std::string& path, std::string* why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return nullptr;
    }
    // Local binding: the module's own symbols stay its own, while its undefined DUV_/VOK_
    // symbols resolve from the host in the global scope.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = ::dlerror();
        *why = std::string("not loadable (") + (error ? error : "unknown reason") + ")";
    }
    return library;
}

void* library_symbol(void* library, const char* name) {
    return ::dlsym(library, name);
}

void close_library(void* library) {
    ::dlclose(library);
}

const void* library_base(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

// A module's undefined DUV_/VOK_ symbols resolve only from the global scope. A client that opened
// this library with RTLD_LOCAL left it out of that scope; opening it again by its own path with
// RTLD_GLOBAL puts it there (the extra reference is dropped again, the promotion stays).
void prepare_host_for_modules() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<const void*>(&prepare_host_for_modules), &self) == 0 ||
        self.dli_fname == nullptr) {
        return;
    }
    if (void* again = ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL)) {
        ::dlclose(again);
    }
}

// Linked with -z nodelete: a dlclose never unmaps it.
void pin_host_library() {}

}  // namespace zau
