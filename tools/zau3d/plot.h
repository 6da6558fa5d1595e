// The picture of a render: a top-down map of the listener and the source paths, when each source
// sounded, and each output channel's level over time. Drawn once with cairo, saved as PNG and SVG.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/zau3d/analysis.h"
#include "tools/zau3d/scene.h"

namespace zau3d {

struct SourceTrack {
    std::string name;
    std::vector<Vec3> path;                           // positions while it sounds, in time order
    std::vector<std::pair<double, double>> sounding;  // [start, end) in seconds
    double max_distance = 0.0;  // drawn round the listener when it fits the map
};

struct PlotData {
    std::string title;
    double duration = 0.0;
    std::vector<Vec3> listener_path;
    Vec3 listener_front{0.0, 0.0, 1.0};
    std::vector<SourceTrack> sources;
    Levels levels;
    std::vector<std::string> channel_names;
};

// Writes `png_path` and `svg_path`; false with `error` set if either cannot be written.
bool write_plots(const PlotData& data, const std::string& png_path, const std::string& svg_path,
                 std::string* error);

}  // namespace zau3d
