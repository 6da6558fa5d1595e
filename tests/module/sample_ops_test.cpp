// Sample handle operations: allocation and release, sample data, start, stop, resume and end, the
// state machine, status, the active count and the sample buffer attribute.
#include <cstring>
#include <string>

#include "tests/module/fixture.h"

namespace ztest {
namespace {

// Exercises the life of a sample voice through the provider's entry points and compares three
// views of it: the status the caller reads, the count of active voices, and the DirectSound buffer
// with its recorded calls. A voice is allocated, given data, started and then serviced by timers
// while advance() moves the clock. These views may rightly disagree, since a voice can read done
// while its buffer still plays silence. Single tests follow particular paths, a table covers each
// event from each starting state, and later fixtures shift the clock or switch the provider.
class SampleOps : public ActiveSoftwareTest {
protected:
    // This reads DirectSound's own flag and not the voice's status, which is what lets a test tell
    // a voice that reads done from a buffer that has stopped.
    bool buffer_playing(H3DSAMPLE s) { return (buffer_status(sw, s) & DSBSTATUS_PLAYING) != 0; }

    DWORD play_cursor(H3DSAMPLE s) {
        IDirectSoundBuffer* b = buffer(sw, s);
        // The start value cannot be mistaken for a rewound cursor: if the voice has no buffer, a
        // check for position 0 fails.
        DWORD play = 0xFFFFFFFF;
        DWORD write = 0;
        if (b != nullptr) b->GetCurrentPosition(&play, &write);
        return play;
    }
};

// What a primed buffer should hold: the data from `from` on, then the silence byte.
std::vector<uint8_t> primed(const std::vector<uint8_t>& data, uint32_t from, uint8_t silence) {
    std::vector<uint8_t> bytes(kBufferBytes, silence);
    // With 50000 bytes and `from` at 32768, n is 17232 and the last 15536 bytes stay silence.
    // `from` must not exceed the data size, because the unsigned subtraction would wrap and the
    // copy would run past the data.
    const uint32_t n = std::min<uint32_t>(kBufferBytes, static_cast<uint32_t>(data.size()) - from);
    std::memcpy(bytes.data(), data.data() + from, n);
    return bytes;
}

// Index of the first differing byte, or -1.
long first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Buffers of unequal size count as differing from the first byte, so a caller that expects -1
    // still fails.
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return -1;
}

TEST_F(SampleOps, NewVoiceGetsTheDefaults) {
    // Only the allocation is recorded; the calls are copied and recording stops before the queries
    // below, which may reach DirectSound themselves.
    start_recording();
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const auto calls = recorded();
    stop_recording();

    expect_playback_defaults(sw, s);
    float max = 0, min = 0;
    sw.Z3D_3D_sample_distances(s, &max, &min);
    EXPECT_EQ(max, 200.0f);
    EXPECT_EQ(min, 1.0f);
    float inner = 0, outer = 0, outer_volume = 0;
    sw.Z3D_3D_sample_cone(s, &inner, &outer, &outer_volume);
    EXPECT_EQ(inner, 360.0f);
    EXPECT_EQ(outer, 360.0f);
    EXPECT_EQ(outer_volume, 127.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_obstruction(s), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_occlusion(s), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_exclusion(s), 0.0f);
    // The outputs start at a value no default has, so a component the call fails to write is
    // noticed. The expected result is two unit vectors, (0, 0, 1) and (0, 1, 0).
    float o[6] = {-1, -1, -1, -1, -1, -1};
    sw.Z3D_3D_orientation(s, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
    EXPECT_EQ(o[0], 0.0f);
    EXPECT_EQ(o[1], 0.0f);
    EXPECT_EQ(o[2], 1.0f);
    EXPECT_EQ(o[3], 0.0f);
    EXPECT_EQ(o[4], 1.0f);
    EXPECT_EQ(o[5], 0.0f);
    float v[3] = {-1, -1, -1};
    sw.Z3D_3D_velocity(s, &v[0], &v[1], &v[2]);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);

    // What reached DirectSound.
    IDirectSoundBuffer* b = buffer(sw, s);
    ASSERT_NE(b, nullptr);
    WAVEFORMATEX format{};
    ASSERT_EQ(b->GetFormat(&format, sizeof format, nullptr), DS_OK);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.wBitsPerSample, 16);
    // 22050 samples of 2 bytes make 44100 bytes per second, the figure behind the playing times in
    // the tests below.
    EXPECT_EQ(format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(buffer_volume(sw, s), 0);
    EXPECT_EQ(buffer_bytes(sw, s), std::vector<uint8_t>(kBufferBytes, 0x00));
    const DS3DBUFFER p = buffer_params(sw, s);
    EXPECT_EQ(p.flMaxDistance, 200.0f);
    EXPECT_EQ(p.flMinDistance, 1.0f);
    EXPECT_EQ(p.dwInsideConeAngle, 360u);
    EXPECT_EQ(p.dwOutsideConeAngle, 360u);
    // The voice's outer volume of 127 is full scale and reaches DirectSound as 0, its level for no
    // attenuation.
    EXPECT_EQ(p.lConeOutsideVolume, 0);
    EXPECT_EQ(p.vConeOrientation.z, 1.0f);
    EXPECT_EQ(p.vVelocity.x, 0.0f);

    // One volume setting comes from the volume itself and one from clearing each of the three
    // attenuation factors. The two commits follow the distances and the cone.
    // ANewBufferGetsItsDefaultsInOrder spells out the sequence.
    const auto volumes = calls_named(calls, "SetVolume", b);
    EXPECT_EQ(volumes.size(), 4u) << describe(calls);
    EXPECT_EQ(calls_named(calls, "CommitDeferredSettings", listener()).size(), 2u)
        << describe(calls);
}

TEST_F(SampleOps, AReallocatedVoiceKeepsItsBufferAndMakesNoDirectSoundCall) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    IDirectSound3DBuffer* first = buffer3d(sw, s);
    EosRecorder eos;
    // A callback and a volume other than the default are left behind on purpose, to see which of
    // them a release and new allocation wipe out.
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    sw.Z3D_set_3D_sample_volume(s, 0.5f);
    sw.Z3D_release_3D_sample_handle(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kFree);

