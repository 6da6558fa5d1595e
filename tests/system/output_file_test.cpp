// The program's sound file gathers the frames it is handed before writing them: writes of every
// size, across the gathering's size, come back whole and in order.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tools/zau3d/output/output_file.h"

namespace zau3d {
namespace {

TEST(OutputFile, FramesOfEverySizeComeBackInOrder) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zau3d_output_file_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "out.wav").string();
    std::string error;
    const std::optional<OutputFormat> format = output_format(path, std::string("32f"), &error);
    ASSERT_TRUE(format) << error;

    // The pattern repeats every 4093 samples, a length that shares no factor with the block sizes'
    // powers of two, so a block lost, repeated or moved shows up. Dividing by 4096 is exact in
    // float, which lets the end of the test compare for equality.
    std::vector<float> frames(300000 * 2);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(i % 4093) / 4096.0f - 0.5f;
    // Sizes just below, at and above 65536 frames, mixed with tiny ones so that the large writes
    // start at uneven offsets.
    const std::vector<uint32_t> sizes = {441, 441, 70000, 3, 65536, 1, 65535, 441};
    size_t at = 0;
    {
        OutputFile out;
        ASSERT_TRUE(out.create(path, *format, &error)) << error;
        for (size_t k = 0;; ++k) {
            const uint32_t n = sizes[k % sizes.size()];
            // Stops at the first write that would pass the 300000 frames: after one round of eight
            // writes (202398 frames) and four more, `at` is 273283. Sizes count frames, while the
            // vector holds two samples for each.
            if (at + n > frames.size() / 2) break;
            OutputFile::take_frames(&out, frames.data() + at * 2, n, 2, 44100);
            at += n;
        }
        // The inner scope destroys the writer after the commit, before the file is opened for
        // reading.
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

// WAV and AIFF count their sizes in 32 bits: beyond 4 GiB a WAV is written as RF64 and an AIFF
// is refused, decided from the render's length before anything is rendered.
TEST(OutputFile, FormatFitsTheLengthOfTheSound) {
    struct Case {
        const char* file;
        const char* bits;
        uint64_t frames;
        uint32_t channels;
        int major;  // afterwards; 0: refused
    };
    // 192 kHz 7.1: 6.1 MB a second in 32-bit float, past 4 GiB after about 11 minutes.
    constexpr uint64_t kMinute = 60 * 192000;
    // 11 minutes of 8-channel float are 126720000 frames of 32 bytes, about 4.06e9 bytes and under
    // 4 GiB (4.29e9); 12 minutes are 4.42e9. At 16 bits the frame is half as long, so the limit
    // falls between 23 and 24 minutes. FLAC and Ogg keep their format at any length tried here.
    for (const Case& c : {
             Case{"a.wav", "32f", 11 * kMinute, 8, SF_FORMAT_WAV},
             Case{"a.wav", "32f", 12 * kMinute, 8, SF_FORMAT_RF64},
             Case{"a.wav", "16", 23 * kMinute, 8, SF_FORMAT_WAV},
             Case{"a.wav", "16", 24 * kMinute, 8, SF_FORMAT_RF64},
             Case{"a.wav", "24", 2000 * kMinute, 1, SF_FORMAT_RF64},
             Case{"a.aiff", "16", 23 * kMinute, 8, SF_FORMAT_AIFF},
             Case{"a.aiff", "16", 24 * kMinute, 8, 0},
             Case{"a.flac", "24", 2000 * kMinute, 8, SF_FORMAT_FLAC},
             Case{"a.ogg", nullptr, 2000 * kMinute, 8, SF_FORMAT_OGG},
         }) {
        std::string error;
        std::optional<OutputFormat> format = output_format(
            c.file, c.bits ? std::optional<std::string>(c.bits) : std::nullopt, &error);
        ASSERT_TRUE(format) << error;
        // fit_format changes the format in place, so the subtype is saved first to show that only
        // the container changes.
        const int subtype = format->subtype;
        std::string note;
        const bool fits = fit_format(&*format, c.frames, c.channels, &note, &error);
        const std::string what = std::string(c.file) + " " + std::to_string(c.frames) + " frames";
        EXPECT_EQ(fits, c.major != 0) << what;
        if (!fits) {
            EXPECT_NE(error.find("more than an AIFF file holds (4 GiB)"), std::string::npos)
                << error;
            continue;
        }
        EXPECT_EQ(format->major, c.major) << what;
        EXPECT_EQ(format->subtype, subtype) << what;
        // A note is expected just when the container was switched to RF64.
        EXPECT_EQ(note.empty(), c.major != SF_FORMAT_RF64) << what << ": " << note;
    }
}

// An RF64 file keeps the speaker mask and reads back as any WAV does.
TEST(OutputFile, Rf64KeepsTheSpeakersAndTheFrames) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("zau3d_output_rf64_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "out.wav").string();
    std::string error;
    OutputFormat format = *output_format(path, std::string("24"), &error);
    // Setting the container by hand tests RF64 with 1000 frames instead of more than 4 GiB.
    format.major = SF_FORMAT_RF64;
    std::vector<float> frames(1000 * 8);
    // Each channel holds its own constant, channel 3 always 3/16, so swapped channels would differ
    // by at least 1/16.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(i % 8) / 16.0f;
    {
        OutputFile out;
        ASSERT_TRUE(out.create(path, format, &error)) << error;
        OutputFile::take_frames(&out, frames.data(), 1000, 8, 48000);
        ASSERT_TRUE(out.commit(&error)) << error;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_24);
    EXPECT_EQ(info.frames, 1000);
    std::vector<int> map(8);
    EXPECT_EQ(sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), 8 * sizeof(int)), SF_TRUE);
    // Entries 2 and 7 are checked because they tell 7.1 in WAV order apart from other orders:
    // centre third, side right last.
    EXPECT_EQ(map[2], SF_CHANNEL_MAP_CENTER);
    EXPECT_EQ(map[7], SF_CHANNEL_MAP_SIDE_RIGHT);
    std::vector<float> back(frames.size());
    EXPECT_EQ(sf_readf_float(file, back.data(), 1000), 1000);
    sf_close(file);
    std::filesystem::remove_all(dir);
    // One 24-bit step is about 1.2e-7, so the tolerance leaves room for a few steps of rounding.
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_NEAR(back[i], frames[i], 1e-6) << i;
}

}  // namespace
}  // namespace zau3d
