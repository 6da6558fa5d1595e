// The summary of a render as JSON: what was started and when each end-of-sample callback came,
// the warnings, and the levels of what was written.
#pragma once

#include <string>

#include "tools/zau3d/render.h"

namespace zau3d {

// `output` names the sound file ("" for live play, "-" for standard output).
std::string report_json(const RenderReport& report, const std::string& output);

}  // namespace zau3d
