// Activation and deactivation: result codes and messages, the host's output preferences, the
// voice count by variant, the listener and its starting values, and what deactivation releases.
#include <algorithm>
#include <string>

#include "tests/module/fixture.h"

namespace ztest {
namespace {

using Activation = ModuleTest;

// Index of the first recorded call matching, or -1.
int find_call(const std::vector<dsound::Call>& calls, const void* object, const std::string& method,
              const std::string& args = "*", int from = 0) {
    // Passing the previous hit plus one as `from` demands a later call. After a miss that sum is
    // 0, so the next search covers the whole record again, and each step therefore needs its own
    // check against -1.
    for (int i = from; i < static_cast<int>(calls.size()); ++i) {
        const auto& c = calls[static_cast<size_t>(i)];
        if (c.object == object && c.method == method && (args == "*" || c.args == args)) return i;
    }
    return -1;
}

TEST_F(Activation, SecondActivationIsRefusedAndChangesNothing) {
    activate_ok(sw);
    // One active provider runs two timers. The count is read again after the refused call, so a
    // second pair started by mistake would show up as 4.
    EXPECT_EQ(zau_timer_count(), 2);
    const auto objects = module_objects();
    // Recording begins after the first activation, so an empty record means that the refused one
    // made no recorded call at all, not even one that it undid afterwards.
    start_recording();
    EXPECT_EQ(activate(sw), kResultAlready);
    EXPECT_STREQ(zau_last_error(), "Z3D provider already activated");
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(module_objects().size(), objects.size());
    EXPECT_EQ(zau_timer_count(), 2);
    EXPECT_EQ(sw.max_samples(), 16);
}

TEST_F(Activation, DeactivatingAnInactiveProviderIsRefused) {
    for (Provider* p : {&sw, &hw}) {
        // The error text is shared by both providers. Without clearing it, the message left by the
        // first one would satisfy the check for the second.
        VOK_set_error("");
        EXPECT_EQ(deactivate(*p), kResultNotReady) << p->name();
        EXPECT_STREQ(zau_last_error(), "Z3D provider not activated");
    }
    activate_ok(sw);
    ASSERT_EQ(deactivate(sw), kResultDone);
    EXPECT_EQ(deactivate(sw), kResultNotReady) << "a second deactivation";
    EXPECT_STREQ(zau_last_error(), "Z3D provider not activated");
}

// Preferences 38 and 37 before activation, and whether the output must be reopened.
struct PreferenceCase {
    const char* name;
    int32_t use_wave_out;  // 38
    int32_t directsound;   // 37
    // What both preferences must read after activation. The same two values are expected again
    // after deactivation, because the module does not put the caller's settings back.
    int32_t want_wave_out;
    int32_t want_directsound;
    bool reopened;  // the module released and reacquired the output
};

class OutputPreferences : public ModuleTest,
                          public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(OutputPreferences, ActivationPutsTheOutputOnDirectSound) {
    const PreferenceCase& c = GetParam();
    VOK_set_preference(kPrefUseWaveOut, c.use_wave_out);
    VOK_set_preference(kPrefDirectSoundOutput, c.directsound);
    ZauDigitalConfig config = zau_digital_config_defaults();
    // The preferences take effect when the output is opened, so they have to be written before
    // this call. Setting them afterwards would leave the output as it was and test nothing.
    reopen_output(config);  // under the new preferences: off DirectSound while 38 is set
    if (device() != nullptr) {
        // A mark that a reopened output would not carry over.
        device()->set_hw3d_counts(7, 7);
    }
    activate_ok(hw);
    EXPECT_EQ(VOK_get_preference(kPrefUseWaveOut), c.want_wave_out);
    EXPECT_EQ(VOK_get_preference(kPrefDirectSoundOutput), c.want_directsound);
    ASSERT_NE(device(), nullptr);
    // The voice count tells which output the provider met. With AlreadyOnDirectSound the mark of 7
    // is still there, so the output was left alone. With WaveOutOn the output is opened anew, and
    // its own default count of 64 shows instead.
    EXPECT_EQ(hw.max_samples(), c.reopened ? 64 : 7)
        << (c.reopened ? "the output should have been released and reacquired"
                       : "the output should have been left alone");
    ASSERT_EQ(deactivate(hw), kResultDone);
    EXPECT_EQ(VOK_get_preference(kPrefUseWaveOut), c.want_wave_out) << "not restored";
    EXPECT_EQ(VOK_get_preference(kPrefDirectSoundOutput), c.want_directsound) << "not restored";
}

const PreferenceCase kPreferenceCases[] = {
    {"WaveOutOn", 1, 1, 0, 1, true},
    {"WaveOutOnDirectSoundOff", 1, 0, 0, 1, true},
    {"BothOff", 0, 0, 0, 1, true},
    {"AlreadyOnDirectSound", 0, 1, 0, 1, false},
    // Any nonzero 37 will do, and nothing is written then.
    {"DirectSoundFive", 0, 5, 0, 5, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputPreferences, ::testing::ValuesIn(kPreferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Activation, PreferencesStayChangedWhenActivationThenFails) {
    VOK_set_preference(kPrefUseWaveOut, 1);
    ZauDigitalConfig config = zau_digital_config_defaults();
    // Preference 38 is on, so activation first rewrites both preferences and reacquires the
    // output, and only then finds no voices. The failure thus comes after the writes, which is why
    // 38 reads 0 and 37 reads 1 further down.
    config.hw3d_buffers = 0;  // the reacquired output has no 3D voices
    reopen_output(config);
    EXPECT_EQ(activate(hw), kResultNotReady);
    EXPECT_STREQ(zau_last_error(), "Provider could not be initialized -- no 3D voices available");
    EXPECT_EQ(VOK_get_preference(kPrefUseWaveOut), 0);
    EXPECT_EQ(VOK_get_preference(kPrefDirectSoundOutput), 1);
    EXPECT_EQ(hw.max_samples(), 0);
    EXPECT_EQ(zau_timer_count(), 0);
}

TEST_F(Activation, NoDirectSoundObjectMakesTheDeviceUnusable) {
    // Off DirectSound while 38 is set; then 38 cleared with 37 still on, so the module leaves
    // the output as it is and finds no DirectSound object.
    VOK_set_preference(kPrefUseWaveOut, 1);
    // The order matters: the output is opened while 38 is set, which gives no DirectSound object,
    // and 38 is cleared only afterwards. The module then sees preferences that already suit it and
    // has no reason to reopen anything.
    reopen_output(zau_digital_config_defaults());
    ASSERT_EQ(device(), nullptr);
    VOK_set_preference(kPrefUseWaveOut, 0);
    for (Provider* p : {&sw, &hw}) {
        SCOPED_TRACE(p->name());
        EXPECT_EQ(activate(*p), kResultDevice);
        EXPECT_STREQ(zau_last_error(), "Z3D provider requires VOK_USE_WAVEOUT==NO");
        // kResultNotReady is also what deactivating an inactive provider gives, so getting it here
        // shows that the failed attempt did not leave the provider half active.
        EXPECT_EQ(p->Z3D_activate(0), kResultNotReady) << "the provider stays inactive";
        EXPECT_EQ(p->max_samples(), 0);
    }
    EXPECT_EQ(zau_timer_count(), 0);
    EXPECT_EQ(zau_mem_live_blocks(), 0);
}

TEST_F(Activation, GetCapsFailureKeepsThePreviousVoiceCount) {
    device()->fail_get_caps(true);
    EXPECT_EQ(activate(hw), kResultDevice);
    EXPECT_STREQ(zau_last_error(), "lpDS->GetCaps() failed");
    // No activation has succeeded yet, so the count is still 0. The second half of the test
    // repeats the failure after a success and expects that success's count instead.
    EXPECT_EQ(hw.max_samples(), 0);
    EXPECT_EQ(zau_timer_count(), 0);
    EXPECT_TRUE(module_objects().empty());
    EXPECT_EQ(hw.Z3D_activate(0), kResultNotReady);

    device()->fail_get_caps(false);
    // The larger count wins: 40 and 10 give 40 voices. That number differs from 0, so the last
    // check can tell a kept count from one that was reset.
    device()->set_hw3d_counts(40, 10);
    activate_ok(hw);
    ASSERT_EQ(deactivate(hw), kResultDone);
    device()->fail_get_caps(true);
    EXPECT_EQ(activate(hw), kResultDevice);
    EXPECT_EQ(hw.max_samples(), 40) << "the count of the last successful activation stays";
    device()->fail_get_caps(false);
}

TEST_F(Activation, SoftwareNeverAsksForCapabilities) {
    // Either of these settings would make the hardware provider refuse to activate: the failing
    // query, or the counts of zero. The software provider must come up with its 16 voices under
    // both together.
    device()->fail_get_caps(true);
    device()->set_hw3d_counts(0, 0);
    start_recording();
    activate_ok(sw);
    EXPECT_EQ(sw.max_samples(), 16);
    EXPECT_TRUE(calls_named(recorded(), "GetCaps").empty()) << describe(recorded());
}

// The software device never reports more free hardware voices than it has, and it creates
// only as many hardware buffers as it reports free.
struct CountCase {
    // The two counts the device is told to report. The module takes the larger one and caps it at
    // 96, so 40 and 10 give 40, 1 and 0 give 1, and 97 and 97 give 96.
    DWORD max_all;
    DWORD free_all;
    int32_t voices;  // 0: activation refused
};

class HardwareVoiceCount : public ModuleTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(HardwareVoiceCount, LargerOfTheTwoCountsAtMost96) {
    const CountCase& c = GetParam();
    device()->set_hw3d_counts(c.max_all, c.free_all);
    if (c.voices == 0) {
        EXPECT_EQ(activate(hw), kResultNotReady);
        EXPECT_STREQ(zau_last_error(),
                     "Provider could not be initialized -- no 3D voices available");
        EXPECT_EQ(hw.max_samples(), 0);
        EXPECT_EQ(hw.Z3D_activate(0), kResultNotReady);
        EXPECT_EQ(zau_timer_count(), 0);
        EXPECT_TRUE(module_objects().empty());
        // A refused activation has no voices to allocate, so the rest of the test applies only to
        // cases that expect at least one.
        return;
    }
    activate_ok(hw);
    EXPECT_EQ(hw.max_samples(), c.voices);
    // The voice count and the number of buffers the device will make can differ. For 40 and 10
    // there are 40 voices, but ten allocations succeed and the eleventh fails at buffer creation.
    // For 40 and 40 all forty succeed and the next finds no voice left. For 200 and 0 the loop
    // body does not run, and the very first allocation fails.
    const int32_t creatable = std::min<int32_t>(c.voices, static_cast<int32_t>(c.free_all));
    for (int32_t i = 0; i < creatable; ++i) {
        ASSERT_NE(hw.Z3D_allocate_3D_sample_handle(), nullptr) << "voice " << i;
    }
    // One of the two outcomes is an empty error text, which proves something only if no older
    // message is left standing.
    VOK_set_error("");
    EXPECT_EQ(hw.Z3D_allocate_3D_sample_handle(), nullptr);
    if (creatable == c.voices) {
        EXPECT_STREQ(zau_last_error(), "") << "every voice is in use: no message";
    } else {
        EXPECT_STREQ(zau_last_error(), "Could not create secondary DS buffer");
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, HardwareVoiceCount,
                         ::testing::Values(CountCase{0, 0, 0}, CountCase{40, 10, 40},
                                           CountCase{40, 40, 40}, CountCase{1, 1, 1},
                                           CountCase{1, 0, 1}, CountCase{96, 96, 96},
                                           CountCase{97, 97, 96}, CountCase{200, 0, 96},
                                           CountCase{200, 200, 96},
                                           // compared unsigned: the top bit is a large count
                                           CountCase{0x80000000u, 5, 96}),
                         [](const auto& info) {
                             // The counts are printed in decimal, so the last case is named
                             // Max2147483648Free5. The pair is different in every case, which
                             // keeps the test names unique.
                             return "Max" + std::to_string(info.param.max_all) + "Free" +
                                    std::to_string(info.param.free_all);
                         });

TEST_F(Activation, SoftwareHasSixteenVoicesWhateverTheDevice) {
    // Counts like these would give the hardware provider 96 voices. The software provider ignores
    // them: sixteen allocations succeed and the seventeenth returns null.
    device()->set_hw3d_counts(200, 200);
    activate_ok(sw);
    EXPECT_EQ(sw.max_samples(), 16);
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(sw.Z3D_allocate_3D_sample_handle(), nullptr) << i;
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
}

TEST_F(Activation, RefusedListenerLeavesNothingBehind) {
    for (Provider* p : {&sw, &hw}) {
        SCOPED_TRACE(p->name());
        // The listener is a late step, so a refusal has to undo what came before it. No module
        // objects, timers or memory blocks may remain from the attempt.
        device()->refuse_listener(true);
        EXPECT_EQ(activate(*p), kResultDevice);
        EXPECT_STREQ(zau_last_error(), "Failed to create DS3D listener object");
        EXPECT_TRUE(module_objects().empty());
        EXPECT_EQ(zau_timer_count(), 0);
        EXPECT_EQ(zau_mem_live_blocks(), 0);
        EXPECT_EQ(p->Z3D_activate(0), kResultNotReady);
        device()->refuse_listener(false);
        // A successful activation right after the refusal shows that nothing left over blocks a
        // retry. The deactivation is needed too: the next provider in the loop expects to find no
        // objects and no timers.
        activate_ok(*p);
        ASSERT_EQ(deactivate(*p), kResultDone);
    }
}

TEST_F(Activation, ListenerGetsItsStartingValues) {
    // Values stored while inactive are replaced.
    H3DPOBJECT l = sw.Z3D_3D_open_listener();
    sw.Z3D_set_3D_position(l, 5, 6, 7);
    sw.Z3D_set_3D_velocity_vector(l, 1, 1, 1);
    // The four orientation components read back at the end, f[0], f[2], f[4] and f[5], are 1, 0, 0
    // and 1 here and 0, 1, 1 and 0 in the starting values. A value that survived activation would
    // therefore be noticed.
    sw.Z3D_set_3D_orientation(l, 1, 0, 0, 0, 0, 1);

    start_recording();
    activate_ok(sw);
    const auto calls = recorded();
    ASSERT_NE(find_call(calls, device()->primary_buffer(), "QueryInterface",
                        "IID_IDirectSound3DListener"),
              -1)
        << describe(calls);
    IDirectSound3DListener* lis = listener();
    ASSERT_NE(lis, nullptr);
    // These searches use the exact argument text, so a deferred call or one with other values
    // counts as missing.
    const int pos = find_call(calls, lis, "SetPosition", "0, 0, 0, IMMEDIATE");
    const int ori = find_call(calls, lis, "SetOrientation", "0, 0, 1, 0, 1, 0, IMMEDIATE");
    const int vel = find_call(calls, lis, "SetVelocity", "0, 0, 0, IMMEDIATE");
    EXPECT_NE(pos, -1) << describe(calls);
    // Because `pos` is known to be found, demanding strictly growing indexes also proves that the
    // other two calls exist. A missing call has index -1, which cannot be greater.
    EXPECT_GT(ori, pos) << describe(calls);
    EXPECT_GT(vel, ori) << describe(calls);

    // The values are checked on both sides: first as the DirectSound listener holds them, then as
    // the provider's own getters report them.
    const DS3DLISTENER params = listener_params();
    EXPECT_EQ(params.vPosition.x, 0.0f);
    EXPECT_EQ(params.vPosition.z, 0.0f);
    EXPECT_EQ(params.vOrientFront.z, 1.0f);
    EXPECT_EQ(params.vOrientTop.y, 1.0f);
    EXPECT_EQ(params.vVelocity.x, 0.0f);

    // The outputs start at -1, which is none of the expected values, so a getter that writes
    // nothing fails the checks.
    float x = -1, y = -1, z = -1;
    sw.Z3D_3D_position(l, &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    sw.Z3D_3D_velocity(l, &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    float f[6] = {-1, -1, -1, -1, -1, -1};
    sw.Z3D_3D_orientation(l, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[2], 1.0f);
    EXPECT_EQ(f[4], 1.0f);
    EXPECT_EQ(f[5], 0.0f);
}

TEST_F(Activation, ActivateDeactivateActivateGetsANewListenerAndNewTimers) {
    activate_ok(sw);
    ASSERT_EQ(deactivate(sw), kResultDone);
    EXPECT_TRUE(module_objects().empty());
    EXPECT_EQ(zau_timer_count(), 0);

    start_recording();
    activate_ok(sw);
    EXPECT_NE(find_call(recorded(), device()->primary_buffer(), "QueryInterface",
                        "IID_IDirectSound3DListener"),
              -1)
        << describe(recorded());
    stop_recording();
    EXPECT_NE(listener(), nullptr);
    // Both timers were gone after the deactivation, so these two were started by the second
    // activation. The rest of the test shows that they do work and are not merely counted.
    EXPECT_EQ(zau_timer_count(), 2);

    // The new timers run: a long sample keeps being refilled, and motion moves a voice.
    const auto data = pcm_bytes(200000);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_velocity_vector(s, 1, 0, 0);
    sw.Z3D_3D_auto_update_position(s, 1);
    sw.Z3D_start_3D_sample(s);
    // Read straight after the start, this is the offset reached by the first fill. The data is
    // about six times the 32768-byte buffer, so the offset can grow further only if the service
    // refills the buffer as time advances.
    const uint32_t primed = sw.Z3D_3D_sample_offset(s);
    advance(1050);
    EXPECT_GT(sw.Z3D_3D_sample_offset(s), primed) << "the streaming service did not run";
    float x = 0, y = 0, z = 0;
    sw.Z3D_3D_position(s, &x, &y, &z);
    EXPECT_GT(x, 0.0f) << "the motion service did not run";
}

TEST_F(Activation, BothProvidersActiveAtOnceStayApart) {
    activate_ok(sw);
    activate_ok(hw);
    EXPECT_EQ(zau_timer_count(), 4);
    H3DSAMPLE a = sw.Z3D_allocate_3D_sample_handle();
    H3DSAMPLE b = hw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    ASSERT_EQ(deactivate(sw), kResultDone);
    // Each provider has its own pair of timers, so 4 drops to 2 when one is deactivated. A
    // teardown that stopped timers it does not own would leave fewer.
    EXPECT_EQ(zau_timer_count(), 2);
    EXPECT_EQ(sw.Z3D_3D_sample_status(a), kFree);
    // An allocated voice that was not started reports kDone, while the voices of a deactivated
    // provider report kFree.
    EXPECT_EQ(hw.Z3D_3D_sample_status(b), kDone) << "the hardware voice is untouched";
    EXPECT_NE(buffer3d(hw, b), nullptr);
}

TEST_F(Activation, DeactivationWithSamplesPlayingReleasesEverything) {
    activate_ok(sw);
    const auto data = pcm_bytes(100000);
    const auto data8 = pcm_bytes(3000, 1);
    struct Voice {
        H3DSAMPLE handle;
        IDirectSoundBuffer* buffer;
        IDirectSound3DBuffer* buffer3d;
    };
    std::vector<Voice> voices;
    for (int i = 0; i < 3; ++i) {
        H3DSAMPLE s = playing_voice(sw, data);
        ASSERT_NE(s, nullptr);
        // The interface pointers are noted while the voices still have them. After deactivation
        // the provider finds no buffer for these handles, and the recorded calls can be matched by
        // address alone.
        voices.push_back({s, buffer(sw, s), buffer3d(sw, s)});
    }
    // One allocated and never started, one whose first buffer was given up for an 8-bit one.
    H3DSAMPLE idle = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(idle, nullptr);
    voices.push_back({idle, buffer(sw, idle), buffer3d(sw, idle)});
    H3DSAMPLE changed = playing_voice(sw, data8, 22050, 8);
    ASSERT_NE(changed, nullptr);
    voices.push_back({changed, buffer(sw, changed), buffer3d(sw, changed)});
    advance(200);
    // Four of the five voices count as active here, so the teardown meets voices in more than one
    // state and must still give each the same sequence of calls.
    ASSERT_EQ(sw.Z3D_active_3D_sample_count(), 4);

    IDirectSound3DListener* lis = listener();
    ASSERT_NE(lis, nullptr);
    start_recording();
    ASSERT_EQ(deactivate(sw), kResultDone);
    const auto calls = recorded();
    stop_recording();

    for (const Voice& v : voices) {
        SCOPED_TRACE(::testing::Message() << "voice " << v.handle);
        ASSERT_NE(v.buffer, nullptr);
        // Each search starts behind the previous hit, which fixes the order for a voice: stop,
        // lock all 32768 bytes for clearing, rewind, release the 3D interface, release the buffer.
        // The indexes refer to one common record, so calls on the buffer and on its 3D interface
        // can be compared directly.
        const int stop = find_call(calls, v.buffer, "Stop");
        const int lock = find_call(calls, v.buffer, "Lock", "0, 32768, 0", stop + 1);
        const int rewind = find_call(calls, v.buffer, "SetCurrentPosition", "0", lock + 1);
        const int release3d = find_call(calls, v.buffer3d, "Release", "*", rewind + 1);
        const int release = find_call(calls, v.buffer, "Release", "*", release3d + 1);
        EXPECT_NE(stop, -1) << describe(calls);
        EXPECT_NE(lock, -1) << "not cleared after the stop\n" << describe(calls);
        EXPECT_NE(rewind, -1) << "not rewound after the clear\n" << describe(calls);
        EXPECT_NE(release3d, -1) << "3D interface not released after the halt\n" << describe(calls);
        EXPECT_NE(release, -1) << "buffer not released after its 3D interface\n" << describe(calls);
        EXPECT_EQ(sw.Z3D_3D_sample_status(v.handle), kFree);
    }
    // The listener goes last, after the pool.
    int last_buffer_release = -1;
    for (const Voice& v : voices) {
        last_buffer_release = std::max(last_buffer_release, find_call(calls, v.buffer, "Release"));
    }
    // The comparison is with the highest release index among all the voices, so a listener
    // released between two buffers would fail.
    EXPECT_GT(find_call(calls, lis, "Release"), last_buffer_release) << describe(calls);

    EXPECT_TRUE(module_objects().empty());
    EXPECT_EQ(zau_mem_live_blocks(), 0);
    EXPECT_EQ(zau_timer_count(), 0);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);

    // The old handles are ignored by the state-testing operations, and the 3D object
    // operations find no buffer.
    start_recording();
    sw.Z3D_start_3D_sample(voices[0].handle);
    sw.Z3D_resume_3D_sample(voices[0].handle);
    sw.Z3D_set_3D_sample_volume(voices[0].handle, 0.5f);
    sw.Z3D_set_3D_position(voices[0].handle, 1, 2, 3);
    sw.Z3D_set_3D_velocity_vector(voices[0].handle, 1, 2, 3);
    EXPECT_EQ(sw.Z3D_3D_sample_status(voices[0].handle), kFree);
    EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(voices[0].handle, 2), 0u);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    // Recording is still on from before the stale-handle calls. A streaming or motion timer that
    // survived would make calls while this time passes.
    advance(500);
    EXPECT_TRUE(recorded().empty()) << "timers still running\n" << describe(recorded());
}

}  // namespace
}  // namespace ztest
