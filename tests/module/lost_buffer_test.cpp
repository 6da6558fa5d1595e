// The lost-buffer rule as the sample operations, the properties, the streaming service and
// deactivation meet it: the calls that are repeated after a Restore, and those made once
// whatever they return.
#include <functional>
#include <string>

#include "tests/module/fixture.h"

namespace ztest {
namespace {

class LostBuffer : public OneVoiceTest {
protected:
    const std::vector<uint8_t>* voice_data() const override { return &data_; }

    std::vector<uint8_t> data_ = pcm_bytes(50000);
};

struct LossCase {
    const char* name;
    int before;          // 0 nothing, 1 start the voice first
    int on;              // 0 the buffer, 1 its 3D interface
    const char* method;  // the call that reports the loss
    uint32_t losses;
    int operation;  // 0 start, 1 stop, 2 end, 3 release, 4 volume, 5 rate, 6 position, 7 resume
    bool repeated;  // after a Restore, as often as the loss is reported
};

class Loss : public LostBuffer, public ::testing::WithParamInterface<LossCase> {};

TEST_P(Loss, RepeatedAfterRestoreOnlyWhereTheRuleSays) {
    const LossCase& c = GetParam();
    if (c.before == 1) sw.Z3D_start_3D_sample(s_);
    IDirectSoundBuffer* b = buffer(sw, s_);
    IDirectSound3DBuffer* b3 = buffer3d(sw, s_);
    const void* target = c.on == 0 ? static_cast<const void*>(b) : static_cast<const void*>(b3);
    device()->inject_result(target, c.method, c.losses, DSERR_BUFFERLOST);
    start_recording();
    switch (c.operation) {
        case 0:
            sw.Z3D_start_3D_sample(s_);
            break;
        case 1:
            sw.Z3D_stop_3D_sample(s_);
            break;
        case 2:
            sw.Z3D_end_3D_sample(s_);
            break;
        case 3:
            sw.Z3D_release_3D_sample_handle(s_);
            break;
        case 4:
            sw.Z3D_set_3D_sample_volume(s_, 0.5f);
            break;
        case 5:
            sw.Z3D_set_3D_sample_playback_rate(s_, 11025);
            break;
        case 6:
            sw.Z3D_set_3D_position(s_, 1, 2, 3);
            break;
        case 7:
            sw.Z3D_resume_3D_sample(s_);
            break;
    }
    const auto calls = recorded();
    stop_recording();
    const auto on_target = calls_on(calls, target);
    int attempts = 0;
    int lost = 0;
    for (const auto& call : on_target) {
        if (call.method != c.method) continue;
        ++attempts;
        lost += call.result == DSERR_BUFFERLOST ? 1 : 0;
    }
    const auto restores = calls_named(calls, "Restore", b);
    if (c.repeated) {
        EXPECT_EQ(lost, static_cast<int>(c.losses)) << describe(calls);
        EXPECT_GE(attempts, static_cast<int>(c.losses) + 1) << describe(calls);
        EXPECT_EQ(restores.size(), c.losses) << describe(calls);
        // A Restore between each lost call and its repetition.
        const auto& seq = calls_on(calls, b);
        int pending = 0;
        for (const auto& call : seq) {
            if (call.method == c.method && call.result == DSERR_BUFFERLOST) ++pending;
            if (call.method == "Restore") {
                EXPECT_GT(pending, 0) << "a Restore without a loss before it\n" << describe(calls);
                --pending;
            }
        }
    } else {
        EXPECT_EQ(attempts, 1) << "called once whatever it returns\n" << describe(calls);
        EXPECT_TRUE(restores.empty()) << describe(calls);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loss,
    ::testing::Values(LossCase{"StartPlay", 0, 0, "Play", 2, 0, true},
                      LossCase{"StartLockOfAHalf", 0, 0, "Lock", 2, 0, true},
                      LossCase{"StartUnlockOfAHalf", 0, 0, "Unlock", 1, 0, true},
                      LossCase{"StartHaltStop", 1, 0, "Stop", 2, 0, true},
                      LossCase{"StopStop", 1, 0, "Stop", 3, 1, true},
                      LossCase{"StopRewind", 1, 0, "SetCurrentPosition", 2, 1, true},
                      LossCase{"EndStop", 1, 0, "Stop", 1, 2, true},
                      LossCase{"ReleaseRewind", 1, 0, "SetCurrentPosition", 1, 3, true},
                      LossCase{"ResumePlay", 0, 0, "Play", 1, 7, true},
                      LossCase{"VolumeOnce", 0, 0, "SetVolume", 1, 4, false},
                      LossCase{"FrequencyOnce", 0, 0, "SetFrequency", 1, 5, false},
                      LossCase{"PositionOnce", 0, 1, "SetPosition", 1, 6, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LostBuffer, ALostBufferIsRestoredAndPlayedAtStart) {
    IDirectSoundBuffer* b = buffer(sw, s_);
    device()->lose_buffer(b);
    sw.Z3D_start_3D_sample(s_);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kPlaying);
    EXPECT_NE(buffer_status(sw, s_) & DSBSTATUS_PLAYING, 0u);
    const auto bytes = buffer_bytes(sw, s_);
    ASSERT_EQ(bytes.size(), kBufferBytes);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data_.begin())) << "both halves primed";
}

TEST_F(LostBuffer, DeactivationRestoresALostStopThenClearsAndRewinds) {
    sw.Z3D_start_3D_sample(s_);
    IDirectSoundBuffer* b = buffer(sw, s_);
    device()->inject_result(b, "Stop", 1, DSERR_BUFFERLOST);
    start_recording();
    ASSERT_EQ(deactivate(sw), kResultDone);
    const auto calls = calls_on(recorded(), b);
    stop_recording();
    std::vector<std::string> methods;
    for (const auto& c : calls)
        methods.push_back(c.method + (c.result < 0 ? "!" : ""));
    // Stop lost, Restore, Stop, then the clear and the rewind, then the release.
    const std::vector<std::string> head = {"Stop!", "Restore", "Stop",
                                           "Lock",  "Unlock",  "SetCurrentPosition"};
    ASSERT_GE(methods.size(), head.size()) << describe(calls);
    EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + head.size()), head)
        << describe(calls);
    EXPECT_EQ(methods.back(), "Release") << describe(calls);
}

