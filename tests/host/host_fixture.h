// Every host test starts a fresh host and shuts it down, so no state leaks from one to the next.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "host/zau_testing.h"

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { start(ZAU_CLOCK_VIRTUAL, 0); }
    void TearDown() override { zau_shutdown(); }

    // Restarts the host with another clock.
    void restart(int32_t clock, uint32_t ms_start = 0) {
        zau_shutdown();
        start(clock, ms_start);
    }

    static std::string last_error() { return zau_last_error(); }

    // A timer registered, given its period and started.
    static HTIMER every_us(TimerCallback routine, uint32_t period_us) {
        HTIMER t = VOK_register_timer(routine);
        EXPECT_GT(t, 0) << zau_last_error();
        VOK_set_timer_period(t, period_us);
        VOK_start_timer(t);
        return t;
    }

private:
    static void start(int32_t clock, uint32_t ms_start) {
        ZauStartup startup = zau_startup_defaults();
        startup.clock = clock;
        startup.ms_start = ms_start;
        ASSERT_EQ(zau_startup(&startup), 1) << zau_last_error();
    }
};

// Waits for a condition that another thread makes true; false after a generous bound, so a broken
// host fails the test instead of hanging it.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