    start_recording();
    H3DSAMPLE again = sw.Z3D_allocate_3D_sample_handle();
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    stop_recording();
    // The checks below compare the same record and buffer before and after, so they depend on
    // getting the same voice back.
    ASSERT_EQ(again, s) << "the first free voice";
    EXPECT_EQ(buffer3d(sw, again), first);
    EXPECT_EQ(sw.Z3D_3D_sample_volume(again), 1.0f) << "the record is reset";
    // Resetting the record sends nothing to DirectSound, so the two disagree: the record says 1.0
    // while the buffer still has the level for 0.5. A voice's recorded volume is therefore no
    // proof of what its buffer is set to.
    EXPECT_EQ(buffer_volume(sw, again), -1003) << "the buffer keeps what it had";
    EXPECT_EQ(sw.Z3D_set_3D_EOS(0, again, nullptr), nullptr) << "allocation clears the callback";
}

TEST_F(SampleOps, AllocationRunsOutAndARelasedVoiceComesBack) {
    std::vector<H3DSAMPLE> all;
    for (int i = 0; i < 16; ++i) {
        H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
        ASSERT_NE(s, nullptr) << i;
        // Comparing with all earlier handles proves that sixteen separate voices were given out
        // and not one voice twice.
        for (H3DSAMPLE t : all)
            ASSERT_NE(s, t);
        all.push_back(s);
    }
    VOK_set_error("earlier error");
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
    EXPECT_STREQ(zau_last_error(), "earlier error") << "no message when no voice is free";
    // With the other fifteen in use, the released voice is the only one that can be handed out,
    // and the call after that must fail again.
    sw.Z3D_release_3D_sample_handle(all[5]);
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), all[5]);
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
}

struct CreationFailure {
    const char* name;
    int fault;  // 0 CreateSoundBuffer, 1 QueryInterface for the 3D buffer, 2 host memory
    const char* message;
};

class AllocationFailure : public SampleOps,
                          public ::testing::WithParamInterface<CreationFailure> {};

// A failure at any of the three steps must undo the steps before it: no buffer, no host memory and
// no voice may stay taken. Losing just the voice would show only later, as a table that runs out
// after fifteen.
TEST_P(AllocationFailure, LeavesTheVoiceFreeAndNothingBehind) {
    const CreationFailure& c = GetParam();
    // Each fault is armed for one failure and then spent, so the sixteen allocations below go
    // through.
    if (c.fault == 0) device()->fail_create_buffer(1);
    if (c.fault == 1) device()->fail_query_3d_buffer(1);
    if (c.fault == 2) zau_mem_fail_nth(1);
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
    EXPECT_STREQ(zau_last_error(), c.message);
    // The listener belongs to the active provider and not to the voice, so it is the one object
    // that should remain.
    EXPECT_TRUE(module_objects().size() == 1 && module_objects()[0].kind == "listener")
        << "a buffer was left behind";
    EXPECT_EQ(zau_mem_live_blocks(), 0);
    // The voice went back to free: all sixteen can still be had.
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(sw.Z3D_allocate_3D_sample_handle(), nullptr) << i;
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
}

