/*
 * Plays a looping 16-bit mono ramp through the OpenAL renderer into memory and expects every
 * sample back exactly, in both output channels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsound/openal/openal_renderer.h"
#include "fixture_stream.h"

namespace dsound {
namespace {

TEST(OpenALRendererSmoke, RampComesOutAsRamp) {
    MemorySink sink;
    OpenALConfig config;
    config.sink = &sink;
    std::string error;
    auto renderer = make_openal_renderer(config, &error);
    ASSERT_TRUE(renderer) << error;
    std::vector<uint8_t> data(44100 * 2);
    for (size_t i = 0; i < data.size() / 2; ++i) {
        // Runs from 1 to 20000, never zero, so leading silence cannot pass for the ramp.
        const auto v = static_cast<int16_t>((i % 20000) + 1);
        std::memcpy(&data[i * 2], &v, 2);
    }
    testing::FixtureStream stream({44100, 1, 16}, data, true);
    VoiceParams params;
    params.frequency = 44100;
    auto voice = renderer->create_voice(stream, params);
    ASSERT_TRUE(voice);
    renderer->advance(100);
    ASSERT_EQ(sink.samples().size(), 4410u * 2);
    for (size_t i = 0; i < 4410; ++i) {
        const float expect = static_cast<float>((i % 20000) + 1) / 32768.0f;
        ASSERT_EQ(sink.samples()[i * 2], expect) << i;
        ASSERT_EQ(sink.samples()[i * 2 + 1], expect) << i;
    }
    // Cursors count source bytes: 100 ms is 4410 mono frames of 2 bytes, or 8820.
    EXPECT_EQ(stream.play_cursor(), 4410u * 2);
    printf("write %lu\n", (unsigned long)stream.write_cursor());
}

}  // namespace
}  // namespace dsound
