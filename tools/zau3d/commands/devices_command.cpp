/*
 * Prints three lists to standard output: playback devices, the HRTF data sets for play, and those
 * for render. The first two come from one OpenAL inventory, taken after any named configuration
 * has been loaded. The third comes from a folder scan, so a named configuration does not change
 * it.
 */
#include "tools/zau3d/commands/devices_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "dsound/openal/alsoft_configuration.h"
#include "dsound/openal/device_list.h"
#include "tools/zau3d/commands/commands.h"

namespace zau3d {

namespace {

// As the renderer's own alsoft.conf names it in hrtf-paths.
constexpr const char* kRendererHrtfFolder = "/usr/share/openal/hrtf";

std::vector<std::string> renderer_hrtfs() {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a folder that is missing or cannot be opened gives an empty range instead of an
    // exception, and the list then reads "none".
    for (const auto& entry : std::filesystem::directory_iterator(kRendererHrtfFolder, ec)) {
        // The match is case-sensitive, and the name drops the extension: "room.mhr" is listed as
        // "room".
        if (entry.path().extension() == ".mhr") names.push_back(entry.path().stem().string());
    }
    // Directory iteration has no set order; sorting keeps the output the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int run_devices(const std::string& alsoft_conf) {
    std::string error;
    // Must come before the inventory is taken. A failed load returns before anything reaches
    // standard output.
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
    std::printf(
        "\nHRTF data sets for headphones in play (--hrtf NAME; the first is the default):\n");
    if (inventory.hrtfs.empty()) std::printf("  none\n");
    // Kept in the inventory's order, not sorted, because the heading calls the first one the
    // default.
    for (const std::string& name : inventory.hrtfs)
        std::printf("  %s\n", name.c_str());
    std::printf("(As %s gives them.)\n", alsoft_conf.empty()
                                             ? "the user's OpenAL Soft configuration"
                                             : ("the configuration " + alsoft_conf).c_str());
    // render reads the renderer's own configuration, which takes its data sets from this folder
    // only, each by its file's name.
    std::printf("\nHRTF data sets for headphones in render (--hrtf NAME), from %s:\n",
                kRendererHrtfFolder);
    const std::vector<std::string> own = renderer_hrtfs();
    if (own.empty()) std::printf("  none\n");
    for (const std::string& name : own)
        std::printf("  %s\n", name.c_str());
    return 0;
}

}  // namespace zau3d
