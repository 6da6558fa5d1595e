/*
 * Renders a scene to a file or a device, or lists a module's providers, and returns an exit
 * status. A render settles all it can before the costly part: options, clashes between paths, the
 * sound format, staged output files and the number of voices. An offline render hands its frames
 * to an OutputFile as it runs, and the staged files are committed only after it succeeded, the
 * sound first, then the report, then the picture. A render's messages go to stderr, because
 * standard output may carry the sound itself. One stop flag, set up before the staging, is shared
 * by sound loading and rendering.
 */
#include "tools/zau3d/commands/commands.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/zau.h"
#include "tools/zau3d/pictures/wav_levels.h"
#include "tools/zau3d/scene/orientation.h"
#include "tools/zau3d/output/output_file.h"
#include "tools/zau3d/output/output_safety.h"
#include "tools/zau3d/scene/motion_paths.h"
#include "tools/zau3d/pictures/plot.h"
#include "tools/zau3d/pictures/plot_data.h"
#include "tools/zau3d/render/provider_voices.h"
#include "tools/zau3d/render/render_scene.h"
#include "tools/zau3d/output/report_json.h"
#include "tools/zau3d/scene/scene_parser.h"
#include "tools/zau3d/sounds/scene_sounds.h"
#include "tools/zau3d/output/staged_file.h"
#include "tools/zau3d/output/stop_signals.h"
#include "tools/zau3d/render/z3d_api.h"

namespace zau3d {
namespace {

// Overrides are written one by one, so a rejected value can leave `scene` partly changed;
// run_render gives up the scene in that case.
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
        // The limits themselves are allowed: 8000 and 192000 both pass.
        if (*o.rate < 8000 || *o.rate > 192000) {
            *error = "--rate: must lie between 8000 and 192000";
            return false;
        }
        scene->rate = *o.rate;
    }
    return true;
}

// Only the last extension is replaced, so a.b.png becomes a.b.svg; a name without one gets it
// appended.
std::string with_extension(const std::string& path, const char* extension) {
    std::filesystem::path p(path);
    p.replace_extension(extension);
    return p.string();
}

