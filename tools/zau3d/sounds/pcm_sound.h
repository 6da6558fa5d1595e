// Sample data as the module takes it: mono linear PCM, 8-bit unsigned or 16-bit signed, which
// stays in place for as long as a voice plays it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zau3d/scene/scene.h"
#include "tools/zau3d/scene/sound_limits.h"

namespace zau3d {

struct PcmSound {
    uint32_t rate = 44100;
    uint32_t file_rate = 0;      // a resampled file's own rate; 0 when played at its own
    int32_t bits = 16;           // 8 or 16
    std::vector<uint8_t> bytes;  // little-endian for 16-bit

    uint32_t frames() const { return static_cast<uint32_t>(bytes.size() / (bits / 8)); }
    double seconds() const { return rate == 0 ? 0.0 : static_cast<double>(frames()) / rate; }
};

// What loading a sound file will make, from its header alone.
struct SoundPlan {
    uint32_t file_rate = 0;
    uint32_t rate = 0;  // as loaded
    int32_t bits = 16;
    uint64_t frames = 0;
    uint64_t bytes = 0;
};
// `resample_above` lower than kResampleAbove resamples more files to kLoadRate.
bool plan_sound_file(const std::string& path, SoundPlan* plan, std::string* error,
                     uint32_t resample_above = kResampleAbove);

// Any file libsndfile reads, mixed down to mono block by block straight into the module's PCM:
// 8-bit files stay 8-bit, everything else becomes 16-bit; files above kResampleAbove are
// resampled to kLoadRate (16-bit). False with `error` set when the file cannot be read, holds no
// frames, or would take more than `max_bytes` (checked from its header, before allocating).
bool load_sound_file(const std::string& path, PcmSound* sound, std::string* error,
                     uint64_t max_bytes = kMaxSoundBytes, uint32_t resample_above = kResampleAbove);

// A generated tone: 16-bit at `rate`, with 5 ms fades so its ends do not click. Noise comes from
// the tone's seed and is the same on every run.
PcmSound make_tone(const ToneSpec& tone, uint32_t rate);
// How many frames make_tone makes.
uint64_t tone_frames(const ToneSpec& tone, uint32_t rate);

}  // namespace zau3d
