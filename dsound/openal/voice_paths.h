// A 3D voice's two paths once the device has an environment: the direct path and the send to the
// environment's reverb, each a low-pass filter set from the buffer's EAX properties.
#pragma once

#include "dsound/openal/efx.h"
#include "dsound/renderer.h"

namespace dsound {

struct PathSettings {
    float direct_gain = 1.0f;
    float direct_gain_hf = 1.0f;
    float send_gain = 1.0f;
    float send_gain_hf = 1.0f;
    float room_rolloff_factor = 0.0f;
    float air_absorption_factor = 0.0f;
    bool direct_hf_auto = true;
    bool send_auto = true;
    bool send_hf_auto = true;

    bool operator==(const PathSettings&) const = default;
};

// Obstruction (the direct path blocked), occlusion (a wall between: both paths, scaled by
// OcclusionDirectRatio and OcclusionRoomRatio) and exclusion (the send only) cut their full
// level above the filter's reference and their LF ratio of it below. OutsideVolumeHF cuts the
// direct path's highs outside the cone, as far as the cone's own volume law goes there.
PathSettings map_paths(const VoiceParams& voice, const ListenerParams& listener);

class VoicePaths {
public:
    explicit VoicePaths(const EfxFunctions& efx);
    ~VoicePaths();
    VoicePaths(const VoicePaths&) = delete;
    VoicePaths& operator=(const VoicePaths&) = delete;

    // With the context current: filters `source` as `s` says and sends it to `slot`; only a
    // change is sent again.
    void apply(ALuint source, const PathSettings& s, ALuint slot);
    // Back to no filter and no send.
    void dry(ALuint source);

private:
    const EfxFunctions& efx_;
    ALuint direct_ = 0;
    ALuint send_ = 0;
    PathSettings sent_;
    ALuint sent_slot_ = 0;
    bool sent_valid_ = false;
};

}  // namespace dsound
