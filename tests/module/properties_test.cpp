// Sample playback properties: the gain conversion as DirectSound receives it, cone, distances,
// rate, offset, loop count and block, and the free-voice rules.
#include <cstring>
#include <string>

#include "tests/case_name.h"
#include "tests/module/fixture.h"

namespace ztest {
namespace {

// Sets playback properties on one voice of the software provider and checks two sides of them: the
// DirectSound calls a setter makes and the value its getter gives back. Gains and the playback
// rate go to the buffer at once, cone and distances are sent deferred and then committed through
// the listener, and offset, loop count and loop block are only stored until a refill reads them. A
// voice without a buffer stores values and sends nothing, and a free voice ignores its setters.
// Where calls are recorded, recording begins after the setup, so the setup's own calls are not
// counted.
class Properties : public OneVoiceTest {};

struct GainCase {
    float volume, obstruction, occlusion, exclusion;
    LONG sent;
};

class Gain : public Properties, public ::testing::WithParamInterface<GainCase> {};

// The three attenuations are set before recording begins, so the one call seen is the volume
// setter's own and already carries all four factors. The getters must return exactly what was set,
// even 2 or -1: only the value sent is limited to the range, not the stored one.
TEST_P(Gain, ReachesTheBufferInHundredthsOfADecibel) {
    const GainCase& c = GetParam();
    IDirectSoundBuffer* b = buffer(sw, s_);
    sw.Z3D_set_3D_sample_obstruction(s_, c.obstruction);
    sw.Z3D_set_3D_sample_occlusion(s_, c.occlusion);
    sw.Z3D_set_3D_sample_exclusion(s_, c.exclusion);
    const auto calls = calls_during([&] { sw.Z3D_set_3D_sample_volume(s_, c.volume); });
    EXPECT_EQ(buffer_volume(sw, s_), c.sent);
    const auto volumes = calls_named(calls, "SetVolume", b);
    ASSERT_EQ(volumes.size(), 1u) << "one SetVolume on the secondary buffer\n" << describe(calls);
    EXPECT_EQ(volumes[0].args, std::to_string(c.sent));
    // With the check above, this rules out any further call, such as a commit: the gain is not
    // deferred.
    EXPECT_EQ(calls.size(), 1u) << describe(calls);
    EXPECT_EQ(sw.Z3D_3D_sample_volume(s_), c.volume);
    EXPECT_EQ(sw.Z3D_3D_sample_obstruction(s_), c.obstruction);
    EXPECT_EQ(sw.Z3D_3D_sample_occlusion(s_), c.occlusion);
    EXPECT_EQ(sw.Z3D_3D_sample_exclusion(s_), c.exclusion);
}

// Several routes to one gain must send one value: 0.75 as the volume, 1 with any single factor at
// 0.25, and 0.5 with an obstruction of -0.5 (0.5 * 1.5) all send -416. All four factors together,
// 0.9 * 0.8 * 0.9 * 0.9 = 0.5832, send -781. An exclusion of 1.5 makes the gain -0.5, which has no
// logarithm and must end at -10000.
INSTANTIATE_TEST_SUITE_P(
    Values, Gain,
    ::testing::Values(GainCase{1.0f, 0, 0, 0, 0}, GainCase{0.75f, 0, 0, 0, -416},
                      GainCase{0.95f, 0, 0, 0, -74}, GainCase{0.9f, 0, 0, 0, -153},
                      GainCase{0.8f, 0, 0, 0, -323}, GainCase{0.6f, 0, 0, 0, -739},
                      GainCase{0.5f, 0, 0, 0, -1003}, GainCase{0.1f, 0, 0, 0, -3333},
                      GainCase{0.01f, 0, 0, 0, -6667}, GainCase{0.0011f, 0, 0, 0, -9862},
                      GainCase{0.9f, 0.2f, 0, 0, -476}, GainCase{1.0f, 0.25f, 0, 0, -416},
                      GainCase{1.0f, 0, 0.25f, 0, -416}, GainCase{1.0f, 0, 0, 0.25f, -416},
                      GainCase{0.9f, 0.2f, 0.1f, 0.1f, -781},
                      // at the two ends
                      GainCase{0.001f, 0, 0, 0, -10000}, GainCase{0.0005f, 0, 0, 0, -10000},
                      GainCase{0.9999f, 0, 0, 0, 0}, GainCase{0.9998f, 0, 0, 0, 0},
                      GainCase{2.0f, 0, 0, 0, 0}, GainCase{-1.0f, 0, 0, 0, -10000},
                      GainCase{0.0f, 0, 0, 0, -10000}, GainCase{0.7f, 1.0f, 0, 0, -10000},
                      GainCase{1.0f, 0, 0, 1.5f, -10000},
                      // a negative factor raises the gain
                      GainCase{0.5f, -0.5f, 0, 0, -416}),
    [](const auto& info) {
        // GoogleTest needs a different name for each case. Factors of 0 are left out, and the
        // factor's own name keeps the three cases with a single 0.25 apart.
        const GainCase& c = info.param;
        std::string name = "Volume" + case_name::number(c.volume);
        if (c.obstruction != 0) name += "_Obstruction" + case_name::number(c.obstruction);
        if (c.occlusion != 0) name += "_Occlusion" + case_name::number(c.occlusion);
        if (c.exclusion != 0) name += "_Exclusion" + case_name::number(c.exclusion);
        return name;
    });

// Changing one factor sends the whole product again: 0.72, then 0.648, then 0.5832. A setter that
// sent only its own factor would give -323 after the obstruction, not -476.
TEST_F(Properties, EachAttenuationSetterSendsTheCombinedGain) {
    IDirectSoundBuffer* b = buffer(sw, s_);
    sw.Z3D_set_3D_sample_volume(s_, 0.9f);
    start_recording();
    sw.Z3D_set_3D_sample_obstruction(s_, 0.2f);
    sw.Z3D_set_3D_sample_occlusion(s_, 0.1f);
    sw.Z3D_set_3D_sample_exclusion(s_, 0.1f);
    const auto volumes = calls_named(recorded(), "SetVolume", b);
    ASSERT_EQ(volumes.size(), 3u) << describe(recorded());
    EXPECT_EQ(volumes[0].args, "-476");
    EXPECT_EQ(volumes[2].args, "-781");
}

// The floats are what the client passes. angles holds both angles as the call record prints them,
// in whole degrees, and outside is the outer volume in hundredths of a decibel.
struct ConeCase {
    float inner, outer, outer_volume;
    const char* angles;  // as sent
    LONG outside;
};

class Cone : public Properties, public ::testing::WithParamInterface<ConeCase> {};

// Both settings are deferred so that they take effect together, and the commit must come last or
// they would stay pending. The commit is a method of the listener, not of the buffer. The getter
// returns the client's floats unrounded: 44.5 comes back although 44 was sent.
TEST_P(Cone, AnglesRoundedAndOutsideVolumeConvertedThenCommitted) {
    const ConeCase& c = GetParam();
    IDirectSound3DBuffer* b3 = buffer3d(sw, s_);
    const auto calls =
        calls_during([&] { sw.Z3D_set_3D_sample_cone(s_, c.inner, c.outer, c.outer_volume); });
    ASSERT_EQ(calls.size(), 3u) << describe(calls);
    EXPECT_EQ(calls[0].object, b3);
    EXPECT_EQ(calls[0].method, "SetConeAngles");
    EXPECT_EQ(calls[0].args, std::string(c.angles) + ", DEFERRED");
    EXPECT_EQ(calls[1].object, b3);
    EXPECT_EQ(calls[1].method, "SetConeOutsideVolume");
    EXPECT_EQ(calls[1].args, std::to_string(c.outside) + ", DEFERRED");
    EXPECT_EQ(calls[2].object, listener());
    EXPECT_EQ(calls[2].method, "CommitDeferredSettings");
    float inner = 0, outer = 0, outer_volume = 0;
    sw.Z3D_3D_sample_cone(s_, &inner, &outer, &outer_volume);
    EXPECT_EQ(inner, c.inner);
    EXPECT_EQ(outer, c.outer);
    EXPECT_EQ(outer_volume, c.outer_volume);
}

// Halves go to the even neighbour: 44.5 is sent as 44 and 45.5 as 46. The outer volume is
// converted like a gain, so 127 is held at 0 and 0.001 sends -10000.
INSTANTIATE_TEST_SUITE_P(Values, Cone,
                         ::testing::Values(ConeCase{90.0f, 180.0f, 0.8f, "90, 180", -323},
                                           ConeCase{44.5f, 45.5f, 1.0f, "44, 46", 0},
                                           ConeCase{360.0f, 360.0f, 127.0f, "360, 360", 0},
                                           ConeCase{0.4f, 359.6f, 0.001f, "0, 360", -10000},
                                           ConeCase{10.0f, 20.0f, 0.5f, "10, 20", -1003}),
                         [](const auto& info) {
                             const ConeCase& c = info.param;
                             return "Inner" + case_name::number(c.inner) + "_Outer" +
                                    case_name::number(c.outer) + "_Volume" +
                                    case_name::number(c.outer_volume);
                         });

// Reads the settings back from the buffer, not from the voice. Deferred settings are not in effect
// before the commit, so a cone setter without one would fail here.
TEST_F(Properties, ConeReachesTheBufferAfterTheCommit) {
    sw.Z3D_set_3D_sample_cone(s_, 90.0f, 180.0f, 0.8f);
    const DS3DBUFFER p = buffer_params(sw, s_);
    EXPECT_EQ(p.dwInsideConeAngle, 90u);
    EXPECT_EQ(p.dwOutsideConeAngle, 180u);
    EXPECT_EQ(p.lConeOutsideVolume, -323);
}

// Volume and obstruction make a gain of 0.25, yet the cone sends 0.8 alone, -323. With the gain
// multiplied in, it would be 0.2, or -2330.
TEST_F(Properties, ConeOutsideVolumeIgnoresTheOtherGains) {
    sw.Z3D_set_3D_sample_volume(s_, 0.5f);
    sw.Z3D_set_3D_sample_obstruction(s_, 0.5f);
    sw.Z3D_set_3D_sample_cone(s_, 90.0f, 180.0f, 0.8f);
    EXPECT_EQ(buffer_params(sw, s_).lConeOutsideVolume, -323);
}

// The maximum comes first in the setter, in the getter and in the calls, which is easy to swap by
// mistake. As with the cone, nothing takes effect until the listener commits both.
TEST_F(Properties, DistancesAreDeferredThenCommitted) {
    IDirectSound3DBuffer* b3 = buffer3d(sw, s_);
    const auto calls = calls_during([&] { sw.Z3D_set_3D_sample_distances(s_, 50.0f, 2.5f); });
    ASSERT_EQ(calls.size(), 3u) << describe(calls);
    EXPECT_EQ(calls[0].object, b3);
    EXPECT_EQ(calls[0].method, "SetMaxDistance");
    EXPECT_EQ(calls[0].args, "50, DEFERRED");
    EXPECT_EQ(calls[1].method, "SetMinDistance");
    EXPECT_EQ(calls[1].args, "2.5, DEFERRED");
    EXPECT_EQ(calls[2].object, listener());
    EXPECT_EQ(calls[2].method, "CommitDeferredSettings");
    const DS3DBUFFER p = buffer_params(sw, s_);
    EXPECT_EQ(p.flMaxDistance, 50.0f);
    EXPECT_EQ(p.flMinDistance, 2.5f);
    float max = 0, min = 0;
    sw.Z3D_3D_sample_distances(s_, &max, &min);
    EXPECT_EQ(max, 50.0f);
    EXPECT_EQ(min, 2.5f);
    // Nothing checks that the minimum lies below the maximum.
    sw.Z3D_set_3D_sample_distances(s_, 1.0f, 10.0f);
    sw.Z3D_3D_sample_distances(s_, &max, &min);
    EXPECT_EQ(max, 1.0f);
    EXPECT_EQ(min, 10.0f);
    // Each out-pointer may be null.
    max = -1;
    // max was set to -1 just before, so the 1 checked next can only have been written by this
    // call.
    sw.Z3D_3D_sample_distances(s_, &max, nullptr);
    EXPECT_EQ(max, 1.0f);
    min = -1;
    sw.Z3D_3D_sample_distances(s_, nullptr, &min);
    EXPECT_EQ(min, 10.0f);
    float inner = -1;
    sw.Z3D_3D_sample_cone(s_, &inner, nullptr, nullptr);
    // This test sets no cone, so 360 is the inner angle the voice already had: a full circle,
    // inside which direction does not change the volume.
    EXPECT_EQ(inner, 360.0f);
}

TEST_F(Properties, AVoiceWithoutBufferOnlyStores) {
    // An 8-bit format whose buffer cannot be made leaves the voice without one.
    const auto data = pcm_bytes(500);
    // Eight bits differ from the 16-bit format a voice is allocated with, so this load needs a new
    // buffer, and that one creation is made to fail. The load then returns 0 and attribute 2 reads
    // 0, the sign of a voice without a buffer.
    device()->fail_create_buffer(1);
    const SoundInfo info = sound_info(data, 22050, 8);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 0);
    ASSERT_EQ(sw.Z3D_3D_sample_query_attribute(s_, 2), 0u);
    start_recording();
    sw.Z3D_set_3D_sample_distances(s_, 30.0f, 3.0f);
    sw.Z3D_set_3D_sample_cone(s_, 90.0f, 180.0f, 0.5f);
    sw.Z3D_set_3D_sample_volume(s_, 0.5f);
    sw.Z3D_set_3D_sample_obstruction(s_, 0.5f);
    sw.Z3D_set_3D_sample_playback_rate(s_, 11025);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    float max = 0, min = 0;
    sw.Z3D_3D_sample_distances(s_, &max, &min);
    EXPECT_EQ(max, 30.0f);
    EXPECT_EQ(min, 3.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_playback_rate(s_), 11025);
    EXPECT_EQ(sw.Z3D_3D_sample_volume(s_), 0.5f);
}

// The rate is not deferred: one SetFrequency on the buffer and no commit. The voice keeps playing
// through the change, with no stop or restart.
TEST_F(Properties, PlaybackRateGoesToSetFrequencyAtOnce) {
    const auto data = pcm_bytes(100000);
    const SoundInfo info = sound_info(data);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 1);
    sw.Z3D_start_3D_sample(s_);
    const auto calls = calls_during([&] { sw.Z3D_set_3D_sample_playback_rate(s_, 30000); });
    ASSERT_EQ(calls.size(), 1u) << describe(calls);
    EXPECT_EQ(calls[0].method, "SetFrequency");
    EXPECT_EQ(calls[0].args, "30000");
    EXPECT_EQ(calls[0].object, buffer(sw, s_));
    EXPECT_EQ(buffer_frequency(sw, s_), 30000u);
    EXPECT_EQ(sw.Z3D_3D_sample_playback_rate(s_), 30000);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kPlaying);
}

