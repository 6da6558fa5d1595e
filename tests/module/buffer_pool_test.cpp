// The buffer pool through the real host: buffers made per format, kept while the format stays,
// replaced when it changes, cleared to the format's silence, the placement and mute flags, and
// creation failures that leave nothing behind.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/case_name.h"
#include "tests/module/fixture.h"

namespace ztest {
namespace {

class BufferPool : public ModuleTest {
protected:
    // Kinds are compared whole, so "buffer" does not count the "buffer3d" objects. Tests can
    // therefore tell a leaked buffer from a leaked 3D interface.
    size_t live(const std::string& kind) const {
        size_t count = 0;
        for (const auto& o : module_objects())
            count += o.kind == kind;
        return count;
    }
};

TEST_F(BufferPool, AllocationMakesOneClearedBufferOfTheDefaultFormat) {
    activate_ok(sw);
    start_recording();
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const auto created = calls_named(recorded(), "CreateSoundBuffer");
    ASSERT_EQ(created.size(), 1u) << describe(recorded());
    // The voice gets a buffer before it has any data, so the default format of 22050 Hz, mono, 16
    // bit is used. The text lists flags, size in bytes, rate, channels and sample depth, in that
    // order.
    EXPECT_EQ(created[0].args, "0x380B8, 32768, 22050 Hz, 1 ch, 16 bit");
    // Samples of 16 bits are signed, so their silence is zero. The whole buffer is compared,
    // because any part left unwritten could be heard once the buffer plays.
    EXPECT_EQ(buffer_bytes(sw, s), std::vector<uint8_t>(kBufferBytes, 0x00));
    EXPECT_EQ(live("buffer"), 1u);
    EXPECT_EQ(live("buffer3d"), 1u);
    EXPECT_EQ(zau_mem_live_blocks(), 1) << "one pool node";
    EXPECT_EQ(buffer_frequency(sw, s), 22050u);
}

TEST_F(BufferPool, NewFormatReplacesTheBufferInTheVoicesNode) {
    activate_ok(sw);
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    // Noted before the change, because the voice's node holds the new interface afterwards. The
    // old address is then used to find its Release in the record.
    IDirectSound3DBuffer* old = buffer3d(sw, s);
    const auto data = pcm_bytes(1000);
    const SoundInfo info = sound_info(data, 22050, 8);
    start_recording();
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);

    const auto created = calls_named(recorded(), "CreateSoundBuffer");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].args, "0x380B8, 32768, 22050 Hz, 1 ch, 8 bit");
    EXPECT_EQ(calls_named(recorded(), "Release", old).size(), 1u) << describe(recorded());
    EXPECT_NE(buffer3d(sw, s), old);
    // PCM of 8 bits is unsigned with its midpoint at 0x80. Clearing with zeros, as for 16 bits,
    // would put the signal at its lowest level instead of silence.
    EXPECT_EQ(buffer_bytes(sw, s), std::vector<uint8_t>(kBufferBytes, 0x80));
    EXPECT_EQ(live("buffer"), 1u) << "the 16-bit buffer was released";
    EXPECT_EQ(zau_mem_live_blocks(), 1) << "the voice's node, made over for the new format";
}

TEST_F(BufferPool, SameFormatAtAnotherRateKeepsTheBufferUntouched) {
    activate_ok(sw);
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    IDirectSound3DBuffer* kept = buffer3d(sw, s);
    const auto data = pcm_bytes(1000);
    // Only the rate differs from the buffer's 22050 Hz. Depth and channels are the same, and those
    // decide whether a buffer can stay.
    const SoundInfo info = sound_info(data, 44100, 16);
    start_recording();
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(buffer3d(sw, s), kept);
    // Loading data updates the rate the voice reports but not the buffer, which still runs at
    // 22050 Hz. The explicit playback rate call below is what brings the buffer to 44100 Hz.
    EXPECT_EQ(buffer_frequency(sw, s), 22050u);
    EXPECT_EQ(sw.Z3D_3D_sample_playback_rate(s), 44100);
    sw.Z3D_set_3D_sample_playback_rate(s, 44100);
    EXPECT_EQ(buffer_frequency(sw, s), 44100u);
}

TEST_F(BufferPool, AReleasedVoiceKeepsItsBufferForItsNextUser) {
    activate_ok(sw);
    const auto s_data = pcm_bytes(1000);
    H3DSAMPLE s = voice_with(sw, s_data);
    ASSERT_NE(s, nullptr);
    IDirectSound3DBuffer* kept = buffer3d(sw, s);
    sw.Z3D_release_3D_sample_handle(s);
    start_recording();
    // The released voice is the first one handed out again, and its buffer already fits the
    // default format. The allocation therefore needs no CreateSoundBuffer call and no second pool
    // node.
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), s);
    EXPECT_TRUE(calls_named(recorded(), "CreateSoundBuffer").empty());
    EXPECT_EQ(buffer3d(sw, s), kept);
    EXPECT_EQ(zau_mem_live_blocks(), 1);
}

