// The sounds a scene's sources play, loaded once each: sources that name the same file, or the
// same tone, share one copy.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "tools/zau3d/scene/scene.h"
#include "tools/zau3d/sounds/pcm_sound.h"

namespace zau3d {

struct SceneSounds {
    std::vector<PcmSound> distinct;
    std::vector<size_t> of_source;  // index into `distinct`, one per source
    // One per source: its `rate` for the sound as made or loaded, which may be at another rate
    // than the sound's own (resampled files, tones in scenes beyond kResampleAbove).
    std::vector<std::optional<int32_t>> rates;
    std::vector<std::string> warnings;

    // One pointer per source, into `distinct`.
    std::vector<const PcmSound*> per_source() const;
};

// Tones are made at the scene's rate, or at kLoadRate when that is beyond what the streaming
// keeps fed. False with `error` naming the file, line and key when a sound cannot be had, the
// sounds would take more than kMaxSoundBytes together, or a source's `rate`, scaled to its sound
// as made, is beyond what the streaming keeps fed for it or below what DirectSound plays.
// A non-zero `*stop` (a signal came) stops it between two sounds, with `error` "interrupted".
bool load_scene_sounds(const Scene& scene, SceneSounds* sounds, std::string* error,
                       const std::atomic<int>* stop = nullptr);

// The rate tones are made at for a scene rendered at `scene_rate`.
uint32_t tone_rate(uint32_t scene_rate);

}  // namespace zau3d
