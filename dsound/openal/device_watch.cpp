/*
 * Turns repeated looks at a device's connection and clock into one lasting failure text.
 */
#include "dsound/openal/device_watch.h"

namespace dsound {

std::string DeviceWatch::look(bool connected, std::optional<int64_t> clock_ns,
                              Clock::time_point now) {
    if (!failure_.empty()) return failure_;
    if (!connected) {
        failure_ = "the sound device was disconnected (the sound system went away)";
        return failure_;
    }
    // A device without a clock can fail only by being disconnected.
    if (!clock_ns) return failure_;
    // The first reading or any change restarts the wait: a clock last seen moving at 5.0 s fails
    // at a look from 7.0 s on.
    if (!last_clock_ || *clock_ns != *last_clock_) {
        last_clock_ = clock_ns;
        last_move_ = now;
    } else if (now - last_move_ >= kFrozenAfter) {
        failure_ = "the sound device stopped playing (its clock stood still for " +
                   std::to_string(kFrozenAfter.count() / 1000) + " s: the sound system froze)";
    }
    return failure_;
}

}  // namespace dsound
