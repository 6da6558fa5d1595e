// When something in a scene changes: a source starts, a path or a cone turn reaches a keyframe.
// The render ends a step there, so each change is heard at its own millisecond instead of at
// the start of the step that holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/zau3d/scene.h"

namespace zau3d {

// Seconds of scene time on the host's millisecond clock, to the nearest millisecond.
uint32_t scene_ms(double seconds);

// Every such moment within the scene's duration, sorted, each once.
std::vector<uint32_t> event_times_ms(const Scene& scene);

}  // namespace zau3d
