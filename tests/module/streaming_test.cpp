// The streaming service through the real host in virtual time: what each refill puts into the
// halves of the buffer, the end time, the silence tail, the end-of-sample notice, stuck cursors,
// lost buffers and the clock's wrap.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/voice_table.h"
#include "tests/module/fixture.h"

namespace ztest {
namespace {

constexpr uint32_t kTickMs = 50;

std::vector<uint8_t> half_of(const std::vector<uint8_t>& bytes, int half) {
    if (bytes.size() != kBufferBytes) return {};
    const auto from = bytes.begin() + half * static_cast<long>(kHalfBytes);
    return {from, from + kHalfBytes};
}

// What a half should hold: pieces of the data one after the other, then the silence byte.
std::vector<uint8_t> expected_half(const std::vector<uint8_t>& data,
                                   std::initializer_list<std::pair<uint32_t, uint32_t>> pieces,
                                   uint8_t silence = 0x00) {
    std::vector<uint8_t> out;
    for (const auto& [from, to] : pieces)
        out.insert(out.end(), data.begin() + from, data.begin() + to);
    out.resize(kHalfBytes, silence);
    return out;
}

std::vector<uint8_t> silent_half(uint8_t silence = 0x00) {
    return std::vector<uint8_t>(kHalfBytes, silence);
}

// Every test here plays on the software provider, activated before the test begins.
class Streaming : public ActiveSoftwareTest {
protected:
    // Ticks fall every 50 ms from activation; the tests start their voices on a tick.
    void ticks(int count) { advance(kTickMs * static_cast<uint32_t>(count)); }

    size_t locks_of_halves() const {
        size_t count = 0;
        for (const auto& c : recorded()) {
            if (c.method == "Lock" && (c.args == "0, 16384, 0" || c.args == "16384, 16384, 0"))
                ++count;
        }
        return count;
    }
};

TEST_F(Streaming, ShortSampleIsNotifiedOnceThenStopsAfterItsSilenceTail) {
    const auto data = pcm_bytes(900);
    EosRecorder eos;
    H3DSAMPLE s = watched_voice(sw, data, eos);
    ASSERT_NE(s, nullptr);
    const auto bytes = buffer_bytes(sw, s);
    EXPECT_EQ(half_of(bytes, 0), expected_half(data, {{0, 900}}));
    EXPECT_EQ(half_of(bytes, 1), silent_half());
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), 900u);

    // 900 bytes at 44100 bytes per second: heard 20 ms after the start.
    advance(19);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    advance(1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone) << "all data copied and heard";
    EXPECT_TRUE(eos.values.empty()) << "no tick has run yet";
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);

    start_recording();
    advance(30);  // the first tick after the end time
    ASSERT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(eos.values[0], eos.user());
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0) << "flagged 0x104, no longer exactly playing";
    EXPECT_NE(buffer_status(sw, s) & DSBSTATUS_PLAYING, 0u) << "the silence still plays";

    // Crossings at about 371, 743, 1114 and 1486 ms: the fourth refill stops the buffer.
    advance(1400 - 50);
    EXPECT_EQ(locks_of_halves(), 3u) << describe(recorded());
    EXPECT_NE(buffer_status(sw, s) & DSBSTATUS_PLAYING, 0u);
    advance(200);
    EXPECT_EQ(locks_of_halves(), 4u) << describe(recorded());
    EXPECT_EQ(buffer_status(sw, s) & DSBSTATUS_PLAYING, 0u) << "stopped after the silence tail";
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(eos.values.size(), 1u) << "the stop after a notice calls nothing";
    EXPECT_FALSE(calls_named(recorded(), "SetCurrentPosition").empty()) << "rewound at the stop";

    advance(500);
    EXPECT_EQ(locks_of_halves(), 4u) << "a done voice is no longer served";
}

