// Listener-wide factors and the speaker configuration, both ways through the translation.
#include <cstdio>
#include <string>

#include "tests/module/fixture.h"

namespace ztest {
namespace {

// Drives the speaker and listener-factor entries of a provider and checks them against what
// DirectSound itself records and holds. The fixture starts with the software provider active,
// while the hardware provider stays inactive unless a test activates it. Setters are judged by the
// recorded calls and by reading the device directly; getters are judged by values placed in the
// device behind the provider's back. The inactive cases differ: speaker operations still work
// after a deactivation, factor operations do not.
class Environment : public ActiveSoftwareTest {
protected:
    // Asks DirectSound directly, so a setter is not confirmed merely by the provider's own getter.
    DWORD device_speakers() {
        // A filler that matches no expected configuration, so a read that stores nothing fails the
        // comparison.
        DWORD word = 0xDEADBEEF;
        device()->direct_sound()->GetSpeakerConfig(&word);
        return word;
    }
};

struct SpeakerSet {
    int32_t type;
    const char* sent;  // as the device records it
};

class SpeakerTypeSet : public Environment, public ::testing::WithParamInterface<SpeakerSet> {};

// Exactly one call may reach the device, and its argument must match as recorded text, in
// hexadecimal without leading zeros.
TEST_P(SpeakerTypeSet, TranslatedForDirectSound) {
    const SpeakerSet& c = GetParam();
    const auto calls = calls_during([&] { sw.Z3D_set_3D_speaker_type(c.type); });
    ASSERT_EQ(calls.size(), 1u) << describe(calls);
    EXPECT_EQ(calls[0].object, device()->direct_sound());
    EXPECT_EQ(calls[0].method, "SetSpeakerConfig");
    EXPECT_EQ(calls[0].args, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Types, SpeakerTypeSet,
                         ::testing::Values(SpeakerSet{0, "0x4"}, SpeakerSet{1, "0x1"},
                                           SpeakerSet{2, "0x5"}, SpeakerSet{3, "0x3"},
                                           SpeakerSet{4, "0x6"}, SpeakerSet{5, "0x7"},
                                           // other values pass a DirectSound value through
                                           SpeakerSet{128, "0x0"}, SpeakerSet{130, "0x2"},
                                           SpeakerSet{6, "0xFFFFFF86"},    // -122
                                           SpeakerSet{-1, "0xFFFFFF7F"},   // -129
                                           SpeakerSet{-128, "0xFFFFFF00"}  // -256
                                           ),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so -128
                             // becomes Minus128.
                             const int32_t t = info.param.type;
                             return (t < 0 ? "Minus" + std::to_string(-t) : std::to_string(t));
                         });

TEST_F(Environment, NamedConfigurationsReachTheDevice) {
    const struct {
        int32_t type;
        DWORD word;
    } cases[] = {{0, DSSPEAKER_STEREO}, {1, DSSPEAKER_HEADPHONE},  {2, DSSPEAKER_SURROUND},
                 {3, DSSPEAKER_QUAD},   {4, DSSPEAKER_5POINT1},    {5, DSSPEAKER_7POINT1},
                 {130, DSSPEAKER_MONO}, {128, DSSPEAKER_DIRECTOUT}};
    // The cases share one device without a reset; each setting replaces the one before, and no two
    // neighbouring cases expect the same word.
    for (const auto& c : cases) {
        sw.Z3D_set_3D_speaker_type(c.type);
        EXPECT_EQ(device_speakers(), c.word) << "type " << c.type;
        EXPECT_EQ(sw.Z3D_3D_speaker_type(), c.type) << "round trip of type " << c.type;
    }
}

struct SpeakerGet {
    DWORD word;  // what the device holds
    int32_t type;
};

class SpeakerTypeGet : public Environment, public ::testing::WithParamInterface<SpeakerGet> {};

// The word is written to the device without the provider's knowledge, so a getter answering from a
// remembered type would fail.
TEST_P(SpeakerTypeGet, TranslatedFromTheLowByte) {
    const SpeakerGet& c = GetParam();
    ASSERT_EQ(device()->direct_sound()->SetSpeakerConfig(c.word), DS_OK);
    EXPECT_EQ(sw.Z3D_3D_speaker_type(), c.type);
}

// Only the low byte selects a named type: 0x000A0004 ends in 4 and yields 0. With no named type
// for the low byte, 0x80 is added to the whole word, so 0x00140000 becomes 0x00140080.
INSTANTIATE_TEST_SUITE_P(
    Words, SpeakerTypeGet,
    ::testing::Values(SpeakerGet{DSSPEAKER_STEREO, 0}, SpeakerGet{DSSPEAKER_HEADPHONE, 1},
                      SpeakerGet{DSSPEAKER_SURROUND, 2}, SpeakerGet{DSSPEAKER_QUAD, 3},
                      SpeakerGet{DSSPEAKER_5POINT1, 4}, SpeakerGet{DSSPEAKER_7POINT1, 5},
                      SpeakerGet{DSSPEAKER_MONO, 130}, SpeakerGet{DSSPEAKER_DIRECTOUT, 128},
                      // a geometry in the upper bytes: dropped for the named ones, kept otherwise
                      SpeakerGet{0x000A0004u, 0}, SpeakerGet{0x00050005u, 2},
                      SpeakerGet{0x00050002u, 0x00050082}, SpeakerGet{0x00140000u, 0x00140080}),
    [](const auto& info) {
        // "Word", eight hexadecimal digits and the terminator take 13 of the 16 characters.
        char name[16];
        std::snprintf(name, sizeof name, "Word%08X", static_cast<unsigned>(info.param.word));
        return std::string(name);
    });

TEST_F(Environment, SpeakerOperationsBeforeTheFirstActivationLeaveDirectSoundAlone) {
    // The hardware provider has never been activated: it holds no DirectSound object.
    start_recording();
    // Type 3 would turn the device to quad if it got through, which the stereo check at the end
    // would show.
    hw.Z3D_set_3D_speaker_type(3);
    (void)hw.Z3D_3D_speaker_type();
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(device_speakers(), DSSPEAKER_STEREO);
}

// Deactivation ends the voices and the listener's use, but both speaker directions must still
// reach the device, unlike on a provider that was never activated.
TEST_F(Environment, SpeakerOperationsGoOnAfterDeactivation) {
    ASSERT_EQ(deactivate(sw), kResultDone);
    sw.Z3D_set_3D_speaker_type(3);
    EXPECT_EQ(device_speakers(), DSSPEAKER_QUAD);
    // Changing the device from outside shows that the getter also reads it live after
    // deactivation, instead of returning the 3 set above.
    ASSERT_EQ(device()->direct_sound()->SetSpeakerConfig(DSSPEAKER_5POINT1), DS_OK);
    EXPECT_EQ(sw.Z3D_3D_speaker_type(), 4);
}

// One listener factor: its setter, its getter and the listener's own getter.
struct FactorCase {
    const char* name;
    void (*Provider::*set)(float);
    float (*Provider::*get)();
    // Called on the listener object itself, which gives a reading independent of the provider's
    // getter.
    HRESULT (IDirectSound3DListener::*read)(D3DVALUE*);
    const char* method;
};

class Factor : public Environment, public ::testing::WithParamInterface<FactorCase> {};

TEST_P(Factor, PassesToTheListenerUnchanged) {
    const FactorCase& c = GetParam();
    // 2.5 and 0.75 are exact in binary, so the recorded text and the equality checks need no
    // tolerance.
    const auto calls = calls_during([&] { (sw.*c.set)(2.5f); });
    ASSERT_EQ(calls.size(), 1u) << describe(calls);
    EXPECT_EQ(calls[0].object, listener());
    EXPECT_EQ(calls[0].method, c.method);
    // IMMEDIATE means that the setting takes effect at once and waits for no later commit of
    // deferred settings.
    EXPECT_EQ(calls[0].args, "2.5, IMMEDIATE");
    D3DVALUE held = 0;
    (listener()->*c.read)(&held);
    EXPECT_EQ(held, 2.5f);
    EXPECT_EQ((sw.*c.get)(), 2.5f);
    (sw.*c.set)(0.75f);
    // A second, different value rules out a getter that keeps returning the first.
    EXPECT_EQ((sw.*c.get)(), 0.75f);
}

// Covers both ways of being inactive: deactivated after use, and never activated. Getters answer
// 1.0 and setters send nothing in either state.
TEST_P(Factor, OneWhileInactiveAndASettingThenIsLost) {
    const FactorCase& c = GetParam();
    ASSERT_EQ(deactivate(sw), kResultDone);
    EXPECT_EQ((sw.*c.get)(), 1.0f);
    EXPECT_EQ((hw.*c.get)(), 1.0f) << "never activated";
    start_recording();
    (sw.*c.set)(3.0f);
    (hw.*c.set)(3.0f);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    stop_recording();
    EXPECT_EQ((sw.*c.get)(), 1.0f);

    // A value remembered while inactive could surface only now, when there is a listener to send
    // it to.
    activate_ok(sw);
    D3DVALUE held = 0;
    (listener()->*c.read)(&held);
    // Compared with the listener's own reading, so the test assumes no particular starting value.
    EXPECT_EQ((sw.*c.get)(), held) << "whatever the new listener holds";
    EXPECT_NE((sw.*c.get)(), 3.0f) << "the factor set while inactive was kept";
}

INSTANTIATE_TEST_SUITE_P(
    Factors, Factor,
    ::testing::Values(FactorCase{"Rolloff", &Provider::Z3D_set_3D_rolloff_factor,
                                 &Provider::Z3D_3D_rolloff_factor,
                                 &IDirectSound3DListener::GetRolloffFactor, "SetRolloffFactor"},
                      FactorCase{"Doppler", &Provider::Z3D_set_3D_doppler_factor,
                                 &Provider::Z3D_3D_doppler_factor,
                                 &IDirectSound3DListener::GetDopplerFactor, "SetDopplerFactor"},
                      FactorCase{"Distance", &Provider::Z3D_set_3D_distance_factor,
                                 &Provider::Z3D_3D_distance_factor,
                                 &IDirectSound3DListener::GetDistanceFactor, "SetDistanceFactor"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Environment, EachProviderUsesItsOwnListener) {
    activate_ok(hw);
    // Set while both providers are active, so a shared listener or a deactivation that releases
    // the wrong one would show in the last check.
    sw.Z3D_set_3D_rolloff_factor(2.0f);
    ASSERT_EQ(deactivate(hw), kResultDone);
    // This 1.0 is the inactive answer and says nothing about what the hardware listener held.
    EXPECT_EQ(hw.Z3D_3D_rolloff_factor(), 1.0f);
    EXPECT_EQ(sw.Z3D_3D_rolloff_factor(), 2.0f) << "the software listener is still held";
}

}  // namespace
}  // namespace ztest
