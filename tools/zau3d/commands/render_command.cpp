// `zau3d render`, `play` and `demo`, phase by phase: the plan, the staged outputs, the voices,
// the sounds, the render, the sound file, the report and the picture. Each phase that fails ends
// the run; the staged files then go and the user's old files stay.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "host/zau.h"
#include "tools/zau3d/commands/commands.h"
#include "tools/zau3d/commands/render_plan.h"
#include "tools/zau3d/output/output_file.h"
#include "tools/zau3d/output/report_json.h"
#include "tools/zau3d/output/staged_file.h"
#include "tools/zau3d/output/stop_signals.h"
#include "tools/zau3d/pictures/plot.h"
#include "tools/zau3d/pictures/plot_data.h"
#include "tools/zau3d/pictures/wav_levels.h"
#include "tools/zau3d/render/provider_voices.h"
#include "tools/zau3d/render/render_scene.h"
#include "tools/zau3d/render/z3d_api.h"
#include "tools/zau3d/scene/scene_parser.h"
#include "tools/zau3d/sounds/scene_sounds.h"

namespace zau3d {
namespace {

void say(const RenderCommand& command, const std::string& text) {
    if (!command.quiet) std::fprintf(stderr, "zau3d: %s\n", text.c_str());
}

int fail(const std::string& text, int status = kFailure) {
    std::fprintf(stderr, "zau3d: %s\n", text.c_str());
    return status;
}

// As a shell counts a run that a signal ended.
int fail_or_stopped(const std::string& text, const StopOnSignals& stop) {
    fail(text);
    return stop.signal() != 0 ? 128 + stop.signal() : kFailure;
}

// Every file the run writes, staged before the render so that a folder that takes no file fails
// before anything is made.
struct StagedOutputs {
    OutputFile sound;
    StagedFile report;
    StagedFile png;
    StagedFile svg;
};

std::optional<std::string> stage_outputs(const RenderPlan& plan, const RenderCommand& command,
                                         StagedOutputs* staged) {
    std::string error;
    if (plan.writes_sound() && !staged->sound.create(command.wav_path, *plan.format, &error)) {
        return error;
    }
    if (!command.report_path.empty() &&
        !staged->report.create(command.report_path, &error, "--report")) {
        return error;
    }
    if (plan.draws_picture() && (!staged->png.create(plan.png_path, &error, "--plot") ||
                                 !staged->svg.create(plan.svg_path, &error, "--plot's SVG"))) {
        return error;
    }
    return std::nullopt;
}

// Each source holds a voice for the whole scene: a scene with more is refused before any sound
// is made for it.
std::optional<std::string> check_voices(const Scene& scene, const RenderCommand& command) {
    const std::string title = provider_title(scene.provider);
    std::string error;
    const auto voices = provider_voices(command.module_path, title, command.hw_voices, &error);
    if (!voices) return error;
    const size_t sources = scene.sources.size();
    if (sources <= *voices) return std::nullopt;
    const bool hardware = scene.provider == ProviderKind::Hardware;
    std::string text = scene.file + ": " + std::to_string(sources) + " sources, but the " +
                       (hardware ? "hardware" : "software") + " provider has " +
                       std::to_string(*voices) + " voices (one for each source)";
    if (!hardware) {
        text += "; the hardware provider has up to " + std::to_string(kHardwareVoices) +
                " (--provider hardware)";
    } else if (command.hw_voices < kHardwareVoices) {
        text += " on this device (--hw-voices " + std::to_string(command.hw_voices) + "; at most " +
                std::to_string(kHardwareVoices) + ")";
    }
    return text;
}

RenderOptions render_options(const RenderPlan& plan, const RenderCommand& command,
                             const StopOnSignals& stop, OutputFile* sound) {
    RenderOptions options;
    options.module_path = command.module_path;
    options.live = command.live;
    options.progress = !command.quiet;
    options.quiet = command.quiet;
    options.hw3d_buffers = command.hw_voices;
    if (plan.writes_sound()) {
        options.frames = &OutputFile::take_frames;
        options.frames_user = sound;
    }
    options.device = command.device;
    options.hrtf = command.hrtf;
    options.stop = stop.flag();
    return options;
}

// A device that failed was left open, and the sound system's side of it may block whatever
// touches it again, the library's clean-up at exit included: the program leaves at once.
[[noreturn]] void leave_failed_device() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// A render that failed or was stopped: its warnings, then why.
int end_unrendered(const RenderCommand& command, const RenderReport& report,
                   const std::string& error, StagedOutputs& staged, const StopOnSignals& stop) {
    for (const std::string& warning : report.warnings)
        say(command, "warning: " + warning);
    if (report.device_failed) {
        fail(error);
        staged.report.discard();
        leave_failed_device();
    }
    return fail_or_stopped(error, stop);
}

// What the finished sound file holds, and a warning for what in it is clipped.
void add_levels(const OutputFile& sound, RenderReport* report) {
    report->levels = sound.summary();
    if (report->levels->clipped > 0) {
        report->warnings.push_back(std::to_string(report->levels->clipped) +
                                   " samples lie beyond full scale and are clipped");
    }
}

// The warnings in the order they are said: the format's, the sounds', the options', the render's.
void gather_warnings(const RenderPlan& plan, const SceneSounds& sounds, RenderReport* report) {
    report->warnings.insert(report->warnings.begin(), sounds.warnings.begin(),
                            sounds.warnings.end());
    if (!plan.format_note.empty())
        report->warnings.insert(report->warnings.begin(), plan.format_note);
    report->distinct_sounds = sounds.distinct.size();
    for (const PcmSound& sound : sounds.distinct)
        report->sound_bytes += sound.bytes.size();
}

bool write_text(StagedFile& staged, const std::string& text, std::string* error) {
    std::ofstream file(staged.temp_path(), std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        *error = "cannot write " + staged.title();
        return false;
    }
    return staged.commit(error);
}

bool write_report(const RenderPlan& plan, const RenderCommand& command, const RenderReport& report,
                  StagedFile& file, std::string* error) {
    ReportSetting setting;
    setting.program = command.program;
    if (plan.writes_sound()) {
        const std::string bits = command.bits.value_or("16");
        const OutputFormat& format = *plan.format;
        setting.output = command.wav_path;
        setting.format = format.subtype == SF_FORMAT_VORBIS
                             ? std::string(format.name)
                             : std::string(format.name) + ", " +
                                   (bits == "32f" ? "32-bit float" : bits + "-bit");
    }
    setting.speakers = speakers_name(plan.scene.speakers);
    setting.provider = provider_title(plan.scene.provider);
    setting.hrtf = command.hrtf;
    if (plan.scene.environment.room) setting.room = plan.scene.environment.room->name;
    return write_text(file, report_json(report, setting), error);
}

bool draw_picture(const RenderPlan& plan, const RenderReport& report, StagedOutputs& staged,
                  std::string* error) {
    Wav wav;
    if (!read_wav(staged.sound.readable_path(), &wav, error)) return false;
    const Scene& scene = plan.scene;
    std::string title = "zau3d: " + scene.file + ", " + std::string(speakers_name(scene.speakers)) +
                        ", " + provider_title(scene.provider);
    if (scene.environment.room) title += ", room " + scene.environment.room->name;
    return write_plots(plot_data(scene, report, wav, title), staged.png.temp_path(),
                       staged.svg.temp_path(), error) &&
           staged.png.commit(error) && staged.svg.commit(error);
}

}  // namespace

int run_render(Scene scene, const RenderCommand& command) {
    RenderPlan plan;
    if (auto refusal = plan_render(std::move(scene), command, &plan)) {
        return fail(refusal->text, refusal->status);
    }
    // From here on a Ctrl-C stops the render and removes what was staged.
    const StopOnSignals stop;
    StagedOutputs staged;
    if (auto problem = stage_outputs(plan, command, &staged)) return fail(*problem);
    if (auto problem = check_voices(plan.scene, command)) return fail(*problem);

    std::string error;
    SceneSounds sounds;
    if (!load_scene_sounds(plan.scene, &sounds, &error, stop.flag())) {
        return fail_or_stopped(error, stop);
    }
    for (size_t i = 0; i < plan.scene.sources.size(); ++i)
        plan.scene.sources[i].rate = sounds.rates[i];

    RenderReport report;
    const bool rendered =
        render_scene(plan.scene, sounds.per_source(),
                     render_options(plan, command, stop, &staged.sound), &report, &error);
    report.warnings.insert(report.warnings.begin(), plan.option_warnings.begin(),
                           plan.option_warnings.end());
    if (!rendered) return end_unrendered(command, report, error, staged, stop);
    gather_warnings(plan, sounds, &report);

    if (plan.writes_sound()) {
        if (!staged.sound.commit(&error, &stop)) return fail_or_stopped(error, stop);
        add_levels(staged.sound, &report);
    }
    for (const std::string& warning : report.warnings)
        say(command, "warning: " + warning);
    if (report.levels) say(command, report.levels->line());

    if (!command.report_path.empty() &&
        !write_report(plan, command, report, staged.report, &error)) {
        return fail(error);
    }
    if (!plan.writes_sound()) return 0;
    if (!plan.draws_picture()) {
        if (command.wav_path != kStandardOutput) say(command, "wrote " + command.wav_path);
        return 0;
    }
    if (!draw_picture(plan, report, staged, &error)) return fail(error);
    say(command, "wrote " +
                     (command.wav_path == kStandardOutput ? std::string("standard output")
                                                          : command.wav_path) +
                     ", " + plan.png_path + " and " + plan.svg_path);
    return 0;
}

int run_render_file(const std::string& scene_path, RenderCommand command) {
    Scene scene;
    if (const auto error = parse_scene_file(scene_path, &scene)) return fail(error->text());
    command.scene_path = scene_path;
    return run_render(std::move(scene), command);
}

}  // namespace zau3d
