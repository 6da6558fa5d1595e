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
#include "tools/zau3d/render/progress.h"
#include "tools/zau3d/render/repeated_warnings.h"
#include "tools/zau3d/render/session.h"
#include "tools/zau3d/render/source_voices.h"
#include "tools/zau3d/render/z3d_api.h"
#include "tools/zau3d/scene/event_times.h"
#include "tools/zau3d/scene/motion_paths.h"
#include "tools/zau3d/scene/orientation.h"

namespace zau3d {
namespace {

constexpr uint64_t kStepUs = 10000;

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

// The provider's world settings and the listener where the scene starts, then a voice for each
// source (the run of a source that failed is kept, as the others are).
bool set_up_scene(const Z3dApi& api, const Scene& scene, const std::vector<const PcmSound*>& sounds,
                  std::vector<std::unique_ptr<SourceRun>>* runs, H3DPOBJECT* listener,
                  std::string* error) {
    api.Z3D_set_3D_speaker_type(host_speaker_type(scene.speakers));
    api.Z3D_set_3D_rolloff_factor(static_cast<float>(scene.environment.rolloff));
    api.Z3D_set_3D_doppler_factor(static_cast<float>(scene.environment.doppler));
    api.Z3D_set_3D_distance_factor(static_cast<float>(scene.environment.distance_factor));
    *listener = api.Z3D_3D_open_listener();
    face(api, *listener, listener_facing_at(scene.listener, 0.0));
    place(api, *listener, motion_at(scene.listener.motion, 0.0));
    const uint32_t clock_base = VOK_ms_count();
    for (size_t i = 0; i < scene.sources.size(); ++i) {
        auto run = std::make_unique<SourceRun>();
        run->spec = &scene.sources[i];
        run->clock_base = clock_base;
        const bool prepared = prepare_source(api, *run, *sounds[i], i, scene.provider, error);
        runs->push_back(std::move(run));
        if (!prepared) return false;
    }
    return true;
}

// At `now_us`: the sources that start then are started where they are, and everything that
// moves or turns is put where it is.
void play_moment(const Z3dApi& api, const Scene& scene,
                 std::vector<std::unique_ptr<SourceRun>>& runs, H3DPOBJECT listener,
                 uint64_t now_us) {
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
    const ListenerSpec& ls = scene.listener;
    if (moves(ls.motion)) place(api, listener, motion_at(ls.motion, now));
    if (turns(ls)) face(api, listener, listener_facing_at(ls, now));
}

enum class Ending { kDone, kFailed, kStopped };

// The scene's time, step by step: in virtual time offline, on the wall clock live. A step ends
// at the next event, so that each takes effect at its own output frame.
Ending run_clock(const Z3dApi& api, const Scene& scene,
                 std::vector<std::unique_ptr<SourceRun>>& runs, H3DPOBJECT listener,
                 const RenderOptions& options, ProgressBar& bar, RenderReport* report,
                 std::string* error) {
    const uint64_t total_us = scene_us(scene.duration, scene.rate);
    const std::vector<uint64_t> events = event_times_us(scene);
    size_t next_event = 0;
    const auto live_start = std::chrono::steady_clock::now();
    for (uint64_t now_us = 0; now_us < total_us;) {
        if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed) != 0) {
            *error = "interrupted";
            return Ending::kStopped;
        }
        if (options.live) {
            // A sound system that went away or froze ends the play; nothing would be heard.
            const std::string failure = zau_output_failure();
            if (!failure.empty()) {
                *error = failure;
                report->device_failed = true;
                return Ending::kFailed;
            }
        }
        play_moment(api, scene, runs, listener, now_us);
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
    return Ending::kDone;
}

// Everything that needs the host: set-up, the clock, and the output's last frames and warnings.
bool render_in_session(const Scene& scene, const std::vector<const PcmSound*>& sounds,
                       const RenderOptions& options, std::vector<std::unique_ptr<SourceRun>>* runs,
                       uint32_t* used_rate, RenderReport* report, std::string* error) {
    Session session;
    const Z3dApi& api = session.api();
    H3DPOBJECT listener = nullptr;
    const bool ready = session.open(scene, options, error) &&
                       set_up_scene(api, scene, sounds, runs, &listener, error);
    ProgressBar bar(options.live ? "playing" : "rendering", options.progress);
    // After the bar, which looks at whether standard error is a terminal.
    std::optional<RepeatedWarningFilter> warning_filter;
    if (options.live) warning_filter.emplace(options.quiet);
    const Ending ending = ready
                              ? run_clock(api, scene, *runs, listener, options, bar, report, error)
                              : Ending::kFailed;
    bar.finish();
    // The device's last milliseconds are heard, and fade, before the voices stop.
    // Stopped by the user, too: a fade, not a click.
    if (ending != Ending::kFailed && options.live) zau_finish_digital();
    for (std::string& w : split_lines(zau_output_warnings()))
        report->warnings.push_back(std::move(w));
    // A playback device may run at its sound system's rate, not the scene's.
    if (ending == Ending::kDone && zau_output_rate() != 0) *used_rate = zau_output_rate();
    if (listener != nullptr) api.Z3D_3D_close_listener(listener);
    // Leaving deactivates, shuts down and closes the output, which hands over the last frames.
    return ending == Ending::kDone;
}

// When each source was started and when its end-of-sample callbacks came.
void report_runs(const Scene& scene, const std::vector<std::unique_ptr<SourceRun>>& runs,
                 uint32_t used_rate, RenderReport* report) {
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
    uint32_t used_rate = scene.rate;
    const bool rendered =
        render_in_session(scene, sounds, options, &runs, &used_rate, report, error);
    report_runs(scene, runs, used_rate, report);
    report->wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    return rendered;
}

}  // namespace zau3d
