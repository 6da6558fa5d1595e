// What a client reads back: the status around the end time and the clock's wrap, the active
// count, the sample buffer attribute, the end-of-sample entry, and one sample's life on each
// provider.
#include <string>
#include <vector>

#include "tests/module/fixture.h"
#include "tests/module/sample_fixture.h"

namespace ztest {
namespace {

// Without a callback: done by the status at the end time, playing by the state word until the
// silence tail stops the buffer.
TEST_F(SampleOps, StatusReportsDoneOnceTheCopiedDataHasBeenHeard) {
    const auto data = pcm_bytes(900);  // 20 ms at 44100 bytes per second
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    advance(10);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    advance(10);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone) << "at the end time";
    // The status combines the copied data with the end time, while the count reads the state word
    // alone, so the two may disagree until the buffer stops.
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1) << "the state word still reads playing";
    // This reaches 1400 ms after the start. A half of 16384 bytes lasts about 371 ms, so three
    // boundaries have been crossed, and the refill that stops the buffer comes at the fourth, near
    // 1486 ms.
    advance(1380);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1) << "never flagged without a callback";
    EXPECT_TRUE(buffer_playing(s)) << "its silence tail still plays";
    advance(1620);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0) << "ended after its silence tail";
    EXPECT_FALSE(buffer_playing(s));
}

// The host clock starts just before its 32-bit wrap.
class SampleOpsAtWrap : public ModuleTest {
protected:
    // The clock starts at 0xFFFFFFF0, 16 ms before it reads 0, so a 20 ms sample started at once
    // has the end time 4.
    SampleOpsAtWrap() : ModuleTest(0xFFFFFFFFu - 15) {}
};

TEST_F(SampleOpsAtWrap, AnEndTimePastTheWrapIsNotReachedEarly) {
    activate_ok(sw);
    const auto data = pcm_bytes(900);
    EosRecorder eos;
    H3DSAMPLE s = watched_voice(sw, data, eos);  // end time 20 ms later, past the wrap
    ASSERT_NE(s, nullptr);
    advance(10);
    ASSERT_GT(now(), 0x80000000u) << "still before the wrap";
    // Compared as plain numbers, 0xFFFFFFFA is already beyond the end time 4 and the voice would
    // read done 10 ms early; only the wrapping difference keeps it playing.
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    advance(10);
    ASSERT_LT(now(), 100u) << "past the wrap";
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    advance(100);
    EXPECT_EQ(eos.values.size(), 1u);
    // Long enough to take in the silence tail, whose closing stop must not call the callback a
    // second time.
    advance(3000);
    EXPECT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(buffer_status(sw, s) & DSBSTATUS_PLAYING, 0u);
}

// The clock starts in the upper half of its range, where a fresh voice's end time of 0 lies
// far in the past.
class SampleOpsLateClock : public ModuleTest {
protected:
    // 0x90000000 is more than 2^31 past 0, so by wrapping difference an end time of 0 reads as
    // still ahead. A start that extended it to 20, rather than timing from the clock, would leave
    // the voice playing at the checks below.
    SampleOpsLateClock() : ModuleTest(0x90000000u) {}
};

TEST_F(SampleOpsLateClock, TheFirstStartTimesFromTheClock) {
    activate_ok(sw);
    const auto data = pcm_bytes(900);
    EosRecorder eos;
    H3DSAMPLE s = watched_voice(sw, data, eos);  // end time: the clock + 20 ms
    ASSERT_NE(s, nullptr);
    advance(10);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    advance(10);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    // Ticks are 50 ms apart from activation, so moving from 20 to 60 ms takes in the one at 50 ms,
    // which delivers the notice.
    advance(40);
    EXPECT_EQ(eos.values.size(), 1u) << "the end-time notice at the first tick after it";
}

TEST_F(SampleOps, ActiveCountCountsOnlyExactlyPlaying) {
    EXPECT_EQ(hw.Z3D_active_3D_sample_count(), 0) << "before the first activation";
    // About 2267 ms of data, so these voices cannot run out during the 100 ms below.
    const auto longer = pcm_bytes(100000);
    const auto shorter = pcm_bytes(900);
    H3DSAMPLE playing = voice_with(sw, longer);
    H3DSAMPLE stopped = voice_with(sw, longer);
    // Loaded but left out of the start loop, so it must add nothing to the count.
    H3DSAMPLE done = voice_with(sw, longer);
    H3DSAMPLE notified = voice_with(sw, shorter);
    ASSERT_TRUE(playing && stopped && done && notified);
    EosRecorder eos;
    sw.Z3D_set_3D_EOS(eos.user(), notified, &EosRecorder::callback);
    for (H3DSAMPLE s : {playing, stopped, notified})
        sw.Z3D_start_3D_sample(s);
    sw.Z3D_stop_3D_sample(stopped);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 2);
    advance(100);
    // The notice has to come first: it flags the state word, and that flag is what takes this
    // voice out of the count.
    ASSERT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
}

