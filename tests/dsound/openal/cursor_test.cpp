// The bytes that come out are the bytes the cursors say were played.
#include <gtest/gtest.h>

#include <cstring>

#include "measure.h"
#include "scene.h"

namespace dsound::testing {
namespace {

// Plays buffers whose samples can be computed from their frame number, then checks the rendered
// output and the stream's cursors against each other. A ramp goes into a scene, virtual time is
// advanced, and output frame n is expected to equal ramp frame n exactly. Further tests change the
// frequency, let a buffer run out, and stop, flush and restart one. Cursors count bytes of the
// source buffer, while output is indexed in stereo frames, so the expected values convert between
// the two.
struct RampCase {
    const char* name;
    Format format;
    uint32_t frequency;
};

// Sample i of channel c: a ramp per channel, never zero, so a gap or a repeat shows.
float ramp_value(uint32_t i, uint32_t c, uint16_t bits) {
    // 8-bit values run from 1/128 to 100/128 and repeat after 100 frames; the offset of 37 keeps
    // the channels apart. 16-bit ones run from 1 to 20000 steps, with channel 1 negated. Both
    // divisors are powers of two, so the floats are exact and can be compared with ==.
    if (bits == 8) return static_cast<float>((i + 37 * c) % 100 + 1) / 128.0f;
    const int step = static_cast<int>(i % 20000) + 1;
    return static_cast<float>(c == 0 ? step : -step) / 32768.0f;
}

std::vector<uint8_t> ramp(const Format& f, uint32_t frames) {
    std::vector<uint8_t> data(size_t{frames} * f.block_align());
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < f.channels; ++c) {
            const float v = ramp_value(i, c, f.bits);
            if (f.bits == 8) {
                // Unsigned 8-bit audio has its zero at 128: a value of 1/128 is stored as 129, and
                // 100/128 as 228.
                data[size_t{i} * f.channels + c] = static_cast<uint8_t>(128 + v * 128);
            } else {
                const auto s = static_cast<int16_t>(v * 32768);
                std::memcpy(&data[(size_t{i} * f.channels + c) * 2], &s, 2);
            }
        }
    }
    return data;
}

// Leaves all but the frequency at its default; the exact comparisons rely on those defaults
// passing samples through unchanged.
VoiceParams flat(uint32_t frequency) {
    VoiceParams p;
    p.frequency = frequency;
    return p;
}

class RampTest : public ::testing::TestWithParam<RampCase> {};

TEST_P(RampTest, ComesOutAsThatRampAndTheCursorsAgree) {
    const RampCase c = GetParam();
    Scene scene;
    scene.add(flat(c.frequency), ramp(c.format, c.format.rate), c.format);
    scene.advance(100);
    // 100 ms at the 44100 Hz output rate. The raised case also consumes 4410 source frames, since
    // its frequency equals that rate.
    const size_t frames = 4410;
    ASSERT_EQ(scene.out().size(), frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const auto n = static_cast<uint32_t>(i);
        const float left = ramp_value(n, 0, c.format.bits);
        const float right = c.format.channels == 2 ? ramp_value(n, 1, c.format.bits) : left;
        ASSERT_EQ(scene.out()[i * 2], left) << c.name << " frame " << i;
        ASSERT_EQ(scene.out()[i * 2 + 1], right) << c.name << " frame " << i;
    }
    const uint32_t align = c.format.block_align();
    EXPECT_EQ(scene.stream(0).play_cursor(), frames * align);
    // No wrap to handle: even 4410 + 1100 frames is well inside the shortest ring of 22050.
    const uint64_t lead = scene.stream(0).write_cursor() - scene.stream(0).play_cursor();
    EXPECT_GE(lead, 441u * align);   // at least 10 ms fed ahead
    EXPECT_LE(lead, 1100u * align);  // and not much more
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RampTest,
    ::testing::Values(RampCase{"mono16", {44100, 1, 16}, 44100},
                      // stereo is never mixed down: each channel keeps its own ramp
                      RampCase{"stereo16", {44100, 2, 16}, 44100},
                      RampCase{"mono8", {44100, 1, 8}, 44100},
                      RampCase{"stereo8", {44100, 2, 8}, 44100},
                      // SetFrequency to the output rate plays a 22050 Hz buffer sample by sample
                      RampCase{"mono16_raised", {22050, 1, 16}, 44100}),
    [](const auto& info) { return std::string(info.param.name); });

// The cursor adds up what was consumed at each rate, two bytes a frame: 100 ms at 22050 Hz is 2205
// frames, 100 ms at 44100 adds 4410, and 200 ms at 11025 adds 2205.
TEST(Cursors, PlayCursorFollowsTheFrequency) {
    Scene scene;
    scene.add(flat(22050));
    scene.advance(100);
    EXPECT_EQ(scene.stream(0).play_cursor(), 2205u * 2);
    scene.voice(0).set_params(flat(44100));
    scene.advance(100);
    EXPECT_EQ(scene.stream(0).play_cursor(), (2205u + 4410u) * 2);
    scene.voice(0).set_params(flat(11025));
    scene.advance(200);
    EXPECT_EQ(scene.stream(0).play_cursor(), (2205u + 4410u + 2205u) * 2);
}

// The cursor stays at the end, byte 2646, instead of wrapping to 0. Frame 1322 is the last one and
// must still be heard.
TEST(Cursors, NonLoopingBufferEndsInSilence) {
    const Format f{44100, 1, 16};
    Scene scene;
    scene.add(flat(44100), ramp(f, 1323), f, false);  // 30 ms
    scene.advance(100);
    EXPECT_FALSE(scene.stream(0).playing());
    EXPECT_EQ(scene.stream(0).play_cursor(), 1323u * 2);
    EXPECT_EQ(scene.out()[1322 * 2], ramp_value(1322, 0, 16));
    EXPECT_EQ(rms(scene.out(), 2, 0, {1323, 0}), 0.0);
}

TEST(Cursors, FlushDropsWhatWasQueuedAndRestartPlaysFromThere) {
    const Format f{44100, 1, 16};
    Scene scene;
    scene.add(flat(44100), ramp(f, 44100), f);
    scene.advance(50);
    scene.stream(0).stop();
    // Stopping the stream leaves data already fed ahead to the voice, so the flush has to follow.
    // The cursor then stands at the 50 ms that were heard, without the dropped lead.
    scene.voice(0).flush();
    const size_t stopped = scene.advance(50);
    EXPECT_EQ(rms(scene.out(), 2, 0, {stopped, 0}), 0.0);  // nothing queued is heard after Stop
    EXPECT_EQ(scene.stream(0).play_cursor(), 2205u * 2);

    // The position is in bytes, so this is frame 1000. The first frame rendered afterwards must be
    // that one, and the loop follows it for 882 frames, 20 ms.
    scene.stream(0).restart_at(1000 * 2);
    scene.voice(0).flush();
    const size_t restarted = scene.advance(20);
    for (size_t i = 0; i < 882; ++i) {
        ASSERT_EQ(scene.out()[(restarted + i) * 2],
                  ramp_value(static_cast<uint32_t>(1000 + i), 0, 16))
            << i;
    }
}

}  // namespace
}  // namespace dsound::testing
