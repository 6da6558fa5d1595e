// Timers in virtual time: routines run only inside zau_advance, in time order, at their due time.
#include <utility>
#include <vector>

#include "host_fixture.h"

namespace {

// Routines get no context but the user value 0, so what they see is recorded here.
struct Fired {
    // The template argument of record, or the digit a hand-written routine pushes, so an expected
    // order reads as pairs of routine and millisecond.
    int routine;
    uint32_t ms;
    UserValue user;
};
// Shared by the tests here, since a plain function pointer has no fixture to write to. It outlives
// a test, so SetUp has to empty it.
std::vector<Fired> fired;
HTIMER handles[4] = {};

// Each N yields a distinct function, so the logged number tells which timer fired although the
// bodies are the same.
template <int N>
void record(UserValue user) {
    fired.push_back({N, VOK_ms_count(), user});
}

class VirtualTimers : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        fired.clear();
    }

    // Leaves out the user value, so a test compares only who ran and when.
    static std::vector<std::pair<int, uint32_t>> order() {
        std::vector<std::pair<int, uint32_t>> out;
        for (const Fired& f : fired)
            out.emplace_back(f.routine, f.ms);
        return out;
    }
};

using Order = std::vector<std::pair<int, uint32_t>>;

TEST_F(VirtualTimers, NothingRunsUntilAdvanceThenAllInTimeOrder) {
    every_us(&record<1>, 100000);
    every_us(&record<2>, 30000);
    // 40 ms of real time exceeds the 30 ms period: a timer driven by the wall clock would have
    // fired by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_TRUE(fired.empty());
    zau_advance(200);
    // A call due exactly at the end of the advance still runs, which is why routine 1 appears at
    // 200. Routine 2 is next due at 210 and has to wait.
    EXPECT_EQ(order(),
              (Order{{2, 30}, {2, 60}, {2, 90}, {1, 100}, {2, 120}, {2, 150}, {2, 180}, {1, 200}}));
    EXPECT_EQ(VOK_ms_count(), 200u);
    for (const Fired& f : fired)
        EXPECT_EQ(f.user, 0u);
}

TEST_F(VirtualTimers, TiesRunInRegistrationOrder) {
    every_us(&record<3>, 50000);
    every_us(&record<1>, 25000);
    every_us(&record<2>, 50000);
    zau_advance(100);
    // At 50 ms all three are due and run as 3, 1, 2, the order of registration. Routine 1 already
    // ran at 25 ms, but that does not change its place.
    EXPECT_EQ(order(),
              (Order{{1, 25}, {3, 50}, {1, 50}, {2, 50}, {1, 75}, {3, 100}, {1, 100}, {2, 100}}));
}

TEST_F(VirtualTimers, RunOnAcrossTheMillisecondWrap) {
    // Starts 16 ms below the 32-bit limit, so the calls 10, 20 and 30 ms later read 0xFFFFFFFA, 4
    // and 14. Comparing raw counts would put 4 before the start.
    restart(ZAU_CLOCK_VIRTUAL, 0xFFFFFFF0u);
    every_us(&record<1>, 10000);
    zau_advance(30);
    EXPECT_EQ(order(), (Order{{1, 0xFFFFFFFAu}, {1, 4}, {1, 14}}));
}

TEST_F(VirtualTimers, SmallAdvancesAddUpLikeOneLarge) {
    every_us(&record<1>, 50000);
    for (int i = 0; i < 25; ++i)
        zau_advance(6);  // 150 ms in uneven steps
    // The calls at 50 and 100 fall inside a step (48 to 54 and 96 to 102) and must see their own
    // due time, not the end of the step.
    EXPECT_EQ(order(), (Order{{1, 50}, {1, 100}, {1, 150}}));
}

struct PeriodCase {
    const char* label;
    // Chooses the unit of value: calls per second if true, microseconds if false.
    bool by_frequency;
    uint32_t value;
    Order expected;  // over 250 ms
};

