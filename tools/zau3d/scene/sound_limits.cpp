/*
 * Turns the streaming and memory limits into a highest playback rate and into wording for size
 * messages.
 */
#include "tools/zau3d/scene/sound_limits.h"

#include <cstdio>

namespace zau3d {

uint32_t max_fed_rate(int32_t bits) {
    // Any `bits` other than 8 counts as two bytes a frame. At 16 bits, 8192 frames over 0.075 s
    // give 109226.67, cut to 109226.
    const double frames_per_half = static_cast<double>(kHalfBytes) / (bits == 8 ? 1 : 2);
    return static_cast<uint32_t>(frames_per_half / (kTicksPerHalf * kTickSeconds));
}

std::string size_text(uint64_t bytes) {
    char text[32];
    if (bytes >= (uint64_t{1} << 30)) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    }
    return text;
}

std::string over_budget(uint64_t bytes, uint64_t frames, uint64_t left) {
    std::string text =
        size_text(bytes) + " of samples (" + std::to_string(frames) + " frames) would exceed ";
    // An untouched budget is not mentioned separately.
    if (left < kMaxSoundBytes) text += "the " + size_text(left) + " left of ";
    return text + "the " + size_text(kMaxSoundBytes) + " a scene's sounds may take together";
}

}  // namespace zau3d
