// ReadCursors against a buffer whose cursor readings are scripted; RefillHalf against a buffer
// that hands a half out in two regions.
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/provider_instance.h"
#include "core/voice_table.h"
#include "engine/buffer_pool.h"
#include "engine/streaming.h"
#include "host/zau.h"
#include "platform/dsound_api.h"
#include "platform/host_api.h"

namespace {

// Answers GetCurrentPosition from a script; every other method is refused.
class ScriptedCursors : public IDirectSoundBuffer {
public:
    struct Reading {
        DWORD play;
        DWORD write;
        HRESULT result = DS_OK;
    };
    explicit ScriptedCursors(std::vector<Reading> script) : script_(std::move(script)) {}

    int readings() const { return next_; }

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        const Reading r =
            next_ < static_cast<int>(script_.size()) ? script_[next_] : script_.back();
        ++next_;
        if (r.result < 0) return r.result;
        *play = r.play;
        *write = r.write;
        return DS_OK;
    }

    HRESULT QueryInterface(REFIID, void**) override { return DSERR_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetCaps(DSBCAPS*) override { return DSERR_INVALIDCALL; }
    HRESULT GetFormat(WAVEFORMATEX*, DWORD, DWORD*) override { return DSERR_INVALIDCALL; }
    HRESULT GetVolume(LONG*) override { return DSERR_INVALIDCALL; }
    HRESULT GetPan(LONG*) override { return DSERR_INVALIDCALL; }
    HRESULT GetFrequency(DWORD*) override { return DSERR_INVALIDCALL; }
    HRESULT GetStatus(DWORD*) override { return DSERR_INVALIDCALL; }
    HRESULT Initialize(IDirectSound*, const DSBUFFERDESC*) override { return DSERR_INVALIDCALL; }
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override {
        return DSERR_INVALIDCALL;
    }
    HRESULT Play(DWORD, DWORD, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG) override { return DSERR_INVALIDCALL; }
    HRESULT SetPan(LONG) override { return DSERR_INVALIDCALL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Stop() override { return DSERR_INVALIDCALL; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Restore() override { return DSERR_INVALIDCALL; }

private:
    std::vector<Reading> script_;
    int next_ = 0;
};

struct CursorCase {
    const char* name;
    std::vector<ScriptedCursors::Reading> script;
    bool read;
    DWORD play;
    DWORD write;
    int readings;
};

class ReadCursorsCases : public ::testing::TestWithParam<CursorCase> {};

TEST_P(ReadCursorsCases, AgreesOrGivesUp) {
    const CursorCase& c = GetParam();
    ScriptedCursors buffer(c.script);
    uint32_t play = 12345;
    uint32_t write = 12345;
    EXPECT_EQ(ReadCursors(&buffer, play, write), c.read);
    EXPECT_EQ(buffer.readings(), c.readings);
    if (c.read) {
        EXPECT_EQ(play, c.play);
        EXPECT_EQ(write, c.write);
    } else {
        EXPECT_EQ(play, 12345u) << "no cursor is handed out without agreement";
    }
}

const DWORD kFar = 8000;

INSTANTIATE_TEST_SUITE_P(
    ReadCursors, ReadCursorsCases,
    ::testing::Values(
        // The second of the two further readings is the one handed out.
        CursorCase{"within_500", {{1000, 1400}, {1200, 1600}, {1500, 1900}}, true, 1500, 1900, 3},
        // 1024 bytes is not below the limit: one more attempt from a new reference.
        CursorCase{
            "exactly_1024",
            {{1000, 1400}, {1000, 1400}, {2024, 1400}, {3000, 3400}, {3000, 3400}, {3100, 3500}},
            true,
            3100,
            3500,
            6},
        // A play cursor that wrapped lies below its reference: a huge unsigned difference.
        CursorCase{"wrapped",
                   {{32000, 32400}, {32500, 200}, {100, 500}, {200, 600}, {200, 600}, {300, 700}},
                   true,
                   300,
                   700,
                   6},
        CursorCase{"write_disagrees",
                   {{0, 400}, {0, 400}, {0, 2000}, {10, 410}, {10, 410}, {20, 420}},
                   true,
                   20,
                   420,
                   6},
        CursorCase{"reference_fails", {{0, 0, DSERR_BUFFERLOST}}, false, 0, 0, 1},
        CursorCase{"later_reference_fails",
                   {{0, 0}, {0, 0}, {kFar, kFar}, {0, 0, DSERR_GENERIC}},
                   false,
                   0,
                   0,
                   4}),
    [](const auto& info) { return std::string(info.param.name); });

// A device whose readings never agree: the attempts are bounded instead of spinning forever.
TEST(ReadCursorsBound, NeverAgreeingReadingsEndInFailure) {
    std::vector<ScriptedCursors::Reading> script;
    for (int i = 0; i < 3 * kMaxCursorAttempts + 30; ++i) {
        const DWORD at = static_cast<DWORD>((i % 3) * 5000);
        script.push_back({at, at});
    }
    ScriptedCursors buffer(script);
    uint32_t play = 0;
    uint32_t write = 0;
    EXPECT_FALSE(ReadCursors(&buffer, play, write));
    EXPECT_EQ(buffer.readings(), 3 * kMaxCursorAttempts);
}

TEST(StreamingClock, TimesCompareAcrossTheWrap) {
    EXPECT_TRUE(TimeReached(100, 100));
    EXPECT_FALSE(TimeReached(99, 100));
    EXPECT_TRUE(TimeReached(5, 0xFFFFFFF0u));   // the clock wrapped past the end time
    EXPECT_FALSE(TimeReached(0xFFFFFFF0u, 5));  // an end time just after the wrap is ahead
}

// Locks a half as two regions of its memory; counts the stops.
class SplitLock : public ScriptedCursors {
public:
    SplitLock() : ScriptedCursors({{0, 0}}), memory_(kBufferBytes, 0x55) {}

    std::vector<uint8_t> memory_;
    int stops = 0;

    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* first_bytes, void** second,
                 DWORD* second_bytes, DWORD) override {
        const DWORD head = bytes / 2;
        *first = memory_.data() + offset;
        *first_bytes = head;
        *second = memory_.data() + offset + head;
        *second_bytes = bytes - head;
        return DS_OK;
    }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }
    HRESULT Stop() override {
        ++stops;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DS_OK; }
};

// The data running out in the first region is one refill that finds it used up, not one per
// region: the silence tail counts refills, and the stop comes at the fourth.
TEST(RefillHalfRegions, DataUsedUpInTheFirstRegionCountsOnce) {
    SplitLock buffer;
    BufferNode node{};
    node.channels = 1;
    node.bits_per_sample = 16;
    node.buffer = &buffer;
    const std::vector<uint8_t> data(100, 0x11);
    Sample3D voice{};
    voice.state = SampleState::Playing;
    voice.data = data.data();
    voice.data_len = static_cast<uint32_t>(data.size());
    voice.loop_count = 1;
    voice.loop_end = -1;
    voice.rate = 22050;
    voice.channels = 1;
    voice.bytes_per_sample = 2;
    voice.buffer = &node;
    node.owner = &voice;

    EXPECT_EQ(RefillHalf(voice, 0, kHalfBytes), 0);
    EXPECT_EQ(voice.silence_tail, 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer.memory_.begin(), buffer.memory_.begin() + 100), data);
    EXPECT_EQ(
        std::vector<uint8_t>(buffer.memory_.begin() + 100, buffer.memory_.begin() + kHalfBytes),
        std::vector<uint8_t>(kHalfBytes - 100, 0x00))
        << "both regions of the half are filled";

