// Timers in real time. No timing is asserted beyond generous bounds: what is checked is what a
// stop or release guarantees, however the threads are scheduled.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>
#include "host_fixture.h"

namespace {

std::atomic<int> calls{0};
std::atomic<bool> inside{false};
std::atomic<bool> overlapped{false};
std::atomic<HTIMER> self{0};
std::atomic<UserValue> seen_user{99};

void count(UserValue user) {
    seen_user = user;
    ++calls;
}

// Long enough that a stop from the test thread very likely lands while it runs.
void slow(UserValue) {
    if (inside.exchange(true)) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++calls;
    inside = false;
}

void stop_myself(UserValue) {
    ++calls;
    VOK_stop_timer(self);
}

void release_myself(UserValue) {
    ++calls;
    VOK_release_timer_handle(self);
}

std::atomic<bool> wants_lock{false};

// Takes the host lock twice, as a provider's nested brackets do.
void locking(UserValue) {
    wants_lock = true;
    VOK_lock();
    wants_lock = false;
    VOK_lock();
    ++calls;
    VOK_unlock();
    VOK_unlock();
}

class RealTimers : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        restart(ZAU_CLOCK_REAL);
        calls = 0;
        inside = false;
        overlapped = false;
    }
};

TEST_F(RealTimers, RoutinesRunOnTheirOwnWithUserValueZero) {
    every_us(&count, 2000);
    EXPECT_TRUE(eventually([] { return calls >= 5; }));
    EXPECT_EQ(seen_user, 0u);
}

TEST_F(RealTimers, PeriodsAreRoughlyHonoured) {
    // 20 ms periods: after 200 ms of wall time far fewer than 100 calls can have happened, however
    // loaded the machine; and some must have.
    const uint32_t begin = VOK_ms_count();
    every_us(&count, 20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int n = calls;
    const uint32_t elapsed = VOK_ms_count() - begin;
    EXPECT_LE(n, static_cast<int>(elapsed / 20) + 1);
    EXPECT_TRUE(eventually([] { return calls >= 1; }));
}

std::mutex stamps_mutex;
std::vector<std::chrono::steady_clock::time_point> stamps;

// Overruns three periods of 20 ms once, on its first call.
void overrun_once(UserValue) {
    const auto now = std::chrono::steady_clock::now();
    bool first = false;
    {
        std::lock_guard guard(stamps_mutex);
        first = stamps.empty();
        stamps.push_back(now);
    }
    if (first) std::this_thread::sleep_for(std::chrono::milliseconds(70));
}

// The periods an overrun missed are skipped, not made up in a burst: no three calls ever come
// within one period, however the threads are scheduled.
TEST_F(RealTimers, AnOverrunIsNotMadeUpInABurst) {
    {
        std::lock_guard guard(stamps_mutex);
        stamps.clear();
    }
    HTIMER t = every_us(&overrun_once, 20000);
    EXPECT_TRUE(eventually([] {
        std::lock_guard guard(stamps_mutex);
        return stamps.size() >= 6;
    }));
    VOK_stop_timer(t);
    std::lock_guard guard(stamps_mutex);
    for (size_t i = 2; i < stamps.size(); ++i) {
        EXPECT_GE(stamps[i] - stamps[i - 2], std::chrono::milliseconds(20))
            << "three calls within one period, from call " << i - 2;
    }
}

TEST_F(RealTimers, StopWaitsForARunningRoutine) {
    for (int round = 0; round < 20; ++round) {
        HTIMER t = every_us(&slow, 1000);
        ASSERT_TRUE(eventually([] { return inside.load() || calls > 0; }));
        VOK_stop_timer(t);
        // Once stop returns, the routine has returned and will not run again.
        EXPECT_FALSE(inside) << "round " << round;
        const int after_stop = calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(calls, after_stop) << "round " << round;
        VOK_release_timer_handle(t);
    }
    EXPECT_FALSE(overlapped);
}

TEST_F(RealTimers, ReleaseWaitsForARunningRoutine) {
    for (int round = 0; round < 20; ++round) {
        HTIMER t = every_us(&slow, 1000);
        ASSERT_TRUE(eventually([] { return inside.load() || calls > 0; }));
        VOK_release_timer_handle(t);
        EXPECT_FALSE(inside) << "round " << round;
        const int after_release = calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(calls, after_release) << "round " << round;
    }
    EXPECT_EQ(zau_timer_count(), 0);
}

TEST_F(RealTimers, StopOrReleaseFromInsideTheRoutineDoesNotDeadlock) {
    self = every_us(&stop_myself, 1000);
    ASSERT_TRUE(eventually([] { return calls >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 1);
    VOK_release_timer_handle(self);

    calls = 0;
    self = every_us(&release_myself, 1000);
    ASSERT_TRUE(eventually([] { return calls >= 1; }));
    EXPECT_TRUE(eventually([] { return zau_timer_count() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 1);
}

TEST_F(RealTimers, AStopUnderTheHostLockLendsItToTheRoutineAndNoOneElse) {
    HTIMER t = every_us(&locking, 1000);
    ASSERT_TRUE(eventually([] { return calls >= 1; }));
    std::atomic<bool> third_inside{false};
    std::atomic<int> during_loan{-1};
    std::atomic<bool> third_in_early{true};
    // On a thread of its own, so that a hang fails here instead of stopping the suite.
    auto holder = std::async(std::launch::async, [&] {
        VOK_lock();
        VOK_lock();
        std::thread third([&] {
            VOK_lock();
            third_inside = true;
            VOK_unlock();
        });
        const bool routine_waits = eventually([] { return wants_lock.load(); });
        const int before = calls;
        VOK_stop_timer(t);
        during_loan = routine_waits ? calls - before : -1;
        third_in_early = third_inside.load();
        VOK_unlock();
        VOK_unlock();  // still held twice: the loan gave the depth back
        third.join();
    });
    if (holder.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "a stop under the host lock never returned\n");
        std::_Exit(1);
    }
    holder.get();
    EXPECT_GE(during_loan, 1) << "the waiting routine did not run under the loan";
    EXPECT_FALSE(third_in_early) << "a third thread had the lock during the loan";
    EXPECT_TRUE(third_inside);
    EXPECT_EQ(last_error().find("does not hold"), std::string::npos) << last_error();
    VOK_release_timer_handle(t);
}

TEST_F(RealTimers, ShutdownWithTimersRunningStopsThem) {
    every_us(&slow, 1000);
    every_us(&count, 1000);
    ASSERT_TRUE(eventually([] { return calls >= 3; }));
    zau_shutdown();
    EXPECT_FALSE(inside);
    const int after = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(calls, after);
    restart(ZAU_CLOCK_REAL);  // TearDown shuts this one down
}

}  // namespace