TEST_F(SampleOps, SampleBufferAttribute) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const uintptr_t b3 = sw.Z3D_3D_sample_query_attribute(s, 2);
    ASSERT_NE(b3, 0u);
    bool live = false;
    for (const auto& o : module_objects()) {
        live |= o.kind == "buffer3d" && reinterpret_cast<uintptr_t>(o.object) == b3;
    }
    EXPECT_TRUE(live) << "token 2 gives the voice's IDirectSound3DBuffer";
    for (int32_t token : {0, 1, 3, -1, -100}) {
        EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, token), 0u) << "token " << token;
    }
    // The query hands out the interface without adding a reference, so a caller must not release
    // it.
    const auto refs_before = module_objects();
    EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, 2), b3);
    for (size_t i = 0; i < refs_before.size(); ++i) {
        EXPECT_EQ(module_objects()[i].references, refs_before[i].references)
            << "the reference is borrowed, not counted up";
    }
    const int32_t one = 1;
    // Preferences are refused for token 2 as well, although the query answers it.
    EXPECT_EQ(sw.Z3D_3D_set_sample_preference(s, 1, &one), -1);
    EXPECT_EQ(sw.Z3D_3D_set_sample_preference(s, 2, &one), -1);

    sw.Z3D_release_3D_sample_handle(s);
    // Token 2 now gives 0 like the others: the entry checks that the voice is in use before it
    // hands out the interface.
    for (int32_t token : {0, 1, 2, 3}) {
        EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, token), 0u) << "free voice, token " << token;
    }
    EXPECT_EQ(sw.Z3D_3D_set_sample_preference(s, 1, &one), -1);
}

TEST_F(SampleOps, EndOfSampleEntryReturnsThePreviousCallback) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    EosRecorder eos;
    EXPECT_EQ(sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback), nullptr);
    EXPECT_EQ(sw.Z3D_set_3D_EOS(eos.user(), s, nullptr), &EosRecorder::callback);
    // A null return here shows that the call before it really cleared the callback.
    EXPECT_EQ(sw.Z3D_set_3D_EOS(eos.user(), s, nullptr), nullptr);
}

TEST_F(NotifiedVoice, StatusShowsTheFlagWhenTheDoneRuleDoesNotApply) {
    // With the offset back at 0 there is data left to copy, so the voice no longer counts as done
    // and the status falls back to the flagged state word.
    sw.Z3D_set_3D_sample_offset(s_, 0);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kPlayingNotified);
}

// The same life of a sample on each provider, each with its own timers and placement.
class EveryProvider : public ModuleTest, public ::testing::WithParamInterface<bool> {
protected:
    Provider& p() { return GetParam() ? hw : sw; }
};

TEST_P(EveryProvider, PlaysASampleToItsEndOnItsOwnTimers) {
    Provider& q = p();
    activate_ok(q);
    // Recording starts after activation, so the single CreateSoundBuffer call expected below is
    // the one made for this voice.
    start_recording();
    const auto data = pcm_bytes(900);
    H3DSAMPLE s = voice_with(q, data);
    ASSERT_NE(s, nullptr);
    const auto created = calls_named(recorded(), "CreateSoundBuffer");
    ASSERT_EQ(created.size(), 1u) << describe(recorded());
    // The flags differ only in the last digit, the DirectSound location bit: 4 for hardware, 8 for
    // software.
    EXPECT_EQ(created[0].args.substr(0, 7), GetParam() ? "0x380B4" : "0x380B8");
    stop_recording();
    EosRecorder eos;
    q.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    q.Z3D_start_3D_sample(s);
    EXPECT_EQ(q.Z3D_active_3D_sample_count(), 1);
    advance(100);
    EXPECT_EQ(eos.values.size(), 1u);
    advance(3000);
    EXPECT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(q.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(buffer_status(q, s) & DSBSTATUS_PLAYING, 0u) << "stopped after the silence";
    // Only this provider was activated in the test, and its two timers outlive the voice's end.
    EXPECT_EQ(zau_timer_count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Providers, EveryProvider, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hardware" : "Software"; });

}  // namespace
}  // namespace ztest
