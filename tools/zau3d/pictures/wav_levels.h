// Levels of a rendered WAV: what the pictures draw and what the end-to-end tests check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zau3d {

struct Wav {
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<float> samples;  // interleaved

    uint64_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

bool read_wav(const std::string& path, Wav* wav, std::string* error);

// RMS of each channel over consecutive windows of `window_seconds`; the last window may be short.
struct Levels {
    double window_seconds = 0.05;
    std::vector<std::vector<double>> rms;  // [channel][window]

    size_t windows() const { return rms.empty() ? 0 : rms.front().size(); }
};

Levels channel_levels(const Wav& wav, double window_seconds);

// RMS of one channel over [from, to) seconds, clipped to the file.
double rms_between(const Wav& wav, uint32_t channel, double from, double to);

// Standard names of the channels of a layout with `channels` outputs, in WAV order.
std::vector<std::string> channel_names(uint32_t channels);

}  // namespace zau3d
