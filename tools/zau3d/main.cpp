// zau3d: renders 3D sound scenes through the zau32 host and a provider module.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/zau3d/commands/commands.h"
#include "tools/zau3d/commands/devices_command.h"
#include "tools/zau3d/render/render_scene.h"
#include "tools/zau3d/scene/demo_scene.h"

namespace {

// What each command was given, as the parser fills it in.
struct Commands {
    zau3d::RenderCommand demo;
    // Kept apart from demo.live, which is still false while the options are added; run() turns it
    // into live once the command line is parsed.
    bool demo_play = false;
    zau3d::RenderCommand render;
    std::string render_scene;
    zau3d::RenderCommand play;
    std::string play_scene;
    std::string devices_alsoft_conf;
    std::string providers_module;
    uint32_t providers_hw_voices = zau3d::kHardwareVoices;

    // Owned by the CLI::App that made them. The add functions set them, and after parsing each
    // converts to true if its command was given, which is how run() chooses.
    CLI::App* demo_cmd = nullptr;
    CLI::App* render_cmd = nullptr;
    CLI::App* play_cmd = nullptr;
    CLI::App* devices_cmd = nullptr;
    CLI::App* providers_cmd = nullptr;
};

// Shared by the scene commands and `providers`. The parser writes through `voices` later, so the
// target must outlive the parse; 0 is accepted.
void add_hw_voices_option(CLI::App* app, uint32_t* voices) {
    app->add_option("--hw-voices", *voices,
                    "3D voices the device offers the hardware provider (a smaller device)")
        ->default_val(zau3d::kHardwareVoices)
        ->check(CLI::Range(0u, zau3d::kHardwareVoices));
}

// Adds what demo, render and play have in common. The options are bound to the fields of `c`
// itself, and c->live is read here, during set-up, so it must already be set for a command that is
// live by nature.
void add_scene_options(CLI::App* app, zau3d::RenderCommand* c) {
    app->add_option("--provider", c->overrides.provider, "software or hardware")
        ->check(CLI::IsMember({"software", "hardware"}));
    app->add_option("--speakers", c->overrides.speakers,
                    "mono, stereo, headphones, quad, surround, 5.1 or 7.1")
        ->check(CLI::IsMember({"mono", "stereo", "headphones", "quad", "surround", "5.1", "7.1"}));
    app->add_option("--rate", c->overrides.rate, "output rate in Hz")
        ->check(CLI::Range(8000, 192000));
    // default_str only words the help text. The path stays empty when the option is not given, and
    // run() then puts the default module in.
    app->add_option("--module", c->module_path, "provider module file")
        ->default_str("zauds3d.z3d beside this program");
    app->add_option("--alsoft-conf", c->renderer.alsoft_conf,
                    "OpenAL Soft configuration to use instead of the renderer's own (render) or "
                    "the user's (play)")
        ->check(CLI::ExistingFile);
    app->add_option("--hrtf", c->hrtf,
                    "headphones: the HRTF data set to use, by the name `zau3d devices` lists");
    // A live command gets --device and a file render gets --phantom-centre, so the parser itself
    // refuses the one that does not belong.
    if (c->live) {
        app->add_option("--device", c->device,
                        "the playback device, by the name `zau3d devices` lists");
    } else {
        app->add_flag("--phantom-centre", c->renderer.phantom_centre,
                      "5.1 and 7.1 with OpenAL Soft's own decoders: a silent centre speaker, "
                      "front sources between the front pair");
    }
    add_hw_voices_option(app, &c->hw_voices);
}

void add_demo_command(CLI::App& app, Commands* c) {
    // Set before parsing, so it holds when -o is not given; the default_str below affects the help
    // alone.
    c->demo.wav_path = "demo.wav";
    CLI::App* cmd = c->demo_cmd =
        app.add_subcommand("demo",
                           "render the built-in demo scene (about 20 s) to a WAV file "
                           "and a picture (PNG and SVG) beside it");
    cmd->add_option("-o,--output", c->demo.wav_path, "sound file to write (.wav, .flac, ...)")
        ->default_str("demo.wav");
    cmd->add_option("--bits", c->demo.bits, "sample size: 16, 24 or 32f (float)")
        ->check(CLI::IsMember({"16", "24", "32f"}));
    cmd->add_flag("--play", c->demo_play, "play live on the sound device instead");
    // Added here because demo is not live at this point, so add_scene_options gives it
    // --phantom-centre and no --device. Were live set earlier, the option would be added twice,
    // which CLI11 refuses with an exception.
    cmd->add_option("--device", c->demo.device,
                    "with --play: the playback device, by the name `zau3d devices` lists");
    cmd->add_option("--report", c->demo.report_path, "write a JSON summary of the render");
    add_scene_options(cmd, &c->demo);
}

void add_render_command(CLI::App& app, Commands* c) {
    CLI::App* cmd = c->render_cmd =
        app.add_subcommand("render", "render a scene file to a sound file");
    cmd->add_option("scene", c->render_scene, "scene file (TOML)")->required();
    cmd->add_option("-o,--output", c->render.wav_path,
                    "sound file to write: .wav, .flac, .ogg or .aiff; - for WAV on "
                    "standard output")
        ->required();
    cmd->add_option("--bits", c->render.bits, "sample size: 16, 24 or 32f (float)")
        ->check(CLI::IsMember({"16", "24", "32f"}));
    cmd->add_option("--plot", c->render.plot_path,
                    "also draw a picture: this .png or .svg, and the other beside it");
    cmd->add_option("--report", c->render.report_path,
                    "write a JSON summary: start times and end-of-sample callbacks");
    add_scene_options(cmd, &c->render);
}

void add_play_command(CLI::App& app, Commands* c) {
    // Must come before add_scene_options, which reads it to choose between --device and
    // --phantom-centre.
    c->play.live = true;
    CLI::App* cmd = c->play_cmd =
        app.add_subcommand("play", "play a scene live on the sound device, in real time");
    cmd->add_option("scene", c->play_scene, "scene file (TOML)")->required();
    cmd->add_option("--report", c->play.report_path,
                    "write a JSON summary: start times and end-of-sample callbacks");
    add_scene_options(cmd, &c->play);
}

void add_listing_commands(CLI::App& app, Commands* c) {
    c->devices_cmd = app.add_subcommand(
        "devices", "list the playback devices and HRTF data sets OpenAL Soft offers");
    c->devices_cmd
        ->add_option("--alsoft-conf", c->devices_alsoft_conf,
                     "OpenAL Soft configuration to read instead of the user's, as play takes it")
        ->check(CLI::ExistingFile);

    c->providers_cmd = app.add_subcommand(
        "providers", "load a provider module and list its providers and their attributes");
    c->providers_cmd->add_option("module", c->providers_module, "provider module file")
        ->default_str("zauds3d.z3d beside this program");
    add_hw_voices_option(c->providers_cmd, &c->providers_hw_voices);
}

// The first word that is not an option, if it names no command: CLI11 would only say that it
// was not expected.
const char* unknown_command(int argc, char** argv, const std::vector<std::string>& commands) {
    // Starts at 1 to pass over the program's name. In `zau3d -q rendr a.toml` the -q is skipped
    // and "rendr" is returned; a known command ends the search, so the words after it are left to
    // the parser.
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

// A usage error's status if the command line does not parse; --help and --version are done.
std::optional<int> parse(CLI::App& app, int argc, char** argv) {
    std::vector<std::string> commands;
    // With a filter, get_subcommands goes through all the registered commands; without one, as in
    // the error path below, it gives those that were parsed.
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
        // Carries its own trailing space, so the hint reads "see zau3d render --help" once a
        // command was recognised and "see zau3d --help" otherwise.
        const std::string help = parsed.empty() ? "" : parsed.front()->get_name() + " ";
        std::fprintf(stderr, "zau3d: %s (see zau3d %s--help)\n", e.what(), help.c_str());
        // Replaces CLI11's own error codes, so a usage error ends with the same status as an
        // unknown command.
        return zau3d::kUsageError;
    }
    return std::nullopt;
}

// Swaps the last extension: "out/demo.wav" gives "out/demo.png", and a name with no extension gets
// .png added.
std::string png_beside(const std::string& wav_path) {
    std::filesystem::path p(wav_path);
    p.replace_extension(".png");
    return p.string();
}

// Runs the one command that was parsed. main requires exactly one, so when the four tests below
// fail it is `providers`, which the last return serves without a test.
int run(Commands& c, bool quiet, char** argv) {
    // A render gives the same bytes whatever OpenAL Soft's environment says.
    if (*c.render_cmd || (*c.demo_cmd && !c.demo_play)) {
        zau3d::restart_without_openal_environment(argv);
    }
    const std::string default_module = zau3d::default_module_path();
    // All three are filled in, though one at most will run, so the later branches need not care
    // which. A module named on the command line is kept.
    for (zau3d::RenderCommand* command : {&c.demo, &c.render, &c.play}) {
        if (command->module_path.empty()) command->module_path = default_module;
        command->quiet = quiet;
        // Joined by the compiler, so ZAU3D_VERSION must be a string literal.
        command->program = "zau3d " ZAU3D_VERSION;
    }
    if (*c.demo_cmd) {
        if (c.demo_play) {
            c.demo.live = true;
        } else if (c.demo.wav_path != "-") {
            // A picture beside a file; the sound on standard output has none.
            c.demo.plot_path = png_beside(c.demo.wav_path);
        }
        return zau3d::run_render(zau3d::demo_scene(), c.demo);
    }
    if (*c.render_cmd) return zau3d::run_render_file(c.render_scene, c.render);
    if (*c.play_cmd) return zau3d::run_render_file(c.play_scene, c.play);
    if (*c.devices_cmd) return zau3d::run_devices(c.devices_alsoft_conf);
    return zau3d::run_providers(c.providers_module.empty() ? default_module : c.providers_module,
                                c.providers_hw_voices);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "zau3d: renders 3D sound scenes through the zau32 host and the DirectSound3D "
        "provider module"};
    // Exactly one command: none, or a second one, is a parse error. run() relies on this.
    app.require_subcommand(1);
    app.set_version_flag("--version", "zau3d " ZAU3D_VERSION);
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, "say nothing but errors");
    // Lets a command pass options it does not know up to the main app, so `zau3d render -q ...`
    // works as well as -q in front. Commands inherit the setting when they are created, so it has
    // to precede the add functions.
    app.fallthrough();

    // The parser keeps references into this object, so it must stay in place from here until
    // parsing is done.
    Commands commands;
    add_demo_command(app, &commands);
    add_render_command(app, &commands);
    add_play_command(app, &commands);
    add_listing_commands(app, &commands);
    if (const auto status = parse(app, argc, argv)) return *status;
    return run(commands, quiet, argv);
}