struct FlagCase {
    // The variant decides the placement bit, 0x8 for software and 0x4 for hardware. The mute
    // preference adds 0x20000, so 0x180B8 becomes 0x380B8. Any nonzero value switches muting on,
    // which the case with 7 covers.
    bool hardware;
    int32_t mute;
    const char* flags;
};

class BufferFlags : public BufferPool, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(BufferFlags, PlacementByVariantMuteByPreferenceAtCreation) {
    const FlagCase& c = GetParam();
    Provider& p = c.hardware ? hw : sw;
    activate_ok(p);
    EXPECT_EQ(p.Z3D_set_provider_preference(1, &c.mute), -1);
    start_recording();
    H3DSAMPLE s = p.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const auto created = calls_named(recorded(), "CreateSoundBuffer");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].args, std::string(c.flags) + ", 32768, 22050 Hz, 1 ch, 16 bit");

    // A later change applies to buffers made afterwards only.
    const int32_t flipped = c.mute == 0 ? 1 : 0;
    // The voice already has its buffer at this point, and a preference change does not touch it.
    // Loading 8-bit data forces a new buffer, which is the first chance for the flipped value to
    // show.
    p.Z3D_set_provider_preference(1, &flipped);
    const auto data = pcm_bytes(100);
    const SoundInfo info = sound_info(data, 22050, 8);
    ASSERT_EQ(p.Z3D_set_3D_sample_data(s, &info), 1);
    const auto again = calls_named(recorded(), "CreateSoundBuffer");
    // The recording was not restarted, so the second creation is entry 1 and the first is still
    // entry 0.
    ASSERT_EQ(again.size(), 2u);
    // The "0x" is cut off and parsing stops at the comma after the flags. The exclusive or of the
    // two values, such as 0x380B8 and 0x180B8, leaves 0x20000: the mute flag changed and no other
    // bit did.
    const uint32_t first = std::stoul(created[0].args.substr(2), nullptr, 16);
    const uint32_t second = std::stoul(again[1].args.substr(2), nullptr, 16);
    EXPECT_EQ(first ^ second, DSBCAPS_MUTE3DATMAXDISTANCE);
}

INSTANTIATE_TEST_SUITE_P(BufferPool, BufferFlags,
                         ::testing::Values(FlagCase{false, 0, "0x180B8"},
                                           FlagCase{false, 1, "0x380B8"},
                                           FlagCase{true, 0, "0x180B4"},
                                           FlagCase{true, 7, "0x380B4"}),
                         [](const auto& info) {
                             return std::string(info.param.hardware ? "Hardware" : "Software") +
                                    "MuteAtMax" + std::to_string(info.param.mute);
                         });

struct FailureCase {
    const char* name;
    int fault;  // 0 creation refused, 1 no 3D interface, 2 no memory
    const char* message;
    bool hits_format_change;  // a format change makes the voice's node over: it needs no memory
};

class CreationFailure : public BufferPool, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Each fault strikes the next matching attempt once and is then used up. It has to be injected
    // after activation and after any voice the test wants to have, or one of those steps would
    // consume it.
    void inject(int fault) {
        if (fault == 0) device()->fail_create_buffer(1);
        if (fault == 1) device()->fail_query_3d_buffer(1);
        if (fault == 2) zau_mem_fail_nth(1);
    }
};

TEST_P(CreationFailure, AllocationLeavesNothingBehind) {
    const FailureCase& c = GetParam();
    activate_ok(sw);
    inject(c.fault);
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), nullptr);
    EXPECT_STREQ(zau_last_error(), c.message);
    // With the no_3d fault the buffer itself is created before the query for its 3D interface
    // fails. Zero live buffers shows that it was released again on the way out.
    EXPECT_EQ(live("buffer"), 0u);
    EXPECT_EQ(live("buffer3d"), 0u);
    EXPECT_EQ(zau_mem_live_blocks(), 0);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    // The voice went back to free: the next allocation takes it and succeeds.
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(zau_mem_live_blocks(), 1);
}