// A host memory failure gives the same message as a failed CreateSoundBuffer, so the text does not
// tell a caller which of the two happened.
INSTANTIATE_TEST_SUITE_P(
    Faults, AllocationFailure,
    ::testing::Values(
        CreationFailure{"CreateSoundBuffer", 0, "Could not create secondary DS buffer"},
        CreationFailure{"No3DInterface", 1, "Could not obtain IDirectSound3DBuffer interface"},
        CreationFailure{"NoMemory", 2, "Could not create secondary DS buffer"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedInfo {
    const char* name;
    int32_t format;
    int32_t channels;
    const char* message;
};

class RefusedData : public SampleOps, public ::testing::WithParamInterface<RefusedInfo> {};

// This expects the format and channel checks to come before anything in the voice is touched, so
// that the old data, rate, volume and buffer are all intact after a refusal.
TEST_P(RefusedData, ChangesNothing) {
    const RefusedInfo& c = GetParam();
    const auto data = pcm_bytes(1000);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_sample_volume(s, 0.5f);
    IDirectSound3DBuffer* before = buffer3d(sw, s);
    const auto other = pcm_bytes(3000, 2);
    // The offered record differs from the held one in length, rate and width (3000, 44100 and 8
    // against 1000, 22050 and 16), so a partly applied load shows in at least one check.
    const SoundInfo info = sound_info(other, 44100, 8, c.channels, c.format);
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 0);
    EXPECT_STREQ(zau_last_error(), c.message);
    EXPECT_EQ(sw.Z3D_3D_sample_length(s), 1000u);
    EXPECT_EQ(sw.Z3D_3D_sample_playback_rate(s), 22050);
    EXPECT_EQ(sw.Z3D_3D_sample_volume(s), 0.5f);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(buffer3d(sw, s), before);
}

// FormatTwoStereo is wrong in both respects and expects the format message, so the format has to
// be judged first.
INSTANTIATE_TEST_SUITE_P(Infos, RefusedData,
                         ::testing::Values(RefusedInfo{"FormatTwo", 2, 1, "Not linear PCM data"},
                                           RefusedInfo{"FormatTwoStereo", 2, 2,
                                                       "Not linear PCM data"},
                                           RefusedInfo{"FormatZero", 0, 1, "Not linear PCM data"},
                                           RefusedInfo{"Stereo", 1, 2, "Not monaural data"},
                                           RefusedInfo{"NoChannels", 1, 0, "Not monaural data"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleOps, DataForAReleasedVoiceIsRefusedSilently) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    sw.Z3D_release_3D_sample_handle(s);
    // The planted text must survive: the load returns 0 without reporting an error, and a caller
    // who reads the last error sees an older one.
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
    // Three seconds exceed both the 20 ms of data and the roughly 743 ms that a whole buffer of
    // 32768 bytes takes to play.
    advance(3000);
    EXPECT_TRUE(eos.values.empty()) << "the callback set before the new data was called";

    // Set again, it is called.
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    sw.Z3D_start_3D_sample(s);
    advance(3000);
    EXPECT_EQ(eos.values.size(), 1u);
}

struct FormatChange {
    const char* name;
    int32_t bits;
    int32_t rate;
    bool kept;
    uint8_t silence;
    DWORD frequency;  // of the buffer afterwards
};

class DataFormat : public SampleOps, public ::testing::WithParamInterface<FormatChange> {};

// The voice starts with the buffer made at allocation, and the rows decide whether its format
// still serves. The rate is stored in the voice in each case, but a kept buffer is not retuned by
// the load.
TEST_P(DataFormat, KeepsOrReplacesTheBuffer) {
    const FormatChange& c = GetParam();
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();  // 16-bit mono at 22050
    ASSERT_NE(s, nullptr);
    IDirectSound3DBuffer* before = buffer3d(sw, s);
    const auto data = pcm_bytes(5000);
    const SoundInfo info = sound_info(data, c.rate, c.bits);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1) << zau_last_error();
    EXPECT_EQ(sw.Z3D_3D_sample_length(s), 5000u);
    EXPECT_EQ(sw.Z3D_3D_sample_playback_rate(s), c.rate);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    // The pointer comparison is what tells reuse from replacement; the frequency and the silence
    // bytes alone could not, as a new buffer may have the same values.
    if (c.kept) {
        EXPECT_EQ(buffer3d(sw, s), before);
    } else {
        EXPECT_NE(buffer3d(sw, s), before);
    }
    EXPECT_EQ(buffer_frequency(sw, s), c.frequency);
    // Although 5000 bytes were loaded, the buffer contains silence alone, because data is copied
    // at start or resume.
    EXPECT_EQ(buffer_bytes(sw, s), std::vector<uint8_t>(kBufferBytes, c.silence));
    // One buffer and its 3D interface, plus the listener: the old buffer was released.
    EXPECT_EQ(module_objects().size(), 3u);
}

// EightBitOtherRate shows that a newly made buffer does take the data's rate, unlike the kept one
// in OtherRateKeepsFrequency.
INSTANTIATE_TEST_SUITE_P(
    Formats, DataFormat,
    ::testing::Values(FormatChange{"Same", 16, 22050, true, 0x00, 22050},
                      FormatChange{"OtherRateKeepsFrequency", 16, 44100, true, 0x00, 22050},
                      FormatChange{"EightBit", 8, 22050, false, 0x80, 22050},
                      FormatChange{"EightBitOtherRate", 8, 11025, false, 0x80, 11025}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleOps, DataWhilePlayingLeavesTheBufferRunning) {
    // 100000 bytes last more than two seconds, so the voice is well inside its data when the new
    // load arrives.
    const auto data = pcm_bytes(100000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(buffer_playing(s));
    const SoundInfo info = sound_info(data);
    // Status and offset are reset at once, while DirectSound keeps looping over what was copied
    // earlier.
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    EXPECT_TRUE(buffer_playing(s)) << "new data of the same format does not stop the buffer";
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), 0u);
}

TEST_F(SampleOps, ABufferlessVoicePlaysSilentlyUntilEnded) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const auto data = pcm_bytes(900, 3);
    // Arming the fault here spares the allocation above, and the 8-bit data below then needs the
    // creation that fails.
    device()->fail_create_buffer(1);
    const SoundInfo info = sound_info(data, 22050, 8);
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 0);
    EXPECT_STREQ(zau_last_error(), "Could not create secondary DS buffer");
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_3D_sample_length(s), 900u) << "the voice holds its new data";
    EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, 2), 0u) << "and no buffer";
    // The old 16-bit buffer is gone too, so it was given up before its replacement was known to
    // exist.
    EXPECT_EQ(module_objects().size(), 1u) << "only the listener";

    EosRecorder eos;
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    sw.Z3D_start_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
    // At 22050 bytes per second the 900 bytes would last about 41 ms, yet after two seconds the
    // voice still counts as playing and has sent no notice. In this state it does not finish by
    // time, so the explicit end below is needed.
    advance(2000);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
    EXPECT_TRUE(eos.values.empty());
    sw.Z3D_end_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    // New data of a format that fits gets a buffer again.
    const SoundInfo again = sound_info(data, 22050, 16);
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &again), 1);
    EXPECT_NE(sw.Z3D_3D_sample_query_attribute(s, 2), 0u);
}

TEST_F(SampleOps, StartPrimesBothHalvesAndPlaysLooping) {
    struct Case {
        int32_t bits;
        uint32_t length;
        uint8_t silence;
    };
    // 20000 bytes fill the first half of 16384 and 3616 bytes of the second, which leaves 12768 of
    // silence. 50000 bytes fill both halves and leave 17232 for later refills. The 8-bit case
    // changes only the silence byte.
    for (const Case c : {Case{16, 20000, 0x00}, Case{8, 20000, 0x80}, Case{16, 50000, 0x00}}) {
        SCOPED_TRACE(::testing::Message() << c.bits << "-bit, " << c.length << " bytes");
        const auto data = pcm_bytes(c.length, c.length);
        H3DSAMPLE s = voice_with(sw, data, 22050, c.bits);
        ASSERT_NE(s, nullptr);
        IDirectSoundBuffer* b = buffer(sw, s);
        start_recording();
        sw.Z3D_start_3D_sample(s);
        // The calls are narrowed to this voice's buffer, so calls on other objects cannot upset
        // the counts and the order checked below.
        const auto calls = calls_on(recorded(), b);
        stop_recording();
        EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
        EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
        // The offset counts bytes copied and not bytes heard, so it stands at 20000 or 32768 as
        // soon as the start returns.
        EXPECT_EQ(sw.Z3D_3D_sample_offset(s), std::min<uint32_t>(c.length, kBufferBytes));
        EXPECT_EQ(buffer_status(sw, s) & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING),
                  DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
        const auto bytes = buffer_bytes(sw, s);
        EXPECT_EQ(first_difference(bytes, primed(data, 0, c.silence)), -1);

        // Halt, rewind, both halves, then the looping play.
        const auto plays = calls_named(calls, "Play");
        ASSERT_EQ(plays.size(), 1u) << describe(calls);
        // The play is looping even for data that fits, because the buffer is used as a ring whose
        // halves are refilled in turn.
        EXPECT_EQ(plays[0].args, "0, 0, LOOPING");
        const auto locks = calls_named(calls, "Lock");
        ASSERT_EQ(locks.size(), 2u) << describe(calls);
        EXPECT_EQ(locks[0].args, "0, 16384, 0");
        EXPECT_EQ(locks[1].args, "16384, 16384, 0");
        EXPECT_FALSE(calls_named(calls, "SetCurrentPosition").empty()) << describe(calls);
        // Play has to come last; started any earlier, the buffer could sound old contents before
        // both halves are written.
        EXPECT_EQ(calls.back().method, "Play") << describe(calls);
        sw.Z3D_release_3D_sample_handle(s);
    }
}

