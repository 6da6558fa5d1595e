// Where a moving object is, and how fast it goes, at a given time.
#pragma once

#include <array>
#include <vector>

#include "tools/zau3d/scene/scene.h"

namespace zau3d {

struct MotionState {
    Vec3 position{};
    Vec3 velocity{};  // units per second
};

// Keyframes are interpolated linearly; before the first and after the last the object rests
// there. A constant-velocity motion moves from `position` at time 0 of `since` on, so a source
// set off at its start time begins where the scene puts it.
MotionState motion_at(const Motion& motion, double time, double since = 0.0);

// The front vector of a cone at `time`: the yaw keyframes interpolated, or the fixed orientation.
Vec3 cone_front_at(const Cone& cone, double time);

}  // namespace zau3d
