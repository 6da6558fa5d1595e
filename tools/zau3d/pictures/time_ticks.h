// The numbers along a picture's time axis: a round step that leaves room between the labels,
// in minutes once a scene runs that long.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zau3d {

struct TimeTick {
    double seconds;
    std::string label;
};

struct TimeAxis {
    std::string unit;  // "s" or "min"
    std::vector<TimeTick> ticks;
};

// `axis_px` is the axis's length on the page; `label_px` gives a label's width there. Labels are
// at least `gap_px` apart.
TimeAxis time_axis(double duration, double axis_px,
                   const std::function<double(const std::string&)>& label_px, double gap_px = 12);

}  // namespace zau3d
