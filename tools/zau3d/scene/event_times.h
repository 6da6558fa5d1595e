// When something in a scene changes: a source starts, a path or a turn reaches a keyframe. The
// render ends a step there, so each change is heard at its own output frame instead of at the
// start of the step that holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/zau3d/scene/scene.h"

namespace zau3d {

// The output frame nearest to `seconds` at `rate`.
uint64_t scene_frame(double seconds, uint32_t rate);

// The host's microsecond at which that frame begins: a render advanced to it has rendered exactly
// the frames before it (a frame lasts more than a microsecond at every rate the output takes).
uint64_t scene_us(double seconds, uint32_t rate);

// Every such moment within the scene's duration, sorted, each once.
std::vector<uint64_t> event_times_us(const Scene& scene);

}  // namespace zau3d