    voice.silence_tail = 2;
    EXPECT_EQ(RefillHalf(voice, 1, kHalfBytes), 0);
    EXPECT_EQ(voice.silence_tail, 3);
    EXPECT_EQ(voice.state, SampleState::Playing) << "the third refill without data does not stop";
    EXPECT_EQ(buffer.stops, 0);

    EXPECT_EQ(RefillHalf(voice, 0, kHalfBytes), 1);
    EXPECT_EQ(voice.state, SampleState::Done);
    EXPECT_EQ(buffer.stops, 1);
    EXPECT_EQ(voice.silence_tail, 0);
}

// An end time compares by wrapping difference: one left more than 2^31 ms behind the clock would
// read as ahead, and a voice started then would be reported done late. The service keeps the
// passed end time of a voice it does not serve at the clock, and leaves one still ahead alone.
TEST(StreamingIdleVoices, APassedEndTimeFollowsTheClock) {
    ZauStartup startup = zau_startup_defaults();
    startup.clock = ZAU_CLOCK_VIRTUAL;
    startup.ms_start = 0x10000000u;
    ASSERT_EQ(zau_startup(&startup), 1) << zau_last_error();
    ProviderInstance& instance = Instance(ProviderVariant::Software);
    instance.voice_count = 2;
    InitVoiceTable(instance);
    const uint32_t now = VOK_ms_count();
    Sample3D& idle = instance.voices[0];
    idle.state = SampleState::Done;
    idle.end_time = now - 0x70000000u;  // an old end time, not yet far enough behind to wrap
    Sample3D& stopped = instance.voices[1];
    stopped.state = SampleState::Stopped;
    stopped.end_time = now + 500;  // data copied but not yet heard

    StreamingService(instance);
    EXPECT_EQ(idle.end_time, now);
    EXPECT_EQ(stopped.end_time, now + 500);
    EXPECT_TRUE(TimeReached(now + 0x70000000u, idle.end_time))
        << "as long again later, the end time still reads as passed";

    instance.voice_count = 0;
    zau_shutdown();
}