// DirectSound is told nothing of these three values. They steer which bytes the streaming copies
// into the buffer, so storing them is enough, and the length of the data stays as loaded.
TEST_F(Properties, OffsetLoopCountAndLoopBlockMakeNoDirectSoundCall) {
    const auto data = pcm_bytes(1000);
    const SoundInfo info = sound_info(data);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 1);
    start_recording();
    sw.Z3D_set_3D_sample_offset(s_, 301);
    sw.Z3D_set_3D_sample_loop_count(s_, 5);
    sw.Z3D_set_3D_sample_loop_block(s_, 3, 501);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s_), 301u) << "an odd offset is stored unchanged";
    EXPECT_EQ(sw.Z3D_3D_sample_loop_count(s_), 5);
    EXPECT_EQ(sw.Z3D_3D_sample_length(s_), 1000u);
}

TEST_F(Properties, ANewOffsetTakesEffectAtTheNextRefill) {
    const auto data = pcm_bytes(1000);
    const SoundInfo info = sound_info(data);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 1);
    sw.Z3D_set_3D_sample_offset(s_, 301);
    sw.Z3D_resume_3D_sample(s_);  // a done voice resumes from its offset
    const auto bytes = buffer_bytes(sw, s_);
    ASSERT_EQ(bytes.size(), kBufferBytes);
    // From 301 to the end of the 1000 bytes there are 699 left, so byte 699 is the first one of
    // padding, 0x00 for 16-bit data. The odd offset is used as it is, without alignment to a whole
    // sample.
    EXPECT_EQ(std::memcmp(bytes.data(), data.data() + 301, 699), 0);
    EXPECT_EQ(bytes[699], 0x00);
    // Copying moves the stored offset on, here to the end of the data.
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s_), 1000u);
}

