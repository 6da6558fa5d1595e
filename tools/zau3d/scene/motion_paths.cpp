/*
 * Evaluates a motion or a cone's turn at one moment, keeping no state between calls. Paths are
 * searched and interpolated here, while cone turns are handed to facing_at.
 */
#include "tools/zau3d/scene/motion_paths.h"

#include "tools/zau3d/scene/orientation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zau3d {

MotionState motion_at(const Motion& motion, double time, double since) {
    const std::vector<Keyframe>& path = motion.path;
    if (path.empty()) {
        // Before `since` the elapsed time is held at zero, so the object waits at its start
        // position, though its velocity is still reported.
        const double elapsed = std::max(0.0, time - since);
        MotionState state;
        for (int axis = 0; axis < 3; ++axis) {
            state.position[axis] = motion.position[axis] + motion.velocity[axis] * elapsed;
        }
        state.velocity = motion.velocity;
        return state;
    }
    // Outside the path the velocity is zero. These two returns also guarantee a keyframe on both
    // sides of the search result below.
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
        // From x -30 at 6 s to x 30 at 7.5 s this gives 60 / 1.5 = 40 units per second.
        state.velocity[axis] = (b.position[axis] - a.position[axis]) / span;
    }
    return state;
}

Vec3 cone_front_at(const Cone& cone, double time) {
    if (cone.turn.empty()) return cone.orientation;
    return facing_at(cone.turn, time).front;
}

}  // namespace zau3d
