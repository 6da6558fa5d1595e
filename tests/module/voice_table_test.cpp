// The voice table: how many voices each provider hands out, what a reset keeps, the voice lock,
// and handles that are not voices of a provider.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/voice_table.h"
#include "tests/module/fixture.h"

namespace ztest {
namespace {

using VoiceTable = ModuleTest;

// Runs with no activate_ok call, so both providers must refuse on their own: a null handle and a
// count of 0, not a crash.
TEST_F(VoiceTable, NothingIsHandedOutBeforeTheFirstActivation) {
    for (Provider* p : {&sw, &hw}) {
        EXPECT_EQ(p->Z3D_allocate_3D_sample_handle(), nullptr) << p->name();
        EXPECT_EQ(p->Z3D_active_3D_sample_count(), 0);
    }
}

TEST_F(VoiceTable, HardwareHandsOutExactlyItsVoiceCount) {
    // The counts go in before activate_ok because the module fixes a provider's voices when it is
    // activated; a later change would not reach the table.
    device()->set_hw3d_counts(40, 40);
    activate_ok(hw);
    std::set<H3DSAMPLE> handles;
    for (int i = 0; i < 40; ++i) {
        H3DSAMPLE s = hw.Z3D_allocate_3D_sample_handle();
        ASSERT_NE(s, nullptr) << "voice " << i;
        // A handle is a pointer to its Sample3D record, and free voices go out in index order: the
        // first call gives index 0, the fortieth index 39.
        EXPECT_EQ(static_cast<Sample3D*>(s)->index, i);
        EXPECT_EQ(hw.Z3D_3D_sample_status(s), kDone);
        handles.insert(s);
    }
    // The set drops duplicates, so a size of 40 shows that no voice was handed out twice.
    EXPECT_EQ(handles.size(), 40u);
    // A marker text: if the failing allocation set a message of its own, zau_last_error would no
    // longer return "before".
    VOK_set_error("before");
    EXPECT_EQ(hw.Z3D_allocate_3D_sample_handle(), nullptr);
    EXPECT_STREQ(zau_last_error(), "before") << "a full table sets no message";

    // The set is ordered by address, so this is the eighteenth handle by address. Which one is
    // taken does not matter: with the table full, the released voice is the one free entry and the
    // next allocation has to return it.
    H3DSAMPLE released = *std::next(handles.begin(), 17);
    hw.Z3D_release_3D_sample_handle(released);
    EXPECT_EQ(hw.Z3D_3D_sample_status(released), kFree);
    EXPECT_EQ(hw.Z3D_allocate_3D_sample_handle(), released);
    // Software was never activated in this test, so hardware's activation and its freed voice must
    // not give it one.
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr) << "the other provider is independent";
}

TEST_F(VoiceTable, ReallocationResetsPlaybackButKeeps3DValuesAndBuffer) {
    activate_ok(sw);
    const auto s_data = pcm_bytes(2000);
    H3DSAMPLE s = voice_with(sw, s_data, 11025);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_sample_cone(s, 90.0f, 180.0f, 0.5f);
    sw.Z3D_set_3D_sample_distances(s, 50.0f, 2.0f);
    sw.Z3D_set_3D_sample_obstruction(s, 0.25f);
    sw.Z3D_set_3D_sample_volume(s, 0.5f);
    sw.Z3D_set_3D_sample_loop_count(s, 4);
    sw.Z3D_set_3D_position(s, 1.0f, 2.0f, 3.0f);
    // The buffer pointer and its volume are read before the release, to be compared once the voice
    // has been handed out again.
    IDirectSound3DBuffer* kept = buffer3d(sw, s);
    const LONG volume = buffer_volume(sw, s);
    sw.Z3D_start_3D_sample(s);
    sw.Z3D_release_3D_sample_handle(s);

    // Recording starts after the start and release calls, so that whatever is recorded comes from
    // the allocation alone.
    start_recording();
    ASSERT_EQ(sw.Z3D_allocate_3D_sample_handle(), s);
    EXPECT_TRUE(recorded().empty())
        << "reallocation makes no DirectSound call" << describe(recorded());
    // Playback settings go back to their defaults, while the getters below must still return what
    // the first use set.
    expect_playback_defaults(sw, s);
    // The outputs start at 0 and the values expected of them are not 0, so a getter that writes
    // nothing fails the test.
    float inner = 0, outer = 0, outside = 0, max = 0, min = 0, x = 0, y = 0, z = 0;
    sw.Z3D_3D_sample_cone(s, &inner, &outer, &outside);
    sw.Z3D_3D_sample_distances(s, &max, &min);
    sw.Z3D_3D_position(s, &x, &y, &z);
    EXPECT_EQ(inner, 90.0f);
    EXPECT_EQ(outer, 180.0f);
    EXPECT_EQ(outside, 0.5f);
    EXPECT_EQ(max, 50.0f);
    EXPECT_EQ(min, 2.0f);
    EXPECT_EQ(sw.Z3D_3D_sample_obstruction(s), 0.25f);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(z, 3.0f);
    EXPECT_EQ(buffer3d(sw, s), kept);
    EXPECT_EQ(buffer_volume(sw, s), volume) << "the buffer keeps the volume of its earlier use";
}

TEST_F(VoiceTable, ReallocationClearsTheCallback) {
    activate_ok(sw);
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    EosRecorder eos;
    // Z3D_set_3D_EOS returns the callback it replaces. The first call therefore gives null, and
    // the second proves that the first was stored.
    EXPECT_EQ(sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback), nullptr);
    EXPECT_EQ(sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback), &EosRecorder::callback);
    sw.Z3D_release_3D_sample_handle(s);
    ASSERT_EQ(sw.Z3D_allocate_3D_sample_handle(), s);
    // The returned value is what the voice held after reallocation. A callback left over from the
    // earlier use would show up here, and could be called for a sound it was not set for.
    EXPECT_EQ(sw.Z3D_set_3D_EOS(0, s, nullptr), nullptr);
}