TEST_F(SampleOps, StartingAgainBeginsAtOffsetZero) {
    const auto data = pcm_bytes(50000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    // 600 ms is 26460 bytes of play, beyond the first half of 16384, so that half has been
    // refilled and the offset has passed one buffer's worth.
    advance(600);  // the service has refilled at least one half by now
    ASSERT_GT(sw.Z3D_3D_sample_offset(s), kBufferBytes);
    sw.Z3D_start_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), kBufferBytes);
    EXPECT_EQ(first_difference(buffer_bytes(sw, s), primed(data, 0, 0)), -1);
    // No time passes between the start and this check, so the cursor shows the rewind itself.
    EXPECT_EQ(play_cursor(s), 0u);
}

TEST_F(SampleOps, StartAndResumeWithoutDataDoNothing) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    start_recording();
    sw.Z3D_start_3D_sample(s);
    sw.Z3D_resume_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    // Data with a length and no address counts as no data.
    SoundInfo info{kWaveFormatPcm, nullptr, 1000, 22050, 16, 1};
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    // The load may have made DirectSound calls of its own; dropping them leaves only what start
    // and resume do.
    device()->clear_calls();
    sw.Z3D_start_3D_sample(s);
    // The load itself is accepted, so it is start and resume that have to test the address as well
    // as the length.
    sw.Z3D_resume_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_TRUE(calls_named(recorded(), "Play").empty()) << describe(recorded());
    EXPECT_TRUE(calls_named(recorded(), "Lock").empty()) << describe(recorded());
}

TEST_F(SampleOps, StopThenResumeContinuesFromTheCurrentOffset) {
    const auto data = pcm_bytes(50000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    // Stopping straight after the start leaves the offset at 32768 although next to nothing has
    // been heard, which makes the effect of the resume easy to see.
    sw.Z3D_stop_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kStopped);
    EXPECT_FALSE(buffer_playing(s));
    EXPECT_EQ(play_cursor(s), 0u) << "stopped and rewound";
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), kBufferBytes);
    const auto held = buffer_bytes(sw, s);
    EXPECT_EQ(first_difference(held, primed(data, 0, 0)), -1) << "a halt does not clear";

    sw.Z3D_resume_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    EXPECT_TRUE(buffer_playing(s));
    // Resume copies on from the offset and not from the play position: the 17232 bytes after 32768
    // go in, and what was copied before the stop but not heard is skipped.
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), 50000u);
    EXPECT_EQ(first_difference(buffer_bytes(sw, s), primed(data, kBufferBytes, 0)), -1);
}

TEST_F(SampleOps, EndStopsAtOnceAndCallsNoCallback) {
    const auto data = pcm_bytes(50000);
    EosRecorder eos;
    H3DSAMPLE s = watched_voice(sw, data, eos);
    ASSERT_NE(s, nullptr);
    // 100 ms is inside the sample, which lasts over a second, so the voice is ended while its
    // notice is still to come.
    advance(100);
    sw.Z3D_end_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_FALSE(buffer_playing(s));
    EXPECT_EQ(play_cursor(s), 0u);
    // The wait runs past the point where the sample would have finished, which shows that the end
    // cancelled the notice and did not merely delay it.
    advance(5000);
    EXPECT_TRUE(eos.values.empty());
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

// One event on a voice in a given state: the state after, and whether its buffer plays.
enum class From { Done, Playing, Stopped, Free };
// The enumerators of this type and of From serve as indexes into the name arrays in
// transition_name, so a change of order or a new value must be made there too.
enum class Event { Start, Resume, Stop, End, Release, Data };

struct Transition {
    From from;
    Event event;
    uint32_t status;
    // For a free voice the test does not use this field; it always expects a silent buffer there.
    bool buffer_plays;
    int64_t offset;  // -1: not checked
};

// The result becomes part of the test's name, for example Stopped_Resume, so each pair of state
// and event may appear only once in the table.
std::string transition_name(const Transition& t) {
    const char* from[] = {"Done", "Playing", "Stopped", "Free"};
    const char* event[] = {"Start", "Resume", "Stop", "End", "Release", "Data"};
    return std::string(from[static_cast<int>(t.from)]) + "_" + event[static_cast<int>(t.event)];
}

class StateMachine : public SampleOps, public ::testing::WithParamInterface<Transition> {};

// The voice is brought to its starting state with ordinary calls, gets one event, and is compared
// at once. As the clock is not advanced in between, the offsets come from the calls alone and not
// from a refill.
TEST_P(StateMachine, Transition) {
    const Transition& t = GetParam();
    // The sample is longer than three buffers, so even the resume that reaches 65536 does not meet
    // its end.
    const auto data = pcm_bytes(100000);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    switch (t.from) {
        case From::Done:
            break;
        case From::Playing:
            sw.Z3D_start_3D_sample(s);
            break;
        case From::Stopped:
            sw.Z3D_start_3D_sample(s);
            sw.Z3D_stop_3D_sample(s);
            break;
        case From::Free:
            // The voice is playing when it is released, so the Free rows also cover a release that
            // has something to stop.
            sw.Z3D_start_3D_sample(s);
            sw.Z3D_release_3D_sample_handle(s);
            break;
    }
    // The new data has the same length and format as the old, so the load keeps the buffer and a
    // change in buffer_plays cannot come from a replacement.
    const auto other = pcm_bytes(100000, 9);
    const SoundInfo info = sound_info(other);
    switch (t.event) {
        case Event::Start:
            sw.Z3D_start_3D_sample(s);
            break;
        case Event::Resume:
            sw.Z3D_resume_3D_sample(s);
            break;
        case Event::Stop:
            sw.Z3D_stop_3D_sample(s);
            break;
        case Event::End:
            sw.Z3D_end_3D_sample(s);
            break;
        case Event::Release:
            sw.Z3D_release_3D_sample_handle(s);
            break;
        case Event::Data:
            // A free voice refuses the data, and from each of the other states the load is
            // accepted.
            EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), t.from == From::Free ? 0 : 1);
            break;
    }
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), t.status);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), t.status == kPlaying ? 1 : 0);
    // A free voice hides its buffer; look at it through a reallocation only when needed.
    if (t.status != kFree) {
        EXPECT_EQ(buffer_playing(s), t.buffer_plays);
    } else {
        // Allocation hands out the first free voice, so this gives the same handle back with its
        // buffer kept, and the buffer can be looked at.
        EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), s);
        EXPECT_FALSE(buffer_playing(s));
    }
    if (t.offset >= 0) {
        EXPECT_EQ(sw.Z3D_3D_sample_offset(s), static_cast<uint32_t>(t.offset));
    }
}

