// The testing hooks of zau_testing.h.
#include "host/boundary.h"
#include "host/host.h"
#include "host/zau_testing.h"

using zau::at_boundary;
using zau::host;

extern "C" {

void zau_mem_fail_nth(uint32_t nth) {
    host().memory.fail_nth(nth);
}

int32_t zau_mem_live_blocks(void) {
    return host().memory.live_blocks();
}

int32_t zau_timer_count(void) {
    return host().timers.count();
}

}  // extern "C"

dsound::Device* zau_dsound_device() {
#if defined(_WIN32)
    // The text is set inside at_boundary and the null return stands after it, so on Windows the
    // caller gets null whatever becomes of the lambda; elsewhere the open output supplies the
    // pointer.
    at_boundary("zau_dsound_device", [] {
        host().errors.set(
            "zau_dsound_device: the software DirectSound and its fault injection exist only on "
            "Linux");
    });
    return nullptr;
#else
    return host().output.device();
#endif
}
