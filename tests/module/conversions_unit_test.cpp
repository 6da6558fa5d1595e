// The pure conversions: gain to hundredths of a decibel, and the speaker numbering both ways.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "engine/properties.h"
#include "positioning/environment.h"
#include "tests/case_name.h"

namespace {

// Checks the gain and speaker conversions as plain functions, with no provider or device set up.
// Tables of input and expected result feed the parameterized tests, one test per row, and separate
// tests take the edges: gains one float step inside the limits, and speaker values checked in a
// single direction.
struct GainCase {
    float gain;
    int32_t attenuation;
};

class GainToAttenuationCases : public ::testing::TestWithParam<GainCase> {};

TEST_P(GainToAttenuationCases, ThreeDecadesFromFullLevelToSilence) {
    EXPECT_EQ(GainToAttenuation(GetParam().gain), GetParam().attenuation) << GetParam().gain;
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, GainToAttenuationCases,
    ::testing::Values(GainCase{1.0f, 0}, GainCase{0.95f, -74}, GainCase{0.9f, -153},
                      GainCase{0.8f, -323}, GainCase{0.75f, -416}, GainCase{0.72f, -476},
                      GainCase{0.6f, -739}, GainCase{0.5f, -1003}, GainCase{0.01f, -6667},
                      GainCase{0.001f, -10000}, GainCase{0.0f, -10000}, GainCase{-0.5f, -10000},
                      GainCase{0.9999f, 0}, GainCase{2.0f, 0}, GainCase{127.0f, 0},
                      GainCase{std::numeric_limits<float>::quiet_NaN(), -10000}),
    [](const auto& info) { return "Gain" + case_name::number(info.param.gain); });

// Just inside the two limits the curve still applies, and rounds to an integer in range.
TEST(GainToAttenuationLimits, JustInsideTheLimits) {
    // The next float above 0.001 lies so close to the limit that either neighbouring integer is
    // accepted, but nothing below -10000.
    const int32_t low = GainToAttenuation(std::nextafter(0.001f, 1.0f));
    EXPECT_GE(low, -10000);
    EXPECT_LE(low, -9999);
    // The curve gives about -0.14 here, which must round to 0, not down to -1.
    EXPECT_EQ(GainToAttenuation(std::nextafter(0.9999f, 0.0f)), 0);
}

struct SpeakerCase {
    int32_t type;
    uint32_t config;
};

class SpeakerTypes : public ::testing::TestWithParam<SpeakerCase> {};

TEST_P(SpeakerTypes, TranslateBothWays) {
    const SpeakerCase& c = GetParam();
    EXPECT_EQ(SpeakerTypeToConfig(c.type), c.config);
    EXPECT_EQ(SpeakerConfigToType(c.config), c.type);
}

// Types 0 to 5 follow a fixed mapping; the others are the configuration plus 128, so 130 pairs
// with 2 and 136 with 8.
INSTANTIATE_TEST_SUITE_P(Conversions, SpeakerTypes,
                         ::testing::Values(SpeakerCase{0, 4}, SpeakerCase{1, 1}, SpeakerCase{2, 5},
                                           SpeakerCase{3, 3}, SpeakerCase{4, 6}, SpeakerCase{5, 7},
                                           SpeakerCase{130, 2}, SpeakerCase{128, 0},
                                           SpeakerCase{136, 8}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(SpeakerTypesOneWay, OthersPassThroughOffsetBy128) {
    // 6 - 128 is -122, which wraps to 0xFFFFFF86 as an unsigned word.
    EXPECT_EQ(SpeakerTypeToConfig(6), static_cast<uint32_t>(-122));
    EXPECT_EQ(SpeakerTypeToConfig(-1), static_cast<uint32_t>(-129));
    // The named configurations drop the speaker geometry in the upper bytes; others keep it.
    EXPECT_EQ(SpeakerConfigToType(0x00050004u), 0);
    // The low byte 2 has no type among 0 to 5, so 128 is added to the whole word, giving
    // 0x00050082.
    EXPECT_EQ(SpeakerConfigToType(0x00050002u), static_cast<int32_t>(0x00050002u + 128));
}

}  // namespace
