// The device-wide stall of fault injection: while it lasts, no buffer takes new data and every
// cursor a client reads stands still.
#pragma once

#include <chrono>
#include <cstdint>

namespace dsound {

struct StallState {
    bool virtual_time = true;  // counted down by Device::advance_us; otherwise by the steady clock
    uint64_t remaining_us = 0;
    std::chrono::steady_clock::time_point until{};
    uint64_t epoch = 0;  // raised by every stall, so a buffer knows whether its snapshot is current

    bool active() const {
        if (virtual_time) return remaining_us > 0;
        return std::chrono::steady_clock::now() < until;
    }
};

}  // namespace dsound
