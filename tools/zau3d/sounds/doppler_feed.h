// How far Doppler can raise a moving sound's rate, and so how fast the streaming must feed it:
// a sound played at `rate` with a Doppler shift of 1.8 is consumed at 1.8 × rate.
#pragma once

#include <optional>
#include <string>

#include "tools/zau3d/scene/scene.h"

namespace zau3d {

// The highest Doppler shift the renderer can give a source moving as `source` for a listener
// moving as `listener`: both at their highest speed, straight at each other, each speed clamped
// as the renderer clamps it (half the speed of sound).
double max_doppler_shift(const Motion& source, const Motion& listener, const Environment& env);

// A warning when a sound played at `rate` Hz (of `bits`) may be consumed faster than the
// streaming keeps fed, for `title` ("source[2]"); empty when it cannot be.
std::optional<std::string> doppler_feed_warning(const std::string& title, double shift, double rate,
                                                int32_t bits);

}  // namespace zau3d
