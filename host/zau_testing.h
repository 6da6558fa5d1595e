// What the host's tests, fuzz targets and benchmarks use beyond the client API: fault injection
// and counts that show what was left behind. C++ only.
#pragma once

#include <cstdint>

#include "host/zau.h"
#include "platform/host_api.h"

extern "C" {

// The nth next VOK_mem_alloc_lock fails (0: none fails). Any thread.
ZAU_HOST_API void zau_mem_fail_nth(uint32_t nth);
// Blocks from VOK_mem_alloc_lock not yet freed. Any thread.
ZAU_HOST_API int32_t zau_mem_live_blocks(void);
// Timers registered and not yet released. Any thread.
ZAU_HOST_API int32_t zau_timer_count(void);

}  // extern "C"

namespace dsound {
class Device;
}

// The software DirectSound behind the open output, for fault injection and audits; null while the
// output is closed or not on DirectSound. On Windows there is none: null with the error text set.
// Any thread; null from a frames callback. The device stays valid until the output is released
// or closed.
ZAU_HOST_API dsound::Device* zau_dsound_device();
