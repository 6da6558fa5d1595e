// Preferences with their defaults and previous values, and the last error text.
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "host_fixture.h"

namespace {

using Preferences = HostTest;
using LastError = HostTest;

TEST_F(Preferences, DefaultsOfTheThreeAProviderUses) {
    EXPECT_EQ(VOK_get_preference(kPrefLockProtection), 1);
    EXPECT_EQ(VOK_get_preference(kPrefDirectSoundOutput), 1);
    EXPECT_EQ(VOK_get_preference(kPrefUseWaveOut), 0);
    EXPECT_EQ(VOK_get_preference(0), 0);
}

// Each expected return is the value stored by the set before it: 0, then 1, and for the second
// preference 1, then 0. The -5 must come back unchanged, so negative values are stored as they
// are.
TEST_F(Preferences, SetReturnsThePreviousValue) {
    EXPECT_EQ(VOK_set_preference(kPrefUseWaveOut, 1), 0);
    EXPECT_EQ(VOK_set_preference(kPrefUseWaveOut, 7), 1);
    EXPECT_EQ(VOK_get_preference(kPrefUseWaveOut), 7);
    EXPECT_EQ(VOK_set_preference(kPrefLockProtection, 0), 1);
    EXPECT_EQ(VOK_set_preference(kPrefLockProtection, -5), 0);
    EXPECT_EQ(VOK_get_preference(kPrefLockProtection), -5);
}

TEST_F(Preferences, ShutdownRestoresTheDefaults) {
    VOK_set_preference(kPrefUseWaveOut, 1);
    VOK_set_preference(kPrefLockProtection, 0);
    restart(ZAU_CLOCK_VIRTUAL);
    EXPECT_EQ(VOK_get_preference(kPrefUseWaveOut), 0);
    EXPECT_EQ(VOK_get_preference(kPrefLockProtection), 1);
}

// Setting returns the value it replaced in one step: threads that keep setting their own values
// each see every value written exactly once as some set's previous value, none lost or doubled.
TEST_F(Preferences, ConcurrentSetsHandOnEveryValueOnce) {
    constexpr int kThreads = 4;
    constexpr int kSets = 20000;
    // The starting value -1 lies outside the 0 to 79999 the threads write, so it too can be
    // counted exactly once.
    VOK_set_preference(kPrefUseWaveOut, -1);
    std::vector<std::vector<int32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread appends only to its own inner vector, and the outer one is never resized
        // here, so no lock is needed. The index is captured by value because the loop changes it.
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kSets; ++i) {
                // The ranges don't overlap: thread 2 writes 40000 to 59999.
                seen[t].push_back(VOK_set_preference(kPrefUseWaveOut, t * kSets + i));
                VOK_get_preference(kPrefLockProtection);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // One slot for each of the 80000 written values plus one for -1, hence the shift by one: -1
    // counts in slot 0, 79999 in slot 80000.
    std::vector<int> times(kThreads * kSets + 1, 0);
    for (const auto& values : seen) {
        for (int32_t v : values)
            ++times[static_cast<size_t>(v + 1)];
    }
    // The last value stored was never replaced, so no set returned it; without this read its slot
    // would stay 0.
    ++times[static_cast<size_t>(VOK_get_preference(kPrefUseWaveOut) + 1)];
    EXPECT_EQ(std::count(times.begin(), times.end(), 1), kThreads * kSets + 1);
}

TEST_F(Preferences, NumbersOutsideTheTableAreRefused) {
    EXPECT_EQ(VOK_get_preference(100000), -1);
    EXPECT_NE(last_error().find("unknown preference 100000"), std::string::npos);
    EXPECT_EQ(VOK_set_preference(100000, 3), -1);
    // The refused set must not have stored its 3.
    EXPECT_EQ(VOK_get_preference(100000), -1);
}

TEST_F(LastError, IsACopyOfTheText) {
    EXPECT_STREQ(zau_last_error(), "");
    char text[] = "Z3D provider already activated";
    VOK_set_error(text);
    // Overwrites all but the terminator, so a host that kept the pointer would return a string of
    // x's.
    std::memset(text, 'x', sizeof text - 1);
    EXPECT_STREQ(zau_last_error(), "Z3D provider already activated");
    VOK_set_error("second");
    EXPECT_STREQ(zau_last_error(), "second");
    VOK_set_error(nullptr);
    EXPECT_STREQ(zau_last_error(), "");
}

TEST_F(LastError, HostFailuresAreReportedThere) {
    VOK_start_timer(12345);
    EXPECT_NE(last_error().find("timer 12345"), std::string::npos) << last_error();
}

TEST_F(LastError, ShutdownClearsIt) {
    VOK_set_error("left over");
    restart(ZAU_CLOCK_VIRTUAL);
    EXPECT_STREQ(zau_last_error(), "");
}

// Uses plain TEST because the fixture would already have started the host, and the first startup
// here must fail on the clock alone.
TEST(HostLifecycle, StartupTwiceAndBadClockAreRefused) {
    ZauStartup bad = zau_startup_defaults();
    bad.clock = 7;
    EXPECT_EQ(zau_startup(&bad), 0);
    EXPECT_NE(std::string(zau_last_error()).find("clock"), std::string::npos);
    // Succeeds only if the refused startup left the host stopped.
    ASSERT_EQ(zau_startup(nullptr), 1) << zau_last_error();  // defaults
    EXPECT_EQ(zau_startup(nullptr), 0);
    EXPECT_NE(std::string(zau_last_error()).find("already started"), std::string::npos);
    zau_shutdown();
    zau_shutdown();  // a second shutdown does nothing
    EXPECT_EQ(zau_open_digital(nullptr), 0);
    EXPECT_NE(std::string(zau_last_error()).find("not started"), std::string::npos);
    EXPECT_EQ(VOK_register_timer([](UserValue) {}), -1);
}

}  // namespace