// Both halves are filled by a start or resume when enough data is left, so one priming moves the
// offset by a whole buffer.
constexpr uint32_t kPrimed = kBufferBytes;

// The rows pair each of the four states with each of the six events. Stop and end keep the offset,
// a load sets it to 0, and a start counts from 0 again. Resume does nothing to a playing voice but
// primes a stopped one once more, from 32768 to 65536.
const Transition kTransitions[] = {
    {From::Done, Event::Start, kPlaying, true, kPrimed},
    {From::Done, Event::Resume, kPlaying, true, kPrimed},
    {From::Done, Event::Stop, kDone, false, 0},
    {From::Done, Event::End, kDone, false, 0},
    {From::Done, Event::Release, kFree, false, -1},
    {From::Done, Event::Data, kDone, false, 0},
    {From::Playing, Event::Start, kPlaying, true, kPrimed},
    {From::Playing, Event::Resume, kPlaying, true, kPrimed},  // unchanged
    {From::Playing, Event::Stop, kStopped, false, kPrimed},
    {From::Playing, Event::End, kDone, false, kPrimed},
    {From::Playing, Event::Release, kFree, false, -1},
    {From::Playing, Event::Data, kDone, true, 0},  // the buffer is not stopped
    {From::Stopped, Event::Start, kPlaying, true, kPrimed},
    {From::Stopped, Event::Resume, kPlaying, true, 2 * kPrimed},
    {From::Stopped, Event::Stop, kStopped, false, kPrimed},
    {From::Stopped, Event::End, kDone, false, kPrimed},
    {From::Stopped, Event::Release, kFree, false, -1},
    {From::Stopped, Event::Data, kDone, false, 0},
    {From::Free, Event::Start, kFree, false, -1},
    {From::Free, Event::Resume, kFree, false, -1},
    {From::Free, Event::Stop, kFree, false, -1},
    {From::Free, Event::End, kFree, false, -1},
    {From::Free, Event::Release, kFree, false, -1},
    {From::Free, Event::Data, kFree, false, -1},
};

INSTANTIATE_TEST_SUITE_P(Table, StateMachine, ::testing::ValuesIn(kTransitions),
                         [](const auto& info) { return transition_name(info.param); });

// A voice in 0x104: its data heard and its callback told, its silence still playing.
class NotifiedVoice : public SampleOps {
protected:
    // The state lies between two moments: the notice soon after the 20 ms of data, and the stop
    // once the silence tail has played. The assertions fix each side of it, so that the tests
    // below begin from a proven state.
    void SetUp() override {
        SampleOps::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the voice would be created on a provider that is not ready.
        if (HasFatalFailure()) return;
        s_ = voice_with(sw, data_);
        ASSERT_NE(s_, nullptr);
        sw.Z3D_set_3D_EOS(eos_.user(), s_, &EosRecorder::callback);
        sw.Z3D_start_3D_sample(s_);
        // 100 ms takes in the end time and the tick that sends the notice, yet is well short of
        // the 743 ms that the buffer takes to play once.
        advance(100);
        ASSERT_EQ(eos_.values.size(), 1u) << "the end-time notice";
        ASSERT_EQ(eos_.values[0], eos_.user());
        ASSERT_EQ(sw.Z3D_active_3D_sample_count(), 0) << "0x104 is not counted";
        ASSERT_EQ(sw.Z3D_3D_sample_status(s_), kDone) << "0x104 past its end time reads done";
        ASSERT_TRUE(buffer_playing(s_)) << "the silence still plays";
    }

    std::vector<uint8_t> data_ = pcm_bytes(900);
    EosRecorder eos_;
    H3DSAMPLE s_ = nullptr;
};

TEST_F(NotifiedVoice, StopIgnoresIt) {
    // The voice already counts as done for its caller, so stop leaves it alone and does not turn
    // it into a stopped voice; the silence runs on.
    sw.Z3D_stop_3D_sample(s_);
    EXPECT_TRUE(buffer_playing(s_));
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
}

TEST_F(NotifiedVoice, ResumeMakesItPlayingAgain) {
    // The active count is the proof here: a notified voice is not counted, so a 1 means the plain
    // playing state is back.
    sw.Z3D_resume_3D_sample(s_);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
    EXPECT_TRUE(buffer_playing(s_));
}

TEST_F(NotifiedVoice, StartPlaysItFromTheBeginning) {
    sw.Z3D_start_3D_sample(s_);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kPlaying);
    EXPECT_EQ(first_difference(buffer_bytes(sw, s_), primed(data_, 0, 0)), -1);
    // The new start sets a new end time and drops the notified state; otherwise the second notice
    // would not be sent.
    advance(100);
    EXPECT_EQ(eos_.values.size(), 2u) << "a new start earns a new notice";
}

TEST_F(NotifiedVoice, EndAndReleaseStopTheBuffer) {
    // Unlike stop, end does act on a notified voice and halts the buffer before the silence has
    // run out.
    sw.Z3D_end_3D_sample(s_);
    EXPECT_FALSE(buffer_playing(s_));
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
    sw.Z3D_release_3D_sample_handle(s_);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kFree);
    // The time in which the silence would have ended passes after the release, and the freed voice
    // must not be notified again.
    advance(3000);
    EXPECT_EQ(eos_.values.size(), 1u);
}

TEST_F(NotifiedVoice, NewDataMakesItDoneWithoutStoppingTheBuffer) {
    const SoundInfo info = sound_info(data_);
    // The load behaves as it does for a playing voice: the record goes to done and the buffer,
    // whose format still fits, keeps running.
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
    EXPECT_TRUE(buffer_playing(s_));
}

