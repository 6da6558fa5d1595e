#include "tools/zau3d/render/render_scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "host/zau.h"
#include "platform/host_api.h"
#include "tools/zau3d/scene/event_times.h"
#include "tools/zau3d/scene/orientation.h"
#include "tools/zau3d/scene/motion_paths.h"
#include "tools/zau3d/render/progress.h"
#include "tools/zau3d/render/repeated_warnings.h"
#include "tools/zau3d/render/z3d_api.h"

namespace zau3d {
namespace {

constexpr uint64_t kStepUs = 10000;

// Velocities reach the provider in units per millisecond.
constexpr double kPerMs = 1.0 / 1000.0;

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

void on_end_of_sample(UserValue user) {
    auto* run = reinterpret_cast<SourceRun*>(user);
    const double now = (VOK_ms_count() - run->clock_base) / 1000.0;
    std::lock_guard<std::mutex> hold(run->mutex);
    run->ends.push_back(now);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

// "source[2]", and the name the scene gave it, if any.
std::string source_title(size_t index, const SourceSpec& s) {
    const std::string key = source_key(index);
    return s.name == key ? key : key + " (" + s.name + ")";
}

bool moves(const Motion& motion) {
    return !motion.path.empty() || motion.velocity != Vec3{0.0, 0.0, 0.0};
}

void place(const Z3dApi& api, H3DPOBJECT object, const MotionState& state) {
    api.Z3D_set_3D_position(object, static_cast<float>(state.position[0]),
                            static_cast<float>(state.position[1]),
                            static_cast<float>(state.position[2]));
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

void aim_cone(const Z3dApi& api, const SourceRun& run, double time) {
    const Vec3 front = cone_front_at(*run.spec->cone, time);
    api.Z3D_set_3D_orientation(run.sample, static_cast<float>(front[0]),
                               static_cast<float>(front[1]), static_cast<float>(front[2]), 0.0f,
                               1.0f, 0.0f);
}

// Everything the host holds for one render, given back when it ends: the provider first, then the
// output, whose closing completes the file, then the module and the host.
class Session {
public:
    ~Session() {
        if (activated_) api_.Z3D_activate(0);
        if (started_) api_.Z3D_shutdown();
        if (output_open_) zau_close_digital();
        if (module_ != 0) zau_unload_provider_module(module_);
        if (host_started_) zau_shutdown();
    }

    bool open(const Scene& scene, const RenderOptions& options, std::string* error) {
        ZauStartup startup = zau_startup_defaults();
        startup.clock = options.live ? ZAU_CLOCK_REAL : ZAU_CLOCK_VIRTUAL;
        if (zau_startup(&startup) == 0) return fail("cannot start the host", error);
        host_started_ = true;

        ZauDigitalConfig config = zau_digital_config_defaults();
        config.rate = scene.rate;
        config.speaker_config = dsound_speaker_config(scene.speakers);
        config.renderer = ZAU_RENDER_OPENAL;
        config.sink = options.live ? ZAU_SINK_DEVICE : ZAU_SINK_FRAMES;
        config.frames = options.frames;
        config.frames_user = options.frames_user;
        config.hw3d_buffers = options.hw3d_buffers;
        config.resampler = options.resampler.empty() ? nullptr : options.resampler.c_str();
        config.device = options.device.empty() ? nullptr : options.device.c_str();
        config.hrtf = options.hrtf.empty() ? nullptr : options.hrtf.c_str();
        if (zau_open_digital(&config) == 0) {
            // A device that is there but refuses what was asked of it (an HRTF data set) is
            // not a missing device.
            const bool no_device =
                std::string(zau_last_error()).find("no OpenAL playback device") !=
                std::string::npos;
            return fail(
                options.live && no_device ? "no sound device to play on" : "cannot open the output",
                error);
        }
        output_open_ = true;

        module_ = zau_load_provider_module(options.module_path.c_str());
        if (module_ == 0) return fail("cannot load " + options.module_path, error);

        const std::string title = provider_title(scene.provider);
        const HPROVIDER provider = find_provider(title);
        if (provider == 0) {
            *error = options.module_path + " has no provider \"" + title + "\"";
            return false;
        }
        if (!resolve_z3d_api(provider, &api_, error)) return false;
        // Every startup, even a refused one, is matched by a shutdown.
        const int32_t started = api_.Z3D_startup();
        started_ = true;
        if (started != 0) {
            const char* why = api_.Z3D_error();
            *error = title + " would not start" + (why != nullptr ? std::string(": ") + why : "");
            return false;
        }
        if (api_.Z3D_activate(1) != 0) return fail(title + " would not activate", error);
        activated_ = true;
        return true;
    }

    const Z3dApi& api() const { return api_; }

private:
    static bool fail(const std::string& what, std::string* error) {
        const std::string detail = zau_last_error();
        *error = detail.empty() ? what : what + ": " + detail;
        return false;
    }

    Z3dApi api_;
    bool host_started_ = false;
    bool output_open_ = false;
    int32_t module_ = 0;
    bool started_ = false;
    bool activated_ = false;
};

// `index` sources already hold a voice each.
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
    SoundInfo info{};
    info.format = kWaveFormatPcm;
    info.data = sound.bytes.data();
    info.data_len = static_cast<uint32_t>(sound.bytes.size());
    info.rate = static_cast<int32_t>(sound.rate);
    info.bits = sound.bits;
    info.channels = 1;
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
    place(api, run.sample, motion_at(s.motion, 0.0, s.starts.empty() ? 0.0 : s.starts.front()));
    return true;
}

}  // namespace

std::string default_module_path() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "zauds3d.z3d";
    return (self.parent_path() / "zauds3d.z3d").string();
}

bool render_scene(const Scene& scene, const std::vector<PcmSound>& sounds,
                  const RenderOptions& options, RenderReport* report, std::string* error) {
    std::vector<const PcmSound*> per_source;
    for (const PcmSound& sound : sounds)
        per_source.push_back(&sound);
    return render_scene(scene, per_source, options, report, error);
}

bool render_scene(const Scene& scene, const std::vector<const PcmSound*>& sounds,
                  const RenderOptions& options, RenderReport* report, std::string* error) {
    const auto wall_start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<SourceRun>> runs;
    bool ok = false;
    uint32_t used_rate = scene.rate;
    {
        Session session;
        ok = session.open(scene, options, error);
        const Z3dApi& api = session.api();
        if (ok) {
            api.Z3D_set_3D_speaker_type(host_speaker_type(scene.speakers));
            api.Z3D_set_3D_rolloff_factor(static_cast<float>(scene.environment.rolloff));
            api.Z3D_set_3D_doppler_factor(static_cast<float>(scene.environment.doppler));
            api.Z3D_set_3D_distance_factor(static_cast<float>(scene.environment.distance_factor));
        }
        const H3DPOBJECT listener = ok ? api.Z3D_3D_open_listener() : nullptr;
        const ListenerSpec& ls = scene.listener;
        if (ok) {
            face(api, listener, listener_facing_at(ls, 0.0));
            place(api, listener, motion_at(ls.motion, 0.0));
        }
        const uint32_t clock_base = VOK_ms_count();
        for (size_t i = 0; ok && i < scene.sources.size(); ++i) {
            auto run = std::make_unique<SourceRun>();
            run->spec = &scene.sources[i];
            run->clock_base = clock_base;
            ok = prepare_source(api, *run, *sounds[i], i, scene.provider, error);
            runs.push_back(std::move(run));
        }

        const uint64_t total_us = scene_us(scene.duration, scene.rate);
        const std::vector<uint64_t> events = event_times_us(scene);
        size_t next_event = 0;
        ProgressBar bar(options.live ? "playing" : "rendering", options.progress);
        // After the bar, which looks at whether standard error is a terminal.
        std::optional<RepeatedWarningFilter> warning_filter;
        if (options.live) warning_filter.emplace(options.quiet);
        const auto live_start = std::chrono::steady_clock::now();
        bool interrupted = false;
        for (uint64_t now_us = 0; ok && now_us < total_us;) {
            if (options.stop != nullptr && *options.stop != 0) {
                *error = "interrupted";
                ok = false;
                interrupted = true;
                break;
            }
            if (options.live) {
                // A sound system that went away or froze ends the play; nothing would be heard.
                const std::string failure = zau_output_failure();
                if (!failure.empty()) {
                    *error = failure;
                    report->device_failed = true;
                    ok = false;
                    break;
                }
            }
            const double now = static_cast<double>(now_us) / 1e6;
            for (auto& run : runs) {
                const SourceSpec& s = *run->spec;
                // A step ends at every start, so each is heard at its own frame.
                while (run->next_start < s.starts.size() &&
                       scene_us(s.starts[run->next_start], scene.rate) <= now_us) {
                    run->last_start = s.starts[run->next_start++];
                    run->heard_starts.push_back(
                        static_cast<double>(scene_frame(run->last_start, scene.rate)) / scene.rate);
                    place(api, run->sample, motion_at(s.motion, now, run->last_start));
                    // A finished play has used up the loop count.
                    api.Z3D_set_3D_sample_loop_count(run->sample, s.loops);
                    api.Z3D_start_3D_sample(run->sample);
                }
                if (run->next_start > 0 && moves(s.motion)) {
                    place(api, run->sample, motion_at(s.motion, now, run->last_start));
                }
                if (s.cone && !s.cone->turn.empty()) aim_cone(api, *run, now);
            }
            if (moves(ls.motion)) place(api, listener, motion_at(ls.motion, now));
            if (turns(ls)) face(api, listener, listener_facing_at(ls, now));

            while (next_event < events.size() && events[next_event] <= now_us)
                ++next_event;
            uint64_t step = std::min(kStepUs, total_us - now_us);
            if (next_event < events.size()) step = std::min(step, events[next_event] - now_us);
            now_us += step;
            if (options.live) {
                std::this_thread::sleep_until(live_start + std::chrono::microseconds(now_us));
            } else {
                zau_advance_us(step);
            }
            bar.update(static_cast<double>(now_us) / static_cast<double>(total_us));
        }
        bar.finish();
        // The device's last milliseconds are heard, and fade, before the voices stop.
        // Stopped by the user, too: a fade, not a click.
        if ((ok || interrupted) && options.live) zau_finish_digital();
        for (std::string& w : split_lines(zau_output_warnings()))
            report->warnings.push_back(std::move(w));
        // A playback device may run at its sound system's rate, not the scene's.
        if (ok && zau_output_rate() != 0) used_rate = zau_output_rate();
        if (listener != nullptr) api.Z3D_3D_close_listener(listener);
        // Leaving the block deactivates, shuts down and closes the output, which hands over the
        // last frames.
    }

    report->duration = scene.duration;
    report->rate = used_rate;
    report->sources.clear();
    for (const auto& run : runs) {
        SourceReport source;
        source.name = run->spec->name;
        source.starts = run->heard_starts;
        std::lock_guard<std::mutex> hold(run->mutex);
        source.ends = run->ends;
        report->sources.push_back(std::move(source));
    }
    report->wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();

    return ok;
}

}  // namespace zau3d
