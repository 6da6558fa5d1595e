/*
 * The chosen file is one the user named, or else one in the folder beside the executable, and it
 * is handed to the DirectSound layer to load. The restart replaces the whole process, so it
 * belongs before any other work.
 */
#include "tools/zau3d/render/renderer_configuration.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "dsound/openal/alsoft_configuration.h"

namespace zau3d {

std::string renderer_folder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::path(".") : self.parent_path()) / "renderer").string();
}

std::string alsoft_conf_file(const RendererConfiguration& config) {
    // A named file wins, and `phantom_centre` then has no effect.
    if (!config.alsoft_conf.empty()) return config.alsoft_conf;
    const char* name = config.phantom_centre ? "alsoft-phantom-centre.conf" : "alsoft.conf";
    return (std::filesystem::path(renderer_folder()) / name).string();
}

void restart_without_openal_environment(char** argv) {
    // Mirrors every source front to back.
    constexpr const char* kReadAtLoad[] = {"__ALSOFT_REVERSE_Z"};
    bool found = false;
    for (const char* name : kReadAtLoad) {
        if (std::getenv(name) == nullptr) continue;
        unsetenv(name);
        found = true;
    }
    // The new process inherits the environment already cleared above, so it finds nothing to
    // remove and does not restart again.
    if (found) ::execv("/proc/self/exe", argv);
}

bool use_renderer_configuration(const RendererConfiguration& config, std::string* error) {
    return dsound::load_alsoft_configuration(alsoft_conf_file(config), error);
}

}  // namespace zau3d
