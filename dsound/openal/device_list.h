// What OpenAL Soft offers on this machine: playback devices and HRTF data sets, by the names
// that choose them.
#pragma once

#include <string>
#include <vector>

namespace dsound {

struct OpenALInventory {
    std::vector<std::string> playback;  // ALC_ALL_DEVICES_SPECIFIER
    std::string default_playback;       // ALC_DEFAULT_ALL_DEVICES_SPECIFIER
    std::vector<std::string> hrtfs;     // ALC_HRTF_SPECIFIER_SOFT of a loopback device
};

// `with_hrtfs` false leaves `hrtfs` empty (they need a device opened to be read).
OpenALInventory openal_inventory(bool with_hrtfs = true);

}  // namespace dsound
