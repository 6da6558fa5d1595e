// Each ranged key on both sides of its limits: the value just outside is refused with its key,
// the limit itself and values well inside (a cone turned twice round) are accepted.
#include <gtest/gtest.h>

#include <string>

#include "tests/case_name.h"
#include "tools/zau3d/scene/scene_parser.h"

namespace zau3d {
namespace {

// One scene and its expected outcome. The name becomes the test's name, so it must be unique and
// made of letters and digits. The body follows the duration line directly, so a key placed before
// any table header, such as rate, belongs to the scene itself and not to a source.
struct RangeCase {
    const char* name;
    const char* body;         // after "duration = 2\n"
    const char* refused_key;  // null: accepted
};

class SceneRanges : public ::testing::TestWithParam<RangeCase> {};

// The duration is put in front because a scene without one is refused, which would hide the limit
// under test. Source bodies carry a tone for the same reason: a source needs exactly one of tone
// and sound.
TEST_P(SceneRanges, RefusedOutsideAcceptedInside) {
    const RangeCase& c = GetParam();
    Scene scene;
    const auto error =
        parse_scene_text(std::string("duration = 2\n") + c.body, "ranges.toml", &scene);
    // Accepted cases end here, as there is no error to look into.
    if (c.refused_key == nullptr) {
        EXPECT_FALSE(error) << error->text();
        return;
    }
    // Stops the test when the value was let through, because the next line reads the error.
    ASSERT_TRUE(error) << "accepted";
    EXPECT_EQ(error->key, c.refused_key) << error->text();
}

// Limits are inclusive: a rate of 8000 or 192000 passes while 7999 and 192001 are refused. Some
// limits depend on another value: min_distance 5 is refused against max_distance 4.99, with the
// error on min_distance, but passes against 5. Start times may repeat but not go back, so [0.5,
// 0.5] passes and [0.5, 0.7, 0.6] is refused under the whole start key. In nested lists the key
// points at the number itself: turn[0][1] is the angle of the first entry, path[0][0] the time of
// the first point.
INSTANTIATE_TEST_SUITE_P(
    Keys, SceneRanges,
    ::testing::Values(
        RangeCase{"YawTwiceRound", "[[source]]\ntone = {}\ncone = { turn = [[0, 720]] }\n",
                  nullptr},
        RangeCase{"YawBeyondAHundredTurns",
                  "[[source]]\ntone = {}\ncone = { turn = [[0, 36001]] }\n",
                  "source[1].cone.turn[0][1]"},
        RangeCase{"ConeInnerAboveAFullTurn",
                  "[[source]]\ntone = {}\ncone = { inner = 361, outer = 361 }\n",
                  "source[1].cone.inner"},
        RangeCase{"ConeOutsideVolumeAboveOne",
                  "[[source]]\ntone = {}\ncone = { outside_volume = 1.01 }\n",
                  "source[1].cone.outside_volume"},
        RangeCase{"RolloffAtItsLimit", "[environment]\nrolloff = 10\n", nullptr},
        RangeCase{"RolloffAboveTen", "[environment]\nrolloff = 10.5\n", "environment.rolloff"},
        RangeCase{"NegativeDoppler", "[environment]\ndoppler = -1\n", "environment.doppler"},
        RangeCase{"DistanceFactorZero", "[environment]\ndistance_factor = 0\n",
                  "environment.distance_factor"},
        RangeCase{"ToneFrequencyZero", "[[source]]\ntone = { frequency = 0 }\n",
                  "source[1].tone.frequency"},
        RangeCase{"ToneAmplitudeAboveOne", "[[source]]\ntone = { amplitude = 2 }\n",
                  "source[1].tone.amplitude"},
        RangeCase{"NegativeLoops", "[[source]]\ntone = {}\nloops = -1\n", "source[1].loops"},
        RangeCase{"MinDistanceZero", "[[source]]\ntone = {}\nmin_distance = 0\n",
                  "source[1].min_distance"},
        RangeCase{"MinDistanceAboveMax",
                  "[[source]]\ntone = {}\nmin_distance = 5\nmax_distance = 4.99\n",
                  "source[1].min_distance"},
        RangeCase{"MinDistanceAtMax", "[[source]]\ntone = {}\nmin_distance = 5\nmax_distance = 5\n",
                  nullptr},
        RangeCase{"StartTimesDecreasing", "[[source]]\ntone = {}\nstart = [0.5, 0.7, 0.6]\n",
                  "source[1].start"},
        RangeCase{"StartTimesRepeated", "[[source]]\ntone = {}\nstart = [0.5, 0.5]\n", nullptr},
        RangeCase{"SceneRateBelow8000", "rate = 7999\n", "rate"},
        RangeCase{"SceneRateFarBelow8000", "rate = 800\n", "rate"},
        RangeCase{"SceneRateAt8000", "rate = 8000\n", nullptr},
        RangeCase{"SceneRateAt192000", "rate = 192000\n", nullptr},
        RangeCase{"SceneRateAbove192000", "rate = 192001\n", "rate"},
        RangeCase{"ObstructionAboveOne", "[[source]]\ntone = {}\nobstruction = 1.5\n",
                  "source[1].obstruction"},
        RangeCase{"NegativeOcclusion", "[[source]]\ntone = {}\nocclusion = -0.1\n",
                  "source[1].occlusion"},
        RangeCase{"ExclusionAtItsLimit", "[[source]]\ntone = {}\nexclusion = 1\n", nullptr},
        RangeCase{"PathTimeNegative", "[[source]]\ntone = {}\npath = [[-1, 0, 0, 0]]\n",
                  "source[1].path[0][0]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zau3d
