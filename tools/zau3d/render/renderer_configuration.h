// The OpenAL Soft configuration a render reads: the renderer's own, installed beside the program,
// so that the same scene gives the same bytes on every machine, or one the user names.
#pragma once

#include <string>

namespace zau3d {

struct RendererConfiguration {
    std::string alsoft_conf;      // a file the user names; empty: the renderer's own
    bool phantom_centre = false;  // the renderer's own, with OpenAL Soft's 5.1 and 7.1 decoders
};

// The folder beside the program that holds the renderer's own configuration and decoders.
std::string renderer_folder();

// OpenAL Soft reads some of its environment when the library is loaded, before main: a render
// that finds such a variable set runs itself again without it (and returns only if it cannot).
void restart_without_openal_environment(char** argv);

// The file OpenAL Soft is to read.
std::string alsoft_conf_file(const RendererConfiguration& config);

// Loads that file as OpenAL Soft's whole configuration; must come before the host opens its
// output. False with `error` set when the file cannot be read.
bool use_renderer_configuration(const RendererConfiguration& config, std::string* error);

}  // namespace zau3d
