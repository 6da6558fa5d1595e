/*
 * Reads an OpenAL Soft configuration if one was named, then takes the library's inventory and
 * prints its playback devices and HRTF data sets on standard output.
 */
#include "tools/zau3d/devices_command.h"

#include <cstdio>

#include "dsound/openal/alsoft_configuration.h"
#include "dsound/openal/device_list.h"
#include "tools/zau3d/commands.h"

namespace zau3d {

int run_devices(const std::string& alsoft_conf) {
    std::string error;
    // Loaded before the inventory is taken, so that the lists below are the ones this
    // configuration gives. A failed load prints no list.
    if (!alsoft_conf.empty() && !dsound::load_alsoft_configuration(alsoft_conf, &error)) {
        std::fprintf(stderr, "zau3d: %s\n", error.c_str());
        return kFailure;
    }
    const dsound::OpenALInventory inventory = dsound::openal_inventory();
    std::printf("playback devices (play --device NAME):\n");
    if (inventory.playback.empty()) std::printf("  none\n");
    for (const std::string& name : inventory.playback) {
        std::printf("  %s%s\n", name.c_str(),
                    name == inventory.default_playback ? "  (default)" : "");
    }
    std::printf("\nHRTF data sets for headphones (--hrtf NAME; the first is the default):\n");
    if (inventory.hrtfs.empty()) std::printf("  none\n");
    for (const std::string& name : inventory.hrtfs)
        std::printf("  %s\n", name.c_str());
    // The joined text is a temporary that lives until the printf call ends, so its c_str() stays
    // good that long.
    std::printf(
        "\n(As %s gives them. `render` reads the renderer's own, whose HRTF data sets "
        "are those in /usr/share/openal/hrtf.)\n",
        alsoft_conf.empty() ? "the user's OpenAL Soft configuration"
                            : ("the configuration " + alsoft_conf).c_str());
    return 0;
}

}  // namespace zau3d
