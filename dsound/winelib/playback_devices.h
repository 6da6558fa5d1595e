// The playback devices dsound.dll lists and opens: every one OpenAL Soft offers, the default
// first, each under a GUID made from its OpenAL name, so a program that saved a device's GUID
// finds the same device in its next run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dsound_api.h"

namespace dsound {

struct PlaybackDevice {
    GUID guid{};
    std::string name;  // OpenAL Soft's: what alcOpenDevice takes
};

// The same name gives the same GUID on every run and both architectures (a name-based GUID,
// version 8: 122 bits of two 64-bit FNV-1a hashes).
GUID playback_device_guid(std::string_view name);

// `names` as OpenAL Soft listed them, `default_name` its default: the default first (even if the
// list lacks it), then the others in OpenAL Soft's order, each name once. Empty names are
// skipped; no names at all give no devices.
std::vector<PlaybackDevice> list_playback_devices(const std::vector<std::string>& names,
                                                  const std::string& default_name);

// The device `id` chooses among `devices`: null, GUID_NULL, DSDEVID_DefaultPlayback and
// DSDEVID_DefaultVoicePlayback the first, a listed GUID its device; none else.
std::optional<PlaybackDevice> choose_playback_device(const std::vector<PlaybackDevice>& devices,
                                                     const GUID* id);

}  // namespace dsound