TEST_F(Streaming, LoopBlockIsRepeatedInsideTheFirstHalf) {
    const auto data = pcm_bytes(600);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_sample_loop_block(s, 100, 500);
    sw.Z3D_set_3D_sample_loop_count(s, 3);
    sw.Z3D_start_3D_sample(s);

    const auto bytes = buffer_bytes(sw, s);
    EXPECT_EQ(half_of(bytes, 0), expected_half(data, {{0, 500}, {100, 500}, {100, 600}}));
    EXPECT_EQ(half_of(bytes, 1), silent_half());
    EXPECT_EQ(sw.Z3D_3D_sample_loop_count(s), 1);
    // 1400 bytes copied: 31 ms.
    advance(30);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    advance(1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

TEST_F(Streaming, EndlessLoopNeverReachesTheTail) {
    const auto data = pcm_bytes(6000);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_sample_loop_count(s, 0);
    sw.Z3D_start_3D_sample(s);
    const auto bytes = buffer_bytes(sw, s);
    EXPECT_EQ(half_of(bytes, 0), expected_half(data, {{0, 6000}, {0, 6000}, {0, 4384}}));
    EXPECT_EQ(half_of(bytes, 1),
              expected_half(data, {{4384, 6000}, {0, 6000}, {0, 6000}, {0, 2768}}));
    advance(3000);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
    EXPECT_NE(buffer_status(sw, s) & DSBSTATUS_PLAYING, 0u);
    EXPECT_EQ(sw.Z3D_3D_sample_loop_count(s), 0);
}

TEST_F(Streaming, ExactlyOneHalfEndsAfterOneHalfOfTime) {
    const auto data = pcm_bytes(kHalfBytes);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    const auto bytes = buffer_bytes(sw, s);
    EXPECT_EQ(half_of(bytes, 0), data);
    EXPECT_EQ(half_of(bytes, 1), silent_half());
    advance(370);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    advance(1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

TEST_F(Streaming, TwoPrimingRefillsExtendTheEndTimeAndARestartTimesItFromTheClock) {
    const auto data = pcm_bytes(kBufferBytes);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    const auto bytes = buffer_bytes(sw, s);
    EXPECT_EQ(half_of(bytes, 0), expected_half(data, {{0, kHalfBytes}}));
    EXPECT_EQ(half_of(bytes, 1), expected_half(data, {{kHalfBytes, kBufferBytes}}));
    // 371 + 371, not 743.
    advance(100);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    // Started again 100 ms in: the halted buffer plays what the restart copied from now on, so
    // the end comes 742 ms after the restart, not 742 ms after the first start's end.
    sw.Z3D_start_3D_sample(s);
    advance(742 - 1);
    EXPECT_NE(sw.Z3D_3D_sample_status(s), kDone);
    advance(1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

TEST_F(Streaming, LongerThanOneHalfRefillsTheHalfJustLeft) {
    const auto data = pcm_bytes(40000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ticks(7);  // 350 ms: still in half 0
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), expected_half(data, {{0, kHalfBytes}}));
    ticks(1);  // 400 ms: past 16384 at 44.1 bytes per ms
    const auto bytes = buffer_bytes(sw, s);
    EXPECT_EQ(half_of(bytes, 0), expected_half(data, {{kBufferBytes, 40000}}));
    EXPECT_EQ(half_of(bytes, 1), expected_half(data, {{kHalfBytes, kBufferBytes}}));
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), 40000u);
}

// Past the wrap the play cursor is back in half 0, so the half just left, half 1, takes the next
// 16384 bytes while half 0 keeps what it is playing.
TEST_F(Streaming, AfterTheWrapTheRefillGoesToHalfOne) {
    const auto data = pcm_bytes(100000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ticks(16);  // 800 ms: past 32768 bytes at 44.1 bytes per ms
    ASSERT_LT(play_cursor_of(sw, s), kHalfBytes) << "the cursor has wrapped";
    const auto bytes = buffer_bytes(sw, s);
    EXPECT_EQ(half_of(bytes, 0), expected_half(data, {{kBufferBytes, kBufferBytes + kHalfBytes}}));
    EXPECT_EQ(half_of(bytes, 1),
              expected_half(data, {{kBufferBytes + kHalfBytes, 2 * kBufferBytes}}));
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), 2 * kBufferBytes);
}

TEST_F(Streaming, ZeroLengthDataIsAcceptedButNeverPlays) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> empty;
    const SoundInfo info = sound_info(empty);
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    start_recording();
    sw.Z3D_start_3D_sample(s);
    sw.Z3D_resume_3D_sample(s);
    advance(200);
    EXPECT_TRUE(recorded().empty()) << describe(recorded());
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
}

TEST_F(Streaming, CursorAtExactlyTheHalfBoundaryStillCountsAsHalfZero) {
    const auto data = pcm_bytes(48000);
    H3DSAMPLE s = voice_with(sw, data, 20480);
    ASSERT_NE(s, nullptr);
    // 20480 samples per second of 16-bit data: 2048 bytes a tick, 16384 after eight ticks.
    sw.Z3D_set_3D_sample_playback_rate(s, 20480);
    sw.Z3D_start_3D_sample(s);
    ticks(8);
    DWORD play = 0;
    DWORD write = 0;
    ASSERT_EQ(buffer(sw, s)->GetCurrentPosition(&play, &write), DS_OK);
    ASSERT_EQ(play, kHalfBytes) << "the device should sit on the boundary for this test";
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), expected_half(data, {{0, kHalfBytes}}));
    ticks(1);
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), expected_half(data, {{kBufferBytes, 48000}}));
}

