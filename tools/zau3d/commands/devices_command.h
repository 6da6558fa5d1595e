// `zau3d devices`: the playback devices and HRTF data sets OpenAL Soft offers, by the names that
// --device and --hrtf take.
#pragma once

#include <string>

namespace zau3d {

// `alsoft_conf`: a configuration to read instead of the user's, as `play --alsoft-conf` does.
int run_devices(const std::string& alsoft_conf);

}  // namespace zau3d
