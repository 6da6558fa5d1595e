// The benchmarks' circling scene as the program's input: a scene of `sources` looping tones at
// 44.1 kHz, each following keyframes 100 ms apart on its circle, and their sounds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/circling_scene.h"
#include "tools/zau3d/scene/scene.h"
#include "tools/zau3d/sounds/pcm_sound.h"

namespace bench {

inline constexpr uint32_t kOutRate = 44100;
inline constexpr double kKeyframeSeconds = 0.1;
// Up to this many sources play on the software provider, more on the hardware one.
inline constexpr int kSoftwareVoices = 16;

struct Input {
    zau3d::Scene scene;
    std::vector<zau3d::PcmSound> sounds;
};

// Each source follows its circle through keyframes; both sides read where it is from the same
// path at the same times.
inline Input make_input(int sources, double seconds) {
    Input in;
    zau3d::Scene& scene = in.scene;
    scene.file = "whole chain bench";
    scene.duration = seconds;
    scene.rate = kOutRate;
    scene.provider =
        sources > kSoftwareVoices ? zau3d::ProviderKind::Hardware : zau3d::ProviderKind::Software;
    for (int i = 0; i < sources; ++i) {
        zau3d::SourceSpec s;
        s.name = "tone " + std::to_string(i);
        s.loops = 0;
        s.min_distance = 1.0;
        s.max_distance = 1.0e9;
        const Orbit o = orbit(i);
        for (double t = 0.0; t < seconds + kKeyframeSeconds; t += kKeyframeSeconds) {
            const Vec p = o.position(t);
            s.motion.path.push_back({t, {p.x, p.y, p.z}});
        }
        scene.sources.push_back(std::move(s));

        const std::vector<int16_t> samples = tone(i);
        zau3d::PcmSound sound;
        sound.rate = kSourceRate;
        sound.bits = 16;
        sound.bytes.resize(samples.size() * 2);
        std::memcpy(sound.bytes.data(), samples.data(), sound.bytes.size());
        in.sounds.push_back(std::move(sound));
    }
    return in;
}

}  // namespace bench