TEST_P(CreationFailure, NewDataLeavesTheVoiceDoneWithoutBufferOrData) {
    const FailureCase& c = GetParam();
    activate_ok(sw);
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const auto data = pcm_bytes(500);
    const SoundInfo info = sound_info(data, 22050, 8);
    inject(c.fault);
    // With the no_memory fault the load succeeds, because the voice's existing node is reused and
    // no memory is requested. The fault is then still armed and must be switched off before
    // leaving, or it would hit some later allocation.
    if (!c.hits_format_change) {
        EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
        EXPECT_EQ(buffer_bytes(sw, s), std::vector<uint8_t>(kBufferBytes, 0x80));
        EXPECT_EQ(zau_mem_live_blocks(), 1);
        zau_mem_fail_nth(0);
        return;
    }
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 0);
    EXPECT_STREQ(zau_last_error(), c.message);
    // A failed load leaves the voice allocated, so its owner still holds a valid handle and can
    // try again with new data, as the end of the test does.
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_3D_sample_length(s), 0u) << "data that cannot be played is not kept";
    EXPECT_EQ(sw.Z3D_3D_sample_query_attribute(s, 2), 0u);
    sw.Z3D_start_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone) << "a refused load cannot be started";
    EXPECT_EQ(live("buffer"), 0u) << "the old buffer was given up before the attempt";
    // The node outlives its buffer. The next load fills that same node again instead of adding
    // another, so a failed attempt costs the pool nothing.
    EXPECT_EQ(zau_mem_live_blocks(), 1) << "only the given-up node";
    // A second attempt with the fault gone makes the buffer.
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    EXPECT_EQ(buffer_bytes(sw, s), std::vector<uint8_t>(kBufferBytes, 0x80));
}

