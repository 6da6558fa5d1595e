// The real-time play cursor between OpenAL Soft's mixes (cursor_pace.h), against a simulated
// playback device: one that takes seconds to start, one that mixes in gulps, one that hangs.
// Simulated time, so nothing here depends on the machine's load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dsound/openal/cursor_pace.h"

namespace dsound::testing {
namespace {

constexpr double kRate = 22050;
constexpr double kUpdateS = 1024.0 / 44100;  // OpenAL Soft's default period at 44.1 kHz
constexpr double kUpdate = kUpdateS * kRate;

struct DeviceModel {
    std::string name;
    double start_s = 0;       // nothing is mixed before this
    int gulp_every = 0;       // every nth mix takes two updates at once (0: never)
    double hang_at_s = 1e9;   // no mix from then on
    int round_jitter_ms = 0;  // rounds of 5 ms plus up to this much
};

void PrintTo(const DeviceModel& m, std::ostream* out) {
    *out << m.name;
}

struct PaceRun {
    std::vector<double> times;
    std::vector<uint64_t> cursors;
    std::vector<uint64_t> mixed;  // what the device had mixed at each round
    int seeks = 0;
    int seeks_after_start = 0;
};

// Rounds every 5 ms (plus jitter) for `seconds`; the source is always fed far ahead.
PaceRun simulate(const DeviceModel& m, double seconds) {
    PaceRun run;
    CursorPace state;
    const PaceClock::time_point zero{};
    double source = 0;  // the frame the device mixes next
    double next_mix = m.start_s;
    int mixes = 0;
    uint32_t jitter = 12345;
    for (double t = 0; t < seconds;) {
        while (next_mix <= t && next_mix < m.hang_at_s) {
            const int updates = m.gulp_every > 0 && ++mixes % m.gulp_every == 0 ? 2 : 1;
            source += updates * kUpdate;
            next_mix += updates * kUpdateS;
        }
        PaceInput in;
        in.mixed = static_cast<uint64_t>(source);
        in.fed = in.mixed + static_cast<uint64_t>(10 * kUpdate);
        in.rate = kRate;
        in.update_s = kUpdateS;
        in.now = zero +
                 std::chrono::duration_cast<PaceClock::duration>(std::chrono::duration<double>(t));
        const PaceStep step = pace(state, in);
        if (step.seek) {
            ++run.seeks;
            if (t > m.start_s) ++run.seeks_after_start;
            source = static_cast<double>(step.cursor);  // the source goes on from the cursor
        }
        run.times.push_back(t);
        run.cursors.push_back(step.cursor);
        run.mixed.push_back(static_cast<uint64_t>(source));
        jitter = jitter * 1103515245u + 12345u;
        const int extra =
            m.round_jitter_ms > 0 ? static_cast<int>(jitter >> 16) % (m.round_jitter_ms + 1) : 0;
        t += (5 + extra) / 1000.0;
    }
    return run;
}

class Pace : public ::testing::TestWithParam<DeviceModel> {};

// From the first round on the cursor moves at the source's rate, in steps of at most 10 ms of
// its audio (twice a 5 ms round while it catches up), never back, never more than an update
// past what was mixed once the device runs, and never still long enough for a client's
// stuck-cursor check (128 ms).
TEST_P(Pace, CursorMovesFromPlayOnAtTheRateInSmallSteps) {
    const DeviceModel& m = GetParam();
    const PaceRun run = simulate(m, 4.0);
    ASSERT_GT(run.cursors.size(), 100u);
    EXPECT_GT(run.cursors[1], 0u) << "still after the first round";
    double still_since = 0;
    double longest_still = 0;
    for (size_t i = 1; i < run.cursors.size(); ++i) {
        ASSERT_GE(run.cursors[i], run.cursors[i - 1]) << "at " << run.times[i];
        const double elapsed = run.times[i] - run.times[i - 1];
        const double step = static_cast<double>(run.cursors[i] - run.cursors[i - 1]);
        EXPECT_LE(step, 2 * elapsed * kRate + 1) << "at " << run.times[i];
        if (run.times[i] > m.start_s + 0.1) {
            EXPECT_LE(static_cast<double>(run.cursors[i]), run.mixed[i] + kUpdate + 1)
                << "at " << run.times[i];
        }
        if (step > 0) still_since = run.times[i];
        longest_still = std::max(longest_still, run.times[i] - still_since);
    }
    EXPECT_LT(longest_still, 0.128);
    // At the rate of the wall clock over the run, and level with the device at its end.
    const double expected = run.times.back() * kRate;
    EXPECT_NEAR(static_cast<double>(run.cursors.back()), expected, 0.01 * expected);
    EXPECT_NEAR(static_cast<double>(run.cursors.back()), static_cast<double>(run.mixed.back()),
                2 * kUpdate);
    // Only a device that has not started yet has its sources moved along.
    EXPECT_EQ(run.seeks > 0, m.start_s > 0.1);
    EXPECT_EQ(run.seeks_after_start, 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, Pace,
                         ::testing::Values(DeviceModel{"Running"},
                                           DeviceModel{"StartsAfter1800ms", 1.8},
                                           DeviceModel{"StartsAfter50ms", 0.05},
                                           DeviceModel{"MixesTwoUpdatesEveryThird", 0, 3},
                                           DeviceModel{"StartsLateAndGulps", 1.2, 2},
                                           DeviceModel{"LateRounds", 0, 0, 1e9, 9}),
                         [](const ::testing::TestParamInfo<DeviceModel>& info) {
                             return info.param.name;
                         });

// A device that hangs once it runs holds the cursor at the end of what it mixed, as a hung
// driver's does: the source is not moved along and the client sees the stall.
TEST(PaceHang, AHungDeviceHoldsTheCursor) {
    const PaceRun run = simulate(DeviceModel{"Hangs", 0, 0, 1.0}, 2.0);
    const uint64_t end = run.cursors.back();
    EXPECT_LE(static_cast<double>(end), run.mixed.back() + kUpdate + 1);
    EXPECT_LT(static_cast<double>(end), 1.1 * kRate);
    EXPECT_EQ(run.seeks, 0);
}

// The cursor never passes what was fed: the bytes before it must have been copied out.
TEST(PaceFed, CursorStopsAtWhatWasFed) {
    CursorPace state;
    PaceInput in;
    in.rate = kRate;
    in.update_s = kUpdateS;
    in.fed = 100;
    const PaceClock::time_point zero{};
    for (int i = 0; i <= 40; ++i) {
        in.now = zero + std::chrono::milliseconds(5 * i);
        EXPECT_LE(pace(state, in).cursor, 100u);
    }
    EXPECT_EQ(pace(state, in).cursor, 100u);
}

}  // namespace
}  // namespace dsound::testing
