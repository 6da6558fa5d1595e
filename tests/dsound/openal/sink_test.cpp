/*
 * Checks that sinks hand back what was written to them. The WAV tests write known ramps, let the
 * sink go out of scope so that the file is finished, and then read it back with libsndfile; the
 * memory sink's samples are looked at directly. The files lie in the shared temporary folder, with
 * the process id in their names so that test processes running side by side do not overwrite each
 * other's.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "dsound/openal/sink.h"
#include "tests/case_name.h"

namespace dsound {
namespace {

struct WavCase {
    bool float_samples;
    uint32_t channels;
    // Largest difference allowed per sample after the round trip: one 16-bit step for PCM, nothing
    // at all for float.
    float tolerance;
};

class WavSinkTest : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavSinkTest, WritesWhatItIsGiven) {
    const WavCase c = GetParam();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zau_sink_" + std::to_string(::getpid()) + "_" +
                               std::to_string(c.channels) + (c.float_samples ? "f" : "i") + ".wav"))
                                 .string();
    // The ramp climbs from 0 to 199/256 in steps of 1/256, values a float holds exactly, so the
    // float cases can ask for equality.
    std::vector<float> frames(1000 * c.channels);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(i % 200) / 256.0f;
    {
        auto sink = make_wav_sink(path, c.float_samples);
        std::string error;
        ASSERT_TRUE(sink->open(48000, c.channels, &error)) << error;
        EXPECT_TRUE(sink->open(48000, c.channels, &error));  // the same layout again is fine
        sink->write(frames.data(), 600);
        // The pointer moves in samples, not frames: 600 frames in is 1200 samples for stereo and
        // 3600 for six channels.
        sink->write(frames.data() + 600 * c.channels, 400);
        EXPECT_FALSE(sink->open(44100, c.channels, &error));  // one file, one layout
        EXPECT_FALSE(error.empty());
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, static_cast<int>(c.channels));
    EXPECT_EQ(info.frames, 1000);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK,
              c.float_samples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    std::vector<float> back(frames.size());
    EXPECT_EQ(sf_readf_float(file, back.data(), 1000), 1000);
    sf_close(file);
    std::remove(path.c_str());
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_NEAR(back[i], frames[i], c.tolerance) << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, WavSinkTest,
                         ::testing::Values(WavCase{false, 2, 1.0f / 32768}, WavCase{true, 2, 0},
                                           WavCase{true, 6, 0}, WavCase{false, 1, 1.0f / 32768}),
                         [](const auto& info) {
                             // Gives names such as Float6Channels; GoogleTest needs them unique
                             // within the suite and made of letters, digits and underscores.
                             return std::string(info.param.float_samples ? "Float" : "Pcm16") +
                                    std::to_string(info.param.channels) + "Channels";
                         });

// Writes are gathered before they reach the file: small and large writes mixed, across the
// gathering's size, come back whole and in order.
TEST(WavSink, WritesOfEverySizeComeBackInOrder) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zau_sink_" + std::to_string(::getpid()) + "_order.wav"))
                                 .string();
    // The pattern repeats every 4093 samples, an odd length that does not line up with
    // power-of-two blocks, so a block that is dropped or swapped shows up. Each value is exact in
    // float, which lets the end compare for equality.
    std::vector<float> frames(300000 * 2);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(i % 4093) / 4096.0f - 0.5f;
    const std::vector<uint32_t> sizes = {441, 441, 70000, 3, 65536, 1, 65535, 441};
    size_t at = 0;
    {
        auto sink = make_wav_sink(path, true);
        std::string error;
        ASSERT_TRUE(sink->open(44100, 2, &error)) << error;
        // The eight sizes add up to 202398 frames. The second round gets through 441, 441, 70000
        // and 3, reaching 273283; the next 65536 would pass 300000, so the loop breaks there and
        // the file must hold 273283 frames.
        for (size_t k = 0; at + 441 <= frames.size() / 2; ++k) {
            const uint32_t n = sizes[k % sizes.size()];
            if (at + n > frames.size() / 2) break;
            sink->write(frames.data() + at * 2, n);
            at += n;
        }
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(info.frames, static_cast<sf_count_t>(at));
    std::vector<float> back(at * 2);
    EXPECT_EQ(sf_readf_float(file, back.data(), static_cast<sf_count_t>(at)),
              static_cast<sf_count_t>(at));
    sf_close(file);
    std::remove(path.c_str());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), frames.begin()));
}

TEST(WavSink, UnwritablePathIsRefusedWhenTheSinkIsMade) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    // Two ways to fail: a parent folder that does not exist, and a path that is itself a folder.
    for (const std::string& path : {std::string("/nonexistent-dir/out.wav"), dir}) {
        std::string error;
        EXPECT_EQ(make_wav_sink(path, false, &error), nullptr) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
    // An empty path is refused as well, here with no error string asked for.
    EXPECT_EQ(make_wav_sink("", false), nullptr);
}

TEST(WavSink, AFileNothingWasWrittenToIsLeftAsItWas) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("zau_sink_probe_" + std::to_string(::getpid()) + ".wav");
    // A leftover from an earlier process with the same id would fail the existence check below.
    std::filesystem::remove(path);
    make_wav_sink(path.string(), false).reset();  // made and dropped: no empty file remains
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("keep", f);
        std::fclose(f);
    }
    make_wav_sink(path.string(), false).reset();  // an existing file is neither cut nor removed
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
    std::filesystem::remove(path);
}

// Opening again with the same layout keeps the four samples; going from two channels to four
// empties the sink, as one list cannot mix frames of different widths. A rate of zero is refused.
TEST(MemorySink, KeepsFramesUntilTheLayoutChanges) {
    MemorySink sink;
    ASSERT_TRUE(sink.open(44100, 2, nullptr));
    const float frames[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    sink.write(frames, 2);
    ASSERT_TRUE(sink.open(44100, 2, nullptr));
    EXPECT_EQ(sink.samples().size(), 4u);
    ASSERT_TRUE(sink.open(44100, 4, nullptr));
    EXPECT_TRUE(sink.samples().empty());
    EXPECT_FALSE(sink.open(0, 2, nullptr));
}

}  // namespace
}  // namespace dsound
