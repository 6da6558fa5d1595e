/*
 * Gives the time as a steady-clock difference in real mode and as a stored counter in virtual
 * mode, with start resetting both.
 */
#include "host/clock.h"

#include <chrono>

namespace zau {

namespace {

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void Clock::start(ClockMode mode, uint32_t ms_start) {
    mode_ = mode;
    ms_start_ = ms_start;
    virtual_us_ = 0;
    origin_ns_ = steady_ns();
}

void Clock::stop() {
    start(ClockMode::Virtual, 0);
}

uint64_t Clock::now_us() const {
    if (mode_.load() == ClockMode::Virtual) return virtual_us_.load();
    int64_t elapsed = steady_ns() - origin_ns_.load();
    return elapsed < 0 ? 0 : static_cast<uint64_t>(elapsed) / 1000;
}

uint32_t Clock::ms_count() const {
    // Truncation to 32 bits is the wrap the millisecond clock is specified to have.
    return ms_start_.load() + static_cast<uint32_t>(now_us() / 1000);
}

void Clock::advance_to(uint64_t us) {
    uint64_t now = virtual_us_.load();
    // A failed exchange reloads `now`, so if another thread has already moved time past `us`, the
    // loop ends and the later time stands.
    while (us > now && !virtual_us_.compare_exchange_weak(now, us)) {
    }
}

}  // namespace zau
