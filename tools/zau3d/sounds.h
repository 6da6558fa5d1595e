// Sample data as the module takes it: mono linear PCM, 8-bit unsigned or 16-bit signed, which
// stays in place for as long as a voice plays it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zau3d/scene.h"

namespace zau3d {

struct PcmSound {
    uint32_t rate = 44100;
    int32_t bits = 16;           // 8 or 16
    std::vector<uint8_t> bytes;  // little-endian for 16-bit

    uint32_t frames() const { return static_cast<uint32_t>(bytes.size() / (bits / 8)); }
    double seconds() const { return rate == 0 ? 0.0 : static_cast<double>(frames()) / rate; }
};

// Any file libsndfile reads, mixed down to mono. 8-bit files stay 8-bit, everything else becomes
// 16-bit. False with `error` set when the file cannot be read or holds no frames.
bool load_sound_file(const std::string& path, PcmSound* sound, std::string* error);

// A generated tone: 16-bit at `rate`, with 5 ms fades so its ends do not click. Noise comes from
// the tone's seed and is the same on every run.
PcmSound make_tone(const ToneSpec& tone, uint32_t rate);

}  // namespace zau3d
