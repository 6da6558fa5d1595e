#include "tools/zau3d/commands/render_plan.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>

#include "tools/zau3d/output/output_safety.h"
#include "tools/zau3d/output/staged_file.h"
#include "tools/zau3d/render/renderer_configuration.h"
#include "tools/zau3d/scene/scene_parser.h"

namespace zau3d {
namespace {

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
        if (*o.rate < 8000 || *o.rate > 192000) {
            *error = "--rate: must lie between 8000 and 192000";
            return false;
        }
        scene->rate = *o.rate;
    }
    return true;
}

std::string with_extension(const std::string& path, const char* extension) {
    std::filesystem::path p(path);
    p.replace_extension(extension);
    return p.string();
}

// The picture's two files from the one --plot names: .png or .svg, the other beside it. False for
// another extension, with the files as a PNG of that name would give, for the clash check.
bool plot_files(const std::string& plot_path, std::string* png, std::string* svg,
                std::string* error) {
    if (plot_path.empty()) return true;
    *png = plot_path;
    *svg = with_extension(plot_path, ".svg");
    std::string extension = std::filesystem::path(plot_path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".png" && extension != ".svg") {
        *error =
            "--plot " + plot_path +
            ": a picture is .png or .svg (written with the other beside it), not " +
            (extension.empty() ? std::string("a name without either") : "\"" + extension + "\"");
        return false;
    }
    *png = extension == ".png" ? plot_path : with_extension(plot_path, ".png");
    *svg = extension == ".svg" ? plot_path : with_extension(plot_path, ".svg");
    return true;
}

std::vector<NamedFile> inputs_of(const Scene& scene, const RenderCommand& command) {
    std::vector<NamedFile> inputs;
    if (!command.scene_path.empty()) inputs.push_back({"the scene", command.scene_path});
    for (size_t i = 0; i < scene.sources.size(); ++i) {
        const SourceSpec& s = scene.sources[i];
        if (!s.tone) inputs.push_back({source_key(i) + ".sound", sound_file_path(scene, s)});
    }
    inputs.push_back({"--module", command.module_path});
    if (!command.renderer.alsoft_conf.empty()) {
        inputs.push_back({"--alsoft-conf", command.renderer.alsoft_conf});
    }
    return inputs;
}

// Options that the scene's layout, or another option, leaves without effect: said, not ignored.
std::vector<std::string> unused_options(const Scene& scene, const RenderCommand& command) {
    std::vector<std::string> found;
    const std::string speakers = speakers_name(scene.speakers);
    if (!command.hrtf.empty() && scene.speakers != Speakers::Headphones) {
        found.push_back("--hrtf " + command.hrtf + ": the speakers are " + speakers +
                        ", not headphones, so no HRTF is used");
    }
    if (command.renderer.phantom_centre) {
        const bool centre = scene.speakers == Speakers::Surround ||
                            scene.speakers == Speakers::FivePointOne ||
                            scene.speakers == Speakers::SevenPointOne;
        if (!centre) {
            found.push_back("--phantom-centre: the speakers are " + speakers +
                            ", which have no centre speaker, so it changes nothing");
        } else if (!command.renderer.alsoft_conf.empty()) {
            found.push_back(
                "--phantom-centre: --alsoft-conf names the whole configuration, so "
                "the decoders are those it names");
        }
    }
    return found;
}

// The sound file's format from its name and --bits, fitted to the scene's length.
std::optional<Refusal> plan_sound_file(const RenderCommand& command, RenderPlan* plan) {
    std::string error;
    plan->format = output_format(command.wav_path, command.bits, &error);
    if (!plan->format) return Refusal{error, kUsageError};
    // The length is known: a file its format cannot count is settled before the render.
    // A second beyond the scene leaves room for the renderer's last period.
    const Scene& scene = plan->scene;
    const uint64_t frames = static_cast<uint64_t>(std::ceil((scene.duration + 1.0) * scene.rate));
    std::string note;
    if (!fit_format(&*plan->format, frames, speaker_channels(scene.speakers), &note, &error)) {
        return Refusal{command.wav_path + " (-o): " + error};
    }
    if (!note.empty()) plan->format_note = command.wav_path + ": " + note;
    if (command.wav_path == kStandardOutput && ::isatty(STDOUT_FILENO)) {
        return Refusal{"-o -: standard output is a terminal; send it to a file or a program",
                       kUsageError};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Refusal> plan_render(Scene scene, const RenderCommand& command, RenderPlan* plan) {
    std::string error;
    if (!apply(command.overrides, &scene, &error)) return Refusal{error, kUsageError};
    plan->scene = std::move(scene);
    const bool offline = !command.live;
    plan->option_warnings = unused_options(plan->scene, command);
    // A live play keeps the user's OpenAL Soft configuration unless one is named.
    if ((offline || !command.renderer.alsoft_conf.empty()) &&
        !use_renderer_configuration(command.renderer, &error)) {
        return Refusal{error};
    }
    // The picture is two files, a PNG and the SVG beside it: "-" would name a file "-.svg".
    if (command.plot_path == kStandardOutput) {
        return Refusal{
            "--plot -: the picture is written to files (a PNG and an SVG beside it), not "
            "to standard output",
            kUsageError};
    }
    std::string plot_error;
    const bool plot_named_well =
        !offline || plot_files(command.plot_path, &plan->png_path, &plan->svg_path, &plot_error);

    // Checked before rendering: a long render must not end in "cannot write", nor replace
    // anything the run reads or writes.
    std::vector<NamedFile> outputs;
    if (offline) {
        outputs.push_back({"-o", command.wav_path});
        outputs.push_back({"--plot", plan->png_path});
        outputs.push_back({"--plot's SVG", plan->svg_path});
    }
    outputs.push_back({"--report", command.report_path});
    if (auto problem = check_outputs(inputs_of(plan->scene, command), outputs)) {
        return Refusal{*problem};
    }
    if (!plot_named_well) return Refusal{plot_error, kUsageError};
    if (offline) return plan_sound_file(command, plan);
    return std::nullopt;
}

}  // namespace zau3d
