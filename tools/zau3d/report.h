// The summary of a render as JSON: what was started and when each end-of-sample callback came.
#pragma once

#include <string>

#include "tools/zau3d/render.h"

namespace zau3d {

std::string report_json(const RenderReport& report, const std::string& wav_path);
bool write_report(const RenderReport& report, const std::string& wav_path, const std::string& path,
                  std::string* error);

}  // namespace zau3d