TEST_F(Streaming, TheFirstTickAfterAStartOnlyRecordsTheCursors) {
    const auto data = pcm_bytes(40000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    advance(380);  // past the boundary before any tick since the start could see the cursor
    start_recording();
    sw.Z3D_start_3D_sample(s);  // restart: the cursor is forgotten
    ticks(1);
    EXPECT_EQ(locks_of_halves(), 2u) << "only the two priming refills" << describe(recorded());
}

TEST_F(Streaming, ALockedVoiceIsSkippedAndItsCrossingMadeUpNextTick) {
    const auto data = pcm_bytes(40000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ticks(7);
    // Held as a client operation would hold it while the tick that sees the crossing runs.
    auto* voice = static_cast<Sample3D*>(s);
    std::atomic_ref<int32_t>(voice->lock).fetch_add(1);
    ticks(1);
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), expected_half(data, {{0, kHalfBytes}}));
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), kBufferBytes) << "the skipped voice is left unchanged";
    std::atomic_ref<int32_t>(voice->lock).fetch_sub(1);
    ticks(1);
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), expected_half(data, {{kBufferBytes, 40000}}));
}

TEST_F(Streaming, StuckCursorsRestartTheBufferWithAWarning) {
    const auto data = pcm_bytes(100000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ticks(2);  // cursors seen moving at the second tick
    const uint32_t last_move = now();
    device()->stall(1000);
    DWORD play = 0;
    DWORD write = 0;
    ASSERT_EQ(buffer(sw, s)->GetCurrentPosition(&play, &write), DS_OK);

    StderrCapture err;
    start_recording();
    ticks(2);  // 50 and 100 ms without movement: left alone
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(calls_named(recorded(), "Stop").empty());
    ticks(1);  // 150 ms: more than 128
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "Warning: DirectSound 3D playback reset due to non-moving playback cursor "
                  "(buggy sound driver) time: %i play: %i write: %i.\n",
                  static_cast<int>(last_move + 150), static_cast<int>(play),
                  static_cast<int>(write));
    EXPECT_EQ(err.text(), expected);

    std::vector<std::string> restart;
    for (const auto& c : calls_on(recorded(), buffer(sw, s))) {
        if (c.method == "Play" || c.method == "Stop")
            restart.push_back(c.method + "(" + c.args + ")");
    }
    const std::vector<std::string> want = {"Play(0, 0, 0)", "Stop()", "Play(0, 0, LOOPING)"};
    EXPECT_EQ(restart, want) << describe(recorded());

    // This device moves its cursors on the restart; that change, seen at the next tick, starts
    // another stretch that must exceed 128 ms before the next restart.
    ticks(3);
    EXPECT_EQ(err.text(), expected);
    ticks(1);
    const std::string second = "time: " + std::to_string(last_move + 350) + " ";
    EXPECT_NE(err.text().find(second), std::string::npos) << err.text();
}