INSTANTIATE_TEST_SUITE_P(
    BufferPool, CreationFailure,
    ::testing::Values(FailureCase{"refused", 0, "Could not create secondary DS buffer", true},
                      FailureCase{"no_3d", 1, "Could not obtain IDirectSound3DBuffer interface",
                                  true},
                      FailureCase{"no_memory", 2, "Could not create secondary DS buffer", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BufferPool, ALostBufferIsRestoredWhileStartingAndStopping) {
    activate_ok(sw);
    const auto s_data = pcm_bytes(40000);
    H3DSAMPLE s = voice_with(sw, s_data);
    ASSERT_NE(s, nullptr);
    IDirectSoundBuffer* b = buffer(sw, s);
    // The counts say how many calls in a row report a lost buffer: two for Play, one each for Stop
    // and SetCurrentPosition. The double failure of Play shows that one restore is not assumed to
    // be enough.
    device()->inject_result(b, "Play", 2, DSERR_BUFFERLOST);
    device()->inject_result(b, "Stop", 1, DSERR_BUFFERLOST);
    device()->inject_result(b, "SetCurrentPosition", 1, DSERR_BUFFERLOST);
    start_recording();
    sw.Z3D_start_3D_sample(s);
    std::vector<std::string> sequence;
    // Locks and other calls on the buffer are left out, so the comparison covers only the calls
    // that can fail here and the restores that answer them.
    for (const auto& c : calls_on(recorded(), b)) {
        if (c.method == "Play" || c.method == "Restore" || c.method == "Stop" ||
            c.method == "SetCurrentPosition")
            sequence.push_back(c.method);
    }
    // Every injected loss produces a Restore followed by a repeat of the same call. Stop and
    // SetCurrentPosition each fail once and pass the second time, while Play fails twice and
    // passes on its third attempt, which gives four restores in all.
    const std::vector<std::string> want = {"Stop",    "Restore",
                                           "Stop",    "SetCurrentPosition",
                                           "Restore", "SetCurrentPosition",
                                           "Play",    "Restore",
                                           "Play",    "Restore",
                                           "Play"};
    EXPECT_EQ(sequence, want) << describe(recorded());
    EXPECT_NE(buffer_status(sw, s) & DSBSTATUS_PLAYING, 0u);
    // The data of 40000 bytes is longer than the 32768-byte buffer, so the buffer has to wrap
    // round. The retried Play must therefore still ask for looping.
    EXPECT_NE(buffer_status(sw, s) & DSBSTATUS_LOOPING, 0u);
}

TEST_F(BufferPool, LostBuffersAreRestoredBeforeDeactivationClearsThem) {
    activate_ok(sw);
    H3DSAMPLE idle = sw.Z3D_allocate_3D_sample_handle();
    const auto playing_data = pcm_bytes(40000);
    H3DSAMPLE playing = voice_with(sw, playing_data);
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(playing, nullptr);
    sw.Z3D_start_3D_sample(playing);
    // One buffer was played and the other was not, and both are lost below. The pointers are taken
    // now because the handles lead to no buffer after deactivation.
    const std::vector<IDirectSoundBuffer*> buffers = {buffer(sw, idle), buffer(sw, playing)};
    device()->lose_all_buffers();
    start_recording();
    ASSERT_EQ(deactivate(sw), kResultDone);
    for (IDirectSoundBuffer* b : buffers) {
        bool restored = false;
        bool cleared = false;
        for (const auto& c : calls_on(recorded(), b)) {
            restored |= c.method == "Restore";
            // A lock counts only once a restore has been seen and if it succeeded. A clearing
            // attempt on a buffer that is still lost does not satisfy the test.
            cleared |=
                restored && c.method == "Lock" && c.args == "0, 32768, 0" && c.result == DS_OK;
        }
        EXPECT_TRUE(restored && cleared) << describe(calls_on(recorded(), b));
    }
    EXPECT_TRUE(module_objects().empty());
}

// Two client threads making buffers for one provider at once, with the host lock switched off:
// the pool must still hold every node, which deactivation then gives back.
TEST_F(BufferPool, ConcurrentCreationLosesNoNode) {
    activate_ok(sw);
    const int32_t previous = VOK_set_preference(18, 0);
    const auto data = pcm_bytes(200);
    // Each round makes two buffers, the default 16-bit one and the 8-bit one that replaces it. Two
    // workers with eight rounds each use up the provider's sixteen voices, so 32 creations must
    // end with 16 buffers and 16 nodes.
    auto worker = [&](int count) {
        for (int i = 0; i < count; ++i) {
            H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
            // A failed allocation is passed over here and shows afterwards, when fewer than 16
            // buffers are alive.
            if (s == nullptr) continue;
            const SoundInfo info = sound_info(data, 22050, 8);
            sw.Z3D_set_3D_sample_data(s, &info);
        }
    };
    std::thread a(worker, 8);
    std::thread b(worker, 8);
    a.join();
    b.join();
    // The host lock is switched back only after both workers have ended, so it does not change
    // while one of them is inside a call.
    VOK_set_preference(18, previous);
    EXPECT_EQ(live("buffer"), 16u);
    EXPECT_EQ(zau_mem_live_blocks(), 16) << "one node per voice, made over for the 8-bit data";
    ASSERT_EQ(deactivate(sw), kResultDone);
    // Deactivation frees the nodes it can reach through the pool. A node dropped by two insertions
    // at once would stay allocated and keep this count above zero.
    EXPECT_EQ(zau_mem_live_blocks(), 0);
}

// The host lock is re-entrant: a thread that holds it may make a buffer while another thread waits
// for it inside a creation of its own. Serialising creation must not add a lock that the waiting
// thread holds and the holder then waits for.
TEST_F(BufferPool, AHostLockHolderCreatesWhileAnotherCreationWaitsForTheLock) {
    using namespace std::chrono_literals;
    activate_ok(sw);
    const int32_t previous = VOK_set_preference(18, 1);
    std::promise<void> held;
    std::promise<void> go;
    std::promise<H3DSAMPLE> made;
    std::thread holder([&] {
        // The holder keeps the lock from before the waiter starts until its own allocation is
        // done. The promises fix that order: `held` lets the waiter start, `go` lets the holder
        // allocate, and `made` reports that it came through.
        VOK_lock();
        held.set_value();
        go.get_future().wait();
        made.set_value(sw.Z3D_allocate_3D_sample_handle());
        VOK_unlock();
    });
    held.get_future().wait();
    H3DSAMPLE waited = nullptr;
    std::thread waiter([&] { waited = sw.Z3D_allocate_3D_sample_handle(); });
    std::this_thread::sleep_for(50ms);  // time for the waiter to reach the host lock
    go.set_value();
    auto result = made.get_future();
    // The wait has a limit because joining a stuck thread would hang the whole run. The holder can
    // pass only if the waiter keeps no other lock that an allocation needs while it waits for the
    // host lock.
    if (result.wait_for(10s) != std::future_status::ready) {
        // Both threads are stuck for good; nothing can be torn down.
        std::fprintf(stderr, "deadlock: the host lock's holder waits for the pool\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    // `waited` is an ordinary variable written by the waiter, so it may be read only after the
    // joins.
    holder.join();
    waiter.join();
    VOK_set_preference(18, previous);
    H3DSAMPLE first = result.get();
    EXPECT_NE(first, nullptr);
    EXPECT_NE(waited, nullptr);
    // Both allocations overlapped in time, so they must have been given different voices, each
    // with a buffer and a node of its own.
    EXPECT_NE(first, waited);
    EXPECT_EQ(live("buffer"), 2u);
    EXPECT_EQ(zau_mem_live_blocks(), 2);
}

}  // namespace
}  // namespace ztest
