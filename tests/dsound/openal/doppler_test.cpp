// Pitch from motion: the Doppler formula with DirectSound's factors, neutral without motion,
// clamped beyond the speed of sound, and steady while the listener turns.
#include <gtest/gtest.h>

#include <cmath>

#include "measure.h"
#include "scene.h"

namespace dsound::testing {
namespace {

constexpr double kTone = 441.0;
constexpr double kC = 343.3;

struct Motion {
    const char* name;
    D3DVECTOR source_velocity;  // the source is 10 ahead of the listener
    D3DVECTOR listener_velocity;
    float doppler_factor;
    float distance_factor;
    double expected_shift;
};

class DopplerTest : public ::testing::TestWithParam<Motion> {};

TEST_P(DopplerTest, PitchFollowsTheFormula) {
    const Motion c = GetParam();
    Scene scene;
    ListenerParams l = default_listener();
    l.params.vVelocity = c.listener_velocity;
    l.params.flDopplerFactor = c.doppler_factor;
    l.params.flDistanceFactor = c.distance_factor;
    scene.renderer().set_listener(l);
    VoiceParams p = spatial_params({0, 0, 10});
    p.params3d.vVelocity = c.source_velocity;
    scene.add(p);
    scene.advance(20);
    const size_t from = scene.advance(600);
    const double measured = frequency(scene.out(), 2, 0, 44100, {from, 0});
    const double expected = kTone * c.expected_shift;
    EXPECT_NEAR(measured, expected, expected * 0.005) << c.name;
}

const float kV = static_cast<float>(kC / 10);  // a tenth of the speed of sound

INSTANTIATE_TEST_SUITE_P(
    Motions, DopplerTest,
    ::testing::Values(
        Motion{"still", {0, 0, 0}, {0, 0, 0}, 1, 1, 1.0},
        Motion{"source_approaches", {0, 0, -kV}, {0, 0, 0}, 1, 1, kC / (kC - kV)},
        Motion{"source_recedes", {0, 0, kV}, {0, 0, 0}, 1, 1, kC / (kC + kV)},
        Motion{"listener_approaches", {0, 0, 0}, {0, 0, kV}, 1, 1, (kC + kV) / kC},
        Motion{"both_same_velocity", {0, 0, kV}, {0, 0, kV}, 1, 1, (kC + kV) / (kC + kV)},
        Motion{"crossing", {kV, 0, 0}, {0, 0, 0}, 1, 1, 1.0},
        Motion{"doppler_factor_two", {0, 0, -kV}, {0, 0, 0}, 2, 1, kC / (kC - 2 * kV)},
        Motion{"doppler_factor_zero", {0, 0, -kV}, {0, 0, 0}, 0, 1, 1.0},
        // Two metres per unit: the speed of sound is half as many units per second.
        Motion{"distance_factor_two", {0, 0, -kV / 2}, {0, 0, 0}, 1, 2, kC / (kC - kV)},
        // Supersonic motion is held at half the speed of sound along the line of sight.
        Motion{"supersonic_source", {0, 0, -1000}, {0, 0, 0}, 1, 1, 2.0},
        Motion{"supersonic_listener_escape", {0, 0, 0}, {0, 0, -1000}, 1, 1, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Doppler, NoClicksWhileTheListenerSpins) {
    const VoiceParams p = spatial_params({2, 0, 0});
    Scene still;
    still.add(p);
    still.advance(500);
    const double reference = std::max(max_step(still.out(), 2, 0), max_step(still.out(), 2, 1));

    Scene spinning;
    spinning.add(p);
    ListenerParams l = default_listener();
    for (int step = 0; step < 50; ++step) {
        const double a = 2.0 * M_PI * step / 100.0;  // a turn a second, updated every 10 ms
        l.params.vOrientFront = {static_cast<float>(std::sin(a)), 0,
                                 static_cast<float>(std::cos(a))};
        spinning.renderer().set_listener(l);
        spinning.advance(10);
    }
    for (uint32_t ch = 0; ch < 2; ++ch) {
        EXPECT_LE(max_step(spinning.out(), 2, ch), reference * 1.05) << "channel " << ch;
    }
    EXPECT_NEAR(frequency(spinning.out(), 2, 1, 44100, {0, 11025}), kTone, kTone * 0.005);
}

}  // namespace
}  // namespace dsound::testing
