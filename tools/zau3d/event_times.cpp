/*
 * Collects a scene's start and keyframe times in whole milliseconds, then trims them to those
 * strictly inside the scene, sorted and unique.
 */
#include "tools/zau3d/event_times.h"

#include <algorithm>
#include <cmath>

namespace zau3d {

uint32_t scene_ms(double seconds) {
    // Written as a negated test so that NaN gives 0 too, like zero and negative times.
    if (!(seconds > 0.0)) return 0;
    // The cap is applied in long long, before the narrowing, so a large time stops at UINT32_MAX
    // instead of wrapping round.
    return static_cast<uint32_t>(std::min<long long>(std::llround(seconds * 1000.0), UINT32_MAX));
}

std::vector<uint32_t> event_times_ms(const Scene& scene) {
    std::vector<uint32_t> times;
    auto add_path = [&](const Motion& motion) {
        for (const Keyframe& k : motion.path)
            times.push_back(scene_ms(k.time));
    };
    add_path(scene.listener.motion);
    for (const Turn& turn : scene.listener.turn)
        times.push_back(scene_ms(turn.time));
    for (const SourceSpec& s : scene.sources) {
        for (double start : s.starts)
            times.push_back(scene_ms(start));
        add_path(s.motion);
        if (s.cone) {
            for (const auto& turn : s.cone->turn)
                times.push_back(scene_ms(turn.time));
        }
    }
    const uint32_t end = scene_ms(scene.duration);
    std::erase_if(times, [&](uint32_t t) { return t == 0 || t >= end; });
    // std::unique drops only neighbours, so the sort comes first: starts at 1.0001 s and 1.0004 s
    // both round to 1000 and leave one entry.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

}  // namespace zau3d