// A restart re-arms the stuck-cursor timer even when the restart leaves the cursors where they
// were: through a long stall the warning comes every 150 ms (the first tick past 128 ms), never
// at every tick.
TEST_F(Streaming, ALongStallRestartsOnceInEachStretchOfMoreThan128Ms) {
    const auto data = pcm_bytes(100000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ticks(2);
    const uint32_t last_move = now();
    device()->stall(5000);
    StderrCapture err;
    ticks(40);  // 2 s without movement
    std::vector<uint32_t> times;
    const std::string text = err.text();
    for (size_t at = text.find("time: "); at != std::string::npos; at = text.find("time: ", at + 1))
        times.push_back(static_cast<uint32_t>(std::stoul(text.substr(at + 6))) - last_move);
    ASSERT_GE(times.size(), 2u) << text;
    EXPECT_EQ(times[0], 150u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 150u) << "restart " << i << "\n" << text;
    EXPECT_GE(times.size(), 2000u / 200) << "about one restart every 150 to 200 ms\n" << text;
}

TEST_F(Streaming, LostBufferDuringARefillIsRestoredAndFilled) {
    const auto data = pcm_bytes(40000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ticks(7);
    IDirectSoundBuffer* b = buffer(sw, s);
    device()->inject_result(b, "Lock", 2, DSERR_BUFFERLOST);
    device()->inject_result(b, "Unlock", 1, DSERR_BUFFERLOST);
    start_recording();
    ticks(1);
    std::vector<std::string> sequence;
    for (const auto& c : calls_on(recorded(), b)) {
        if (c.method == "Lock" || c.method == "Unlock" || c.method == "Restore")
            sequence.push_back(c.method);
    }
    const std::vector<std::string> want = {"Lock", "Restore", "Lock",    "Restore",
                                           "Lock", "Unlock",  "Restore", "Unlock"};
    EXPECT_EQ(sequence, want) << describe(recorded());
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), expected_half(data, {{kBufferBytes, 40000}}));
}

TEST_F(Streaming, FailedCursorReadingPassesTheVoiceOver) {
    const auto data = pcm_bytes(40000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ticks(7);
    device()->inject_result(buffer(sw, s), "GetCurrentPosition", 1, DSERR_GENERIC);
    ticks(1);  // the crossing is missed and not made up: the next tick only records
    ticks(1);
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), expected_half(data, {{0, kHalfBytes}}));
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), kBufferBytes);
}

TEST_F(Streaming, EightBitVoicesArePaddedWith0x80) {
    const auto data = pcm_bytes(700);
    H3DSAMPLE s = playing_voice(sw, data, 22050, 8);
    ASSERT_NE(s, nullptr);
    const auto bytes = buffer_bytes(sw, s);
    EXPECT_EQ(half_of(bytes, 0), expected_half(data, {{0, 700}}, 0x80));
    EXPECT_EQ(half_of(bytes, 1), silent_half(0x80));
}

TEST_F(Streaming, CallbackMayRestartItsOwnVoice) {
    const auto data = pcm_bytes(900);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    EosRecorder eos;
    int restarts = 0;
    eos.action = [&] {
        if (restarts++ == 0) sw.Z3D_start_3D_sample(s);
    };
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    sw.Z3D_start_3D_sample(s);
    ticks(1);
    ASSERT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1) << "playing again, not flagged";
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), 900u);
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), expected_half(data, {{0, 900}}));
    ticks(1);  // heard again: a second notice for the second start
    EXPECT_EQ(eos.values.size(), 2u);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
    advance(2000);
    EXPECT_EQ(eos.values.size(), 2u);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

