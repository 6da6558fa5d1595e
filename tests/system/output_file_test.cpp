// The program's sound file gathers the frames it is handed before writing them: writes of every
// size, across the gathering's size, come back whole and in order.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tools/zau3d/output_file.h"

namespace zau3d {
namespace {

TEST(OutputFile, FramesOfEverySizeComeBackInOrder) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zau3d_output_file_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "out.wav").string();
    std::string error;
    const std::optional<OutputFormat> format = output_format(path, std::string("32f"), &error);
    ASSERT_TRUE(format) << error;

    std::vector<float> frames(300000 * 2);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(i % 4093) / 4096.0f - 0.5f;
    const std::vector<uint32_t> sizes = {441, 441, 70000, 3, 65536, 1, 65535, 441};
    size_t at = 0;
    {
        OutputFile out;
        ASSERT_TRUE(out.create(path, *format, &error)) << error;
        for (size_t k = 0;; ++k) {
            const uint32_t n = sizes[k % sizes.size()];
            if (at + n > frames.size() / 2) break;
            OutputFile::take_frames(&out, frames.data() + at * 2, n, 2, 44100);
            at += n;
        }
        ASSERT_TRUE(out.commit(&error)) << error;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(info.frames, static_cast<sf_count_t>(at));
    std::vector<float> back(at * 2);
    EXPECT_EQ(sf_readf_float(file, back.data(), static_cast<sf_count_t>(at)),
              static_cast<sf_count_t>(at));
    sf_close(file);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), frames.begin()));
}

}  // namespace
}  // namespace zau3d