// start, end and count go to the setters unchanged, and passes lists the stretches of data that
// the copying should make of them, in order.
struct LoopCase {
    const char* name;
    int32_t bits;
    int32_t start, end, count;
    // The passes priming copies into half 0, as [from, to) of the data.
    std::vector<std::pair<uint32_t, uint32_t>> passes;
    // The count goes down by one at each jump back to the loop start and stays at 1 for the final
    // pass.
    int32_t count_after;
};

class LoopBlock : public Properties, public ::testing::WithParamInterface<LoopCase> {};

// Builds the whole expected buffer from the listed passes and silence, then compares it with what
// the start has copied. No time passes in between, so only the priming is seen.
TEST_P(LoopBlock, StartAlignedToWholeSamples) {
    const LoopCase& c = GetParam();
    const auto data = pcm_bytes(600);
    const SoundInfo info = sound_info(data, 22050, c.bits);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 1);
    sw.Z3D_set_3D_sample_loop_block(s_, c.start, c.end);
    sw.Z3D_set_3D_sample_loop_count(s_, c.count);
    sw.Z3D_start_3D_sample(s_);
    std::vector<uint8_t> want;
    for (const auto& [from, to] : c.passes) {
        want.insert(want.end(), data.begin() + from, data.begin() + to);
    }
    // Silence is the midpoint of the format: 0 for signed 16-bit samples and 0x80 for unsigned
    // 8-bit ones.
    const uint8_t silence = c.bits == 16 ? 0x00 : 0x80;
    // The longest case copies 1400 bytes, far less than one half of the buffer, so the rest of
    // both halves must be silence.
    want.resize(kBufferBytes, silence);
    const auto got = buffer_bytes(sw, s_);
    ASSERT_EQ(got.size(), want.size());
    size_t at = 0;
    // Searching for the first difference by hand gives a short failure message instead of a dump
    // of two whole buffers.
    while (at < got.size() && got[at] == want[at])
        ++at;
    EXPECT_EQ(at, got.size()) << "first difference at byte " << at;
    EXPECT_EQ(sw.Z3D_3D_sample_loop_count(s_), c.count_after);
}

