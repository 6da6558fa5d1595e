/*
 * Turns scene times into output frames and host microseconds, and gathers the start and keyframe
 * times of a scene into one sorted list without duplicates.
 */
#include "tools/zau3d/scene/event_times.h"

#include <algorithm>
#include <cmath>

namespace zau3d {

uint64_t scene_frame(double seconds, uint32_t rate) {
    // Written as a negation so that NaN also gives frame 0.
    if (!(seconds > 0.0)) return 0;
    return static_cast<uint64_t>(std::llround(seconds * rate));
}

uint64_t scene_us(double seconds, uint32_t rate) {
    if (rate == 0) return 0;
    // Rounds up, so the time is never before the frame begins: at 44100, frame 1 begins at 22.68
    // us and gives 23.
    return (scene_frame(seconds, rate) * 1000000 + rate - 1) / rate;
}

std::vector<uint64_t> event_times_us(const Scene& scene) {
    std::vector<uint64_t> times;
    const auto at = [&](double seconds) { times.push_back(scene_us(seconds, scene.rate)); };
    auto add_path = [&](const Motion& motion) {
        for (const Keyframe& k : motion.path)
            at(k.time);
    };
    add_path(scene.listener.motion);
    for (const Turn& turn : scene.listener.turn)
        at(turn.time);
    for (const SourceSpec& s : scene.sources) {
        for (double start : s.starts)
            at(start);
        add_path(s.motion);
        if (s.cone) {
            for (const auto& turn : s.cone->turn)
                at(turn.time);
        }
    }
    const uint64_t end = scene_us(scene.duration, scene.rate);
    // Time 0 and the scene's end are left out, as are later keyframes.
    std::erase_if(times, [&](uint64_t t) { return t == 0 || t >= end; });
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

}  // namespace zau3d
