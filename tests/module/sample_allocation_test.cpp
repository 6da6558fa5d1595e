// Allocating and releasing sample handles: the defaults of a new voice, running out, failures
// that leave nothing behind, and the defaults a new buffer is given.
#include <string>
#include <vector>

#include "tests/module/fixture.h"
#include "tests/module/sample_fixture.h"

namespace ztest {
namespace {

// Checks what a voice looks like after allocation, in its own record and in the DirectSound buffer
// behind it. The first allocation creates a buffer and sends it a fixed series of defaults;
// release keeps that buffer, so a later allocation of the same voice resets part of the record and
// sends nothing. Injected faults show that a failed creation returns null, leaves a message and
// gives the voice back. Setting data of another format makes a new buffer, which goes through the
// same defaults while the stored position stays.
TEST_F(SampleOps, NewVoiceGetsTheDefaults) {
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
    // Starting from -1 proves that zeros are really written. The first three values are the front
    // vector (0, 0, 1), which reaches DirectSound as the cone orientation; the last three are the
    // up vector (0, 1, 0).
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
    // The derived fields follow from mono 16-bit data at 22050 Hz: a block is 1 * 16 / 8 = 2
    // bytes, and 22050 * 2 gives 44100 bytes per second.
    ASSERT_EQ(b->GetFormat(&format, sizeof format, nullptr), DS_OK);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(buffer_volume(sw, s), 0);
    EXPECT_EQ(buffer_bytes(sw, s), std::vector<uint8_t>(kBufferBytes, 0x00));
    const DS3DBUFFER p = buffer_params(sw, s);
    EXPECT_EQ(p.flMaxDistance, 200.0f);
    EXPECT_EQ(p.flMinDistance, 1.0f);
    EXPECT_EQ(p.dwInsideConeAngle, 360u);
    EXPECT_EQ(p.dwOutsideConeAngle, 360u);
    // The stored outside volume of 127 lies far above 1, so it is held to 0, meaning no
    // attenuation outside the cone.
    EXPECT_EQ(p.lConeOutsideVolume, 0);
    EXPECT_EQ(p.vConeOrientation.z, 1.0f);
    EXPECT_EQ(p.vVelocity.x, 0.0f);

    const auto volumes = calls_named(calls, "SetVolume", b);
    // Four volumes are sent because the first goes out with the factors as stored and each of the
    // three factors is then cleared by a step that sends the gain again. The two commits belong to
    // the distances and to the cone.
    EXPECT_EQ(volumes.size(), 4u) << describe(calls);
    EXPECT_EQ(calls_named(calls, "CommitDeferredSettings", listener()).size(), 2u)
        << describe(calls);
}

TEST_F(SampleOps, AReallocatedVoiceKeepsItsBufferAndMakesNoDirectSoundCall) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    // Remembered so that the second allocation can be shown to reuse this very buffer. Creating a
    // new one would also show up as recorded calls.
    IDirectSound3DBuffer* first = buffer3d(sw, s);
    EosRecorder eos;
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    sw.Z3D_set_3D_sample_volume(s, 0.5f);
    sw.Z3D_release_3D_sample_handle(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kFree);

    start_recording();
    H3DSAMPLE again = sw.Z3D_allocate_3D_sample_handle();
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    stop_recording();
    ASSERT_EQ(again, s) << "the first free voice";
    EXPECT_EQ(buffer3d(sw, again), first);
    EXPECT_EQ(sw.Z3D_3D_sample_volume(again), 1.0f) << "the record is reset";
    EXPECT_EQ(buffer_volume(sw, again), -1003) << "the buffer keeps what it had";
    // The setter returns the callback it replaces, so null means that none was left from the
    // earlier use.
    EXPECT_EQ(sw.Z3D_set_3D_EOS(0, again, nullptr), nullptr) << "allocation clears the callback";
}

TEST_F(SampleOps, AllocationRunsOutAndARelasedVoiceComesBack) {
    std::vector<H3DSAMPLE> all;
    for (int i = 0; i < 16; ++i) {
        H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
        ASSERT_NE(s, nullptr) << i;
        // Every handle must differ from all earlier ones, since a voice handed out twice would
        // have two owners.
        for (H3DSAMPLE t : all)
            ASSERT_NE(s, t);
        all.push_back(s);
    }
    // A known text is planted first, because running out is reported by the null handle alone and
    // must leave the host's last error as it was.
    VOK_set_error("earlier error");
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
    EXPECT_STREQ(zau_last_error(), "earlier error") << "no message when no voice is free";
    // Voice 5 is now the only free one, so the next allocation has to return it and the one after
    // that has to fail again.
    sw.Z3D_release_3D_sample_handle(all[5]);
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), all[5]);
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
}