TEST_F(NotifiedVoice, NoSecondNoticeWhenTheSilenceEnds) {
    // Two moments could each raise a notice, the end of the data and the end of the silence; only
    // the first one does.
    advance(3000);
    EXPECT_EQ(eos_.values.size(), 1u);
    EXPECT_FALSE(buffer_playing(s_)) << "stopped after the silence tail";
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
}

TEST_F(SampleOps, StatusReportsDoneOnceTheCopiedDataHasBeenHeard) {
    const auto data = pcm_bytes(900);  // 20 ms at 44100 bytes per second
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    advance(10);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    // 900 bytes at 44100 per second are 20.4 ms, taken as 20, so these two steps of 10 ms land
    // exactly on the end time.
    advance(10);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone) << "at the end time";
    // Status compares the clock with the end time when asked, while the count reads the stored
    // state, which the service changes later. In between, a voice reads done and is still counted.
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1) << "the state word still reads playing";
    advance(3000);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0) << "ended after its silence tail";
    EXPECT_FALSE(buffer_playing(s));
}

// The host clock starts just before its 32-bit wrap.
class SampleOpsAtWrap : public ModuleTest {
protected:
    // The clock starts at 0xFFFFFFF0, 16 ms before it wraps to 0, so a sample of 20 ms straddles
    // the wrap.
    SampleOpsAtWrap() : ModuleTest(0xFFFFFFFFu - 15) {}
};

TEST_F(SampleOpsAtWrap, AnEndTimePastTheWrapIsNotReachedEarly) {
    activate_ok(sw);
    const auto data = pcm_bytes(900);
    EosRecorder eos;
    // From 0xFFFFFFF0 the end time is 4. A plain test for clock >= end time would already hold at
    // 0xFFFFFFFA, ten milliseconds in, and report the voice done too early.
    H3DSAMPLE s = watched_voice(sw, data, eos);  // end time 20 ms later, past the wrap
    ASSERT_NE(s, nullptr);
    advance(10);
    ASSERT_GT(now(), 0x80000000u) << "still before the wrap";
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    advance(10);
    ASSERT_LT(now(), 100u) << "past the wrap";
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    advance(100);
    EXPECT_EQ(eos.values.size(), 1u);
    // The silence ends on the far side of the wrap as well, and must stop the buffer without a
    // second notice.
    advance(3000);
    EXPECT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(buffer_status(sw, s) & DSBSTATUS_PLAYING, 0u);
}

// The clock starts in the upper half of its range, where a fresh voice's end time of 0 lies
// far in the past.
class SampleOpsLateClock : public ModuleTest {
protected:
    SampleOpsLateClock() : ModuleTest(0x90000000u) {}
};

TEST_F(SampleOpsLateClock, TheFirstStartTimesFromTheClock) {
    activate_ok(sw);
    const auto data = pcm_bytes(900);
    EosRecorder eos;
    // The start has to replace the end time of 0 with one taken from the clock: 0x90000000 plus 20
    // ms is 0x90000014. A 0 left in place would give a wrong answer at one of the two checks
    // below.
    H3DSAMPLE s = watched_voice(sw, data, eos);  // end time: the clock + 20 ms
    ASSERT_NE(s, nullptr);
    advance(10);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    advance(10);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    // Status turns at the end time itself, but the notice waits for a timer tick, so the test
    // allows 40 ms more before it expects one.
    advance(40);
    EXPECT_EQ(eos.values.size(), 1u) << "the end-time notice at the first tick after it";
}

TEST_F(SampleOps, ActiveCountCountsOnlyExactlyPlaying) {
    // Only the software provider has been activated; the question to the other one must give 0 and
    // not fail.
    EXPECT_EQ(hw.Z3D_active_3D_sample_count(), 0) << "before the first activation";
    const auto longer = pcm_bytes(100000);
    const auto shorter = pcm_bytes(900);
    // One voice is made for each state that could be confused with playing. The long data keeps
    // its voice busy past the 100 ms below, while the short data gets its voice to the notified
    // state in that time.
    H3DSAMPLE playing = voice_with(sw, longer);
    H3DSAMPLE stopped = voice_with(sw, longer);
    H3DSAMPLE done = voice_with(sw, longer);
    H3DSAMPLE notified = voice_with(sw, shorter);
    ASSERT_TRUE(playing && stopped && done && notified);
    EosRecorder eos;
    sw.Z3D_set_3D_EOS(eos.user(), notified, &EosRecorder::callback);
    for (H3DSAMPLE s : {playing, stopped, notified})
        sw.Z3D_start_3D_sample(s);
    sw.Z3D_stop_3D_sample(stopped);
    // The count is 2 for the voices started and not stopped, and falls to 1 when the short one is
    // notified, although its buffer still plays silence.
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 2);
    advance(100);
    ASSERT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
}

TEST_F(SampleOps, SampleBufferAttribute) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const uintptr_t b3 = sw.Z3D_3D_sample_query_attribute(s, 2);
    ASSERT_NE(b3, 0u);
    bool live = false;
    // The number is looked up among the module's live objects, so a stale pointer or the plain
    // buffer interface would not pass.
    for (const auto& o : module_objects()) {
        live |= o.kind == "buffer3d" && reinterpret_cast<uintptr_t>(o.object) == b3;
    }
    EXPECT_TRUE(live) << "token 2 gives the voice's IDirectSound3DBuffer";
    for (int32_t token : {0, 1, 3, -1, -100}) {
        EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, token), 0u) << "token " << token;
    }
    // This is a copy from before the query. A caller does not release what the query returns, so a
    // count raised here would never come down again.
    const auto refs_before = module_objects();
    EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, 2), b3);
    for (size_t i = 0; i < refs_before.size(); ++i) {
        EXPECT_EQ(module_objects()[i].references, refs_before[i].references)
            << "the reference is borrowed, not counted up";
    }
    const int32_t one = 1;
    // Neither token can be set, not even 2, which can be queried.
    EXPECT_EQ(sw.Z3D_3D_set_sample_preference(s, 1, &one), -1);
    EXPECT_EQ(sw.Z3D_3D_set_sample_preference(s, 2, &one), -1);

    sw.Z3D_release_3D_sample_handle(s);
    // The buffer is still there after the release, but the handle no longer gives access to it,
    // whichever token is asked for.
    for (int32_t token : {0, 1, 2, 3}) {
        EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, token), 0u) << "free voice, token " << token;
    }
    EXPECT_EQ(sw.Z3D_3D_set_sample_preference(s, 1, &one), -1);
}

