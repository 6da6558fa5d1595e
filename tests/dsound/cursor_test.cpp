// Cursor arithmetic on the null renderer: the play cursor moves by device time x frequency x
// block size with no drift, the write cursor leads it by 10 ms, one-shot buffers stop at their end.
#include <string>

#include "fixture.h"

namespace dsound_test {
namespace {

struct FormatCase {
    DWORD rate;
    WORD channels;
    WORD bits;
};

// The result becomes part of the test name, where GoogleTest takes only letters, digits and
// underscores: {11025, 1, 8} gives 11025Hz_1ch_8bit.
std::string format_name(const FormatCase& c) {
    return std::to_string(c.rate) + "Hz_" + std::to_string(c.channels) + "ch_" +
           std::to_string(c.bits) + "bit";
}

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << format_name(c);
}

constexpr DWORD kSize = 32768;  // a whole number of blocks in every format here

class Cursors : public DeviceTest, public ::testing::WithParamInterface<FormatCase> {
protected:
    IDirectSoundBuffer* make() {
        const FormatCase& c = GetParam();
        return create(pcm(c.rate, c.channels, c.bits), DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME,
                      kSize);
    }
    DWORD block() const { return DWORD{GetParam().channels} * GetParam().bits / 8; }
    // Where the play cursor must be after `ms` of playing at `rate`.
    DWORD expected_play(uint64_t ms, DWORD rate) const {
        // The division comes before the multiplication by block(), so a part-played frame is
        // dropped and the result sits on a block boundary: at 11025 Hz, 8-bit mono, 100 ms is
        // 1102.5 frames and so byte 1102. The product is 64-bit because ms is. The modulo fits
        // only buffers of kSize bytes, or shorter ones that have not wrapped.
        return static_cast<DWORD>(ms * rate / 1000 * block() % kSize);
    }
    // Ten milliseconds in whole frames, rounded down before scaling: 11025 Hz 8-bit mono gives 110
    // bytes, 44100 Hz 16-bit stereo 441 * 4 = 1764.
    DWORD lead(DWORD rate) const { return rate * 10 / 1000 * block(); }
};

TEST_P(Cursors, PlayCursorFollowsDeviceTimeExactlyInSmallSteps) {
    IDirectSoundBuffer* buffer = make();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    uint64_t elapsed = 0;
    // The steps add up to 7200 ms, which goes round the ring twice even at 11025 bytes a second.
    // Comparing with the total time shows drift: a hundred 1 ms steps at 11025 Hz must reach frame
    // 1102, where adding 11 rounded frames per step would reach only 1100.
    for (uint32_t step : {1u, 3u, 7u, 10u, 50u, 1u}) {
        for (int i = 0; i < 100; ++i) {
            device->advance(step);
            elapsed += step;
            const auto [play, write] = cursors(buffer);
            ASSERT_EQ(play, expected_play(elapsed, GetParam().rate)) << "after " << elapsed;
            // Adding kSize first keeps the distance right once write has wrapped: play 32700 and
            // write 42 give 110.
            ASSERT_EQ((write + kSize - play) % kSize, lead(GetParam().rate)) << "after " << elapsed;
            ASSERT_EQ(play % block(), 0u);
        }
    }
    buffer->Release();
}

TEST_P(Cursors, FrequencyScalesTheMotion) {
    IDirectSoundBuffer* buffer = make();
    // Halving rounds down too, so 11025 becomes 5512 and 999 ms reaches frame 5506. The lead must
    // shrink with it, to 55 frames, since it is a time and not a byte count.
    const DWORD rate = GetParam().rate / 2;
    ASSERT_EQ(buffer->SetFrequency(rate), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    for (int i = 0; i < 333; ++i)
        device->advance(3);
    EXPECT_EQ(cursors(buffer).first, expected_play(999, rate));
    const auto [play, write] = cursors(buffer);
    EXPECT_EQ((write + kSize - play) % kSize, lead(rate));
    buffer->Release();
}

TEST_P(Cursors, WriteCursorLeadsFromTheMomentOfPlay) {
    IDirectSoundBuffer* buffer = make();
    EXPECT_EQ(cursors(buffer), std::make_pair(0u, 0u));  // stopped: nothing is committed
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(cursors(buffer), std::make_pair(0u, lead(GetParam().rate)));
    buffer->Release();
}

TEST_P(Cursors, OneShotBufferStopsAtItsEndAndRewinds) {
    const FormatCase& c = GetParam();
    const DWORD bytes = c.rate / 10 * block();  // 100 ms of sound
    IDirectSoundBuffer* buffer = create(pcm(c.rate, c.channels, c.bits), 0, bytes);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(status(buffer), DSBSTATUS_PLAYING);
    // Five milliseconds remain, less than the 10 ms lead. At 11025 Hz play is at frame 1047 and
    // the lead would reach 1157, past the end at 1102, so write is reported as 0.
    device->advance(95);
    const auto [play, write] = cursors(buffer);
    EXPECT_EQ(play, expected_play(95, c.rate));
    EXPECT_EQ(write, 0u) << "the lead is cut at the end and wraps to the start";
    device->advance(5);
    EXPECT_EQ(status(buffer), 0u);
    EXPECT_EQ(cursors(buffer), std::make_pair(0u, 0u));
    device->advance(50);
    EXPECT_EQ(cursors(buffer), std::make_pair(0u, 0u));
    // Played again, it starts from the beginning.
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    device->advance(10);
    EXPECT_EQ(cursors(buffer).first, expected_play(10, c.rate));
    buffer->Release();
}

TEST_P(Cursors, LoopingBufferWrapsAndKeepsPlaying) {
    const FormatCase& c = GetParam();
    const DWORD bytes = c.rate / 10 * block();  // 100 ms
    IDirectSoundBuffer* buffer = create(pcm(c.rate, c.channels, c.bits), 0, bytes);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(250);
    EXPECT_EQ(status(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // expected_play() wraps at kSize, so the position is worked out here for this shorter ring: at
    // 11025 Hz 8-bit mono, 2756 % 1102 = 552.
    EXPECT_EQ(cursors(buffer).first, uint64_t{250} * c.rate / 1000 * block() % bytes);
    buffer->Release();
}

// The 11025, 22050 and 44100 Hz rows have no whole number of frames per millisecond, so they bring
// out rounding errors; the other rates do have one.
const FormatCase kFormats[] = {
    {11025, 1, 8}, {22050, 1, 16}, {44100, 2, 16}, {48000, 2, 8}, {32000, 1, 16}, {16000, 2, 16},
};

INSTANTIATE_TEST_SUITE_P(Formats, Cursors, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return format_name(info.param); });

TEST_F(DeviceTest, ThousandOneMillisecondStepsMakeExactlyOneSecond) {
    // A millisecond is 22.05 frames, so rounding each step down would end at byte 44000. The
    // buffer holds two seconds, so 44100 is reached without wrapping.
    IDirectSoundBuffer* buffer = create(pcm(22050, 1, 16), 0, 88200);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    for (int i = 0; i < 1000; ++i)
        device->advance(1);
    EXPECT_EQ(cursors(buffer).first, 44100u);
    buffer->Release();
}

TEST_F(DeviceTest, StopKeepsThePositionAndPlayResumesFromIt) {
    IDirectSoundBuffer* buffer = create();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(100);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(status(buffer), 0u);
    // 100 ms at 22050 Hz is 2205 frames of 2 bytes. Once stopped, the write cursor falls back onto
    // the play cursor.
    EXPECT_EQ(cursors(buffer), std::make_pair(4410u, 4410u));
    device->advance(100);
    EXPECT_EQ(cursors(buffer).first, 4410u);
    EXPECT_EQ(buffer->Stop(), DS_OK);  // stopping a stopped buffer is fine
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(100);
    EXPECT_EQ(cursors(buffer).first, 8820u);
    buffer->Release();
}

TEST_F(DeviceTest, SetCurrentPositionMovesThePlayCursorPlayingOrNot) {
    IDirectSoundBuffer* buffer = create();
    EXPECT_EQ(buffer->SetCurrentPosition(16384), DS_OK);
    EXPECT_EQ(cursors(buffer), std::make_pair(16384u, 16384u));
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(100);
    EXPECT_EQ(cursors(buffer).first, 16384u + 4410u);
    EXPECT_EQ(buffer->SetCurrentPosition(0), DS_OK);
    // Moving a playing buffer moves the write cursor too, still 220 frames or 440 bytes ahead.
    EXPECT_EQ(cursors(buffer), std::make_pair(0u, 440u));
    EXPECT_EQ(status(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(buffer->SetCurrentPosition(1001), DS_OK);  // inside a block: its start
    EXPECT_EQ(cursors(buffer).first, 1000u);
    EXPECT_EQ(buffer->SetCurrentPosition(32768), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetCurrentPosition(0xFFFFFFFF), DSERR_INVALIDPARAM);
    EXPECT_EQ(cursors(buffer).first, 1000u);
    buffer->Release();
}

TEST_F(DeviceTest, PlayWhilePlayingOnlyChangesLooping) {
    IDirectSoundBuffer* buffer = create(pcm(22050, 1, 16), 0, 4410);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(150);
    EXPECT_EQ(cursors(buffer).first, 2204u);  // 3307 frames into a 2205-frame ring
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(cursors(buffer).first, 2204u);
    EXPECT_EQ(status(buffer), DSBSTATUS_PLAYING);
    // The second pass has 1102.5 frames left and 50 ms plays exactly that, so the half frame
    // dropped from the reported cursor must still be counted for the buffer to end here.
    device->advance(50);
    EXPECT_EQ(status(buffer), 0u);
    buffer->Release();
}

TEST_F(DeviceTest, GetCurrentPositionTakesEitherPointerAlone) {
    IDirectSoundBuffer* buffer = create();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(10);
    DWORD play = 0;
    DWORD write = 0;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(buffer->GetCurrentPosition(nullptr, &write), DS_OK);
    EXPECT_EQ(buffer->GetCurrentPosition(nullptr, nullptr), DS_OK);
    // 220 whole frames have played, and write is one 440-byte lead further.
    EXPECT_EQ(play, 440u);
    EXPECT_EQ(write, 880u);
    buffer->Release();
}

TEST_F(DeviceTest, PlayArgumentsAreChecked) {
    IDirectSoundBuffer* buffer = create();
    EXPECT_EQ(buffer->Play(1, 0, DSBPLAY_LOOPING), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Play(0, 5, DSBPLAY_LOOPING), DSERR_INVALIDPARAM);  // no LOCDEFER
    EXPECT_EQ(buffer->Play(0, 0, 0x40), DSERR_INVALIDPARAM);
    // A refused Play must not start the buffer.
    EXPECT_EQ(status(buffer), 0u);
    buffer->Release();
}

}  // namespace
}  // namespace dsound_test
