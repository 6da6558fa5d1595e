/*
 * Runs a render or a provider listing and turns the outcome into an exit status. A render goes
 * through fixed stages: overrides, output folders, renderer configuration, sounds, the render
 * itself, the report and finally the picture. The stages share one error string, and the first to
 * fail prints it to stderr and ends the run. A rejected override gives status 2, other failures 1.
 * The picture's level curves are computed from the finished WAV, read back from disk, while its
 * paths come from the scene and the render report.
 */
#include "tools/zau3d/commands.h"

#include <cstdio>
#include <filesystem>

#include "host/zau.h"
#include "tools/zau3d/analysis.h"
#include "tools/zau3d/paths.h"
#include "tools/zau3d/plot.h"
#include "tools/zau3d/render.h"
#include "tools/zau3d/report.h"
#include "tools/zau3d/scene_parser.h"
#include "tools/zau3d/z3d_api.h"

namespace zau3d {
namespace {

constexpr double kLevelWindow = 0.05;  // seconds per point of the level curves
constexpr double kPathStep = 0.05;     // seconds between the points of a drawn path

// Stops at the first bad value, with the earlier overrides already written into `scene`; on false
// the caller must drop the scene. Options that were not given leave the scene's own values.
bool apply(const Overrides& o, Scene* scene, std::string* error) {
    if (o.provider) {
        const auto provider = provider_from_name(*o.provider);
        if (!provider) {
            *error = "--provider: expected software or hardware, not \"" + *o.provider + "\"";
            return false;
        }
        scene->provider = *provider;
    }
    if (o.speakers) {
        const auto speakers = speakers_from_name(*o.speakers);
        if (!speakers) {
            *error =
                "--speakers: expected mono, stereo, headphones, quad, surround, 5.1 or 7.1, "
                "not \"" +
                *o.speakers + "\"";
            return false;
        }
        scene->speakers = *speakers;
    }
    if (o.rate) {
        // Both bounds are accepted.
        if (*o.rate < 8000 || *o.rate > 192000) {
            *error = "--rate: must lie between 8000 and 192000";
            return false;
        }
        scene->rate = *o.rate;
    }
    return true;
}

// Points every kPathStep, then `to` itself, since the loop stops short of it: 0 to 0.12 gives 0,
// 0.05, 0.10 and 0.12. When `from` equals `to`, the result is that single point.
std::vector<Vec3> sample_path(const Motion& motion, double from, double to, double since) {
    std::vector<Vec3> points;
    for (double t = from; t < to; t += kPathStep)
        points.push_back(motion_at(motion, t, since).position);
    points.push_back(motion_at(motion, to, since).position);
    return points;
}

PlotData plot_data(const Scene& scene, const RenderReport& report, const Wav& wav,
                   const std::string& title) {
    PlotData d;
    d.title = title;
    d.duration = scene.duration;
    d.listener_path = sample_path(scene.listener.motion, 0.0, scene.duration, 0.0);
    d.listener_front = scene.listener.front;
    // Scene and report are matched by index, so both must list the sources in the same order; the
    // shorter list ends the loop.
    for (size_t i = 0; i < scene.sources.size() && i < report.sources.size(); ++i) {
        const SourceSpec& spec = scene.sources[i];
        const SourceReport& r = report.sources[i];
        SourceTrack track;
        track.name = spec.name;
        track.max_distance = spec.max_distance;
        for (size_t k = 0; k < r.starts.size(); ++k) {
            const double from = r.starts[k];
            // The last start can sound until the scene ends.
            const double next = k + 1 < r.starts.size() ? r.starts[k + 1] : scene.duration;
            // The first end callback after this start, if it came before the next start.
            double to = next;
            // With starts at 0 and 2 and one end at 1.5, the first stretch is 0 to 1.5 and the
            // second runs from 2 to the scene's end. The first match in list order wins, so `ends`
            // has to be in time order.
            for (double end : r.ends) {
                if (end >= from && end <= next) {
                    to = end;
                    break;
                }
            }
            track.sounding.emplace_back(from, to);
            // `from` is also passed as `since`, so the motion is evaluated relative to this start
            // and not to the scene's beginning.
            const std::vector<Vec3> piece = sample_path(spec.motion, from, to, from);
            track.path.insert(track.path.end(), piece.begin(), piece.end());
        }
        // A source that never started is still added, with its name and distance but no path.
        d.sources.push_back(std::move(track));
    }
    d.levels = channel_levels(wav, kLevelWindow);
    d.channel_names = channel_names(wav.channels);
    return d;
}

std::string svg_beside(const std::string& png_path) {
    std::filesystem::path p(png_path);
    p.replace_extension(".svg");
    return p.string();
}

}  // namespace

// Takes the scene by value because the overrides change it.
int run_render(Scene scene, const RenderCommand& command) {
    std::string error;
    if (!apply(command.overrides, &scene, &error)) {
        std::fprintf(stderr, "zau3d: %s\n", error.c_str());
        return 2;
    }
    // Checked before rendering: a long render should not end in "cannot write".
    for (const std::string& out : {command.wav_path, command.plot_path, command.report_path}) {
        // A live play writes nothing but the report, so the other paths are not checked for it.
        if (out.empty() || (command.live && out != command.report_path)) continue;
        const std::filesystem::path folder = std::filesystem::path(out).parent_path();
        std::error_code ec;
        // A bare file name has no parent folder and means the current one, which needs no check.
        // The error code overload makes an unreadable folder count as missing instead of throwing.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            std::fprintf(stderr, "zau3d: cannot write %s: no folder %s\n", out.c_str(),
                         folder.c_str());
            return 1;
        }
    }
    // A live play keeps the user's OpenAL Soft configuration unless one is named.
    if ((!command.live || !command.renderer.alsoft_conf.empty()) &&
        !use_renderer_configuration(command.renderer, &error)) {
        std::fprintf(stderr, "zau3d: %s\n", error.c_str());
        return 1;
    }
    std::vector<PcmSound> sounds;
    if (!load_scene_sounds(scene, &sounds, &error)) {
        std::fprintf(stderr, "zau3d: %s\n", error.c_str());
        return 1;
    }
    RenderOptions options;
    options.module_path = command.module_path;
    options.wav_path = command.wav_path;
    options.live = command.live;
    RenderReport report;
    if (!render_scene(scene, sounds, options, &report, &error)) {
        std::fprintf(stderr, "zau3d: %s\n", error.c_str());
        return 1;
    }
    // Written before the picture is drawn, so a failed plot still leaves the report on disk. For a
    // live play the WAV name is passed empty, as there is no such file.
    if (!command.report_path.empty() &&
        !write_report(report, command.live ? "" : command.wav_path, command.report_path, &error)) {
        std::fprintf(stderr, "zau3d: %s\n", error.c_str());
        return 1;
    }
    if (command.live) return 0;
    if (command.plot_path.empty()) {
        std::printf("wrote %s\n", command.wav_path.c_str());
        return 0;
    }

    Wav wav;
    if (!read_wav(command.wav_path, &wav, &error)) {
        std::fprintf(stderr, "zau3d: %s\n", error.c_str());
        return 1;
    }
    const std::string title = "zau3d: " + scene.file + ", " +
                              std::string(speakers_name(scene.speakers)) + ", " +
                              provider_title(scene.provider);
    const std::string svg = svg_beside(command.plot_path);
    if (!write_plots(plot_data(scene, report, wav, title), command.plot_path, svg, &error)) {
        std::fprintf(stderr, "zau3d: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s, %s and %s\n", command.wav_path.c_str(), command.plot_path.c_str(),
                svg.c_str());
    return 0;
}

