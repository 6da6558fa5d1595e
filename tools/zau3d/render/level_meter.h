// What a render sounds like in numbers: each channel's peak and RMS, and how many samples lie
// beyond full scale (clipped in any integer file, and on any device).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zau3d {

struct ChannelLevel {
    std::string name;   // short: L, R, C, LFE, ...
    double peak = 0.0;  // linear, full scale 1.0
    double rms = 0.0;
};

struct LevelSummary {
    uint32_t rate = 0;
    uint64_t frames = 0;
    uint64_t clipped = 0;  // samples with a magnitude above 1.0
    std::vector<ChannelLevel> channels;

    // "L peak -3.1 dBFS, RMS -17.9 dBFS; R ...; no sample clipped"
    std::string line() const;
};

// Gathers a summary from interleaved frames as they come.
class LevelMeter {
public:
    void add(const float* frames, uint32_t frame_count, uint32_t channels, uint32_t rate);
    LevelSummary summary() const;

private:
    uint32_t rate_ = 0;
    uint64_t frames_ = 0;
    uint64_t clipped_ = 0;
    std::vector<double> peak_;
    std::vector<double> sum_squares_;
};

// Short names of the channels of a layout with `channels` outputs, in file order.
std::vector<std::string> short_channel_names(uint32_t channels);

// 20 log10(level), or "-inf" below the smallest 32-bit float step.
std::string dbfs_text(double level);

}  // namespace zau3d
