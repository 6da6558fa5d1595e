// The mapping of DirectSound3D parameters onto OpenAL's, on its own: what the head-relative mode
// takes from the listener, the rolloff, and the limits on the Doppler shift.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dsound/openal/spatial_mapping.h"
#include "measure.h"
#include "scene.h"
#include "tests/case_name.h"

namespace dsound::testing {
namespace {

// The default listener, facing +z with +y up, moved and set in motion; the other parameters stay
// at their defaults.
ListenerParams listener_at(D3DVECTOR position, D3DVECTOR velocity = {0, 0, 0}) {
    ListenerParams l = default_listener();
    l.params.vPosition = position;
    l.params.vVelocity = velocity;
    return l;
}

// Maps one source in both modes. Measured from the listener it is about 100.1 away, past the max
// distance of 10, and mute_at_max brings its gain to 0; taken as head-relative it is 5 away and
// keeps full gain.
TEST(MapSource, HeadRelativePositionsAreNotMeasuredFromTheListener) {
    VoiceParams v = spatial_params({0, 0, 5});
    v.params3d.dwMode = DS3DMODE_HEADRELATIVE;
    v.params3d.flMaxDistance = 10;
    v.mute_at_max = true;
    // The listener stands 100 away: a normal source would be beyond its max distance.
    const ListenerParams far = listener_at({100, 0, 0});
    const SourceSettings s = map_source(v, far, 22050);
    EXPECT_TRUE(s.relative);
    // The z axis changes sign because DirectSound's coordinates are left-handed and OpenAL's
    // right-handed: 5 ahead is +5 in one and -5 in the other.
    EXPECT_EQ(s.position, (Vec3{0, 0, -5})) << "the listener's view, as given";
    EXPECT_EQ(s.gain, 1.0f) << "5 from the listener's head, inside max distance";
    EXPECT_FLOAT_EQ(source_distance(v.params3d, far.params), 5.0f);

    v.params3d.dwMode = DS3DMODE_NORMAL;
    EXPECT_EQ(map_source(v, far, 22050).gain, 0.0f) << "a normal source there is muted";
}

TEST(MapSource, HeadRelativeSourcesDoNotTakeTheListenersVelocity) {
    VoiceParams v = spatial_params({0, 0, 10});
    const ListenerParams moving = listener_at({0, 0, 0}, {0, 0, 50});  // towards +z at 50/s
    v.params3d.dwMode = DS3DMODE_HEADRELATIVE;
    EXPECT_EQ(doppler_shift(v.params3d, moving.params), 1.0f) << "it moves with the head";
    EXPECT_EQ(map_source(v, moving, 22050).pitch, 1.0f);
    v.params3d.dwMode = DS3DMODE_NORMAL;
    // The listener closes in at 50 units per second, so the shift is about 1 + 50 / 343.3, or
    // 1.15.
    EXPECT_GT(doppler_shift(v.params3d, moving.params), 1.1f) << "the listener approaches it";
}

TEST(MapSource, TheListenersRolloffReachesOpenAL) {
    // The factor must arrive unchanged, at both ends of DirectSound's range, 0 and 10, as well as
    // between them.
    for (float rolloff : {0.0f, 0.5f, 2.0f, 10.0f}) {
        ListenerParams l = default_listener();
        l.params.flRolloffFactor = rolloff;
        EXPECT_EQ(map_source(spatial_params({0, 0, 2}), l, 22050).rolloff, rolloff);
    }
}

// Rolloff other than 1, as heard: OpenAL's inverse clamped model at twice the min distance gives
// ref / (ref + rolloff * (d - ref)).
struct RolloffCase {
    float rolloff;
    // Worked from the formula: a rolloff of 0.5 gives 1 / 1.5, or -3.52 dB, a rolloff of 2 gives 1
    // / 3, or -9.54 dB, and 0 gives no loss.
    double expected_db;  // at 2 (min distance 1) against at 1
};

class RolloffHeard : public ::testing::TestWithParam<RolloffCase> {};

TEST_P(RolloffHeard, AtTwiceTheMinDistance) {
    // Each distance is rendered in a scene of its own, so nothing carries over from one
    // measurement to the other.
    const auto level = [&](float distance) {
        Scene scene;
        ListenerParams l = default_listener();
        l.params.flRolloffFactor = GetParam().rolloff;
        scene.renderer().set_listener(l);
        scene.add(spatial_params({0, 0, distance}));
        // These 30 ms are rendered but not measured, which keeps the start of the voice out of the
        // level.
        scene.advance(30);
        const size_t from = scene.advance(100);
        return to_db(total_rms(scene.out(), scene.channels(), {from, 0}));
    };
    // Taking the difference cancels the tone's own amplitude and the panning, both the same at
    // either distance, and leaves the rolloff alone.
    EXPECT_NEAR(level(2) - level(1), GetParam().expected_db, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Rolloffs, RolloffHeard,
                         ::testing::Values(RolloffCase{0.0f, 0.0}, RolloffCase{0.5f, -3.52},
                                           RolloffCase{2.0f, -9.54}),
                         [](const auto& info) {
                             return "Rolloff" + case_name::number(info.param.rolloff);
                         });

// Each velocity along the line of sight is held within half the speed of sound (343.3 units per
// second at distance factor 1); nothing moves the shift when it cannot be worked out.
struct DopplerCase {
    const char* name;
    D3DVECTOR source_velocity;
    D3DVECTOR listener_velocity;
    float doppler_factor;
    float distance_factor;
    // The pitch ratio: above 1 when the two close in on each other, below 1 when they part.
    float expected;
};

class DopplerLimits : public ::testing::TestWithParam<DopplerCase> {};

// The expected values follow (c + listener) / (c - source), with speeds counted as positive
// towards the other party and c the speed of sound. The source stands at +z, so it approaches with
// a negative z velocity and the listener with a positive one.
TEST_P(DopplerLimits, Shift) {
    const DopplerCase& c = GetParam();
    DS3DBUFFER source = spatial_params({0, 0, 10}).params3d;  // ahead of the listener
    source.vVelocity = c.source_velocity;
    DS3DLISTENER listener = default_listener().params;
    listener.vVelocity = c.listener_velocity;
    listener.flDopplerFactor = c.doppler_factor;
    listener.flDistanceFactor = c.distance_factor;
    EXPECT_NEAR(doppler_shift(source, listener), c.expected, 1e-4f);
}

constexpr float kC = kSpeedOfSound;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// With both at the limit the shift is 1.5 / 0.5 = 3. A Doppler factor of 2 turns 0.125 of the
// speed of sound into 0.25, giving 1 / 0.75; a distance factor of 2 turns 0.2 into 0.4, giving 1 /
// 0.6.
INSTANTIATE_TEST_SUITE_P(
    Branches, DopplerLimits,
    ::testing::Values(
        DopplerCase{
            "SourceApproachingWithinTheLimit", {0, 0, -0.25f * kC}, {0, 0, 0}, 1, 1, 1.0f / 0.75f},
        DopplerCase{
            "SourceApproachingFasterThanSoundHeldAtHalf", {0, 0, -3 * kC}, {0, 0, 0}, 1, 1, 2.0f},
        DopplerCase{"SourceRecedingFasterThanSoundHeldAtHalf",
                    {0, 0, 3 * kC},
                    {0, 0, 0},
                    1,
                    1,
                    1.0f / 1.5f},
        DopplerCase{
            "ListenerApproachingFasterThanSoundHeldAtHalf", {0, 0, 0}, {0, 0, 3 * kC}, 1, 1, 1.5f},
        DopplerCase{
            "ListenerRecedingFasterThanSoundHeldAtHalf", {0, 0, 0}, {0, 0, -3 * kC}, 1, 1, 0.5f},
        DopplerCase{"BothAtTheLimitTowardsEachOther", {0, 0, -kC}, {0, 0, kC}, 1, 1, 3.0f},
        DopplerCase{
            "FactorScalesTheVelocities", {0, 0, -0.125f * kC}, {0, 0, 0}, 2, 1, 1.0f / 0.75f},
        DopplerCase{"DistanceFactorScalesTheSpeedOfSound",
                    {0, 0, -0.2f * kC},
                    {0, 0, 0},
                    1,
                    2,
                    1.0f / 0.6f},
        DopplerCase{"ZeroFactorIsNoShift", {0, 0, -kC}, {0, 0, 0}, 0, 1, 1.0f},
        DopplerCase{"ZeroDistanceFactorIsNoShift", {0, 0, -kC}, {0, 0, 0}, 1, 0, 1.0f},
        DopplerCase{"NaNVelocityIsNoShift", {0, 0, kNaN}, {0, 0, 0}, 1, 1, 1.0f},
        DopplerCase{"SidewaysMotionIsNoShift", {50, 0, 0}, {0, 30, 0}, 1, 1, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// At zero distance there is no line of sight to project the velocity on, so the shift must be
// exactly 1 and not the result of a division by zero.
TEST(DopplerLimits, NoShiftAtTheListenersPosition) {
    DS3DBUFFER source = spatial_params({0, 0, 0}).params3d;
    source.vVelocity = {0, 0, -100};
    EXPECT_EQ(doppler_shift(source, default_listener().params), 1.0f);
}

}  // namespace
}  // namespace dsound::testing
