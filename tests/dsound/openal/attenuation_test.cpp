// How loud a source is heard: distance, max distance, cone, volume and pan.
#include <gtest/gtest.h>

#include <cmath>

#include "measure.h"
#include "scene.h"
#include "tests/case_name.h"

namespace dsound::testing {
namespace {

// Level of one source alone, over the whole frame, after the gains have settled.
double level_db(const VoiceParams& params, DWORD speakers = DSSPEAKER_STEREO) {
    // The scene is rendered for a first stretch that stays out of the measurement. The value
    // returned by the second advance opens the measured range, so a gain still ramping up cannot
    // pull the level down.
    Scene scene(speakers);
    scene.add(params);
    scene.advance(30);
    const size_t from = scene.advance(100);
    return to_db(total_rms(scene.out(), scene.channels(), {from, 0}));
}

// Places the source straight ahead on the z axis, so the distance to a listener at the origin is d
// itself. The max distance stays as spatial_params sets it, and tests that need a limit set their
// own.
VoiceParams at_distance(float d, float min_distance = 1.0f) {
    VoiceParams p = spatial_params({0, 0, d});
    p.params3d.flMinDistance = min_distance;
    return p;
}

// One pair of distances, near and twice near. The expected change is 20*log10(1/2) = -6.02 dB when
// both lie at or beyond min_distance, and 0 when neither lies beyond it.
struct Doubling {
    float near;
    float min_distance;
    double expected_db;  // far (twice near) minus near
};

class DistanceTest : public ::testing::TestWithParam<Doubling> {};

TEST_P(DistanceTest, DoublingTheDistance) {
    const Doubling c = GetParam();
    // Each level comes from a scene of its own, so the two runs share no state. The subtraction
    // below cancels the tone's own level and leaves only the effect of distance.
    const double near = level_db(at_distance(c.near, c.min_distance));
    const double far = level_db(at_distance(2 * c.near, c.min_distance));
    EXPECT_NEAR(far - near, c.expected_db, 0.5) << "from " << c.near;
}

// The gain is min_distance / distance, held at 1 inside min_distance. From 3 with a minimum of 3
// it goes from 3/3 to 3/6, which is -6.02 dB; from 2 with a minimum of 8, both 2 and 4 are inside
// and nothing changes.
INSTANTIATE_TEST_SUITE_P(RolloffOne, DistanceTest,
                         ::testing::Values(Doubling{1, 1, -6.02}, Doubling{2, 1, -6.02},
                                           Doubling{5, 1, -6.02}, Doubling{3, 3, -6.02},
                                           // inside min distance nothing is attenuated
                                           Doubling{1, 4, 0.0}, Doubling{2, 8, 0.0}),
                         [](const auto& info) {
                             // Both numbers go into the name because test names must be unique:
                             // near 1 and near 2 each occur with two different minimum distances.
                             return "From" + case_name::number(info.param.near) + "WithMin" +
                                    case_name::number(info.param.min_distance);
                         });

struct Beyond {
    bool mute;
    float distance;      // max distance is 10
    double expected_db;  // relative to the source at max distance; -200: silent
};

class MaxDistanceTest : public ::testing::TestWithParam<Beyond> {};

TEST_P(MaxDistanceTest, HeldOrSilentByTheMuteFlag) {
    const Beyond c = GetParam();
    VoiceParams at_max = at_distance(10);
    at_max.params3d.flMaxDistance = 10;
    at_max.mute_at_max = c.mute;
    // Copied after the max distance and the mute flag are set, so the two sources differ in
    // position alone.
    VoiceParams here = at_max;
    here.params3d.vPosition = {0, 0, c.distance};
    const double reference = level_db(at_max);
    const double level = level_db(here);
    // Silence is judged on the absolute level, because a difference in decibels from a silent
    // source says nothing useful. The other cases are compared with the source at exactly 10.
    if (c.expected_db <= -200) {
        EXPECT_LT(level, -150.0);
    } else {
        EXPECT_NEAR(level - reference, c.expected_db, 0.05);
    }
}

// A held source at 20 or 80 keeps the gain it has at 10, hence 0 dB. Muting starts strictly beyond
// the limit: 10 is still heard, 10.5 is not. At 5 the flag makes no difference, and 10/5 gives
// +6.02 dB.
INSTANTIATE_TEST_SUITE_P(MaxTen, MaxDistanceTest,
                         ::testing::Values(Beyond{false, 20, 0.0}, Beyond{false, 80, 0.0},
                                           Beyond{true, 10, 0.0}, Beyond{true, 10.5f, -200},
                                           Beyond{true, 80, -200}, Beyond{true, 5, 6.02},
                                           Beyond{false, 5, 6.02}),
                         [](const auto& info) {
                             return std::string(info.param.mute ? "Muted" : "Held") + "At" +
                                    case_name::number(info.param.distance);
                         });

TEST(MaxDistance, MuteFollowsTheListener) {
    VoiceParams p = at_distance(8);
    p.params3d.flMaxDistance = 10;
    p.mute_at_max = true;
    Scene scene;
    scene.add(p);
    scene.advance(50);
    ListenerParams away = default_listener();
    away.params.vPosition = {0, 0, -5};  // now 13 from the source
    scene.renderer().set_listener(away);
    const size_t from = scene.advance(50);
    // The first window ends before the listener moves and shows that the source was audible at 8.
    // Without it, a scene that was silent throughout would pass the next check too.
    EXPECT_GT(total_rms(scene.out(), 2, {0, 2205}), 0.01);
    EXPECT_EQ(total_rms(scene.out(), 2, {from + 441, 0}), 0.0);  // after one period of gain fade
}

struct Cone {
    const char* name;
    D3DVECTOR orientation;  // the source is ahead of the listener at (0, 0, 4)
    LONG outside_volume;
    double expected_db;       // relative to the same source without a cone
    DWORD outer_angle = 180;  // the inner one is 90
};

class ConeTest : public ::testing::TestWithParam<Cone> {};

TEST_P(ConeTest, OutsideTheConeIsTheOutsideVolume) {
    const Cone c = GetParam();
    VoiceParams plain = spatial_params({0, 0, 4});
    VoiceParams coned = plain;
    coned.params3d.dwInsideConeAngle = 90;
    coned.params3d.dwOutsideConeAngle = c.outer_angle;
    coned.params3d.vConeOrientation = c.orientation;
    coned.params3d.lConeOutsideVolume = c.outside_volume;
    // Both sources stand at the same place, so distance attenuation cancels and only the cone's
    // gain remains.
    const double difference = level_db(coned) - level_db(plain);
    if (c.expected_db <= -200) {
        // The outside volume of -10000 hundredths of a decibel must come out as real silence, not
        // as a faint source 100 dB down.
        EXPECT_LT(difference, -100.0) << c.name;
    } else {
        EXPECT_NEAR(difference, c.expected_db, 0.5) << c.name;
    }
}

// Angles are measured from the orientation to the direction of the listener and compared with half
// of each cone angle. The side is at 90 degrees, half of 180, so it already counts as outside; the
// inside edge is at 45, half of 90. With a full outer turn the side lies (90 - 45) / (180 - 45) =
// 1/3 of the way, and a third of -20 dB is -6.67.
INSTANTIATE_TEST_SUITE_P(Cones, ConeTest,
                         ::testing::Values(Cone{"facing", {0, 0, -1}, -1200, 0.0},
                                           Cone{"away", {0, 0, 1}, -1200, -12.0},
                                           Cone{"away_silent", {0, 0, 1}, -10000, -200},
                                           Cone{"side_edge_of_outer", {1, 0, 0}, -1200, -12.0},
                                           Cone{"inside_edge", {0.7071f, 0, -0.7071f}, -1200, 0.0},
                                           // An outer cone of a full turn is still a cone: the
                                           // level falls in decibels from its inner edge to
                                           // behind, 0.46 at the side and 0.10 behind.
                                           Cone{"full_turn_side", {1, 0, 0}, -2000, -6.67, 360},
                                           Cone{"full_turn_behind", {0, 0, 1}, -2000, -20.0, 360}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Pan {
    LONG volume;
    LONG pan;
    double left_db;
    double right_db;  // -200: silent
};

class PanTest : public ::testing::TestWithParam<Pan> {};

TEST_P(PanTest, TwoDimensionalVolumeAndPan) {
    const Pan c = GetParam();
    VoiceParams p;
    p.frequency = 22050;
    p.volume = c.volume;
    p.pan = c.pan;
    Scene scene;
    scene.add(p);
    scene.advance(100);
    // A sine of amplitude 0.5 has an RMS of about 0.354, so 0 dB below means that the channel
    // passes the tone unchanged.
    const double full = 0.5 / std::sqrt(2.0);  // the tone's own level
    const double expected[2] = {c.left_db, c.right_db};
    for (uint32_t ch = 0; ch < 2; ++ch) {
        const double level = rms(scene.out(), 2, ch, {441, 0});
        if (expected[ch] <= -200) {
            EXPECT_EQ(level, 0.0) << "channel " << ch;
        } else {
            EXPECT_NEAR(to_db(level / full), expected[ch], 0.05) << "channel " << ch;
        }
    }
}

// Volume and pan are in hundredths of a decibel and add up. A positive pan lowers the left
// channel, a negative one the right: volume -300 with pan 10000 leaves the right at -3 dB and
// silences the left.
INSTANTIATE_TEST_SUITE_P(Gains, PanTest,
                         ::testing::Values(Pan{0, 0, 0, 0}, Pan{-600, 0, -6, -6},
                                           Pan{0, 1000, -10, 0}, Pan{0, -2000, 0, -20},
                                           Pan{-300, 10000, -200, -3}, Pan{-10000, 0, -200, -200}),
                         [](const auto& info) {
                             return "Volume" + case_name::number(info.param.volume) + "Pan" +
                                    case_name::number(info.param.pan);
                         });

}  // namespace
}  // namespace dsound::testing
