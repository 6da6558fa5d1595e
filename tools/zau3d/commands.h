// The program's commands, each returning the process exit status.
#pragma once

#include <optional>
#include <string>

#include "tools/zau3d/renderer_configuration.h"
#include "tools/zau3d/scene.h"

namespace zau3d {

// Command-line settings that replace the scene's own.
struct Overrides {
    std::optional<std::string> provider;
    std::optional<std::string> speakers;
    std::optional<uint32_t> rate;
};

struct RenderCommand {
    std::string module_path;
    std::string wav_path;
    std::string plot_path;  // PNG; the SVG goes beside it. Empty: no picture
    std::string report_path;
    Overrides overrides;
    RendererConfiguration renderer;
    bool live = false;
};

int run_render(Scene scene, const RenderCommand& command);
int run_render_file(const std::string& scene_path, const RenderCommand& command);
int run_providers(const std::string& module_path);

}  // namespace zau3d
