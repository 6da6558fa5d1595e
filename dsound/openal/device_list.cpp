/*
 * Collects the playback device names, the default one and, on request, the HRTF names, for which a
 * loopback device is opened briefly.
 */
#include "dsound/openal/device_list.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include "dsound/openal/openal_output.h"

namespace dsound {

namespace {

// A list of names, each ended by a null character and the whole by another.
std::vector<std::string> split(const ALCchar* list) {
    std::vector<std::string> names;
    // "A\0B\0\0" gives A and B: stepping past each name's null lands on the next name or on the
    // closing null. A null list gives no names.
    while (list && *list) {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

}  // namespace

OpenALInventory openal_inventory(bool with_hrtfs) {
    OpenALInventory inventory;
    // One choice serves both queries, so the default is named in the same style as the list.
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    inventory.playback =
        split(alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER));
    const ALCchar* fallback = alcGetString(
        nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
    inventory.default_playback = fallback ? fallback : "";
    if (!with_hrtfs) return inventory;

    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (ALCdevice* device = open ? open(nullptr) : nullptr) {
        inventory.hrtfs = hrtf_names(device);
        alcCloseDevice(device);
    }
    return inventory;
}

}  // namespace dsound
