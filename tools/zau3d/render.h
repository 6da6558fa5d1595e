// Plays a scene through the host, the provider module and the software DirectSound: offline in
// virtual time to a WAV file, or live on the machine's sound device in real time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zau3d/scene.h"
#include "tools/zau3d/sounds.h"

namespace zau3d {

struct RenderOptions {
    std::string module_path;
    std::string wav_path;  // offline only; written whole or not at all
    bool live = false;     // real time on the sound device, no file
    bool progress = true;  // a progress bar when standard error is a terminal
    std::string resampler;       // OpenAL Soft resampler name; empty: the renderer's default
    uint32_t hw3d_buffers = 64;  // 3D buffers the DirectSound device reports in hardware
};

struct SourceReport {
    std::string name;
    std::vector<double> starts;  // seconds of scene time
    std::vector<double> ends;    // when the end-of-sample callback came
};

struct RenderReport {
    double duration = 0.0;
    uint32_t rate = 0;
    double wall_seconds = 0.0;  // time the render took
    std::vector<SourceReport> sources;
};

// The sounds of a scene, one per source, in order; false with `error` naming the source.
bool load_scene_sounds(const Scene& scene, std::vector<PcmSound>* sounds, std::string* error);

bool render_scene(const Scene& scene, const std::vector<PcmSound>& sounds,
                  const RenderOptions& options, RenderReport* report, std::string* error);

// The provider module beside the running program.
std::string default_module_path();

}  // namespace zau3d
