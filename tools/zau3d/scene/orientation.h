// Facings over time: front/up keyframes turned by the shortest rotation between them (spherical
// interpolation of the rotations, so the turn goes at an even angular speed and front and up stay
// at right angles), and yaw/pitch keyframes turned angle by angle.
#pragma once

#include <vector>

#include "tools/zau3d/scene/scene.h"

namespace zau3d {

// Front and up at right angles and of unit length: up loses its part along front. False when
// either is zero or they are parallel.
bool orthonormal(const Facing& in, Facing* out);

// The facing of a yaw and pitch in degrees; up leans back as the front pitches up.
Facing facing_of_angles(double yaw_degrees, double pitch_degrees);

// `f` of the way (0..1) from `a` to `b` by the shortest rotation; both orthonormal.
Facing slerp(const Facing& a, const Facing& b, double f);

// At `time`: before the first keyframe the first holds, after the last the last. Keyframes are
// sorted by time and hold orthonormal facings.
Facing facing_at(const std::vector<FacingKey>& keys, double time);
Facing facing_at(const std::vector<Turn>& turns, double time);

// The listener's facing at `time`, whichever way the scene gives it.
Facing listener_facing_at(const ListenerSpec& listener, double time);

}  // namespace zau3d
