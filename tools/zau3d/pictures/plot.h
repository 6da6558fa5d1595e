// The picture of a render: a top view and a side view of the listener and the source paths, when
// each source sounded, and each output channel's level over time. Drawn once with cairo, saved as
// PNG and SVG.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/zau3d/pictures/wav_levels.h"
#include "tools/zau3d/scene/scene.h"

namespace zau3d {

// One ring on the views: every start heard at that place, their times in one label.
struct StartMark {
    Vec3 position{};
    std::string label;  // "1, 3.7, 12 s"
};

struct SourceTrack {
    std::string name;
    std::vector<Vec3> path;                           // positions while it sounds, in time order
    std::vector<std::pair<double, double>> sounding;  // [start, end) in seconds
    std::vector<std::pair<double, Vec3>> starts;      // when and where each start was heard
    std::vector<StartMark> start_marks;               // the starts, one mark per place
    double max_distance = 0.0;  // drawn round the listener when it fits the map
};

// Where the listener is and which way it faces at a moment.
struct ListenerPose {
    double time = 0.0;
    Vec3 position{};
    Vec3 front{0.0, 0.0, 1.0};
};

struct PlotData {
    std::string title;
    double duration = 0.0;
    std::vector<Vec3> listener_path;
    std::vector<ListenerPose> listener_poses;  // the first at time 0
    std::vector<SourceTrack> sources;
    Levels levels;
    std::vector<std::string> channel_names;  // of the layout rendered, in file order
    std::vector<std::string> channel_notes;  // per channel: why it is silent, or empty
};

// Writes `png_path` and `svg_path`; false with `error` set if either cannot be written.
bool write_plots(const PlotData& data, const std::string& png_path, const std::string& svg_path,
                 std::string* error);

}  // namespace zau3d
