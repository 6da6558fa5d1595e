// What ZAU_DSOUND_FAULTS asks of every device the dll makes: faults to inject and the hardware
// voice count to report, so that a program's error paths can be tried under Wine unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dsound/device.h"

namespace dsound {

struct DllSettings {
    uint32_t fail_create_buffer = 0;    // the nth CreateSoundBuffer fails (0: none)
    uint32_t fail_query_3d_buffer = 0;  // the nth query for IDirectSound3DBuffer fails
    bool fail_get_caps = false;
    bool refuse_listener = false;
    uint32_t hw3d_buffers = 64;  // hardware 3D buffers reported and given
    uint32_t stall_ms = 0;       // cursors stand still this long after the device is made
};

// Comma-separated items, e.g. "fail-create-buffer=2,refuse-listener,hw3d-buffers=0". Empty text
// gives the defaults; an unknown item or a bad number gives nothing, and `error` says which.
std::optional<DllSettings> parse_dll_settings(std::string_view text, std::string* error);

// Arms the device with the faults; hw3d_buffers goes into the DeviceConfig before creation.
void apply_dll_settings(const DllSettings& settings, Device& device);

}  // namespace dsound
