/*
 * Works out where a moving thing is, how fast it moves and which way a cone faces at a given time.
 * Both functions depend on their arguments alone, so times may be asked for in any order.
 */
#include "tools/zau3d/paths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zau3d {

MotionState motion_at(const Motion& motion, double time, double since) {
    const std::vector<Keyframe>& path = motion.path;
    if (path.empty()) {
        // Before `since` the elapsed time is held at 0, so the thing waits at its start. From 1 at
        // velocity 2 since 3 s, it is at 5 at 5 s.
        const double elapsed = std::max(0.0, time - since);
        MotionState state;
        for (int axis = 0; axis < 3; ++axis) {
            state.position[axis] = motion.position[axis] + motion.velocity[axis] * elapsed;
        }
        state.velocity = motion.velocity;
        return state;
    }
    // The ends are held at rest. These two returns also guarantee a keyframe on both sides of
    // `time` for the search below.
    if (time <= path.front().time) return {path.front().position, {}};
    if (time >= path.back().time) return {path.back().position, {}};

    // First keyframe after `time`; keyframes are sorted by the parser.
    const auto next = std::upper_bound(path.begin(), path.end(), time,
                                       [](double t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    const double span = b.time - a.time;  // > 0: equal times cannot straddle `time`
    const double f = (time - a.time) / span;
    MotionState state;
    for (int axis = 0; axis < 3; ++axis) {
        state.position[axis] = a.position[axis] + (b.position[axis] - a.position[axis]) * f;
        state.velocity[axis] = (b.position[axis] - a.position[axis]) / span;
    }
    return state;
}

Vec3 cone_front_at(const Cone& cone, double time) {
    if (cone.turn.empty()) return cone.orientation;
    // Each entry of `turn` is a time and a yaw in degrees; the first yaw holds until its time.
    double yaw = cone.turn.front()[1];
    if (time >= cone.turn.back()[0]) {
        yaw = cone.turn.back()[1];
    } else if (time > cone.turn.front()[0]) {
        for (size_t i = 1; i < cone.turn.size(); ++i) {
            const auto& a = cone.turn[i - 1];
            const auto& b = cone.turn[i];
            // Earlier entries were passed because `time` had reached them, so a[0] <= time < b[0]
            // and the division is never by zero.
            if (time < b[0]) {
                yaw = a[1] + (b[1] - a[1]) * (time - a[0]) / (b[0] - a[0]);
                break;
            }
        }
    }
    // Yaw 0 faces +z and 90 faces +x.
    const double radians = yaw * std::numbers::pi / 180.0;
    return {std::sin(radians), 0.0, std::cos(radians)};
}

}  // namespace zau3d