class TimerPeriods : public VirtualTimers, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TimerPeriods, FirstCallOnePeriodAfterStart) {
    const PeriodCase& c = GetParam();
    zau_advance(10);  // the first due time counts from the start, not from zero
    HTIMER t = VOK_register_timer(&record<1>);
    if (c.by_frequency) {
        VOK_set_timer_frequency(t, c.value);
    } else {
        VOK_set_timer_period(t, c.value);
    }
    VOK_start_timer(t);
    // Ends at 250 ms. At 20 per second the period is 50 ms, so calls come at 60, 110, 160 and 210,
    // and the one at 260 is out of reach.
    zau_advance(240);
    EXPECT_EQ(order(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerPeriods,
    ::testing::Values(PeriodCase{"Period100ms", false, 100000, {{1, 110}, {1, 210}}},
                      PeriodCase{"Frequency20", true, 20, {{1, 60}, {1, 110}, {1, 160}, {1, 210}}},
                      PeriodCase{"Frequency10", true, 10, {{1, 110}, {1, 210}}},
                      // 1/12 s rounds to 83333 us; the millisecond count shows the instants
                      // truncated, and the third (259.999 ms) falls after the advance.
                      PeriodCase{"Frequency12", true, 12, {{1, 93}, {1, 176}}},
                      PeriodCase{"PeriodLongerThanTheAdvance", false, 1500000, {}}),
    [](const auto& info) { return info.param.label; });

// The frequency's period is rounded to the nearest microsecond: 6 per second is 166667 us, so
// the sixth call falls just after one second (truncated to 166666 us it would fall inside it).
// 1000000 per second, the fastest accepted, is a call every microsecond.
TEST_F(VirtualTimers, AFrequencysPeriodIsRoundedAndOneMegahertzIsAccepted) {
    HTIMER t = VOK_register_timer(&record<1>);
    VOK_set_timer_frequency(t, 6);
    VOK_start_timer(t);
    zau_advance(1000);
    EXPECT_EQ(fired.size(), 5u);
    zau_advance(1);
    EXPECT_EQ(fired.size(), 6u);

    VOK_release_timer_handle(t);
    fired.clear();
    HTIMER fast = VOK_register_timer(&record<2>);
    VOK_set_timer_frequency(fast, 1000000);
    VOK_start_timer(fast);
    zau_advance(2);
    // 2 ms hold 2000 periods of 1 us. Each gives its own call, even though many share the same
    // millisecond count.
    EXPECT_EQ(fired.size(), 2000u);
}

TEST_F(VirtualTimers, StartingARunningTimerDoesNotRearmIt) {
    HTIMER t = every_us(&record<1>, 100000);
    zau_advance(60);
    // Rearming here would move the first call to 160 ms, beyond the end at 120.
    VOK_start_timer(t);
    zau_advance(60);
    EXPECT_EQ(order(), (Order{{1, 100}})) << "still due 100 ms after the first start";
}

// A routine receives only the user value, so it finds its own timer here. Assigning it after the
// timer is started is early enough, because routines run only inside an advance.
HTIMER self = 0;
void stop_myself(UserValue) {
    fired.push_back({9, VOK_ms_count(), 0});
    VOK_stop_timer(self);
}
void release_myself(UserValue) {
    fired.push_back({8, VOK_ms_count(), 0});
    VOK_release_timer_handle(self);
}

TEST_F(VirtualTimers, ARoutineStopsOrReleasesItself) {
    self = every_us(&stop_myself, 20000);
    zau_advance(100);
    EXPECT_EQ(order(), (Order{{9, 20}}));
    // Stopped, not gone: it starts again one period from now.
    VOK_start_timer(self);
    // Restarted at 100 ms, the timer is due at 120 and stops itself again, so this advance adds
    // one call.
    zau_advance(100);
    EXPECT_EQ(order(), (Order{{9, 20}, {9, 120}}));

    fired.clear();
    self = every_us(&release_myself, 20000);
    // Taken as a baseline because the stopped timer of the first half was not released, and its
    // handle has just been overwritten.
    const int before = zau_timer_count();
    zau_advance(100);
    EXPECT_EQ(order(), (Order{{8, 220}}));
    EXPECT_EQ(zau_timer_count(), before - 1);
}

void register_another(UserValue) {
    fired.push_back({5, VOK_ms_count(), 0});
    // Stopping itself keeps this to one call, so handles[0] is not overwritten by a second
    // registration.
    VOK_stop_timer(self);
    handles[0] = VOK_register_timer(&record<6>);
    VOK_set_timer_frequency(handles[0], 100);  // 10 ms
    VOK_start_timer(handles[0]);
}

TEST_F(VirtualTimers, ARoutineStartsAnotherWithinTheSameAdvance) {
    self = every_us(&register_another, 30000);
    zau_advance(55);
    // Routine 6 starts at 30 ms, so its calls at 40 and 50 belong to the advance already under
    // way; 60 lies beyond 55.
    EXPECT_EQ(order(), (Order{{5, 30}, {6, 40}, {6, 50}}));
}

void nested_advance(UserValue) {
    fired.push_back({4, VOK_ms_count(), 0});
    zau_advance(1000);
}

TEST_F(VirtualTimers, AdvanceFromInsideARoutineIsRefused) {
    every_us(&nested_advance, 10000);
    zau_advance(25);
    // The call at 20 and the final count of 25 show that the refused inner advance neither added
    // its 1000 ms nor broke off the outer one.
    EXPECT_EQ(order(), (Order{{4, 10}, {4, 20}}));
    EXPECT_EQ(VOK_ms_count(), 25u);
    EXPECT_NE(last_error().find("inside a timer routine"), std::string::npos);
}

void change_period(UserValue) {
    fired.push_back({7, VOK_ms_count(), 0});
    VOK_set_timer_period(self, 50000);
}

TEST_F(VirtualTimers, ANewPeriodCountsFromNow) {
    self = every_us(&change_period, 10000);
    zau_advance(120);
    // Each call sets 50 ms anew from its own instant: 10, 60, 110. The old period would have given
    // a call at 20.
    EXPECT_EQ(order(), (Order{{7, 10}, {7, 60}, {7, 110}}));
}

void shut_down_host(UserValue) {
    fired.push_back({3, VOK_ms_count(), 0});
    zau_shutdown();
}

TEST_F(VirtualTimers, ShutdownFromInsideARoutineIsRefused) {
    every_us(&shut_down_host, 10000);
    zau_advance(15);
    EXPECT_EQ(order(), (Order{{3, 10}}));
    EXPECT_NE(last_error().find("inside a timer routine"), std::string::npos);
    zau_advance(10);  // still running
    EXPECT_EQ(order(), (Order{{3, 10}, {3, 20}}));
}

TEST_F(VirtualTimers, BadHandlesAndValuesAreRefused) {
    EXPECT_EQ(VOK_register_timer(nullptr), -1);
    EXPECT_NE(last_error().find("no routine"), std::string::npos);

    HTIMER t = VOK_register_timer(&record<1>);
    VOK_start_timer(t);  // no period yet
    EXPECT_NE(last_error().find("no period"), std::string::npos);
    VOK_set_timer_period(t, 0);
    EXPECT_NE(last_error().find("zero period"), std::string::npos);
    VOK_set_timer_frequency(t, 0);
    EXPECT_NE(last_error().find("calls per second"), std::string::npos);
    // Time has to pass to show that none of the refused settings armed the timer.
    zau_advance(100);
    EXPECT_TRUE(fired.empty());

    VOK_release_timer_handle(t);
    VOK_release_timer_handle(t);
    EXPECT_NE(last_error().find("not a registered timer"), std::string::npos);
    for (HTIMER bad : {t, HTIMER{0}, HTIMER{-1}, HTIMER{999}}) {
        // Cleared so that the message left by the previous handle cannot satisfy the check.
        VOK_set_error("");
        VOK_stop_timer(bad);
        EXPECT_NE(last_error().find("not a registered timer"), std::string::npos) << bad;
        VOK_set_timer_period(bad, 1000);
        VOK_start_timer(bad);
    }
    EXPECT_EQ(zau_timer_count(), 0);
}

TEST_F(VirtualTimers, ShutdownForgetsTimers) {
    every_us(&record<1>, 10000);
    restart(ZAU_CLOCK_VIRTUAL);
    EXPECT_EQ(zau_timer_count(), 0);
    // Ten periods of the old timer, enough for a forgotten one to show up.
    zau_advance(100);
    EXPECT_TRUE(fired.empty());
}

}  // namespace
