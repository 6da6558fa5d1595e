// Start, stop, resume and end: priming, offsets, the state machine, and a voice whose end has
// been notified while its silence plays.
#include <string>
#include <vector>

#include "tests/module/fixture.h"
#include "tests/module/sample_fixture.h"

namespace ztest {
namespace {

// A start fills the buffer before playing it. The two 16384-byte locks cover 32768 bytes, and the
// looping play comes only after both, so stale bytes are never heard. The recorded call list pins
// this order as well as the end state.
TEST_F(SampleOps, StartPrimesBothHalvesAndPlaysLooping) {
    struct Case {
        int32_t bits;
        uint32_t length;
        uint8_t silence;
    };
    // Two lengths fall short of the buffer and one exceeds it. With 20000 bytes the first half
    // takes 16384, the second takes the remaining 3616, and silence pads the rest. Silence is 0x80
    // for 8-bit PCM because those samples are unsigned and centred there, while 16-bit samples are
    // signed and rest at zero.
    for (const Case c : {Case{16, 20000, 0x00}, Case{8, 20000, 0x80}, Case{16, 50000, 0x00}}) {
        SCOPED_TRACE(::testing::Message() << c.bits << "-bit, " << c.length << " bytes");
        const auto data = pcm_bytes(c.length, c.length);
        H3DSAMPLE s = voice_with(sw, data, 22050, c.bits);
        ASSERT_NE(s, nullptr);
        IDirectSoundBuffer* b = buffer(sw, s);
        // Recording begins after the voice is set up, so the exact lock and play counts below see
        // only what the start itself does.
        start_recording();
        sw.Z3D_start_3D_sample(s);
        const auto calls = calls_on(recorded(), b);
        stop_recording();
        EXPECT_EQ(sw.Z3D_3D_sample_status(s), kPlaying);
        EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
        // The offset counts bytes copied into the buffer, not bytes heard: 20000 when the data
        // fits, the full buffer size when it is 50000.
        EXPECT_EQ(sw.Z3D_3D_sample_offset(s), std::min<uint32_t>(c.length, kBufferBytes));
        EXPECT_EQ(buffer_status(sw, s) & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING),
                  DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
        const auto bytes = buffer_bytes(sw, s);
        EXPECT_EQ(first_difference(bytes, primed(data, 0, c.silence)), -1);

        // Halt, rewind, both halves, then the looping play.
        const auto plays = calls_named(calls, "Play");
        ASSERT_EQ(plays.size(), 1u) << describe(calls);
        EXPECT_EQ(plays[0].args, "0, 0, LOOPING");
        const auto locks = calls_named(calls, "Lock");
        ASSERT_EQ(locks.size(), 2u) << describe(calls);
        EXPECT_EQ(locks[0].args, "0, 16384, 0");
        EXPECT_EQ(locks[1].args, "16384, 16384, 0");
        EXPECT_FALSE(calls_named(calls, "SetCurrentPosition").empty()) << describe(calls);
        EXPECT_EQ(calls.back().method, "Play") << describe(calls);
        // The next case expects an active count of exactly 1, so this voice must be gone before
        // another one starts.
        sw.Z3D_release_3D_sample_handle(s);
    }
}

TEST_F(SampleOps, StartingAgainBeginsAtOffsetZero) {
    const auto data = pcm_bytes(50000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
    advance(600);  // the service has refilled at least one half by now
    // Without this guard the test could pass trivially, since an offset that never moved would
    // already equal the expected value after the restart.
    ASSERT_GT(sw.Z3D_3D_sample_offset(s), kBufferBytes);
    sw.Z3D_start_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), kBufferBytes);
    EXPECT_EQ(first_difference(buffer_bytes(sw, s), primed(data, 0, 0)), -1);
    // Zero is exact only because no time is advanced between the restart and this read.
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
    // The setter accepts a null address and returns 1; it is the later start and resume that treat
    // the voice as having nothing to play.
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s, &info), 1);
    // The call checks at the end cover only the start and resume that follow this clear. The first
    // pair is judged by its status alone.
    device()->clear_calls();
    sw.Z3D_start_3D_sample(s);
    sw.Z3D_resume_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_TRUE(calls_named(recorded(), "Play").empty()) << describe(recorded());
    EXPECT_TRUE(calls_named(recorded(), "Lock").empty()) << describe(recorded());
}

// Resume refills the whole buffer from the stored offset instead of continuing at the play cursor.
// The first load took bytes 0 to 32767, so playback picks up at byte 32768 even if those had not
// all been heard.
TEST_F(SampleOps, StopThenResumeContinuesFromTheCurrentOffset) {
    const auto data = pcm_bytes(50000);
    H3DSAMPLE s = playing_voice(sw, data);
    ASSERT_NE(s, nullptr);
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
    // Only 17232 of the 50000 bytes remain after the first load, so the offset stops at the data
    // length and silence fills the rest of the buffer.
    EXPECT_EQ(sw.Z3D_3D_sample_offset(s), 50000u);
    EXPECT_EQ(first_difference(buffer_bytes(sw, s), primed(data, kBufferBytes, 0)), -1);
}

TEST_F(SampleOps, EndStopsAtOnceAndCallsNoCallback) {
    const auto data = pcm_bytes(50000);
    EosRecorder eos;
    H3DSAMPLE s = watched_voice(sw, data, eos);
    ASSERT_NE(s, nullptr);
    advance(100);
    sw.Z3D_end_3D_sample(s);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
    EXPECT_FALSE(buffer_playing(s));
    EXPECT_EQ(play_cursor(s), 0u);
    // The wait gives a late callback time to show up; ending a voice must stay silent however long
    // it is left.
    advance(5000);
    EXPECT_TRUE(eos.values.empty());
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);
}

