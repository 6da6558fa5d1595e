/*
 * Turns a source's settings into provider calls and records when its sound ends. `prepare_source`
 * takes a voice, gives it the sound, then the settings and last the place, but does not start it.
 * The provider is handed the address of the `SourceRun`, so a run must stay alive and unmoved for
 * as long as its callback can come. As time goes on `place`, `face` and `aim_cone` are called
 * again, and `moves` and `turns` tell the caller what can be skipped.
 */
#include "tools/zau3d/render/source_voices.h"

#include "host/zau.h"
#include "platform/host_api.h"

namespace zau3d {
namespace {

// Velocities reach the provider in units per millisecond.
constexpr double kPerMs = 1.0 / 1000.0;

void on_end_of_sample(UserValue user) {
    auto* run = reinterpret_cast<SourceRun*>(user);
    // A base of 500 and a count of 2750 give 2.25 seconds of scene time.
    const double now = (VOK_ms_count() - run->clock_base) / 1000.0;
    std::lock_guard<std::mutex> hold(run->mutex);
    run->ends.push_back(now);
}

// "source[2]", and the name the scene gave it, if any.
std::string source_title(size_t index, const SourceSpec& s) {
    const std::string key = source_key(index);
    // An unnamed source is recognised by its name being equal to its key; one named "bell" becomes
    // "source[2] (bell)".
    return s.name == key ? key : key + " (" + s.name + ")";
}

}  // namespace

// The comparison with zero is exact, so the slightest velocity counts as moving, and a path counts
// whatever the velocity.
bool moves(const Motion& motion) {
    return !motion.path.empty() || motion.velocity != Vec3{0.0, 0.0, 0.0};
}

void place(const Z3dApi& api, H3DPOBJECT object, const MotionState& state) {
    api.Z3D_set_3D_position(object, static_cast<float>(state.position[0]),
                            static_cast<float>(state.position[1]),
                            static_cast<float>(state.position[2]));
    // Scene velocities are per second: 5 units a second is sent as 0.005.
    api.Z3D_set_3D_velocity_vector(object, static_cast<float>(state.velocity[0] * kPerMs),
                                   static_cast<float>(state.velocity[1] * kPerMs),
                                   static_cast<float>(state.velocity[2] * kPerMs));
}

bool turns(const ListenerSpec& listener) {
    return !listener.facing_path.empty() || !listener.turn.empty();
}

void face(const Z3dApi& api, H3DPOBJECT object, const Facing& f) {
    api.Z3D_set_3D_orientation(object, static_cast<float>(f.front[0]),
                               static_cast<float>(f.front[1]), static_cast<float>(f.front[2]),
                               static_cast<float>(f.up[0]), static_cast<float>(f.up[1]),
                               static_cast<float>(f.up[2]));
}

// The source must have a cone, which is read unchecked; both callers test for it first. Up can
// stay fixed because a cone is round about its front.
void aim_cone(const Z3dApi& api, const SourceRun& run, double time) {
    const Vec3 front = cone_front_at(*run.spec->cone, time);
    api.Z3D_set_3D_orientation(run.sample, static_cast<float>(front[0]),
                               static_cast<float>(front[1]), static_cast<float>(front[2]), 0.0f,
                               1.0f, 0.0f);
}

bool prepare_source(const Z3dApi& api, SourceRun& run, const PcmSound& sound, size_t index,
                    ProviderKind provider, std::string* error) {
    const SourceSpec& s = *run.spec;
    run.sample = api.Z3D_allocate_3D_sample_handle();
    if (run.sample == nullptr) {
        *error = source_title(index, s) + ": no free voice (" + std::to_string(index) +
                 " sources already hold the " +
                 (provider == ProviderKind::Software ? "software" : "hardware") +
                 " provider's voices)";
        return false;
    }
    // The braces zero every field not set below. `data` points into `sound`, and the length is in
    // bytes.
    SoundInfo info{};
    info.format = kWaveFormatPcm;
    info.data = sound.bytes.data();
    info.data_len = static_cast<uint32_t>(sound.bytes.size());
    info.rate = static_cast<int32_t>(sound.rate);
    info.bits = sound.bits;
    info.channels = 1;
    // Zero means refusal here, whereas startup and activation return zero for success.
    if (api.Z3D_set_3D_sample_data(run.sample, &info) == 0) {
        const std::string detail = zau_last_error();
        *error = source_title(index, s) + ": the provider refused the sound" +
                 (detail.empty() ? "" : ": " + detail);
        return false;
    }
    // New data clears the callback, so it is set afterwards.
    api.Z3D_set_3D_EOS(reinterpret_cast<UserValue>(&run), run.sample, on_end_of_sample);
    api.Z3D_set_3D_sample_volume(run.sample, static_cast<float>(s.volume));
    // A voice that keeps its buffer keeps that buffer's frequency, so the rate is always set.
    api.Z3D_set_3D_sample_playback_rate(run.sample,
                                        s.rate.value_or(static_cast<int32_t>(sound.rate)));
    // The maximum goes before the minimum in this call.
    api.Z3D_set_3D_sample_distances(run.sample, static_cast<float>(s.max_distance),
                                    static_cast<float>(s.min_distance));
    api.Z3D_set_3D_sample_obstruction(run.sample, static_cast<float>(s.obstruction));
    api.Z3D_set_3D_sample_occlusion(run.sample, static_cast<float>(s.occlusion));
    api.Z3D_set_3D_sample_exclusion(run.sample, static_cast<float>(s.exclusion));
    if (s.cone) {
        api.Z3D_set_3D_sample_cone(run.sample, static_cast<float>(s.cone->inner),
                                   static_cast<float>(s.cone->outer),
                                   static_cast<float>(s.cone->outside_volume));
        aim_cone(api, run, 0.0);
    }
    // The last argument is the start the motion is worked out for: the first one here, the latest
    // one once the clock runs, and 0 for a source that has no starts.
    place(api, run.sample, motion_at(s.motion, 0.0, s.starts.empty() ? 0.0 : s.starts.front()));
    return true;
}

}  // namespace zau3d