// A client operation waits for a voice whose lock the streaming service holds.
TEST_F(VoiceTable, AClientWaitsForAHeldVoiceLock) {
    activate_ok(sw);
    const auto s_data = pcm_bytes(40000);
    H3DSAMPLE s = playing_voice(sw, s_data);
    ASSERT_NE(s, nullptr);
    auto* voice = static_cast<Sample3D*>(s);
    // The lock is a plain int32_t in the record, so atomic_ref is needed to change it while
    // another thread looks at it. Adding 1 stands for the service taking the lock.
    std::atomic_ref<int32_t>(voice->lock).fetch_add(1);
    std::atomic<bool> ended{false};
    // From here to the join the checks are EXPECT, not ASSERT: an early return would destroy a
    // joinable std::thread, which ends the whole test program.
    std::thread client([&] {
        sw.Z3D_end_3D_sample(s);
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(ended.load()) << "end returned while the lock was held";
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
    // This must come before the join, or the client would wait for the lock and this thread for
    // the client, for ever.
    std::atomic_ref<int32_t>(voice->lock).fetch_sub(1);
    client.join();
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    // Zero again means that the client also gave back its own hold on the lock.
    EXPECT_EQ(std::atomic_ref<int32_t>(voice->lock).load(), 0);
}

TEST_F(VoiceTable, ANotifiedVoiceIsServedButNeitherStoppedNorCounted) {
    activate_ok(sw);
    const auto s_data = pcm_bytes(900);
    EosRecorder eos;
    H3DSAMPLE s = watched_voice(sw, s_data, eos);
    ASSERT_NE(s, nullptr);
    advance(50);
    ASSERT_EQ(eos.values.size(), 1u);
    // The record's state and the status a client sees differ at this stage: state is 0x104 while
    // Z3D_3D_sample_status already reports kDone.
    EXPECT_EQ(static_cast<Sample3D*>(s)->state, 0x104u);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    sw.Z3D_stop_3D_sample(s);
    EXPECT_EQ(static_cast<Sample3D*>(s)->state, 0x104u) << "stop ignores a notified voice";
    EXPECT_NE(buffer_status(sw, s) & DSBSTATUS_PLAYING, 0u);
    advance(1600);
    EXPECT_EQ(static_cast<Sample3D*>(s)->state, kDone) << "served on to the end of its silence";
    // Still one entry: coming to the end of the silence does not call the callback a second time.
    EXPECT_EQ(eos.values.size(), 1u);
}

// Handles that are no voice of a provider: null, foreign memory, the middle of a voice record,
// entries past the voice count. Every entry ignores them.
TEST_F(VoiceTable, HandlesThatAreNoVoiceAreIgnored) {
    device()->set_hw3d_counts(4, 4);
    activate_ok(sw);
    activate_ok(hw);
    const auto real_data = pcm_bytes(900);
    H3DSAMPLE real = voice_with(sw, real_data);
    ASSERT_NE(real, nullptr);
    // Filled with zeros so that a stray write of any other value can be found after the loop.
    int32_t foreign[64] = {};
    auto* past_count = static_cast<Sample3D*>(hw.Z3D_allocate_3D_sample_handle()) + 10;
    // The third handle lies inside a real record, so a check of the address range alone would
    // accept it; the handle must also fall on the start of a record.
    const std::vector<H3DSAMPLE> bad = {nullptr, foreign, reinterpret_cast<uint8_t*>(real) + 4,
                                        past_count};
    const std::vector<uint8_t> data = pcm_bytes(100);
    const SoundInfo info = sound_info(data);
    start_recording();
    for (H3DSAMPLE h : bad) {
        sw.Z3D_start_3D_sample(h);
        sw.Z3D_resume_3D_sample(h);
        sw.Z3D_stop_3D_sample(h);
        sw.Z3D_end_3D_sample(h);
        sw.Z3D_release_3D_sample_handle(h);
        sw.Z3D_set_3D_sample_volume(h, 0.5f);
        sw.Z3D_set_3D_sample_offset(h, 7);
        sw.Z3D_set_3D_sample_cone(h, 1, 2, 3);
        EXPECT_EQ(sw.Z3D_set_3D_sample_data(h, &info), 0);
        EXPECT_EQ(sw.Z3D_3D_sample_status(h), kFree);
        EXPECT_EQ(sw.Z3D_3D_sample_length(h), 0u);
        EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(h, 2), 0u);
        EXPECT_EQ(sw.Z3D_set_3D_EOS(1, h, &EosRecorder::callback), nullptr);
    }
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    for (int32_t word : foreign)
        EXPECT_EQ(word, 0) << "foreign memory was written";
    // A voice of the other provider is not this provider's to load.
    EXPECT_EQ(hw.Z3D_set_3D_sample_data(real, &info), 0);
    // Still the 900 bytes loaded at the start. Had the hardware provider or a bad handle reached
    // this voice, the length would be the 100 bytes of info.
    EXPECT_EQ(sw.Z3D_3D_sample_length(real), 900u);
}

TEST_F(VoiceTable, AllocationAfterDeactivationDoesNotTouchTheReleasedListener) {
    activate_ok(sw);
    ASSERT_NE(sw.Z3D_allocate_3D_sample_handle(), nullptr);
    ASSERT_EQ(deactivate(sw), kResultDone);
    // Started after the deactivation so that its own release calls are not recorded; the failing
    // allocation must add none.
    start_recording();
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
    // Unlike a full table, which leaves the last message alone, a provider that is not active sets
    // one.
    EXPECT_STREQ(zau_last_error(), "Z3D provider not activated");
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(zau_mem_live_blocks(), 0);
}

}  // namespace
}  // namespace ztest