// One event on a voice in a given state: the state after, and whether its buffer plays.
enum class From { Done, Playing, Stopped, Free };
enum class Event { Start, Resume, Stop, End, Release, Data };

struct Transition {
    From from;
    Event event;
    uint32_t status;
    // Kept apart from the status because the two can disagree: new data on a playing voice gives
    // kDone with the buffer still running. Rows ending in kFree do not use this field, as the test
    // then always expects a silent buffer.
    bool buffer_plays;
    // Signed and wider than the 32-bit offset, so -1 cannot collide with a real value.
    int64_t offset;  // -1: not checked
};

// The enumerator values index these arrays, so their order must match From and Event. The result,
// such as Playing_Data, becomes part of a test name, which has to be unique and limited to
// letters, digits and underscores.
std::string transition_name(const Transition& t) {
    const char* from[] = {"Done", "Playing", "Stopped", "Free"};
    const char* event[] = {"Start", "Resume", "Stop", "End", "Release", "Data"};
    return std::string(from[static_cast<int>(t.from)]) + "_" + event[static_cast<int>(t.event)];
}

class StateMachine : public SampleOps, public ::testing::WithParamInterface<Transition> {};

TEST_P(StateMachine, Transition) {
    const Transition& t = GetParam();
    // Long enough for two full buffer loads, 65536 bytes, so a resume after a stop lands on
    // exactly twice the buffer size instead of being cut off at the end of the data.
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
        // The voice is released while playing and the old handle is kept, so the event below is
        // sent to a handle that is no longer allocated.
        case From::Free:
            sw.Z3D_start_3D_sample(s);
            sw.Z3D_release_3D_sample_handle(s);
            break;
    }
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
            // Setting data is the one event here whose result is checked: refused with 0 on a free
            // voice, accepted with 1 in the other states.
            EXPECT_EQ(sw.Z3D_set_3D_sample_data(s, &info), t.from == From::Free ? 0 : 1);
            break;
    }
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), t.status);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), t.status == kPlaying ? 1 : 0);
    // A free voice hides its buffer; look at it through a reallocation only when needed.
    if (t.status != kFree) {
        EXPECT_EQ(buffer_playing(s), t.buffer_plays);
    } else {
        // Allocation must hand back the same handle, which makes the buffer reachable again and
        // shows that the freed voice is reused.
        EXPECT_EQ(sw.Z3D_allocate_3D_sample_handle(), s);
        EXPECT_FALSE(buffer_playing(s));
    }
    if (t.offset >= 0) {
        EXPECT_EQ(sw.Z3D_3D_sample_offset(s), static_cast<uint32_t>(t.offset));
    }
}

constexpr uint32_t kPrimed = kBufferBytes;

// Each of the four states meets each of the six events once. Stop acts only on a playing voice,
// and resume leaves a playing one untouched, so its offset stays at one load. End keeps the offset
// where it was, while new data resets it to 0.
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

// The voice already reports kDone while its buffer plays out the silence, and stop acts on the
// status, so the buffer keeps running.
TEST_F(NotifiedVoice, StopIgnoresIt) {
    sw.Z3D_stop_3D_sample(s_);
    EXPECT_TRUE(buffer_playing(s_));
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
}

TEST_F(NotifiedVoice, ResumeMakesItPlayingAgain) {
    sw.Z3D_resume_3D_sample(s_);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
    EXPECT_TRUE(buffer_playing(s_));
}

TEST_F(NotifiedVoice, StartPlaysItFromTheBeginning) {
    sw.Z3D_start_3D_sample(s_);
    EXPECT_EQ(sw.Z3D_active_3D_sample_count(), 1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kPlaying);
    EXPECT_EQ(first_difference(buffer_bytes(sw, s_), primed(data_, 0, 0)), -1);
    advance(100);
    // One notice was recorded before the test began, so a total of 2 means the restart produced
    // exactly one more.
    EXPECT_EQ(eos_.values.size(), 2u) << "a new start earns a new notice";
}

// Unlike stop, end reaches the buffer even though the status is already kDone. The wait afterwards
// confirms that neither call leads to another notice.
TEST_F(NotifiedVoice, EndAndReleaseStopTheBuffer) {
    sw.Z3D_end_3D_sample(s_);
    EXPECT_FALSE(buffer_playing(s_));
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
    sw.Z3D_release_3D_sample_handle(s_);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kFree);
    advance(3000);
    EXPECT_EQ(eos_.values.size(), 1u);
}

// Same outcome as the Playing_Data row: replacing the data changes the voice's state but leaves
// the running buffer alone.
TEST_F(NotifiedVoice, NewDataMakesItDoneWithoutStoppingTheBuffer) {
    const SoundInfo info = sound_info(data_);
    ASSERT_EQ(sw.Z3D_set_3D_sample_data(s_, &info), 1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
    EXPECT_TRUE(buffer_playing(s_));
}

TEST_F(NotifiedVoice, NoSecondNoticeWhenTheSilenceEnds) {
    // Long enough to run past the silence tail, at which point the buffer is halted without the
    // callback firing again.
    advance(3000);
    EXPECT_EQ(eos_.values.size(), 1u);
    EXPECT_FALSE(buffer_playing(s_)) << "stopped after the silence tail";
    EXPECT_EQ(sw.Z3D_3D_sample_status(s_), kDone);
}

}  // namespace
}  // namespace ztest
