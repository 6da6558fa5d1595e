// zau3d: renders 3D sound scenes through the zau32 host and a provider module.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tools/zau3d/commands/commands.h"
#include "tools/zau3d/scene/demo_scene.h"
#include "tools/zau3d/commands/devices_command.h"
#include "tools/zau3d/render/render_scene.h"

namespace {

void add_scene_options(CLI::App* app, zau3d::RenderCommand* c) {
    app->add_option("--provider", c->overrides.provider, "software or hardware")
        ->check(CLI::IsMember({"software", "hardware"}));
    app->add_option("--speakers", c->overrides.speakers,
                    "mono, stereo, headphones, quad, surround, 5.1 or 7.1")
        ->check(CLI::IsMember({"mono", "stereo", "headphones", "quad", "surround", "5.1", "7.1"}));
    app->add_option("--rate", c->overrides.rate, "output rate in Hz")
        ->check(CLI::Range(8000, 192000));
    app->add_option("--module", c->module_path, "provider module file")
        ->default_str("zauds3d.z3d beside this program");
    app->add_option("--alsoft-conf", c->renderer.alsoft_conf,
                    "OpenAL Soft configuration to use instead of the renderer's own (render) or "
                    "the user's (play)")
        ->check(CLI::ExistingFile);
    app->add_option("--hrtf", c->hrtf,
                    "headphones: the HRTF data set to use, by the name `zau3d devices` lists");
    if (c->live) {
        app->add_option("--device", c->device,
                        "the playback device, by the name `zau3d devices` lists");
    } else {
        app->add_flag("--phantom-centre", c->renderer.phantom_centre,
                      "5.1 and 7.1 with OpenAL Soft's own decoders: a silent centre speaker, "
                      "front sources between the front pair");
    }
    app->add_option("--hw-voices", c->hw_voices,
                    "3D voices the device offers the hardware provider (a smaller device)")
        ->default_val(zau3d::kHardwareVoices)
        ->check(CLI::Range(0u, zau3d::kHardwareVoices));
}

// The first word that is not an option, if it names no command: CLI11 would only say that it
// was not expected.
const char* unknown_command(int argc, char** argv, const std::vector<std::string>& commands) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("-")) continue;
        for (const std::string& command : commands) {
            if (arg == command) return nullptr;
        }
        return argv[i];
    }
    return nullptr;
}