// The picture's two files from the one --plot names: .png or .svg, the other beside it. False for
// another extension, with the files as a PNG of that name would give, for the clash check.
bool plot_files(const std::string& plot_path, std::string* png, std::string* svg,
                std::string* error) {
    // No picture wanted: both names stay empty, which is no error.
    if (plot_path.empty()) return true;
    *png = plot_path;
    *svg = with_extension(plot_path, ".svg");
    std::string extension = std::filesystem::path(plot_path).extension().string();
    // Lower case is used for the comparison only: a.PNG keeps its spelling and gets a.svg beside
    // it. The cast is needed because tolower is undefined for negative char values.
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

// For progress and warnings, which --quiet silences; fail() prints regardless.
void say(const RenderCommand& command, const std::string& text) {
    if (!command.quiet) std::fprintf(stderr, "zau3d: %s\n", text.c_str());
}

// Returns the status it was given, so that a caller can report and leave in one statement.
int fail(const std::string& text, int status = kFailure) {
    std::fprintf(stderr, "zau3d: %s\n", text.c_str());
    return status;
}

// Lists the files the run reads, each with the option or scene key that names it, for
// check_outputs to compare with the outputs. A scene that did not come from a file has no path to
// list.
std::vector<NamedFile> inputs_of(const Scene& scene, const RenderCommand& command) {
    std::vector<NamedFile> inputs;
    if (!command.scene_path.empty()) inputs.push_back({"the scene", command.scene_path});
    for (size_t i = 0; i < scene.sources.size(); ++i) {
        const SourceSpec& s = scene.sources[i];
        // A tone is generated and has no file to protect.
        if (!s.tone) inputs.push_back({source_key(i) + ".sound", sound_file_path(scene, s)});
    }
    inputs.push_back({"--module", command.module_path});
    if (!command.renderer.alsoft_conf.empty()) {
        inputs.push_back({"--alsoft-conf", command.renderer.alsoft_conf});
    }
    return inputs;
}

// Empty when the scene fits, otherwise the message to fail with; a failure to find the number of
// voices comes back the same way.
std::optional<std::string> check_voices(const Scene& scene, const RenderCommand& command) {
    const std::string title = provider_title(scene.provider);
    std::string error;
    const auto voices = provider_voices(command.module_path, title, command.hw_voices, &error);
    if (!voices) return error;
    const size_t sources = scene.sources.size();
    // Every source takes one voice, so 4 sources fit 4 voices and a fifth is refused.
    if (sources <= *voices) return std::nullopt;
    const bool hardware = scene.provider == ProviderKind::Hardware;
    std::string text = scene.file + ": " + std::to_string(sources) + " sources, but the " +
                       (hardware ? "hardware" : "software") + " provider has " +
                       std::to_string(*voices) + " voices (one for each source)";
    // The advice depends on the provider: software points to the hardware one, and hardware
    // mentions --hw-voices only when that setting is below the maximum and raising it could help.
    if (!hardware) {
        text += "; the hardware provider has up to " + std::to_string(kHardwareVoices) +
                " (--provider hardware)";
    } else if (command.hw_voices < kHardwareVoices) {
        text += " on this device (--hw-voices " + std::to_string(command.hw_voices) + "; at most " +
                std::to_string(kHardwareVoices) + ")";
    }
    return text;
}

// Options that the scene's layout, or another option, leaves without effect: said, not ignored.
std::vector<std::string> unused_options(const Scene& scene, const RenderCommand& command) {
    // These are collected as warnings and do not stop the run; run_render puts them into the
    // report too.
    std::vector<std::string> found;
    const std::string speakers = speakers_name(scene.speakers);
    if (!command.hrtf.empty() && scene.speakers != Speakers::Headphones) {
        found.push_back("--hrtf " + command.hrtf + ": the speakers are " + speakers +
                        ", not headphones, so no HRTF is used");
    }
    if (command.renderer.phantom_centre) {
        // The layouts with a centre speaker. On these the option works unless a named
        // configuration file takes over, which is the second case below.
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

bool write_text(StagedFile& staged, const std::string& text, std::string* error) {
    std::ofstream file(staged.temp_path(), std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffer, so the test that follows also catches a write that fails only
    // then, such as on a full disk. The commit comes after it, so a cut-off text never takes the
    // final name.
    file.close();
    if (!file) {
        *error = "cannot write " + staged.title();
        return false;
    }
    return staged.commit(error);
}

// A device that failed was left open, and the sound system's side of it may block whatever
// touches it again, the library's clean-up at exit included: the program leaves at once.
[[noreturn]] void leave_failed_device() {
    // _Exit runs no destructors and no atexit handlers, and need not flush the streams, so pending
    // messages are pushed out by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

// Returns 0 on success, kUsageError for options that cannot be used, 128 plus the number for a run
// a signal ended, and kFailure otherwise. `command` stays unchanged, while the scene is a copy
// that takes the overrides and the loaded sounds' rates.
int run_render(Scene scene, const RenderCommand& command) {
    std::string error;
    if (!apply(command.overrides, &scene, &error)) return fail(error, kUsageError);
    const bool offline = !command.live;
    const std::vector<std::string> option_warnings = unused_options(scene, command);
    // A live play keeps the user's OpenAL Soft configuration unless one is named.
    if ((!command.live || !command.renderer.alsoft_conf.empty()) &&
        !use_renderer_configuration(command.renderer, &error)) {
        return fail(error);
    }
    // The picture is two files, a PNG and the SVG beside it: "-" would name a file "-.svg".
    if (command.plot_path == kStandardOutput) {
        return fail(
            "--plot -: the picture is written to files (a PNG and an SVG beside it), not "
            "to standard output",
            kUsageError);
    }
    // A bad picture extension is remembered, not reported yet: the clash check comes first and
    // uses the names plot_files() filled in, so a --plot that names an input is reported as a
    // clash. A live play draws nothing and skips the name check.
    std::string png_path, svg_path, plot_error;
    const bool plot_named_well =
        !offline || plot_files(command.plot_path, &png_path, &svg_path, &plot_error);

    // Checked before rendering: a long render must not end in "cannot write", nor replace
    // anything the run reads or writes.
    std::vector<NamedFile> outputs;
    // A live play writes only the report, so the sound and picture paths are left out for it.
    if (offline) {
        outputs.push_back({"-o", command.wav_path});
        outputs.push_back({"--plot", png_path});
        outputs.push_back({"--plot's SVG", svg_path});
    }
    outputs.push_back({"--report", command.report_path});
    if (auto problem = check_outputs(inputs_of(scene, command), outputs)) return fail(*problem);
    if (!plot_named_well) return fail(plot_error, kUsageError);
    std::optional<OutputFormat> format;
    std::string format_note;
    if (offline) {
        format = output_format(command.wav_path, command.bits, &error);
        // A format that does not suit the name or the bits is a mistake on the command line, hence
        // the usage status.
        if (!format) return fail(error, kUsageError);
        // The length is known: a file its format cannot count is settled before the render.
        // A second beyond the scene leaves room for the renderer's last period.
        const uint64_t frames =
            static_cast<uint64_t>(std::ceil((scene.duration + 1.0) * scene.rate));
        std::string note;
        // A scene of 2.5 s at 48000 Hz is sized as 3.5 s, 168000 frames. The format goes in by
        // pointer and may come back changed, so later code must read `format` and not go back to
        // the options.
        if (!fit_format(&*format, frames, speaker_channels(scene.speakers), &note, &error)) {
            return fail(command.wav_path + " (-o): " + error);
        }
        // Kept aside because the report that holds the warnings does not exist yet.
        if (!note.empty()) format_note = command.wav_path + ": " + note;
        if (command.wav_path == kStandardOutput && ::isatty(STDOUT_FILENO)) {
            return fail("-o -: standard output is a terminal; send it to a file or a program",
                        kUsageError);
        }
    }
    // From here on a Ctrl-C stops the render and removes what was staged.
    const StopOnSignals stop;
    // Every output is staged now, so that a folder that takes no file fails before the render.
    OutputFile output;
    // Declared after `stop`, so on every return these files are destroyed before the signal
    // handling ends.
    StagedFile report_file;
    StagedFile png_file;
    StagedFile svg_file;
    if (offline && !output.create(command.wav_path, *format, &error)) return fail(error);
    if (!command.report_path.empty() &&
        !report_file.create(command.report_path, &error, "--report")) {
        return fail(error);
    }
    if (offline && !command.plot_path.empty() &&
        (!png_file.create(png_path, &error, "--plot") ||
         !svg_file.create(svg_path, &error, "--plot's SVG"))) {
        return fail(error);
    }

    // Each source holds a voice for the whole scene: a scene with more is refused before any
    // sound is made for it.
    if (auto problem = check_voices(scene, command)) return fail(*problem);
    SceneSounds sounds;
    // The stop flag lets a signal break off the loading too. Ctrl-C is signal 2 and gives status
    // 130; a failure without a signal gives kFailure.
    if (!load_scene_sounds(scene, &sounds, &error, stop.flag())) {
        fail(error);
        return stop.signal() != 0 ? 128 + stop.signal() : kFailure;
    }
    for (size_t i = 0; i < scene.sources.size(); ++i)
        scene.sources[i].rate = sounds.rates[i];
    // The options point at `output` and at the flag inside `stop`, so both must outlive the
    // render.
    RenderOptions options;
    options.module_path = command.module_path;
    options.live = command.live;
    options.progress = !command.quiet;
    options.quiet = command.quiet;
    options.hw3d_buffers = command.hw_voices;
    if (offline) {
        options.frames = &OutputFile::take_frames;
        options.frames_user = &output;
    }
    options.device = command.device;
    options.hrtf = command.hrtf;
    options.stop = stop.flag();
    RenderReport report;
    const bool rendered = render_scene(scene, sounds.per_source(), options, &report, &error);
    // Each later group is put in front, so the final order is format note, sound warnings, option
    // warnings, the render's own, and last the clipping warning. A failed render shows only the
    // option warnings and its own.
    report.warnings.insert(report.warnings.begin(), option_warnings.begin(), option_warnings.end());
    if (!rendered) {
        for (const std::string& warning : report.warnings)
            say(command, "warning: " + warning);
        fail(error);
        // Tested before the signal, since a failed device must not be touched again even when the
        // user also pressed Ctrl-C.
        if (report.device_failed) {
            // Done by hand, because leave_failed_device() never returns and the destructors of the
            // locals do not run.
            report_file.discard();
            leave_failed_device();
        }
        // As a shell counts a run that a signal ended.
        if (stop.signal() != 0) return 128 + stop.signal();
        return kFailure;
    }
    report.warnings.insert(report.warnings.begin(), sounds.warnings.begin(), sounds.warnings.end());
    if (!format_note.empty()) report.warnings.insert(report.warnings.begin(), format_note);
    // A sound shared by several sources is counted once, in the number and in the bytes.
    report.distinct_sounds = sounds.distinct.size();
    for (const PcmSound& sound : sounds.distinct)
        report.sound_bytes += sound.bytes.size();
    if (offline) {
        // A signal can still end the run here, so the status follows the same rule as for the
        // loading.
        if (!output.commit(&error, &stop)) {
            fail(error);
            return stop.signal() != 0 ? 128 + stop.signal() : kFailure;
        }
        report.levels = output.summary();
        // Added before the warnings are printed and the report is written, so that it appears in
        // both.
        if (report.levels->clipped > 0) {
            report.warnings.push_back(std::to_string(report.levels->clipped) +
                                      " samples lie beyond full scale and are clipped");
        }
    }
    for (const std::string& warning : report.warnings)
        say(command, "warning: " + warning);
    if (report.levels) say(command, report.levels->line());

    // An offline run gets here only after the sound was committed, so the report never describes a
    // file that was not finished.
    if (!command.report_path.empty()) {
        ReportSetting setting;
        setting.program = command.program;
        if (offline) {
            // Without --bits the report names 16. Vorbis has no sample width and is shown by name
            // alone; for the others "24" becomes "24-bit" and "32f" becomes "32-bit float".
            const std::string bits = command.bits.value_or("16");
            setting.output = command.wav_path;
            setting.format = format->subtype == SF_FORMAT_VORBIS
                                 ? std::string(format->name)
                                 : std::string(format->name) + ", " +
                                       (bits == "32f" ? "32-bit float" : bits + "-bit");
        }
        setting.speakers = speakers_name(scene.speakers);
        setting.provider = provider_title(scene.provider);
        setting.hrtf = command.hrtf;
        const std::string json = report_json(report, setting);
        if (!write_text(report_file, json, &error)) return fail(error);
    }
    // A live play has no sound file to announce or to draw from.
    if (!offline) return 0;
    if (command.plot_path.empty()) {
        if (command.wav_path != kStandardOutput) say(command, "wrote " + command.wav_path);
        return 0;
    }

    Wav wav;
    // The level curves need the finished sound again. The path comes from `output` because "-" on
    // the command line is no file that could be opened.
    if (!read_wav(output.readable_path(), &wav, &error)) return fail(error);
    const std::string title = "zau3d: " + scene.file + ", " +
                              std::string(speakers_name(scene.speakers)) + ", " +
                              provider_title(scene.provider);
    // Both pictures are drawn into temporary files before either is committed, so a failed drawing
    // leaves neither under its final name.
    if (!write_plots(plot_data(scene, report, wav, title), png_file.temp_path(),
                     svg_file.temp_path(), &error) ||
        !png_file.commit(&error) || !svg_file.commit(&error)) {
        return fail(error);
    }
    say(command, "wrote " +
                     (command.wav_path == kStandardOutput ? std::string("standard output")
                                                          : command.wav_path) +
                     ", " + png_path + " and " + svg_path);
    return 0;
}

// Takes the command by value to fill in the scene's path, which inputs_of() needs to keep an
// output from replacing the scene file.
int run_render_file(const std::string& scene_path, RenderCommand command) {
    Scene scene;
    if (const auto error = parse_scene_file(scene_path, &scene)) return fail(error->text());
    command.scene_path = scene_path;
    return run_render(std::move(scene), command);
}

// Shows each provider with its attributes and preferences on standard output. `hw_voices` goes to
// the host and also appears in the text for the hardware provider.
int run_providers(const std::string& module_path, uint32_t hw_voices) {
    SilentHost host;
    std::string error;
    if (!host.open(module_path, hw_voices, &error)) return fail(error);
    const std::vector<ProviderListing> providers = list_providers();
    std::printf("%s: %zu provider%s\n", module_path.c_str(), providers.size(),
                providers.size() == 1 ? "" : "s");
    for (const ProviderListing& p : providers) {
        std::printf("\nprovider %u: %s\n", p.handle, p.name.c_str());
        for (const auto& [name, value] : p.attributes) {
            std::string shown = value;
            // Fixed by the module on activation from what the device offers: read it so.
            if (name == kMaxSamples) {
                const auto voices = activated_voices(p.handle, &error);
                // A provider that cannot be activated shows the reason in place of a number, and
                // the listing goes on without changing the exit status.
                shown = voices ? std::to_string(*voices) + " when activated" : "none: " + error;
                // Only the hardware provider's count depends on --hw-voices, so only its line
                // explains the setting.
                if (voices && p.name == provider_title(ProviderKind::Hardware)) {
                    shown += " on this device (--hw-voices " + std::to_string(hw_voices) +
                             "; at most " + std::to_string(kHardwareVoices) + ")";
                }
            }
            std::printf("  attribute  %-28s %s\n", (name + ":").c_str(), shown.c_str());
        }
        for (const std::string& name : p.preferences) {
            std::printf("  preference %s\n", name.c_str());
        }
    }
    // A module without providers is reported as a failure, after its count of 0 was printed.
    return providers.empty() ? 1 : 0;
}

}  // namespace zau3d
