#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "tools/zau3d/pictures/wav_levels.h"

namespace zau3d {
namespace {

// The end-to-end tests judge renders by these levels, so they are checked on a known signal:
// 0.25 s of a 0.5 sine on the left only, then silence, 1 s at 8000 Hz.
TEST(Analysis, LevelsOfAKnownSignal) {
    std::string path = (std::filesystem::temp_directory_path() / "zau3d-levels-XXXXXX").string();
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    std::vector<float> frames;
    for (int i = 0; i < 8000; ++i) {
        frames.push_back(i < 2000 ? 0.5f * std::sin(2 * std::numbers::pi_v<float> * 100 * i / 8000)
                                  : 0.0f);
        frames.push_back(0.0f);
    }
    sf_writef_float(out, frames.data(), 8000);
    sf_close(out);

    Wav wav;
    std::string error;
    ASSERT_TRUE(read_wav(path, &wav, &error)) << error;
    std::filesystem::remove(path);
    EXPECT_EQ(wav.rate, 8000u);
    EXPECT_EQ(wav.channels, 2u);
    EXPECT_EQ(wav.frames(), 8000u);

    const Levels levels = channel_levels(wav, 0.05);
    ASSERT_EQ(levels.rms.size(), 2u);
    ASSERT_EQ(levels.windows(), 20u);
    for (size_t w = 0; w < 20; ++w) {
        EXPECT_NEAR(levels.rms[0][w], w < 5 ? 0.5 / std::sqrt(2.0) : 0.0, 1e-3) << w;
        EXPECT_EQ(levels.rms[1][w], 0.0) << w;
    }
    EXPECT_NEAR(rms_between(wav, 0, 0.0, 0.25), 0.5 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(rms_between(wav, 0, 0.0, 0.5), 0.25, 1e-3);  // half the time: half the power
    EXPECT_NEAR(rms_between(wav, 0, 0.9, 5.0), 0.0, 1e-9);   // clipped to the file
    EXPECT_EQ(rms_between(wav, 2, 0.0, 1.0), 0.0);           // no such channel
}

TEST(Analysis, UnreadableFileIsAnError) {
    Wav wav;
    std::string error;
    EXPECT_FALSE(read_wav("/nonexistent/zau3d.wav", &wav, &error));
    EXPECT_NE(error.find("/nonexistent/zau3d.wav"), std::string::npos);
}

}  // namespace
}  // namespace zau3d
