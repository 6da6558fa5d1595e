// The watch on a playback device, fed the device's answers at chosen times.
#include "dsound/openal/device_watch.h"

#include <gtest/gtest.h>

namespace dsound {
namespace {

using std::chrono::milliseconds;

// Replays scripted looks at a device through DeviceWatch and checks after each one whether it
// reports a failure. A look gives the connection state, the device clock if there is one, and a
// made-up time, so seconds pass without waiting. One watch serves a whole story, since its answer
// depends on earlier looks.
struct Look {
    int at_ms;
    bool connected;
    std::optional<int64_t> clock_ns;
    bool failed;  // whether the watch reports a failure after this look
};

struct Story {
    const char* name;
    std::vector<Look> looks;
    const char* says;  // part of the failure text; empty: none
};

class Watch : public ::testing::TestWithParam<Story> {};

TEST_P(Watch, ReportsWhatTheDeviceDid) {
    const Story& story = GetParam();
    DeviceWatch watch;
    const DeviceWatch::Clock::time_point start{};
    // Holds the text of the latest look, so a story's wording is checked against its final report.
    std::string last;
    for (const Look& look : story.looks) {
        last = watch.look(look.connected, look.clock_ns, start + milliseconds(look.at_ms));
        EXPECT_EQ(!last.empty(), look.failed) << "at " << look.at_ms << " ms";
    }
    if (*story.says != '\0') {
        EXPECT_NE(last.find(story.says), std::string::npos) << last;
    }
}

constexpr int64_t kMs = 1'000'000;

// The limit is 2000 ms without clock movement. In "frozen" the clock last moves at 100 ms, so 2099
// passes and 2100 fails. A failure stays reported even if the device reconnects or its clock moves
// again. A missing clock doesn't count as standing still.
INSTANTIATE_TEST_SUITE_P(
    Stories, Watch,
    ::testing::Values(
        Story{
            "playing",
            {{0, true, 0, false}, {1500, true, 1500 * kMs, false}, {4000, true, 4000 * kMs, false}},
            ""},
        Story{"disconnected",
              {{0, true, 0, false}, {5, false, 5 * kMs, true}, {10, true, 10 * kMs, true}},
              "disconnected"},
        Story{"frozen",
              {{0, true, 0, false},
               {100, true, 100 * kMs, false},
               {1000, true, 100 * kMs, false},
               {2099, true, 100 * kMs, false},
               {2100, true, 100 * kMs, true},
               {2200, true, 200 * kMs, true}},
              "stood still"},
        Story{"moving_again_in_time",
              {{0, true, 0, false},
               {1900, true, 0, false},
               {1950, true, 1 * kMs, false},
               {3900, true, 1 * kMs, false}},
              ""},
        Story{"no_clock", {{0, true, std::nullopt, false}, {5000, true, std::nullopt, false}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dsound
