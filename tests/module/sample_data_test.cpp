// Sample data: refused records, data for a released voice, keeping or replacing the buffer by
// format, new data while playing, and a refused load, which leaves a voice that cannot start.
#include <string>
#include <vector>

#include "tests/module/fixture.h"
#include "tests/module/sample_fixture.h"

namespace ztest {
namespace {

// Loads data into voices of the software provider and checks what each load leaves behind: status,
// length, buffer, callback and error text, and whether the voice can start. A good load leaves the
// voice done and its callback cleared, and only a start makes it play. An existing buffer is kept
// when the bit width stays the same and replaced when it changes. A refused load drops the old
// data along with the new, so starting does nothing until a later load succeeds.
struct RefusedInfo {
    const char* name;
    int32_t format;
    int32_t channels;
    int32_t bits;
    const char* message;
};

class RefusedData : public SampleOps, public ::testing::WithParamInterface<RefusedInfo> {};

// A refused load leaves a voice that cannot start: whatever it held before is not played on, and
// what it was offered is not kept.
TEST_P(RefusedData, LeavesAVoiceThatCannotStart) {
    const RefusedInfo& c = GetParam();
    const auto data = pcm_bytes(1000);
    EosRecorder eos;
    // This voice is already playing with its callback set, so the refusal has to end playback that
    // is under way.
    H3DSAMPLE s = watched_voice(sw, data, eos);
    ASSERT_NE(s, nullptr);
    // The offered data has another length than the first, so a wrong length of 1000 or 3000 would
    // tell which of the two was kept.
    const auto other = pcm_bytes(3000, 2);
    const SoundInfo info = sound_info(other, 44100, c.bits, c.channels, c.format);
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 0);
    EXPECT_STREQ(zau_last_error(), c.message);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_3D_sample_length(s), 0u);
    // A refusal can leave the voice without a buffer, as when the new one cannot be created, so
    // the status is read only if there is one.
    if (buffer(sw, s) != nullptr) {
        EXPECT_EQ(buffer_status(sw, s) & DSBSTATUS_PLAYING, 0u);
    }
    sw.Z3D_start_3D_sample(s);
    sw.Z3D_resume_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    // The first data would be heard within about 23 ms, so two seconds give a callback left in
    // place ample time to be called.
    advance(2000);
    EXPECT_TRUE(eos.values.empty());
}

constexpr const char* kNoBuffer = "Could not create secondary DS buffer";

// The format is checked before the channels: FormatTwoStereo breaks both rules and reports the
// format. Bit widths have no message of their own, and a bad one is reported as a buffer that
// could not be created.
INSTANTIATE_TEST_SUITE_P(
    Infos, RefusedData,
    ::testing::Values(RefusedInfo{"FormatTwo", 2, 1, 8, "Not linear PCM data"},
                      RefusedInfo{"FormatTwoStereo", 2, 2, 8, "Not linear PCM data"},
                      RefusedInfo{"FormatZero", 0, 1, 8, "Not linear PCM data"},
                      RefusedInfo{"Stereo", 1, 2, 8, "Not monaural data"},
                      RefusedInfo{"NoChannels", 1, 0, 8, "Not monaural data"},
                      RefusedInfo{"ZeroBits", 1, 1, 0, kNoBuffer},
                      RefusedInfo{"FourBits", 1, 1, 4, kNoBuffer},
                      // DirectSound plays 8 to 32 bits, as Windows' does; wider it refuses.
                      RefusedInfo{"FortyBits", 1, 1, 40, kNoBuffer},
                      RefusedInfo{"SixtyFourBits", 1, 1, 64, kNoBuffer},
                      RefusedInfo{"NegativeBits", 1, 1, -16, kNoBuffer}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleOps, DataForAReleasedVoiceIsRefusedSilently) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    sw.Z3D_release_3D_sample_handle(s);
    // A marker: the refusal shows only in the returned 0 and must leave the last error text as it
    // was.
    VOK_set_error("earlier error");
    const auto data = pcm_bytes(1000);
    const SoundInfo info = sound_info(data);
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 0);
    EXPECT_STREQ(zau_last_error(), "earlier error");
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kFree);
    EXPECT_EQ(sw.Z3D_3D_sample_length(s), 0u);
}

