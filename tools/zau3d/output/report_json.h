// The summary of a render as JSON: what was started and when each end-of-sample callback came,
// the warnings, and the levels of what was written.
#pragma once

#include <string>

#include "tools/zau3d/render/render_scene.h"

namespace zau3d {

// What was rendered, as the command line and the scene settled it.
struct ReportSetting {
    std::string program;   // "zau3d 0.9.0"
    std::string output;    // the sound file; "" for live play, "-" for standard output
    std::string format;    // "WAV, 16-bit"; "" for live play
    std::string speakers;  // "5.1"
    std::string provider;  // the provider's name
    std::string hrtf;      // the HRTF data set asked for; "" when none was
    std::string room;      // the EAX room: a preset's name, "custom"; "" when the scene has none
};

std::string report_json(const RenderReport& report, const ReportSetting& setting);

}  // namespace zau3d
