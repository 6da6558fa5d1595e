// The program's commands, each returning the process exit status.
#pragma once

#include <optional>
#include <string>

#include "tools/zau3d/render/renderer_configuration.h"
#include "tools/zau3d/scene/scene.h"

namespace zau3d {

// Exit statuses: a command line that makes no sense, and a run that could not be done.
inline constexpr int kUsageError = 2;
inline constexpr int kFailure = 1;

// The hardware provider's most voices; the software DirectSound offers that many unless told
// to model a smaller device.
inline constexpr uint32_t kHardwareVoices = 96;

// Command-line settings that replace the scene's own.
struct Overrides {
    std::optional<std::string> provider;
    std::optional<std::string> speakers;
    std::optional<uint32_t> rate;
};

struct RenderCommand {
    std::string module_path;
    std::string scene_path;           // empty for the built-in demo
    std::string wav_path;             // the sound file; "-" for WAV on standard output
    std::optional<std::string> bits;  // 16, 24 or 32f
    std::string plot_path;            // PNG; the SVG goes beside it. Empty: no picture
    std::string report_path;
    Overrides overrides;
    RendererConfiguration renderer;
    std::string device;  // play: a playback device by name
    std::string hrtf;    // headphones: an HRTF data set by name
    bool live = false;
    bool quiet = false;  // errors only
    uint32_t hw_voices = kHardwareVoices;
    std::string program = "zau3d";  // name and version, for the report
};

int run_render(Scene scene, const RenderCommand& command);
int run_render_file(const std::string& scene_path, RenderCommand command);
// Lists the providers, each activated once on a silent output whose device offers `hw_voices`
// 3D voices, to read the voices a render gets.
int run_providers(const std::string& module_path, uint32_t hw_voices);

}  // namespace zau3d
