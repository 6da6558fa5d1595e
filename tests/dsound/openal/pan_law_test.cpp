// DirectSound's own laws where the layer applies them instead of OpenAL's: the cone's transition
// linear in decibels, and disabled 3D buffers played as 2D ones at pan 0. The pan law of 3D
// sources stays OpenAL Soft's; its figures are measured here (dsound/README.md lists them).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsound/openal/spatial_mapping.h"
#include "measure.h"
#include "scene.h"

namespace dsound::testing {
namespace {

constexpr double kTone = 0.5 / std::numbers::sqrt2;  // the default tone's own level

// Each channel's level in dB against the tone's own, after the gains have settled.
std::array<double, 2> channel_db(const VoiceParams& params) {
    Scene scene;
    scene.add(params);
    scene.advance(30);
    const size_t from = scene.advance(100);
    return {to_db(rms(scene.out(), 2, 0, {from, 0}) / kTone),
            to_db(rms(scene.out(), 2, 1, {from, 0}) / kTone)};
}

double total_db(const VoiceParams& params) {
    Scene scene;
    scene.add(params);
    scene.advance(30);
    const size_t from = scene.advance(100);
    return to_db(total_rms(scene.out(), 2, {from, 0}));
}

struct ConeCase {
    const char* name;
    double degrees;  // between the cone's orientation and the way to the listener
    DWORD mode;
    double expected_db;
};

class ConeTransition : public ::testing::TestWithParam<ConeCase> {};

// A 60 to 180 degree cone with -20 dB outside, the source 4 ahead facing at an angle.
TEST_P(ConeTransition, IsLinearInDecibelsAcrossTheAngle) {
    const ConeCase& c = GetParam();
    VoiceParams plain = spatial_params({0, 0, 4});
    plain.params3d.dwMode = c.mode;
    VoiceParams coned = plain;
    const double a = c.degrees * std::numbers::pi / 180.0;
    coned.params3d.dwInsideConeAngle = 60;
    coned.params3d.dwOutsideConeAngle = 180;
    coned.params3d.vConeOrientation = {static_cast<float>(std::sin(a)), 0.0f,
                                       static_cast<float>(-std::cos(a))};
    coned.params3d.lConeOutsideVolume = -2000;
    EXPECT_NEAR(total_db(coned) - total_db(plain), c.expected_db, 0.1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(SixtyToOneEighty, ConeTransition,
                         ::testing::Values(ConeCase{"facing", 0, DS3DMODE_NORMAL, 0.0},
                                           ConeCase{"inside_edge", 29.5, DS3DMODE_NORMAL, 0.0},
                                           ConeCase{"quarter_way", 45, DS3DMODE_NORMAL, -5.0},
                                           ConeCase{"half_way", 60, DS3DMODE_NORMAL, -10.0},
                                           ConeCase{"three_quarters", 75, DS3DMODE_NORMAL, -15.0},
                                           ConeCase{"outside_edge", 90, DS3DMODE_NORMAL, -20.0},
                                           ConeCase{"behind", 150, DS3DMODE_NORMAL, -20.0},
                                           ConeCase{"half_way_head_relative", 60,
                                                    DS3DMODE_HEADRELATIVE, -10.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConeGain, FollowsTheListenerAndNeedsAnOrientation) {
    DS3DBUFFER b = spatial_params({0, 0, 0}).params3d;
    b.dwInsideConeAngle = 0;
    b.dwOutsideConeAngle = 120;
    b.lConeOutsideVolume = -1200;
    b.vConeOrientation = {1, 0, 0};
    DS3DLISTENER l = default_listener().params;
    l.vPosition = {0, 0, 5};  // 90 degrees off the orientation: outside
    EXPECT_NEAR(20 * std::log10(cone_gain(b, l)), -12.0, 1e-4);
    l.vPosition = {5, 0, 5};  // 45 degrees: three quarters of the way in
    EXPECT_NEAR(20 * std::log10(cone_gain(b, l)), -9.0, 1e-3);
    b.vConeOrientation = {0, 0, 0};
    EXPECT_EQ(cone_gain(b, l), 1.0f);
    b.vConeOrientation = {1, 0, 0};
    l.vPosition = b.vPosition;  // at the source itself
    EXPECT_EQ(cone_gain(b, l), 1.0f);
    l.vPosition = {-5, 0, 0};
    b.lConeOutsideVolume = DSBVOLUME_MIN;
    EXPECT_EQ(cone_gain(b, l), 0.0f);
}

// DirectSound plays a disabled 3D buffer as a 2D buffer at pan 0: full level on both channels.
TEST(DisabledMode, SoundsAsATwoDimensionalBufferAtPanZero) {
    VoiceParams disabled = spatial_params({3, 0, 5});
    disabled.params3d.dwMode = DS3DMODE_DISABLE;
    disabled.volume = -600;
    VoiceParams flat;
    flat.frequency = 22050;
    flat.volume = -600;
    Scene a;
    a.add(disabled);
    a.advance(200);
    Scene b;
    b.add(flat);
    b.advance(200);
    EXPECT_EQ(a.out(), b.out());
    disabled.volume = 0;
    const auto levels = channel_db(disabled);
    EXPECT_NEAR(levels[0], 0.0, 0.05);
    EXPECT_NEAR(levels[1], 0.0, 0.05);
}

// Switching a playing buffer into and out of disabled mode changes how its blocks are coded:
// what was queued is fed again from the play cursor, nothing is lost or repeated.
TEST(DisabledMode, SwitchedWhilePlayingKeepsPlayingAtEachModesLevel) {
    Scene scene;
    VoiceParams p = spatial_params({0, 0, 1});
    Voice& voice = scene.add(p);
    scene.advance(100);
    const double ahead = rms(scene.out(), 2, 0, {1102, 3308});
    p.params3d.dwMode = DS3DMODE_DISABLE;
    voice.set_params(p);
    size_t from = scene.advance(100);
    EXPECT_NEAR(to_db(rms(scene.out(), 2, 0, {from + 441, 0}) / kTone), 0.0, 0.05);
    EXPECT_NEAR(to_db(rms(scene.out(), 2, 1, {from + 441, 0}) / kTone), 0.0, 0.05);
    p.params3d.dwMode = DS3DMODE_NORMAL;
    voice.set_params(p);
    from = scene.advance(100);
    EXPECT_NEAR(rms(scene.out(), 2, 0, {from + 441, 0}), ahead, ahead * 0.01);
    // 300 ms at 22050 Hz were played: the stream's play cursor says so, to within a block.
    const double played_frames = scene.stream(0).play_cursor() / 2.0;
    EXPECT_NEAR(played_frames, 0.3 * 22050, 512);
}

// OpenAL Soft's pan law for a 3D source 1 unit away (at min distance) round the listener, each
// channel against the tone's own level. Recorded for the README's table.
TEST(PanLaw, ThreeDimensionalSourcesAreOpenALSofts) {
    struct Case {
        double azimuth;  // degrees clockwise from ahead
        double left_db;
        double right_db;
    };
    constexpr double kSilent = -200;
    const Case cases[] = {
        {0, -4.48, -4.48},    {30, -13.37, -0.70},  {60, kSilent, 0.02}, {90, kSilent, 0.02},
        {120, -34.34, -1.04}, {150, -15.52, -3.50}, {180, -7.85, -7.85},
    };
    for (const Case& c : cases) {
        const double a = c.azimuth * std::numbers::pi / 180.0;
        const auto levels = channel_db(spatial_params(
            {static_cast<float>(std::sin(a)), 0.0f, static_cast<float>(std::cos(a))}));
        RecordProperty("azimuth" + std::to_string(int(c.azimuth)),
                       std::to_string(levels[0]) + " " + std::to_string(levels[1]));
        for (int ch = 0; ch < 2; ++ch) {
            const double expected = ch == 0 ? c.left_db : c.right_db;
            if (expected == kSilent) {
                EXPECT_LT(levels[ch], -150.0) << c.azimuth << " channel " << ch;
            } else {
                EXPECT_NEAR(levels[ch], expected, 0.1) << c.azimuth << " channel " << ch;
            }
        }
    }
}

}  // namespace
}  // namespace dsound::testing
