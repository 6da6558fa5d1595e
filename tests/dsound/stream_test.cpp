// The stream a renderer sees: data is taken at the write cursor and can no longer change, the
// play cursor is what the renderer has consumed, one-shot buffers end, stalls give nothing.
#include <cstring>
#include <numeric>
#include <vector>

#include "fixture.h"

namespace dsound_test {
namespace {

// Drives a DirectSound buffer from both ends: the client side through Lock, Play, Stop and the
// cursors, the renderer side through feed and consume on the stream that a recording renderer has
// logged. SetUp opens the device with that renderer, so voice 0 in the log is the first buffer a
// test creates. Feeding moves the write cursor, consuming moves the play cursor, and queued() is
// what was fed but not yet consumed. A byte ramp in the buffer lets a test tell from the fed bytes
// which offsets they came from, modulo 256.
class StreamSide : public DeviceTest {
protected:
    void SetUp() override {
        dsound::DeviceConfig config;
        config.renderer = make_recording_renderer(log);
        open(std::move(config));
    }

    // Writes byte i = (i + seed) & 0xFF over the whole buffer.
    static void ramp(IDirectSoundBuffer* buffer, uint8_t seed) {
        void* p1 = nullptr;
        DWORD n1 = 0;
        // A lock of the entire buffer from offset 0 cannot wrap, so one pointer and length are
        // enough and the second pair is null.
        ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        auto* bytes = static_cast<uint8_t*>(p1);
        for (DWORD i = 0; i < n1; ++i)
            bytes[i] = static_cast<uint8_t>(i + seed);
        ASSERT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
    }

    // Takes `bytes` through the stream, under the device lock as a renderer would.
    std::vector<uint8_t> feed(size_t voice, uint32_t bytes) {
        std::lock_guard lock(*log.device_lock);
        std::vector<uint8_t> out(bytes);
        // The vector is cut to the count the stream reports, so an empty result means that nothing
        // was handed out.
        out.resize(log.voices[voice].stream->feed(out.data(), bytes));
        return out;
    }
    void consume(size_t voice, uint32_t bytes) {
        std::lock_guard lock(*log.device_lock);
        log.voices[voice].stream->consume(bytes);
    }
    dsound::Stream& stream(size_t voice) { return *log.voices[voice].stream; }

