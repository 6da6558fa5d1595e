// OpenAL Soft reads its configuration files once, when the process first opens a device. A
// render that must give the same bytes on every machine reads one file of its own instead.
#pragma once

#include <string>

namespace dsound {

// Makes `file` OpenAL Soft's configuration for the rest of the process: the user's files
// (~/.alsoftrc, $XDG_CONFIG_HOME/alsoft.conf) and the XDG system folders are not searched, and
// the file's folder is ZAU_ALSOFT_DIR while it is read, so it can name files beside it. Every key
// it sets also overrides /etc/openal/alsoft.conf and an alsoft.conf beside the program, which
// OpenAL Soft always reads first. Must come before any other OpenAL call of the process, while
// no other thread runs; false with `error` set if the file cannot be read.
bool load_alsoft_configuration(const std::string& file, std::string* error);

}  // namespace dsound
