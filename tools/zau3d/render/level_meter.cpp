/*
 * Measures audio while it streams past and puts the result into words. Each block of interleaved
 * frames updates running peaks, sums of squares and a clip count, so no audio is kept. A summary
 * can be taken at any point without disturbing the totals; it turns the sums into RMS values and
 * attaches channel names. The summary's text form then gives the levels in decibels relative to
 * full scale.
 */
#include "tools/zau3d/render/level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zau3d {

void LevelMeter::add(const float* frames, uint32_t frame_count, uint32_t channels, uint32_t rate) {
    if (channels == 0) return;
    // The output keeps one layout for a whole file; a meter restarts if it ever changes.
    if (channels != peak_.size()) {
        // The first block also comes through here, since the vectors start out empty; this is what
        // sizes them.
        peak_.assign(channels, 0.0);
        sum_squares_.assign(channels, 0.0);
        frames_ = 0;
        clipped_ = 0;
    }
    rate_ = rate;
    for (uint32_t f = 0; f < frame_count; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            const double v = frames[size_t{f} * channels + c];
            const double magnitude = std::fabs(v);
            peak_[c] = std::max(peak_[c], magnitude);
            sum_squares_[c] += v * v;
            // Counts samples, not frames: a stereo frame with both sides over adds two. Exactly
            // 1.0 is not clipped.
            if (magnitude > 1.0) ++clipped_;
        }
    }
    frames_ += frame_count;
}

LevelSummary LevelMeter::summary() const {
    LevelSummary out;
    out.rate = rate_;
    out.frames = frames_;
    out.clipped = clipped_;
    const std::vector<std::string> names = short_channel_names(static_cast<uint32_t>(peak_.size()));
    for (size_t c = 0; c < peak_.size(); ++c) {
        ChannelLevel level;
        level.name = names[c];
        level.peak = peak_[c];
        // Samples 0.6 and 0.8 sum to 1.0 in squares, and over two frames give an RMS of about
        // 0.707. The zero test avoids 0/0 when only empty blocks were added.
        level.rms = frames_ == 0 ? 0.0 : std::sqrt(sum_squares_[c] / static_cast<double>(frames_));
        out.channels.push_back(level);
    }
    return out;
}

std::string dbfs_text(double level) {
    // Keeps zero away from log10. A level of 1.0 prints as 0.0 and 0.5 as -6.0.
    if (level < 1e-7) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(level));
    return text;
}

std::string LevelSummary::line() const {
    std::string out;
    for (const ChannelLevel& c : channels) {
        out += (out.empty() ? "" : "; ") + c.name + " peak " + dbfs_text(c.peak) + " dBFS, RMS " +
               dbfs_text(c.rms) + " dBFS";
    }
    if (out.empty()) out = "no frames";
    out += clipped == 0 ? "; no sample clipped"
                        : "; " + std::to_string(clipped) + " sample" + (clipped == 1 ? "" : "s") +
                              " clipped";
    return out;
}

std::vector<std::string> short_channel_names(uint32_t channels) {
    // The orders the output files are written in (see the sink's channel masks).
    switch (channels) {
        case 1:
            return {"M"};
        case 2:
            return {"L", "R"};
        case 4:
            return {"FL", "FR", "BL", "BR"};
        case 6:
            return {"FL", "FR", "C", "LFE", "SL", "SR"};
        case 8:
            return {"FL", "FR", "C", "LFE", "BL", "BR", "SL", "SR"};
        default:
            break;
    }
    // Any other layout gets numbered names counted from one, so three channels are ch1, ch2 and
    // ch3. The list always has `channels` entries, which summary() relies on when it indexes it.
    std::vector<std::string> names;
    for (uint32_t c = 0; c < channels; ++c)
        names.push_back("ch" + std::to_string(c + 1));
    return names;
}

}  // namespace zau3d