TEST_F(Streaming, CallbackMayReleaseItsOwnVoice) {
    const auto data = pcm_bytes(900);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    IDirectSoundBuffer* b = buffer(sw, s);
    EosRecorder eos;
    eos.action = [&] { sw.Z3D_release_3D_sample_handle(s); };
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    sw.Z3D_start_3D_sample(s);
    ticks(1);
    EXPECT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kFree);
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u) << "released voices are halted";
    advance(2000);
    EXPECT_EQ(eos.values.size(), 1u);
    EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), s) << "the voice is free for its next user";
}

TEST_F(Streaming, CallbackSetAfterTheEndTimeIsCalledAtTheNextTick) {
    const auto data = pcm_bytes(900);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    ticks(2);
    EosRecorder eos;
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    EXPECT_TRUE(eos.values.empty());
    ticks(1);
    EXPECT_EQ(eos.values.size(), 1u);
}

// A load whose buffer cannot be made leaves no voice that plays without a buffer: it cannot start.
TEST_F(Streaming, AVoiceLeftWithoutBufferIsNeverPlayed) {
    H3DSAMPLE s = sw.Z3D_allocate_3D_sample_handle();
    ASSERT_NE(s, nullptr);
    const auto data = pcm_bytes(900);
    const SoundInfo info = sound_info(data, 22050, 8);
    device()->fail_create_buffer(1);
    EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 0);
    EosRecorder eos;
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    sw.Z3D_start_3D_sample(s);
    sw.Z3D_resume_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    advance(2000);
    EXPECT_TRUE(eos.values.empty());
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 0);
}

TEST_F(Streaming, EachProviderServesOnlyItsOwnVoices) {
    activate_ok(hw);
    const auto data = pcm_bytes(40000);
    H3DSAMPLE a = voice_with(sw, data);
    H3DSAMPLE b = voice_with(hw, data);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    sw.Z3D_start_3D_sample(a);
    hw.Z3D_start_3D_sample(b);
    start_recording();
    ticks(1);
    // One reading of three positions per voice and tick: neither service reads the other's.
    EXPECT_EQ(calls_named(recorded(), "GetCurrentPosition", buffer(sw, a)).size(), 3u);
    EXPECT_EQ(calls_named(recorded(), "GetCurrentPosition", buffer(hw, b)).size(), 3u);
    EXPECT_EQ(sw.Z3D_3D_sample_status(b), kPlaying) << "handle-only entries serve both tables";
}

// Offsets and loop blocks the client may set without a test never make a refill read outside
// the data or loop without end.
struct ClampCase {
    const char* name;
    uint32_t offset;  // set before a resume; 0: a plain start
    int32_t loop_start;
    int32_t loop_end;
    int32_t loop_count;
    std::vector<std::pair<uint32_t, uint32_t>> half0;
};

class RefillClamps : public Streaming, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(RefillClamps, StaysInsideTheData) {
    const ClampCase& c = GetParam();
    const auto data = pcm_bytes(600);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_sample_loop_block(s, c.loop_start, c.loop_end);
    sw.Z3D_set_3D_sample_loop_count(s, c.loop_count);
    if (c.offset != 0) {
        sw.Z3D_set_3D_sample_offset(s, c.offset);
        sw.Z3D_resume_3D_sample(s);
    } else {
        sw.Z3D_start_3D_sample(s);
    }
    std::vector<uint8_t> want;
    for (const auto& [from, to] : c.half0)
        want.insert(want.end(), data.begin() + from, data.begin() + to);
    want.resize(kHalfBytes, 0x00);
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), want);
    advance(2000);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