TEST_F(SampleOps, EndOfSampleEntryReturnsThePreviousCallback) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    EosRecorder eos;
    // Each call returns what the call before it stored, so the second result proves that the
    // callback was kept and the third that the null replaced it.
    EXPECT_EQ(sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback), nullptr);
    EXPECT_EQ(sw.Z3D_set_3D_EOS(eos.user(), s, nullptr), &EosRecorder::callback);
    EXPECT_EQ(sw.Z3D_set_3D_EOS(eos.user(), s, nullptr), nullptr);
}

// Callbacks that act on their own voice from the host's timer.
TEST_F(SampleOps, CallbackMayRestartReleaseOrReloadItsOwnVoice) {
    const auto data = pcm_bytes(900);
    const auto other = pcm_bytes(2000, 4);
    H3DSAMPLE restart = voice_with(sw, data);
    H3DSAMPLE release = voice_with(sw, data);
    H3DSAMPLE reload = voice_with(sw, data);
    ASSERT_TRUE(restart && release && reload);
    EosRecorder on_restart, on_release, on_reload;
    // The counter is raised on each notice, so it allows a start at 0 and 1 and none at 2;
    // otherwise the voice would go on restarting for as long as time advances.
    int restarts = 0;
    on_restart.action = [&] {
        if (restarts++ < 2) sw.Z3D_start_3D_sample(restart);
    };
    on_release.action = [&] { sw.Z3D_release_3D_sample_handle(release); };
    const SoundInfo info = sound_info(other);
    // The load is made inside the voice's own notice and clears the callback that is running at
    // that moment; the service must cope with that when control returns to it.
    on_reload.action = [&] { EXPECT_EQ(sw.Z3D_set_3D_sample_data(reload, &info), 1); };
    sw.Z3D_set_3D_EOS(on_restart.user(), restart, &EosRecorder::callback);
    sw.Z3D_set_3D_EOS(on_release.user(), release, &EosRecorder::callback);
    sw.Z3D_set_3D_EOS(on_reload.user(), reload, &EosRecorder::callback);
    for (H3DSAMPLE s : {restart, release, reload})
        sw.Z3D_start_3D_sample(s);
    // This reaches the first notice of each voice and stops short of the second one on the
    // restarted voice, whose new 20 ms begin only at the tick that notified it.
    advance(60);
    EXPECT_EQ(on_restart.values.size(), 1u);
    EXPECT_EQ(sw.Z3D_3D_sample_status(restart) & 0xFF, kPlaying) << "played again";
    // A completed copy of all 900 bytes shows that the start made from within the callback did its
    // full work.
    EXPECT_EQ(sw.Z3D_3D_sample_offset(restart), 900u);
    EXPECT_EQ(sw.Z3D_3D_sample_status(release), kFree);
    EXPECT_EQ(sw.Z3D_3D_sample_length(reload), 2000u);
    EXPECT_EQ(sw.Z3D_3D_sample_status(reload), kDone);
    // Five seconds leave room for both further rounds of the restarted voice, and for a stray
    // notice from the released or reloaded one.
    advance(5000);
    EXPECT_EQ(on_restart.values.size(), 3u) << "each restart earns its own notice";
    EXPECT_EQ(on_release.values.size(), 1u);
    EXPECT_EQ(on_reload.values.size(), 1u) << "new data cleared the callback";
}

TEST_F(SampleOps, HandlesThatAreNoVoiceAreIgnored) {
    // A record that looks like a voice but is not one of the table's, and no record at all.
    struct Fake {
        int32_t kind = 0;
        int32_t index = 0;
        // The playing state makes the fake attractive to calls that look only at the state; the
        // module has to decide by whether the address is one of its voices.
        uint32_t state = kPlaying;
        uint8_t rest[512] = {};
    } fake;
    // The structure has no padding, as 512 bytes follow three 4-byte integers, so the byte
    // comparison at the end sees only real members.
    const Fake before = fake;
    const auto data = pcm_bytes(100);
    const SoundInfo info = sound_info(data);
    start_recording();
    for (H3DSAMPLE h : {static_cast<H3DSAMPLE>(&fake), static_cast<H3DSAMPLE>(nullptr)}) {
        sw.Z3D_start_3D_sample(h);
        sw.Z3D_stop_3D_sample(h);
        sw.Z3D_resume_3D_sample(h);
        sw.Z3D_end_3D_sample(h);
        sw.Z3D_release_3D_sample_handle(h);
        EXPECT_EQ(sw.Z3D_set_3D_sample_data(h, &info), 0);
        sw.Z3D_set_3D_sample_volume(h, 0.5f);
        sw.Z3D_set_3D_sample_playback_rate(h, 8000);
        sw.Z3D_set_3D_sample_cone(h, 1, 2, 3);
        sw.Z3D_set_3D_sample_distances(h, 1, 2);
        sw.Z3D_set_3D_sample_loop_block(h, 0, 10);
        (void)sw.Z3D_3D_sample_volume(h);
        (void)sw.Z3D_3D_sample_length(h);
        (void)sw.Z3D_set_3D_EOS(0, h, nullptr);
        EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(h, 2), 0u);
    }
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    // The check reads the record before the real allocation below, which makes DirectSound calls
    // of its own.
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(std::memcmp(&fake, &before, sizeof fake), 0)
        << "the module wrote into a record it does not own";

    // No description at all.
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, nullptr), 0);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