// An empty result from the parser means success; otherwise its text is printed and nothing is
// rendered.
int run_render_file(const std::string& scene_path, const RenderCommand& command) {
    Scene scene;
    if (const auto error = parse_scene_file(scene_path, &scene)) {
        std::fprintf(stderr, "zau3d: %s\n", error->text().c_str());
        return 1;
    }
    return run_render(std::move(scene), command);
}

// Each exit undoes what was started so far: a failed load only shuts the host down, while the
// normal path unloads the module first.
int run_providers(const std::string& module_path) {
    ZauStartup startup;
    if (zau_startup(&startup) == 0) {
        std::fprintf(stderr, "zau3d: cannot start the host: %s\n", zau_last_error());
        return 1;
    }
    const int32_t module = zau_load_provider_module(module_path.c_str());
    if (module == 0) {
        std::fprintf(stderr, "zau3d: cannot load %s: %s\n", module_path.c_str(), zau_last_error());
        zau_shutdown();
        return 1;
    }
    const std::vector<ProviderListing> providers = list_providers();
    std::printf("%s: %zu provider%s\n", module_path.c_str(), providers.size(),
                providers.size() == 1 ? "" : "s");
    for (const ProviderListing& p : providers) {
        std::printf("\nprovider %u: %s\n", p.handle, p.name.c_str());
        for (const auto& [name, value] : p.attributes) {
            // The colon is joined to the name before padding, so the values line up in one column
            // for names of up to 27 characters.
            std::printf("  attribute  %-28s %s\n", (name + ":").c_str(), value.c_str());
        }
        for (const std::string& name : p.preferences) {
            std::printf("  preference %s\n", name.c_str());
        }
    }
    if (!providers.empty()) {
        std::printf("\n(\"Maximum supported samples\" is fixed when a provider is activated.)\n");
    }
    zau_unload_provider_module(module);
    zau_shutdown();
    // A module that loads but registers no provider counts as a failure, although its line with a
    // count of 0 has been printed.
    return providers.empty() ? 1 : 0;
}

}  // namespace zau3d