TEST_F(LostBuffer, AClearLockLostAtDeactivationIsRestoredAndRepeated) {
    IDirectSoundBuffer* b = buffer(sw, s_);
    // The halt's Stop and SetCurrentPosition come first; the clear's Lock follows.
    device()->inject_result(b, "Lock", 2, DSERR_BUFFERLOST);
    start_recording();
    ASSERT_EQ(deactivate(sw), kResultDone);
    const auto calls = calls_on(recorded(), b);
    stop_recording();
    int locks = 0;
    for (const auto& c : calls)
        locks += c.method == "Lock" ? 1 : 0;
    EXPECT_EQ(locks, 3) << describe(calls);
    EXPECT_EQ(calls_named(calls, "Restore").size(), 2u) << describe(calls);
    EXPECT_EQ(calls_named(calls, "Unlock").size(), 1u) << describe(calls);
}

// A buffer lost while it plays stops its cursor, so no refill or Lock ever restores it; the
// stuck-cursor restart does, and the voice plays on (silence where the contents were lost) to
// its end and its one callback.
TEST_F(LostBuffer, AVoiceWhoseBufferIsLostWhilePlayingGoesOnToItsEnd) {
    EosRecorder eos;
    sw.Z3D_set_3D_EOS(eos.user(), s_, &EosRecorder::callback);
    sw.Z3D_start_3D_sample(s_);
    advance(200);
    IDirectSoundBuffer* b = buffer(sw, s_);
    device()->lose_buffer(b);
    StderrCapture warnings;
    start_recording();
    advance(5000);  // the data lasts 1134 ms
    const auto calls = calls_on(recorded(), b);
    stop_recording();
    EXPECT_EQ(eos.values.size(), 1u) << describe(calls);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    EXPECT_FALSE(calls_named(calls, "Restore").empty()) << describe(calls);
    size_t resets = 0;
    for (size_t at = warnings.text().find("playback reset"); at != std::string::npos;
         at = warnings.text().find("playback reset", at + 1)) {
        ++resets;
    }
    EXPECT_EQ(resets, 1u) << "one restart restores the buffer\n" << warnings.text();
}

}  // namespace
}  // namespace ztest

namespace ztest {
namespace {

TEST_F(LostBuffer, TheUnlockAfterAClearIsCalledOnce) {
    IDirectSoundBuffer* b = buffer(sw, s_);
    device()->inject_result(b, "Unlock", 1, DSERR_BUFFERLOST);
    start_recording();
    ASSERT_EQ(deactivate(sw), kResultDone);
    const auto calls = calls_on(recorded(), b);
    stop_recording();
    EXPECT_EQ(calls_named(calls, "Unlock").size(), 1u) << describe(calls);
    EXPECT_TRUE(calls_named(calls, "Restore").empty()) << describe(calls);
}

}  // namespace
}  // namespace ztest