// Widths the module cannot play: refused or played without harm, never a crash or a hang.
TEST_F(SampleOps, UnusualBitsAndRatesAreSafe) {
    struct Case {
        int32_t bits;
        int32_t rate;
    };
    const auto data = pcm_bytes(3001);
    // The first six cases vary the width at an ordinary rate; the last two keep a usable width and
    // give a rate of zero or below, where a division or a time computed from it could go wrong.
    for (const Case c : {Case{0, 22050}, Case{4, 22050}, Case{12, 22050}, Case{24, 22050},
                         Case{32, 22050}, Case{-16, 22050}, Case{16, 0}, Case{8, -5}}) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits at " << c.rate);
        H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
        ASSERT_NE(s, nullptr);
        const SoundInfo info = sound_info(data, c.rate, c.bits);
        // No case states whether it must be accepted. The requirement is that an accepted one can
        // be looped, started and serviced for two seconds and that control comes back.
        if (sw.Z3D_set_3D_sample_data(s, &info) == 1) {
            sw.Z3D_set_3D_sample_loop_block(s, 3, 2000);
            sw.Z3D_set_3D_sample_loop_count(s, 2);
            sw.Z3D_start_3D_sample(s);
            advance(2000);
            (void)sw.Z3D_3D_sample_status(s);
        }
        // A voice freed in each round is available again for the next one, and one that stayed
        // active would show in the count after the loop.
        sw.Z3D_release_3D_sample_handle(s);
    }
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
}

}  // namespace
}  // namespace ztest

namespace ztest {
namespace {

// The same life of a sample on each provider, each with its own timers and placement.
class EveryProvider : public ModuleTest, public ::testing::WithParamInterface<bool> {
protected:
    // True selects the hardware provider and false the software one, the same meaning that the
    // expected flags and the test names use.
    Provider& p() { return GetParam() ? hw : sw; }
};

TEST_P(EveryProvider, PlaysASampleToItsEndOnItsOwnTimers) {
    Provider& q = p();
    activate_ok(q);
    // Recording starts before the voice is made, because the creation flags are visible only in
    // the CreateSoundBuffer call.
    start_recording();
    const auto data = pcm_bytes(900);
    H3DSAMPLE s = voice_with(q, data);
    ASSERT_NE(s, nullptr);
    const auto created = calls_named(recorded(), "CreateSoundBuffer");
    ASSERT_EQ(created.size(), 1u) << describe(recorded());
    // Only the leading flags are compared. The two values differ in the last digit, where
    // DirectSound has its location bits: 4 asks for a hardware buffer and 8 for a software one.
    EXPECT_EQ(created[0].args.substr(0, 7), GetParam() ? "0x380B4" : "0x380B8");
    stop_recording();
    EosRecorder eos;
    q.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    q.Z3D_start_3D_sample(s);
    EXPECT_EQ(q.Z3D_active_3D_sample_count(), 1);
    // The first wait covers the data and its notice, the second the silence tail, so one notice in
    // total shows that the buffer's stop is not reported as well.
    advance(100);
    EXPECT_EQ(eos.values.size(), 1u);
    advance(3000);
    EXPECT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(q.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(buffer_status(q, s) & DSBSTATUS_PLAYING, 0u) << "stopped after the silence";
    EXPECT_EQ(zau_timer_count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Providers, EveryProvider, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hardware" : "Software"; });

}  // namespace
}  // namespace ztest

namespace ztest {
namespace {

// Only what the defaults send, with the fixture's and the creation's own calls left out.
std::vector<std::string> defaults_sent(const std::vector<dsound::Call>& calls) {
    std::vector<std::string> out;
    bool cleared = false;
    for (const auto& c : calls) {
        // The first Unlock ends the clearing of the new buffer, so what comes before it belongs to
        // the creation. The condition below drops the Unlock itself along with reference counting
        // and interface queries.
        if (c.method == "Unlock") cleared = true;  // the clear of the new buffer
        if (!cleared || c.method == "Unlock" || c.method == "AddRef" || c.method == "Release" ||
            c.method == "QueryInterface") {
            continue;
        }
        // The space is added even when there are no arguments, which is why the expected list has
        // CommitDeferredSettings with a space at its end.
        out.push_back(c.method + " " + c.args);
    }
    return out;
}

TEST_F(SampleOps, ANewBufferGetsItsDefaultsInOrder) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    // Attenuation left from earlier use reaches the first volume settings only.
    sw.Z3D_set_3D_sample_obstruction(s, 0.5f);
    sw.Z3D_set_3D_sample_occlusion(s, 0.3f);
    sw.Z3D_set_3D_sample_exclusion(s, 0.2f);
    sw.Z3D_set_3D_position(s, 5.0f, 6.0f, 7.0f);
    const auto data = pcm_bytes(1000);
    // The width forces a new buffer, and the defaults are sent only with a new one; 16-bit data
    // would have kept the old buffer.
    const SoundInfo info = sound_info(data, 22050, 8);  // another format: a new buffer
    start_recording();
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    const auto sent = defaults_sent(recorded());
    stop_recording();
    // The levels follow the product of what each factor lets through: 0.5 for obstruction, 0.7 for
    // occlusion and 0.8 for exclusion give 0.28. Clearing exclusion leaves 0.35, clearing
    // obstruction 0.7 and clearing occlusion 1.0, which is level 0. Clearing them in another order
    // would give other values in between.
    const std::vector<std::string> want = {
        "SetMaxDistance 200, DEFERRED",
        "SetMinDistance 1, DEFERRED",
        "CommitDeferredSettings ",
        "SetVolume -1843",  // the stored volume with all three factors
        "SetVolume -1520",  // exclusion cleared
        "SetVolume -516",   // obstruction cleared
        "SetVolume 0",      // occlusion cleared: the volume alone
        "SetConeOrientation 0, 0, 1, IMMEDIATE",
        "SetVelocity 0, 0, 0, IMMEDIATE",
        "SetConeAngles 360, 360, DEFERRED",
        "SetConeOutsideVolume 0, DEFERRED",
        "CommitDeferredSettings ",
    };
    // Whole lists are compared, so an extra, missing or swapped call fails the test, as does a
    // changed argument.
    EXPECT_EQ(sent, want) << describe(recorded());
    EXPECT_EQ(sw.Z3D_3D_sample_obstruction(s), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_occlusion(s), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_exclusion(s), 0.0f);
    float x = 0, y = 0, z = 0;
    sw.Z3D_3D_position(s, &x, &y, &z);
    EXPECT_EQ(x, 5.0f) << "the position is neither reset nor sent by the defaults";
}

TEST_F(NotifiedVoice, StatusShowsTheFlagWhenTheDoneRuleDoesNotApply) {
    // Before this call the voice reads done, as SetUp asserts. Moving the offset back to 0 takes
    // it out of the rule that reports done, and the stored state with its notified flag comes
    // through to the caller.
    sw.Z3D_set_3D_sample_offset(s_, 0);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kPlayingNotified);
}

}  // namespace
}  // namespace ztest