INSTANTIATE_TEST_SUITE_P(
    Streaming, RefillClamps,
    ::testing::Values(ClampCase{"offset_beyond_data", 5000, 0, -1, 1, {}},
                      ClampCase{"offset_beyond_loop_end", 400, 100, 300, 2, {{100, 600}}},
                      ClampCase{"start_after_end", 0, 500, 100, 3, {{0, 100}, {500, 600}}},
                      ClampCase{"endless_empty_loop", 0, 600, -1, 0, {{0, 600}}},
                      ClampCase{"loop_start_beyond_data", 0, 9000, 300, 0, {{0, 300}}},
                      ClampCase{"negative_loop_start", 0, -50, 200, 2, {{0, 200}, {0, 600}}},
                      ClampCase{"loop_end_beyond_data", 0, 100, 5000, 2, {{0, 600}, {100, 600}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Streaming, ZeroRateOrWidthNeverDividesByZero) {
    const auto data = pcm_bytes(900);
    H3DSAMPLE s = playing_voice(sw, data, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(half_of(buffer_bytes(sw, s), 0), expected_half(data, {{0, 900}}));
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone) << "untimed data counts as heard at once";

    // Fewer than 8 bits: no whole byte per sample. Accepted or refused by the device, but never
    // a division by zero, in the refill or in the loop-block alignment.
    const SoundInfo narrow = sound_info(data, 22050, 4);
    sw.Z3D_set_3D_sample_data(s, &narrow);
    sw.Z3D_set_3D_sample_loop_block(s, 3, 100);
    sw.Z3D_start_3D_sample(s);
    advance(500);
}

// The clock starts 200 ms before its 32-bit wrap.
class StreamingAcrossTheWrap : public ModuleTest {
protected:
    StreamingAcrossTheWrap() : ModuleTest(0xFFFFFFFFu - 199u) {}
};

TEST_F(StreamingAcrossTheWrap, EndTimeAndNoticeKeepTheirOrder) {
    activate_ok(sw);
    const auto data = pcm_bytes(kBufferBytes);
    H3DSAMPLE s = voice_with(sw, data);
    ASSERT_NE(s, nullptr);
    EosRecorder eos;
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosRecorder::callback);
    advance(100);
    const uint32_t start = now();
    sw.Z3D_start_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying) << "the end time lies past the wrap";
    advance(741);
    EXPECT_LT(now(), start) << "the clock has wrapped";
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
    EXPECT_TRUE(eos.values.empty());
    advance(1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    advance(8);  // the tick at 750 ms
    EXPECT_EQ(eos.values.size(), 1u);
}

// A resume right after a stop: the halted buffer plays what the resume copied from now on.
TEST_F(Streaming, AResumeTimesTheEndFromTheClock) {
    const auto data = pcm_bytes(2 * kBufferBytes);  // 1486 ms
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    advance(100);
    sw.Z3D_stop_3D_sample(s);
    sw.Z3D_resume_3D_sample(s);  // copies the second 32768 bytes: 371 + 371 ms from now
    ASSERT_EQ(sw.Z3D_3D_sample_offset(s), 2 * kBufferBytes);
    advance(742 - 1);
    EXPECT_NE(sw.Z3D_3D_sample_status(s), kDone);
    advance(1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

// A count below 0 never comes down to 1: it repeats without end, as set, and is never run down
// past the lowest integer.
TEST_F(Streaming, ANegativeLoopCountRepeatsWithoutEndAndStaysAsSet) {
    for (const int32_t count : {-1, INT32_MIN}) {
        SCOPED_TRACE(count);
        const auto data = pcm_bytes(2000);
        H3DSAMPLE s = voice_with(sw, data);
        ASSERT_NE(s, nullptr);
        sw.Z3D_set_3D_sample_loop_count(s, count);
        sw.Z3D_start_3D_sample(s);
        advance(2000);  // some 40 passes
        EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
        EXPECT_EQ(sw.Z3D_3D_sample_loop_count(s), count);
        sw.Z3D_release_3D_sample_handle(s);
    }
}

}  // namespace
}  // namespace ztest