TEST_F(SampleOps, NewDataClearsTheEndOfSampleCallback) {
    const auto data = pcm_bytes(900);
    EosRecorder eos;
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    const SoundInfo info = sound_info(data);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    sw.Z3D_start_3D_sample(s);
    // The 900 bytes are heard after about 20 ms, so in three seconds the data has ended and its
    // silence has played out.
    advance(3000);
    EXPECT_TRUE(eos.values.empty()) << "the callback set before the new data was called";

    // Set again, it is called.
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    // The data is still loaded, so a start alone plays it again from the beginning.
    sw.Z3D_start_3D_sample(s);
    advance(3000);
    EXPECT_EQ(eos.values.size(), 1u);
}

// kept tells whether the voice must hold the same buffer after the load, and silence is the byte
// that fills it. frequency is read from the buffer and can differ from rate, which is what the
// voice reports.
struct FormatChange {
    const char* name;
    int32_t bits;
    int32_t rate;
    bool kept;
    uint8_t silence;
    DWORD frequency;  // of the buffer afterwards
};

class DataFormat : public SampleOps, public ::testing::WithParamInterface<FormatChange> {};

TEST_P(DataFormat, KeepsOrReplacesTheBuffer) {
    const FormatChange& c = GetParam();
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();  // 16-bit mono at 22050
    ASSERT_NE(s, nullptr);
    IDirectSound3DBuffer* before = buffer3d(sw, s);
    const auto data = pcm_bytes(5000);
    const SoundInfo info = sound_info(data, c.rate, c.bits);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1) << zau_last_error();
    EXPECT_EQ(sw.Z3D_3D_sample_length(s), 5000u);
    // The voice reports the new rate even when the buffer keeps its own: OtherRateKeepsFrequency
    // gives 44100 here and 22050 from the buffer.
    EXPECT_EQ(sw.Z3D_3D_sample_playback_rate(s), c.rate);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    if (c.kept) {
        EXPECT_EQ(buffer3d(sw, s), before);
    } else {
        EXPECT_NE(buffer3d(sw, s), before);
    }
    EXPECT_EQ(buffer_frequency(sw, s), c.frequency);
    // Loading copies no sample data: the buffer is silent from end to end until a start or a
    // resume primes it.
    EXPECT_EQ(buffer_bytes(sw, s), std::vector<uint8_t>(kBufferBytes, c.silence));
    // One buffer and its 3D interface, plus the listener: the old buffer was released.
    EXPECT_EQ(module_objects().size(), 3u);
}

// Only the bit width decides here whether the buffer is replaced. A new buffer is created at the
// rate of the data, so EightBitOtherRate runs at 11025, while a kept one stays at 22050.
INSTANTIATE_TEST_SUITE_P(
    Formats, DataFormat,
    ::testing::Values(FormatChange{"Same", 16, 22050, true, 0x00, 22050},
                      FormatChange{"OtherRateKeepsFrequency", 16, 44100, true, 0x00, 22050},
                      FormatChange{"EightBit", 8, 22050, false, 0x80, 22050},
                      FormatChange{"EightBitOtherRate", 8, 11025, false, 0x80, 11025}),
    [](const auto& info) { return std::string(info.param.name); });

// The states of voice and buffer part here: the voice is done and no longer counted as active
// while its buffer goes on running. A playing buffer therefore does not prove a playing voice.
TEST_F(SampleOps, DataWhilePlayingLeavesTheBufferRunning) {
    const auto data = pcm_bytes(100000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(buffer_playing(s));
    const SoundInfo info = sound_info(data);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    EXPECT_TRUE(buffer_playing(s)) << "new data of the same format does not stop the buffer";
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), 0u);
}

TEST_F(SampleOps, AVoiceWhoseBufferCannotBeMadeCannotStartUntilNewDataFits) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const auto data = pcm_bytes(900, 3);
    // Going from the 16-bit buffer of the allocation to 8 bits needs a new one, and this makes
    // that single creation fail.
    device()->fail_create_buffer(1);
    const SoundInfo info = sound_info(data, 22050, 8);
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 0);
    EXPECT_STREQ(zau_last_error(), "Could not create secondary DS buffer");
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_3D_sample_length(s), 0u) << "the voice keeps no data it cannot play";
    EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, 2), 0u) << "and no buffer";
    // The 16-bit buffer is gone as well: it is not kept to fall back on.
    EXPECT_EQ(module_objects().size(), 1u) << "only the listener";

    sw.Z3D_start_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    // New data of a format that fits gets a buffer again, and plays.
    const SoundInfo again = sound_info(data, 22050, 16);
    // The forced failure is used up, so this creation succeeds. A new buffer is needed although 16
    // bits at 22050 is the format the voice was allocated with.
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &again), 1);
    EXPECT_NE(sw.Z3D_3D_sample_query_attribute(s, 2), 0u);
    sw.Z3D_start_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
}

}  // namespace
}  // namespace ztest
