// The host's time: microseconds since zau_startup, either wall time or a virtual time that only
// zau_advance moves, and the 32-bit millisecond count derived from it.
#pragma once

#include <atomic>
#include <cstdint>

namespace zau {

enum class ClockMode { Real, Virtual };

class Clock {
public:
    void start(ClockMode mode, uint32_t ms_start);
    void stop();

    ClockMode mode() const { return mode_.load(); }
    uint64_t now_us() const;
    // ms_start + elapsed whole milliseconds, wrapping at 2^32.
    uint32_t ms_count() const;

    // Virtual mode: moves time forward to `us`; never backwards.
    void advance_to(uint64_t us);

private:
    std::atomic<ClockMode> mode_{ClockMode::Virtual};
    std::atomic<uint32_t> ms_start_{0};
    std::atomic<uint64_t> virtual_us_{0};
    std::atomic<int64_t> origin_ns_{0};  // steady clock at start, real mode
};

}  // namespace zau
