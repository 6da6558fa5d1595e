// `zau3d devices`: the playback devices and HRTF data sets OpenAL Soft offers, by the names that
// --device and --hrtf take.
#pragma once

namespace zau3d {

int run_devices();

}  // namespace zau3d