// A buffer whose write cursor moves as the test says while its play cursor stands, or not;
// counts the restarts of a stuck buffer (each begins with a one-shot Play).
class HeldPlayCursor : public ScriptedCursors {
public:
    HeldPlayCursor() : ScriptedCursors({{0, 0}}) {}

    DWORD write = 4000;
    int restarts = 0;

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write_cursor) override {
        *play = 3000;
        *write_cursor = write;
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        if ((flags & DSBPLAY_LOOPING) == 0) ++restarts;
        return DS_OK;
    }
    HRESULT Stop() override { return DS_OK; }
};

struct StuckCase {
    const char* name;
    DWORD write_step;  // bytes the write cursor moves each 50 ms tick
    int restarts;      // in 400 ms
};

class StuckCursors : public ::testing::TestWithParam<StuckCase> {};

// Only both cursors standing still for more than 128 ms make a buffer stuck: a write cursor that
// moves shows a device at work, whatever the play cursor reads.
TEST_P(StuckCursors, RestartOnlyWhenBothCursorsStandStill) {
    const StuckCase& c = GetParam();
    ZauStartup startup = zau_startup_defaults();
    startup.clock = ZAU_CLOCK_VIRTUAL;
    ASSERT_EQ(zau_startup(&startup), 1) << zau_last_error();
    ProviderInstance& instance = Instance(ProviderVariant::Software);
    instance.voice_count = 1;
    InitVoiceTable(instance);
    HeldPlayCursor buffer;
    BufferNode node{};
    node.channels = 1;
    node.bits_per_sample = 16;
    node.buffer = &buffer;
    Sample3D& voice = instance.voices[0];
    voice.state = SampleState::Playing;
    voice.buffer = &node;
    node.owner = &voice;

    for (int tick = 0; tick < 8; ++tick) {
        StreamingService(instance);
        buffer.write += c.write_step;
        zau_advance(50);
    }
    EXPECT_EQ(buffer.restarts, c.restarts);

    voice.buffer = nullptr;
    instance.voice_count = 0;
    zau_shutdown();
}

INSTANTIATE_TEST_SUITE_P(
    Cursors, StuckCursors,
    ::testing::Values(StuckCase{"write_moving", 200, 0},
                      // Seen still from the first tick: restarts past 128 ms, at 150 and 300 ms.
                      StuckCase{"both_still", 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