struct CreationFailure {
    const char* name;
    int fault;  // 0 CreateSoundBuffer, 1 QueryInterface for the 3D buffer, 2 host memory
    // A lack of host memory gives the same text as a failed CreateSoundBuffer, so the message
    // alone does not tell these two causes apart.
    const char* message;
};

class AllocationFailure : public SampleOps,
                          public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(AllocationFailure, LeavesTheVoiceFreeAndNothingBehind) {
    const CreationFailure& c = GetParam();
    // The fault is armed right before the allocation so that no earlier call can use it up. It
    // strikes once, which lets the sixteen allocations below succeed.
    if (c.fault == 0) device()->fail_create_buffer(1);
    if (c.fault == 1) device()->fail_query_3d_buffer(1);
    if (c.fault == 2) zau_mem_fail_nth(1);
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
    EXPECT_STREQ(zau_last_error(), c.message);
    // The listener belongs to the active provider and must remain the only object. The size is
    // tested first, so element 0 is not read from an empty list.
    EXPECT_TRUE(module_objects().size() == 1 && module_objects()[0].kind == "listener")
        << "a buffer was left behind";
    EXPECT_EQ(zau_mem_live_blocks(), 0);
    // The voice went back to free: all sixteen can still be had.
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(sw.Z3D_allocate_3D_sample_handle(), nullptr) << i;
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AllocationFailure,
    ::testing::Values(
        CreationFailure{"CreateSoundBuffer", 0, "Could not create secondary DS buffer"},
        CreationFailure{"No3DInterface", 1, "Could not obtain IDirectSound3DBuffer interface"},
        CreationFailure{"NoMemory", 2, "Could not create secondary DS buffer"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only what the defaults send, with the fixture's and the creation's own calls left out.
std::vector<std::string> defaults_sent(const std::vector<dsound::Call>& calls) {
    // Everything up to the first Unlock belongs to creating and clearing the buffer, so collecting
    // starts only after it. Reference counting and interface queries are dropped later on too,
    // because they say nothing about the defaults.
    std::vector<std::string> out;
    bool cleared = false;
    for (const auto& c : calls) {
        if (c.method == "Unlock") cleared = true;  // the clear of the new buffer
        if (!cleared || c.method == "Unlock" || c.method == "AddRef" || c.method == "Release" ||
            c.method == "QueryInterface") {
            continue;
        }
        // The space is added even when a call has no arguments, which is why the expected commit
        // entries end in one.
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
    // The position is set to values other than zero so that a reset by the new buffer's defaults
    // would be noticed.
    sw.Z3D_set_3D_position(s, 5.0f, 6.0f, 7.0f);
    const auto data = pcm_bytes(1000);
    const SoundInfo info = sound_info(data, 22050, 8);  // another format: a new buffer
    start_recording();
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    const auto sent = defaults_sent(recorded());
    stop_recording();
    // With volume 1 and factors 0.5, 0.3 and 0.2 the gain is 0.5 * 0.7 * 0.8 = 0.28, or -1843.
    // Clearing exclusion gives 0.35 and -1520, clearing obstruction gives 0.7 and -516, and
    // clearing occlusion gives 1 and 0. Clearing in another order would change the middle figures.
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
    EXPECT_EQ(sent, want) << describe(recorded());
    // A new buffer clears the stored factors as well, unlike a plain reallocation, which keeps
    // them.
    EXPECT_EQ(sw.Z3D_3D_sample_obstruction(s), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_occlusion(s), 0.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_exclusion(s), 0.0f);
    float x = 0, y = 0, z = 0;
    sw.Z3D_3D_position(s, &x, &y, &z);
    EXPECT_EQ(x, 5.0f) << "the position is neither reset nor sent by the defaults";
}

}  // namespace
}  // namespace ztest
