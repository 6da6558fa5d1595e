// What the picture of a render shows, gathered from the scene, the report and the file written.
#pragma once

#include <string>

#include "tools/zau3d/pictures/plot.h"
#include "tools/zau3d/pictures/wav_levels.h"
#include "tools/zau3d/render/render_scene.h"
#include "tools/zau3d/scene/scene.h"

namespace zau3d {

PlotData plot_data(const Scene& scene, const RenderReport& report, const Wav& wav,
                   const std::string& title);

}  // namespace zau3d
