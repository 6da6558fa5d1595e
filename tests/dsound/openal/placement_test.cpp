// Where a source is heard: channels, speaker layouts, handedness, modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "measure.h"
#include "scene.h"

namespace dsound::testing {
namespace {

// One parameterised case: a source position in world coordinates, the listener's orientation, and
// the index of the output channel that must dominate in that speaker layout.
struct Placement {
    const char* name;
    DWORD speakers;
    D3DVECTOR position;
    D3DVECTOR front;  // listener orientation
    D3DVECTOR top;
    uint32_t loudest;  // output channel
};

class PlacementTest : public ::testing::TestWithParam<Placement> {};

// Every channel's level for one source placed as the case says, after the panning settles.
std::vector<double> channel_levels(const Placement& c) {
    // A fresh scene for each case, so no panning state carries over. The listener is oriented
    // before the source is added, so the source starts with its final direction.
    Scene scene(c.speakers);
    ListenerParams l = default_listener();
    l.params.vOrientFront = c.front;
    l.params.vOrientTop = c.top;
    scene.renderer().set_listener(l);
    scene.add(spatial_params(c.position));
    scene.advance(50);
    // The value returned by this advance becomes the first frame of the window, which runs to the
    // end, so the 50 ms of settling before it are not measured.
    const size_t from = scene.advance(200);
    std::vector<double> levels;
    for (uint32_t ch = 0; ch < scene.channels(); ++ch) {
        levels.push_back(rms(scene.out(), scene.channels(), ch, {from, 0}));
    }
    return levels;
}

TEST_P(PlacementTest, MostlyIntoTheSpeakerAtThatAngle) {
    const Placement& c = GetParam();
    const std::vector<double> levels = channel_levels(c);
    // Stops here if the layout opened with too few channels, before loudest is used as an index.
    ASSERT_LT(c.loudest, levels.size());
    double energy = 0.0;
    for (double v : levels)
        energy += v * v;
    for (size_t ch = 0; ch < levels.size(); ++ch) {
        RecordProperty("ch" + std::to_string(ch), std::to_string(levels[ch]));
        if (ch == c.loudest) continue;
        // A factor of 1.4 is about 3 dB, or twice the power of any other single channel.
        EXPECT_GT(levels[c.loudest], levels[ch] * 1.4) << c.name << " channel " << ch;
    }
    // The pairwise test alone would accept a smeared source: a level of 1.0 beside five channels
    // at 0.7 passes it, yet holds only 1 / 3.45 = 29 % of the energy and fails here.
    EXPECT_GT(levels[c.loudest] * levels[c.loudest], 0.4 * energy) << c.name;
}

constexpr D3DVECTOR kAhead{0.0f, 0.0f, 1.0f};
constexpr D3DVECTOR kUp{0.0f, 1.0f, 0.0f};
// Sine and cosine of 30 degrees, about 0.5 and 0.87: {kS, 0, kC} lies 30 degrees to the right of
// ahead, {-kS, 0, kC} as far to the left.
const float kS = std::sin(0.5236f);  // 30 degrees
const float kC = std::cos(0.5236f);

// Positions are directions in the x-z plane except in the two quad cases with a raised source:
// (0.94, -0.34) is about 110 degrees from ahead and (0.5, -0.87) about 150. The rear pair is
// expected at channels 4 and 5 in 5.1, while 7.1 has its back pair there and its sides at 6 and 7.
// The lambda's names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PlacementTest,
    ::testing::Values(
        // Stereo: left-handed x is to the right.
        Placement{"stereo_right", DSSPEAKER_STEREO, {2, 0, 0}, kAhead, kUp, 1},
        Placement{"stereo_left", DSSPEAKER_STEREO, {-2, 0, 0}, kAhead, kUp, 0},
        // Turned to face +x, the world's +z lies on the listener's left.
        Placement{"stereo_turned", DSSPEAKER_STEREO, {0, 0, 2}, {1, 0, 0}, kUp, 0},
        // Facing up, a source above is ahead; facing down, it is behind. A flipped y would swap
        // front and rear.
        Placement{"quad_up_ahead", DSSPEAKER_QUAD, {-1, 2, 0}, {0, 1, 0}, {0, 0, -1}, 0},
        Placement{"quad_down_behind", DSSPEAKER_QUAD, {-1, 2, 0}, {0, -1, 0}, {0, 0, 1}, 2},
        Placement{"quad_front_left", DSSPEAKER_QUAD, {-1, 0, 1}, kAhead, kUp, 0},
        Placement{"quad_front_right", DSSPEAKER_QUAD, {1, 0, 1}, kAhead, kUp, 1},
        Placement{"quad_back_left", DSSPEAKER_QUAD, {-1, 0, -1}, kAhead, kUp, 2},
        Placement{"quad_back_right", DSSPEAKER_QUAD, {1, 0, -1}, kAhead, kUp, 3},
        Placement{"surround_rear_left", DSSPEAKER_SURROUND, {-0.94f, 0, -0.34f}, kAhead, kUp, 4},
        Placement{"5point1_front_left", DSSPEAKER_5POINT1, {-kS, 0, kC}, kAhead, kUp, 0},
        Placement{"5point1_rear_left", DSSPEAKER_5POINT1, {-0.94f, 0, -0.34f}, kAhead, kUp, 4},
        Placement{"5point1_rear_right", DSSPEAKER_5POINT1, {0.94f, 0, -0.34f}, kAhead, kUp, 5},
        Placement{"7point1_front_right", DSSPEAKER_7POINT1, {kS, 0, kC}, kAhead, kUp, 1},
        Placement{"7point1_back_left", DSSPEAKER_7POINT1, {-0.5f, 0, -0.87f}, kAhead, kUp, 4},
        Placement{"7point1_back_right", DSSPEAKER_7POINT1, {0.5f, 0, -0.87f}, kAhead, kUp, 5},
        Placement{"7point1_side_left", DSSPEAKER_7POINT1, {-1, 0, 0}, kAhead, kUp, 6},
        Placement{"7point1_side_right", DSSPEAKER_7POINT1, {1, 0, 0}, kAhead, kUp, 7}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dsound::testing

namespace dsound::testing {
namespace {

// Returns the whole render from frame 0, settling included; callers skip the start with a window
// where it matters.
std::vector<float> render_one(DWORD speakers, const ListenerParams& listener,
                              const VoiceParams& params, uint32_t ms = 200) {
    Scene scene(speakers);
    scene.renderer().set_listener(listener);
    scene.add(params);
    scene.advance(ms);
    return scene.out();
}

// The same source is rendered for headphones and for stereo speakers. The headphone render must
// favour the near ear, keep the far ear audible and differ from plain stereo panning, which shows
// that the speaker setting selects another path.
TEST(Headphones, EarsDifferForASourceAtTheSide) {
    const VoiceParams right = spatial_params({2, 0, 0});
    const std::vector<float> hrtf = render_one(DSSPEAKER_HEADPHONE, default_listener(), right);
    const std::vector<float> speakers = render_one(DSSPEAKER_STEREO, default_listener(), right);
    // Skips the first 50 ms at 44100 Hz.
    const Window w{2205, 0};
    const double left_ear = rms(hrtf, 2, 0, w);
    const double right_ear = rms(hrtf, 2, 1, w);
    EXPECT_GT(right_ear, 1.4 * left_ear);
    EXPECT_GT(left_ear, 0.0);  // the far ear still hears it, filtered
    EXPECT_NE(hrtf, speakers);
}

// A source fully to one side must still be heard when there is only one channel to carry it.
TEST(Mono, OneChannelCarriesEverything) {
    Scene scene(DSSPEAKER_MONO);
    scene.add(spatial_params({2, 0, 0}));
    scene.advance(100);
    ASSERT_EQ(scene.channels(), 1u);
    EXPECT_GT(rms(scene.out(), 1, 0, {441, 0}), 0.05);
}

// Moving and turning the listener must not change a single sample. Taken as a world position, the
// source would be at (-98, 0, -50) from the moved listener, far off and on the left, because
// facing -x puts +z on the right.
TEST(Modes, HeadRelativeFollowsTheListener) {
    VoiceParams p = spatial_params({2, 0, 0});
    p.params3d.dwMode = DS3DMODE_HEADRELATIVE;
    ListenerParams moved = default_listener();
    moved.params.vPosition = {100, 0, 50};
    moved.params.vOrientFront = {-1, 0, 0};
    const std::vector<float> at_origin = render_one(DSSPEAKER_STEREO, default_listener(), p);
    const std::vector<float> elsewhere = render_one(DSSPEAKER_STEREO, moved, p);
    EXPECT_EQ(at_origin, elsewhere);
    EXPECT_GT(rms(at_origin, 2, 1), 1.4 * rms(at_origin, 2, 0));
}

// Position must have no effect in this mode: 50 units to the right renders exactly as at the
// listener, with equal channels. The 0.1 floor rules out a source that is centred but still faded
// by distance.
TEST(Modes, DisabledPlaysAtTheListener) {
    VoiceParams far_right = spatial_params({50, 0, 0});
    far_right.params3d.dwMode = DS3DMODE_DISABLE;
    VoiceParams at_listener = spatial_params({0, 0, 0});
    at_listener.params3d.dwMode = DS3DMODE_DISABLE;
    const std::vector<float> a = render_one(DSSPEAKER_STEREO, default_listener(), far_right);
    const std::vector<float> b = render_one(DSSPEAKER_STEREO, default_listener(), at_listener);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(rms(a, 2, 0), rms(a, 2, 1), 1e-6);
    EXPECT_GT(rms(a, 2, 0), 0.1);
}

}  // namespace
}  // namespace dsound::testing
