// One voice for each source, set up as the scene asks, and the calls that place and turn sources
// and the listener as the scene's time goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/zau3d/render/z3d_api.h"
#include "tools/zau3d/scene/motion_paths.h"
#include "tools/zau3d/scene/orientation.h"
#include "tools/zau3d/scene/scene.h"
#include "tools/zau3d/sounds/pcm_sound.h"

namespace zau3d {

// What the end-of-sample callback records; the callback runs on the host's timer, which in real
// time is its own thread.
struct SourceRun {
    const SourceSpec* spec = nullptr;
    H3DSAMPLE sample = nullptr;
    size_t next_start = 0;
    double last_start = 0.0;
    std::vector<double> heard_starts;  // when each start was heard: its output frame, in seconds
    uint32_t clock_base = 0;           // VOK_ms_count at scene time 0
    std::mutex mutex;                  // guards `ends`
    std::vector<double> ends;
};

bool moves(const Motion& motion);
bool turns(const ListenerSpec& listener);
void place(const Z3dApi& api, H3DPOBJECT object, const MotionState& state);
void face(const Z3dApi& api, H3DPOBJECT object, const Facing& f);
void aim_cone(const Z3dApi& api, const SourceRun& run, double time);

// Gives `run` a voice playing `sound`, with every setting of its source, placed where it starts.
// `index` sources already hold a voice each.
bool prepare_source(const Z3dApi& api, SourceRun& run, const PcmSound& sound, size_t index,
                    ProviderKind provider, std::string* error);

}  // namespace zau3d
