// The operating system's side of loading a module file: open, look up, close, and recognise the
// file an address lies in. dlopen on Linux, LoadLibraryW on Windows.
#pragma once

#include <string>

namespace zau {

// Null with `why` set when the file is missing, not a regular file or cannot be loaded. The
// reason is the text after `cannot load provider module "path": `.
void* open_library(const std::string& path, std::string* why);
void* library_symbol(void* library, const char* name);
void close_library(void* library);

// Where the file holding `address` is mapped; null when no loaded file holds it.
const void* library_base(const void* address);

// Called before a module is opened: the module's host operations must resolve to this library.
void prepare_host_for_modules();

// Called when the host starts: this library stays loaded while its state and timer thread live,
// whatever the client unloads.
void pin_host_library();

}  // namespace zau
