#include "tools/zau3d/devices_command.h"

#include <cstdio>

#include "dsound/openal/device_list.h"

namespace zau3d {

int run_devices() {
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
    std::printf(
        "\n(As the user's OpenAL Soft configuration gives them. `render` reads the renderer's own, "
        "whose HRTF data sets are those in /usr/share/openal/hrtf.)\n");
    return 0;
}

}  // namespace zau3d
