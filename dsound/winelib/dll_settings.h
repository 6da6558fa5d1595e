// What ZAU_DSOUND_FAULTS asks of every device the dll makes (faults to inject and the hardware
// voice count to report, so that a program's error paths can be tried under Wine unchanged), and
// what a player set for the prefix (HRTF, the speaker layout).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a player chose for the prefix (registry values HRTF and Speakers under
// HKCU\Software\zau3d\dsound; scripts/wine-dsound-install writes them).
enum class HrtfSetting : uint8_t { automatic, on, off };
// mono: only from OpenAL Soft's own configuration files, not a player's setting.
enum class SpeakerSetting : uint8_t {
    automatic,
    stereo,
    headphones,
    quad,
    surround51,
    surround71,
    mono
};

struct PlayerSettings {
    HrtfSetting hrtf = HrtfSetting::automatic;
    SpeakerSetting speakers = SpeakerSetting::automatic;
};

// A value's text ("on", "off", "auto"; "stereo", "headphones", "quad", "5.1", "7.1", "auto"),
// any case; empty gives auto. None for anything else.
std::optional<HrtfSetting> parse_hrtf_setting(std::string_view text);
std::optional<SpeakerSetting> parse_speaker_setting(std::string_view text);

// The speaker configuration a device made with `settings` answers: the layout the player set
// (HRTF on or headphones: DSSPEAKER_HEADPHONE), else stereo.
DWORD speaker_config_for(const PlayerSettings& settings);

// OpenAL Soft's name for the layout ("surround51", ...), empty for auto (and for headphones,
// which are stereo with HRTF).
std::string_view openal_channels(SpeakerSetting speakers);

// The playback update asked for where no configuration file sets one: 10 ms at 44.1 kHz.
inline constexpr std::string_view kShortPeriodFrames = "441";

// The configuration text: the decoders at `decoder51` and `decoder71` (and, with
// `short_updates`, a period of kShortPeriodFrames), then `user` (the file ALSOFT_CONF named, whose
// keys win), then the layout and HRTF the player asked for, if any (an alsoft.conf's hrtf key
// overrides what a program asks of OpenAL Soft: the player's must too).
std::string openal_configuration_text(std::string_view decoder51, std::string_view decoder71,
                                      std::string_view user, const PlayerSettings& player,
                                      bool short_updates = false);

// The value of `key` (lower case) in the general section of OpenAL Soft's configuration files,
// lowered and unquoted; the last file that sets it wins; empty when none does.
std::string configured_general(const std::vector<std::string>& files, std::string_view key);

// The layout OpenAL Soft's configuration files ask for (the `channels` key of their general
// section; the last file that sets it wins), as a setting: mono, stereo, quad, 5.1 (also the
// rear and 6.1 variants, which DirectSound has not), 7.1; auto when none does, or it names
// another (an ambisonic format).
SpeakerSetting configured_speakers(const std::vector<std::string>& files);

// Comma-separated items, e.g. "fail-create-buffer=2,refuse-listener,hw3d-buffers=0". Empty text
// gives the defaults; an unknown item or a bad number gives nothing, and `error` says which.
std::optional<DllSettings> parse_dll_settings(std::string_view text, std::string* error);

// Arms the device with the faults; hw3d_buffers goes into the DeviceConfig before creation.
void apply_dll_settings(const DllSettings& settings, Device& device);

}  // namespace dsound