    RendererLog log;
};

// Computes what ramp left at the offsets from, from + 1 and so on, wrapped at size. With from
// 30000, size 32768 and seed 3, element 2768 is offset 0 and holds 3.
std::vector<uint8_t> expected_ramp(uint32_t from, uint32_t count, uint32_t size, uint8_t seed) {
    std::vector<uint8_t> out(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((from + i) % size + seed);
    return out;
}

TEST_F(StreamSide, FedBytesComeFromTheWriteCursorOnAndMoveIt) {
    IDirectSoundBuffer* buffer = create();
    ramp(buffer, 0);
    EXPECT_TRUE(feed(0, 100).empty()) << "a stopped buffer gives nothing";
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(feed(0, 1000), expected_ramp(0, 1000, 32768, 0));
    EXPECT_EQ(stream(0).queued(), 1000u);
    EXPECT_EQ(cursors(buffer), std::make_pair(0u, 1000u));
    consume(0, 500);
    EXPECT_EQ(cursors(buffer), std::make_pair(500u, 1000u));
    EXPECT_EQ(stream(0).queued(), 500u);
    consume(0, 500);
    // With the queue empty the write cursor is the play cursor plus a lead of 440 bytes. One step
    // earlier the 500 queued bytes exceeded that lead, so the write cursor still stood at 1000.
    EXPECT_EQ(cursors(buffer), std::make_pair(1000u, 1440u)) << "never less than the 10 ms lead";
    buffer->Release();
}

TEST_F(StreamSide, FeedingWrapsAndNeverOverrunsUnplayedData) {
    IDirectSoundBuffer* buffer = create();
    ramp(buffer, 3);
    ASSERT_EQ(buffer->SetCurrentPosition(30000), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const auto first = feed(0, 40000);
    EXPECT_EQ(first.size(), 32768u) << "at most one whole ring ahead of the play cursor";
    EXPECT_EQ(first, expected_ramp(30000, 32768, 32768, 3));
    // All 32768 bytes of the ring are queued, so not even one sample fits until consume makes
    // room.
    EXPECT_TRUE(feed(0, 2).empty());
    consume(0, 5000);
    EXPECT_EQ(cursors(buffer).first, (30000u + 5000u) % 32768u);
    // After a whole ring the feed position is back at 30000, and the 5000 bytes just consumed are
    // exactly the room it may fill.
    EXPECT_EQ(feed(0, 5000), expected_ramp(30000, 5000, 32768, 3));
    buffer->Release();
}

TEST_F(StreamSide, DataBehindTheWriteCursorIsAlreadyTaken) {
    IDirectSoundBuffer* buffer = create();
    ramp(buffer, 0);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const auto taken = feed(0, 2000);
    // The client rewrites everything; what was fed keeps its old bytes, the rest is new.
    ramp(buffer, 100);
    EXPECT_EQ(taken, expected_ramp(0, 2000, 32768, 0));
    EXPECT_EQ(feed(0, 2000), expected_ramp(2000, 2000, 32768, 100));
    buffer->Release();
}

TEST_F(StreamSide, FeedAndConsumeCountWholeBlocks) {
    IDirectSoundBuffer* buffer = create(pcm(44100, 2, 16), 0, 32768);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Frames are 4 bytes here, so 1003 bytes round down to 250 frames.
    EXPECT_EQ(feed(0, 1003).size(), 1000u);
    consume(0, 403);  // inside a frame: up to its start
    EXPECT_EQ(cursors(buffer).first, 400u);
    consume(0, 5000);  // more than was fed: only what was fed
    // The first consume left 600 bytes queued, so this one moves the play cursor by 600, from 400
    // to 1000.
    EXPECT_EQ(stream(0).queued(), 0u);
    EXPECT_EQ(cursors(buffer).first, 1000u);
    EXPECT_EQ(stream(0).format().channels, 2);
    EXPECT_EQ(stream(0).format().rate, 44100u);
    buffer->Release();
}

TEST_F(StreamSide, OneShotStreamEndsAtTheLastByte) {
    IDirectSoundBuffer* buffer = create(pcm(22050, 1, 16), 0, 4000);
    ramp(buffer, 0);
    ASSERT_EQ(buffer->SetCurrentPosition(3000), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // From 3000 to the end at 4000 there are 1000 bytes; without DSBPLAY_LOOPING the feed stops
    // there instead of wrapping.
    EXPECT_EQ(feed(0, 3000), expected_ramp(3000, 1000, 4000, 0));
    EXPECT_TRUE(feed(0, 10).empty());
    consume(0, 998);
    EXPECT_TRUE(stream(0).playing());
    // Everything is fed but one 2-byte sample is unplayed, so the buffer still counts as playing.
    // The write cursor has reached 4000, which wraps to 0.
    EXPECT_EQ(cursors(buffer), std::make_pair(3998u, 0u));
    consume(0, 2);
    EXPECT_FALSE(stream(0).playing());
    EXPECT_EQ(status(buffer), 0u);
    EXPECT_EQ(cursors(buffer), std::make_pair(0u, 0u));
    buffer->Release();
}

// Play(0) on a looping buffer whose feed has wrapped, then looping again: the stream goes on from
// what it handed out, so the bytes after the wrap are not handed out a second time.
TEST_F(StreamSide, LoopingAgainAfterOneShotContinuesFromWhatWasFed) {
    IDirectSoundBuffer* buffer = create();
    ramp(buffer, 5);
    ASSERT_EQ(buffer->SetCurrentPosition(30000), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(feed(0, 4000), expected_ramp(30000, 4000, 32768, 5));
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // The feed stands at 30000 + 4000 = 34000, already 1232 bytes past the wrap, so a one-shot
    // pass has nothing left to give.
    EXPECT_TRUE(feed(0, 100).empty()) << "a one-shot buffer is fed no further than its end";
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(feed(0, 1000), expected_ramp(30000 + 4000, 1000, 32768, 5));
    consume(0, 5000);
    EXPECT_EQ(cursors(buffer).first, (30000u + 5000u) % 32768u);
    buffer->Release();
}

TEST_F(StreamSide, StopDropsWhatWasFedAndLossStopsTheStream) {
    IDirectSoundBuffer* buffer = create();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    feed(0, 3000);
    consume(0, 1000);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    // Stop throws away the 2000 bytes fed but not consumed, and both cursors meet at the 1000 that
    // were played.
    EXPECT_EQ(stream(0).queued(), 0u);
    EXPECT_EQ(cursors(buffer), std::make_pair(1000u, 1000u));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    feed(0, 3000);
    // The count is read here so that flushes caused by the earlier Stop do not hide whether the
    // loss flushes exactly once.
    const int flushes = log.voices[0].flushes;
    device->lose_buffer(buffer);
    EXPECT_FALSE(stream(0).playing());
    EXPECT_EQ(stream(0).queued(), 0u);
    EXPECT_EQ(log.voices[0].flushes, flushes + 1);
    EXPECT_TRUE(feed(0, 100).empty());
    buffer->Release();
}

TEST_F(StreamSide, StalledDeviceGivesNoNewDataButPlaysWhatItHas) {
    IDirectSoundBuffer* buffer = create();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    feed(0, 1000);
    device->stall(20);
    EXPECT_TRUE(feed(0, 1000).empty());
    consume(0, 1000);
    // The renderer has consumed its 1000 bytes, but the client's view stays at the moment of the
    // stall until the 20 ms have passed.
    EXPECT_EQ(cursors(buffer), std::make_pair(0u, 1000u)) << "the client sees the cursors stand";
    device->advance(20);
    EXPECT_EQ(cursors(buffer), std::make_pair(1000u, 1440u));
    EXPECT_EQ(feed(0, 1000).size(), 1000u);
    buffer->Release();
}

TEST_F(StreamSide, RealTimeStallEndsByTheClock) {
    dsound::DeviceConfig config;
    config.renderer = make_recording_renderer(log);
    config.virtual_time = false;
    open(std::move(config));
    IDirectSoundBuffer* buffer = create();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The log is shared with the device that SetUp opened, so the new buffer is looked up as the
    // latest voice, not as voice 0.
    const size_t voice = log.voices.size() - 1;
    device->stall(60000);
    device->advance(60000);  // virtual time does not end a real-time stall
    EXPECT_TRUE(feed(voice, 100).empty());
    // A stall of 0 ends the running one at once, so the test need not wait for the minute to pass.
    device->stall(0);
    EXPECT_EQ(feed(voice, 100).size(), 100u);
    buffer->Release();
}

}  // namespace
}  // namespace dsound_test