std::string png_beside(const std::string& wav_path) {
    std::filesystem::path p(wav_path);
    p.replace_extension(".png");
    return p.string();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "zau3d: renders 3D sound scenes through the zau32 host and the DirectSound3D "
        "provider module"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "zau3d " ZAU3D_VERSION);
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, "say nothing but errors");
    app.fallthrough();

    zau3d::RenderCommand demo;
    demo.wav_path = "demo.wav";
    bool demo_play = false;
    CLI::App* demo_cmd =
        app.add_subcommand("demo",
                           "render the built-in demo scene (about 20 s) to a WAV file "
                           "and a picture (PNG and SVG) beside it");
    demo_cmd->add_option("-o,--output", demo.wav_path, "sound file to write (.wav, .flac, ...)")
        ->default_str("demo.wav");
    demo_cmd->add_option("--bits", demo.bits, "sample size: 16, 24 or 32f (float)")
        ->check(CLI::IsMember({"16", "24", "32f"}));
    demo_cmd->add_flag("--play", demo_play, "play live on the sound device instead");
    demo_cmd->add_option("--device", demo.device,
                         "with --play: the playback device, by the name `zau3d devices` lists");
    demo_cmd->add_option("--report", demo.report_path, "write a JSON summary of the render");
    add_scene_options(demo_cmd, &demo);

    zau3d::RenderCommand render;
    std::string render_scene;
    CLI::App* render_cmd = app.add_subcommand("render", "render a scene file to a sound file");
    render_cmd->add_option("scene", render_scene, "scene file (TOML)")->required();
    render_cmd
        ->add_option("-o,--output", render.wav_path,
                     "sound file to write: .wav, .flac, .ogg or .aiff; - for WAV on "
                     "standard output")
        ->required();
    render_cmd->add_option("--bits", render.bits, "sample size: 16, 24 or 32f (float)")
        ->check(CLI::IsMember({"16", "24", "32f"}));
    render_cmd->add_option("--plot", render.plot_path,
                           "also draw a picture: this .png or .svg, and the other beside it");
    render_cmd->add_option("--report", render.report_path,
                           "write a JSON summary: start times and end-of-sample callbacks");
    add_scene_options(render_cmd, &render);

    zau3d::RenderCommand play;
    play.live = true;
    std::string play_scene;
    CLI::App* play_cmd =
        app.add_subcommand("play", "play a scene live on the sound device, in real time");
    play_cmd->add_option("scene", play_scene, "scene file (TOML)")->required();
    play_cmd->add_option("--report", play.report_path,
                         "write a JSON summary: start times and end-of-sample callbacks");
    add_scene_options(play_cmd, &play);

    CLI::App* devices_cmd = app.add_subcommand(
        "devices", "list the playback devices and HRTF data sets OpenAL Soft offers");
    std::string devices_alsoft_conf;
    devices_cmd
        ->add_option("--alsoft-conf", devices_alsoft_conf,
                     "OpenAL Soft configuration to read instead of the user's, as play takes it")
        ->check(CLI::ExistingFile);

    std::string providers_module;
    CLI::App* providers_cmd = app.add_subcommand(
        "providers", "load a provider module and list its providers and their attributes");
    providers_cmd->add_option("module", providers_module, "provider module file")
        ->default_str("zauds3d.z3d beside this program");
    uint32_t providers_hw_voices = zau3d::kHardwareVoices;
    providers_cmd
        ->add_option("--hw-voices", providers_hw_voices,
                     "3D voices the device offers the hardware provider (a smaller device)")
        ->default_val(zau3d::kHardwareVoices)
        ->check(CLI::Range(0u, zau3d::kHardwareVoices));

    std::vector<std::string> commands;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
        commands.push_back(command->get_name());
    if (const char* command = unknown_command(argc, argv, commands)) {
        std::string list;
        for (const std::string& name : commands)
            list += (list.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "zau3d: unknown command \"%s\" (commands: %s; see zau3d --help)\n",
                     command, list.c_str());
        return zau3d::kUsageError;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version come here as successes.
        if (e.get_exit_code() == 0) return app.exit(e);
        const std::vector<CLI::App*> parsed = app.get_subcommands();
        const std::string help = parsed.empty() ? "" : parsed.front()->get_name() + " ";
        std::fprintf(stderr, "zau3d: %s (see zau3d %s--help)\n", e.what(), help.c_str());
        return zau3d::kUsageError;
    }

    // A render gives the same bytes whatever OpenAL Soft's environment says.
    if (*render_cmd || (*demo_cmd && !demo_play)) zau3d::restart_without_openal_environment(argv);

    const std::string default_module = zau3d::default_module_path();
    for (zau3d::RenderCommand* c : {&demo, &render, &play}) {
        if (c->module_path.empty()) c->module_path = default_module;
        c->quiet = quiet;
        c->program = "zau3d " ZAU3D_VERSION;
    }

    if (*demo_cmd) {
        if (demo_play) {
            demo.live = true;
        } else if (demo.wav_path != "-") {
            // A picture beside a file; the sound on standard output has none.
            demo.plot_path = png_beside(demo.wav_path);
        }
        return zau3d::run_render(zau3d::demo_scene(), demo);
    }
    if (*render_cmd) return zau3d::run_render_file(render_scene, render);
    if (*play_cmd) return zau3d::run_render_file(play_scene, play);
    if (*devices_cmd) return zau3d::run_devices(devices_alsoft_conf);
    return zau3d::run_providers(providers_module.empty() ? default_module : providers_module,
                                providers_hw_voices);
}
