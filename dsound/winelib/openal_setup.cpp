#include "dsound/winelib/openal_setup.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dsound/winelib/decoders.h"

namespace dsound {

namespace {

// A file in memory that lives as long as the process (OpenAL Soft reads the decoders at every
// device open): its path, or empty.
std::string memory_file(const char* name, std::string_view text) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return {};
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            close(fd);
            return {};
        }
        done += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string read_file(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

}  // namespace

SpeakerSetting prepare_openal_configuration(const PlayerSettings& player) {
    static std::once_flag once;
    static SpeakerSetting in_force = SpeakerSetting::automatic;
    std::call_once(once, [&] {
        // What the files OpenAL Soft reads ask for, in its order: the answer when the player
        // left the layout to it (it cannot be read back from a playback device).
        std::vector<std::string> files = {read_file("/etc/openal/alsoft.conf")};
        const char* dirs = std::getenv("XDG_CONFIG_DIRS");
        std::vector<std::string> system;
        for (std::string_view rest = dirs && *dirs ? dirs : "/etc/xdg"; !rest.empty();) {
            const size_t colon = rest.find(':');
            system.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        // The first folder named is the most important: read last.
        for (auto it = system.rbegin(); it != system.rend(); ++it)
            if (!it->empty()) files.push_back(read_file((*it + "/alsoft.conf").c_str()));
        const char* home = std::getenv("HOME");
        const char* config_home = std::getenv("XDG_CONFIG_HOME");
        if (home && *home) files.push_back(read_file((std::string(home) + "/.alsoftrc").c_str()));
        if (config_home && *config_home) {
            files.push_back(read_file((std::string(config_home) + "/alsoft.conf").c_str()));
        } else if (home && *home) {
            files.push_back(read_file((std::string(home) + "/.config/alsoft.conf").c_str()));
        }
        if (const char* user = std::getenv("ALSOFT_CONF")) files.push_back(read_file(user));
        in_force = configured_speakers(files);

        const std::string d51 = memory_file("zau-dsound-5.1.ambdec", kDecoder51);
        const std::string d71 = memory_file("zau-dsound-7.1.ambdec", kDecoder71);
        if (d51.empty() || d71.empty()) return;
        const char* user_path = std::getenv("ALSOFT_CONF");
        const std::string user_copy = user_path ? user_path : "";
        const std::string conf = memory_file(
            "zau-dsound-alsoft.conf",
            openal_configuration_text(d51, d71, user_path ? read_file(user_path) : "", player,
                                      configured_general(files, "period_size").empty()));
        if (conf.empty()) return;
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        // Listing the devices makes OpenAL Soft read its configuration (asking for the default
        // device's name does not).
        alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
        if (user_path) {
            setenv("ALSOFT_CONF", user_copy.c_str(), 1);
        } else {
            unsetenv("ALSOFT_CONF");
        }
        if (player.speakers != SpeakerSetting::automatic) in_force = player.speakers;
    });
    return in_force;
}

}  // namespace dsound
