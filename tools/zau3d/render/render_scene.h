// Plays a scene through the host, the provider module and the software DirectSound: offline in
// virtual time to a WAV file, or live on the machine's sound device in real time.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/zau.h"
#include "tools/zau3d/render/level_meter.h"
#include "tools/zau3d/scene/scene.h"
#include "tools/zau3d/sounds/pcm_sound.h"

namespace zau3d {

struct RenderOptions {
    std::string module_path;
    // Offline, every rendered period goes here.
    ZauFramesCallback frames = nullptr;
    void* frames_user = nullptr;
    bool live = false;      // real time on the sound device, no frames
    bool progress = true;   // a progress bar when standard error is a terminal
    bool quiet = false;     // live: the provider's stuck-cursor warnings are not shown either
    std::string resampler;  // OpenAL Soft resampler name; empty: the renderer's default
    // 3D buffers the software DirectSound offers the hardware provider: the provider's most.
    uint32_t hw3d_buffers = 96;
    std::string device;  // live: a playback device by name; empty: the default
    std::string hrtf;    // headphones: an HRTF data set by name; empty: the default
    // Set non-zero (by a signal handler) to stop the render between two steps, as a failure.
    const std::atomic<int>* stop = nullptr;
};

struct SourceReport {
    std::string name;
    std::vector<double> starts;  // seconds of scene time
    std::vector<double> ends;    // when the end-of-sample callback came
};

struct RenderReport {
    double duration = 0.0;
    uint32_t rate = 0;
    double wall_seconds = 0.0;   // time the render took
    bool device_failed = false;  // live: the sound system went away or froze
    std::vector<SourceReport> sources;
    std::vector<std::string> warnings;   // each also said on standard error
    std::optional<LevelSummary> levels;  // offline renders: what the file holds
    size_t distinct_sounds = 0;          // sources that play the same sound share it
    uint64_t sound_bytes = 0;            // sample data held for the sources
};

// `sounds` holds one sound per source, in order; sources may share one.
bool render_scene(const Scene& scene, const std::vector<const PcmSound*>& sounds,
                  const RenderOptions& options, RenderReport* report, std::string* error);
bool render_scene(const Scene& scene, const std::vector<PcmSound>& sounds,
                  const RenderOptions& options, RenderReport* report, std::string* error);

// The provider module beside the running program.
std::string default_module_path();

}  // namespace zau3d