// Passes before the last stop at the loop end, and the last one runs on to the end of the data. A
// start of 3 moves up to 4 with two-byte samples and stays at 3 with one-byte samples. An end of
// -1 or one past the 600 bytes counts as the end of the data, so 900 acts like 600.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopBlock,
    ::testing::Values(
        LoopCase{"OddStartOn16Bit", 16, 3, 500, 2, {{0, 500}, {4, 600}}, 1},
        LoopCase{"OddStartOn8Bit", 8, 3, 500, 2, {{0, 500}, {3, 600}}, 1},
        LoopCase{"ThreePasses", 16, 100, 500, 3, {{0, 500}, {100, 500}, {100, 600}}, 1},
        LoopCase{"EndMinusOneRunsToTheEnd", 16, 200, -1, 3, {{0, 600}, {200, 600}, {200, 600}}, 1},
        LoopCase{"EndBeyondTheData", 16, 200, 900, 2, {{0, 600}, {200, 600}}, 1},
        LoopCase{"EndAtTheData", 16, 200, 600, 2, {{0, 600}, {200, 600}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes one voice through three stages: in use, free, and allocated again. While it is free, the
// getters that return a value give 0 and the setters change nothing, which can only be proved by
// looking again in the third stage.
TEST_F(Properties, FreeVoiceGettersAndSetters) {
    // Values that allocation does not reset, set while the voice is in use.
    sw.Z3D_set_3D_sample_cone(s_, 90.0f, 180.0f, 0.8f);
    sw.Z3D_set_3D_sample_distances(s_, 50.0f, 2.0f);
    sw.Z3D_set_3D_sample_obstruction(s_, 0.2f);
    sw.Z3D_set_3D_sample_occlusion(s_, 0.3f);
    sw.Z3D_set_3D_sample_exclusion(s_, 0.1f);
    sw.Z3D_release_3D_sample_handle(s_);

    EXPECT_EQ(sw.Z3D_3D_sample_volume(s_), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_obstruction(s_), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_occlusion(s_), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_exclusion(s_), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_playback_rate(s_), 0);
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s_), 0u);
    EXPECT_EQ(sw.Z3D_3D_sample_length(s_), 0u);
    EXPECT_EQ(sw.Z3D_3D_sample_loop_count(s_), 0);
    // -7 is not a value set anywhere here, so finding it afterwards shows that the cone and
    // distance getters write nothing for a free voice, instead of writing zeros.
    float a = -7, b = -7, c = -7;
    sw.Z3D_3D_sample_cone(s_, &a, &b, &c);
    sw.Z3D_3D_sample_distances(s_, &a, &b);
    EXPECT_EQ(a, -7.0f);
    EXPECT_EQ(b, -7.0f);
    EXPECT_EQ(c, -7.0f);

    start_recording();
    sw.Z3D_set_3D_sample_volume(s_, 0.5f);
    sw.Z3D_set_3D_sample_obstruction(s_, 0.9f);
    sw.Z3D_set_3D_sample_occlusion(s_, 0.9f);
    sw.Z3D_set_3D_sample_exclusion(s_, 0.9f);
    sw.Z3D_set_3D_sample_playback_rate(s_, 8000);
    sw.Z3D_set_3D_sample_offset(s_, 10);
    sw.Z3D_set_3D_sample_loop_count(s_, 4);
    sw.Z3D_set_3D_sample_loop_block(s_, 2, 4);
    sw.Z3D_set_3D_sample_cone(s_, 10.0f, 20.0f, 0.1f);
    sw.Z3D_set_3D_sample_distances(s_, 5.0f, 0.5f);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    stop_recording();

    // Allocation keeps the voice's buffer and these values: the free-voice setters stored nothing.
    ASSERT_EQ(sw.Z3D_allocate_3D_sample_handle(), s_);
    // The values must be those from before the release. A 10 for the inner angle, or a 5 for the
    // maximum distance below, would mean that a setter had written to the free voice.
    sw.Z3D_3D_sample_cone(s_, &a, &b, &c);
    EXPECT_EQ(a, 90.0f);
    EXPECT_EQ(b, 180.0f);
    EXPECT_EQ(c, 0.8f);
    sw.Z3D_3D_sample_distances(s_, &a, &b);
    EXPECT_EQ(a, 50.0f);
    EXPECT_EQ(b, 2.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_obstruction(s_), 0.2f);
    EXPECT_EQ(sw.Z3D_3D_sample_occlusion(s_), 0.3f);
    EXPECT_EQ(sw.Z3D_3D_sample_exclusion(s_), 0.1f);
}

// Stored values that point outside the data, or loops that never end: the streaming must stay
// inside the client's data (AddressSanitizer watches the exact-size data block) and finish.
struct HazardCase {
    const char* name;
    uint32_t offset;  // set after the start
    int32_t loop_start, loop_end, loop_count;
    int32_t rate;  // set after the start; 0 included
};

class Hazard : public Properties, public ::testing::WithParamInterface<HazardCase> {};

// A resume begins at the stored offset, where a start goes back to the beginning, so the resume is
// what brings a bad offset to the refill. The rate is set afterwards, so priming still runs at
// 22050. Ten steps of 300 ms cover several rounds of the buffer, about 743 ms each at that rate.
TEST_P(Hazard, StaysInsideTheDataAndFinishes) {
    const HazardCase& c = GetParam();
    const auto data = pcm_bytes(1000);
    const SoundInfo info = sound_info(data);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 1);
    sw.Z3D_set_3D_sample_loop_block(s_, c.loop_start, c.loop_end);
    sw.Z3D_set_3D_sample_loop_count(s_, c.loop_count);
    sw.Z3D_set_3D_sample_offset(s_, c.offset);
    sw.Z3D_resume_3D_sample(s_);  // primes from the stored offset
    sw.Z3D_set_3D_sample_playback_rate(s_, c.rate);
    for (int i = 0; i < 10; ++i) {
        advance(300);
        const auto bytes = buffer_bytes(sw, s_);
        // The whole buffer is scanned after each step because later refills overwrite what earlier
        // ones copied.
        for (size_t k = 0; k < bytes.size(); ++k) {
            // Data bytes are 1..126, silence 0: anything else came from outside the data.
            ASSERT_LE(bytes[k], 126) << "byte " << k << " after " << (i + 1) * 300 << " ms";
        }
    }
    // A start from the beginning must work with the same stored values too, and ending the voice
    // must bring even an endless loop to done.
    sw.Z3D_start_3D_sample(s_);
    advance(500);
    sw.Z3D_end_3D_sample(s_);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
}

// A count of 0 repeats without end, so a loop from 500 to 500 would copy nothing forever. An
// offset of 800 is already past a loop end of 400, where end minus offset is negative, or huge if
// unsigned. -1 is the loop end that stands for the end of the data, and -7 tries another negative
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Hazard,
    ::testing::Values(HazardCase{"OffsetBeyondTheData", 5000, 0, -1, 1, 22050},
                      HazardCase{"OffsetBeyondTheLoopEnd", 800, 0, 400, 0, 22050},
                      HazardCase{"LoopStartBeyondTheData", 0, 2000, -1, 3, 22050},
                      HazardCase{"LoopStartAfterLoopEnd", 0, 800, 200, 0, 22050},
                      HazardCase{"EmptyLoopForever", 0, 500, 500, 0, 22050},
                      HazardCase{"NegativeLoopStart", 0, -100, 500, 3, 22050},
                      HazardCase{"NegativeLoopEnd", 0, 0, -7, 2, 22050},
                      HazardCase{"RateZero", 0, 0, -1, 0, 0},
                      HazardCase{"NegativeRate", 0, 0, -1, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ztest
