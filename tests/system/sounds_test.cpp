/*
 * Checks how sounds become the mono PCM the program plays, whether synthesized by make_tone or
 * read by load_sound_file. The file tests write a temporary WAV through libsndfile, close it, load
 * it back and compare rate, length, sample width and values with figures worked out from the
 * input. Tones are checked at single samples, and resampled sound by counting sign changes. A
 * loading failure is expected as a false return with a text in `error`.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "tests/case_name.h"
#include "tools/zau3d/sounds/pcm_sound.h"

namespace zau3d {
namespace {

// `i` counts samples, not bytes, and the sound must be 16-bit. The low byte comes first, and the
// cast restores the sign: bytes 00 C0 give 0xC000, which is -16384.
int16_t sample16(const PcmSound& s, size_t i) {
    return static_cast<int16_t>(s.bytes[2 * i] | (s.bytes[2 * i + 1] << 8));
}

TEST(Tones, HaveTheirLengthFadesAndFrequency) {
    ToneSpec t;
    t.wave = Wave::Square;
    t.frequency = 100.0;
    t.seconds = 0.5;
    t.amplitude = 0.5;
    const PcmSound s = make_tone(t, 8000);
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.frames(), 4000u);
    EXPECT_EQ(sample16(s, 0), 0);         // fades in
    EXPECT_EQ(sample16(s, 3999), 0);      // and out
    // A cycle lasts 8000 / 100 = 80 samples. Sample 100 is 20 into the second cycle, in its upper
    // half, and sample 140 is 60 into it, in the lower. Amplitude 0.5 of 32768 is 16384.
    EXPECT_EQ(sample16(s, 100), 16384);   // first half cycle up, at the amplitude
    EXPECT_EQ(sample16(s, 140), -16384);  // second half down
}

TEST(Tones, NoiseIsTheSameForTheSameSeed) {
    ToneSpec t;
    t.wave = Wave::Noise;
    t.seconds = 0.1;
    t.seed = 3;
    const PcmSound a = make_tone(t, 22050);
    const PcmSound b = make_tone(t, 22050);
    // Equal bytes from two calls mean that no generator state carries over from one call to the
    // next.
    EXPECT_EQ(a.bytes, b.bytes);
    t.seed = 4;
    EXPECT_NE(make_tone(t, 22050).bytes, a.bytes);
}

class SoundFiles : public ::testing::TestWithParam<int> {};

// A stereo file whose channels cancel except for a known offset comes back mono, 16-bit or 8-bit.
TEST_P(SoundFiles, AreMixedToMonoPcm) {
    const int subtype = GetParam();
    std::string path = (std::filesystem::temp_directory_path() / "zau3d-sound-XXXXXX").string();
    // mkstemp writes the unique name over the X's in `path` itself and creates the file. Just the
    // name is needed, so the descriptor is closed and libsndfile opens the file by name.
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames;
    for (int i = 0; i < 100; ++i) {
        // The mean of the two is 0.25, which is 8192 in 16 bits and 32 above the middle value 128
        // in unsigned 8 bits. Keeping one channel or adding both without halving would miss these
        // values.
        frames.push_back(0.75f);
        frames.push_back(-0.25f);
    }
    // The count is in frames: 100 frames take the 200 floats.
    sf_writef_float(out, frames.data(), 100);
    sf_close(out);

    PcmSound s;
    std::string error;
    ASSERT_TRUE(load_sound_file(path, &s, &error)) << error;
    std::filesystem::remove(path);
    EXPECT_EQ(s.rate, 16000u);
    EXPECT_EQ(s.frames(), 100u);
    // 8-bit files stay 8-bit; the other three subtypes, float and 24-bit among them, come back as
    // 16-bit.
    if (subtype == SF_FORMAT_PCM_U8) {
        EXPECT_EQ(s.bits, 8);
        EXPECT_NEAR(s.bytes[50], 128 + 32, 1);
    } else {
        EXPECT_EQ(s.bits, 16);
        EXPECT_NEAR(sample16(s, 50), 8192, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundFiles,
                         ::testing::Values(SF_FORMAT_PCM_16, SF_FORMAT_PCM_U8, SF_FORMAT_FLOAT,
                                           SF_FORMAT_PCM_24),
                         [](const auto& info) -> std::string {
                             // Test names must be unique within the suite, so a further subtype
                             // needs a case of its own: the default already names 24-bit.
                             switch (info.param) {
                                 case SF_FORMAT_PCM_16:
                                     return "Pcm16";
                                 case SF_FORMAT_PCM_U8:
                                     return "PcmU8";
                                 case SF_FORMAT_FLOAT:
                                     return "Float";
                                 default:
                                     return "Pcm24";
                             }
                         });

// A 192 kHz file is more than the streaming keeps fed: it comes back at 48 kHz, as long as it
// was and at its own pitch.
TEST(SoundFiles, AboveNinetySixKilohertzAreResampled) {
    std::string path = (std::filesystem::temp_directory_path() / "zau3d-sound-XXXXXX").string();
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    SF_INFO info{};
    info.samplerate = 192000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;  // 8-bit comes back 16-bit once resampled
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames(192000);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] =
            0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 192000.0));
    sf_writef_float(out, frames.data(), static_cast<sf_count_t>(frames.size()));
    sf_close(out);

    PcmSound s;
    std::string error;
    ASSERT_TRUE(load_sound_file(path, &s, &error)) << error;
    EXPECT_EQ(s.rate, 48000u);
    EXPECT_EQ(s.file_rate, 192000u);
    EXPECT_EQ(s.bits, 16);
    // A quarter of the 192000 frames, give or take 48 frames, or 1 ms.
    EXPECT_NEAR(static_cast<double>(s.frames()), 48000.0, 48.0);
    // 1000 cycles: 2000 sign changes, away from the edges' ringing.
    int crossings = 0;
    for (size_t i = 1001; i < 47000; ++i)
        crossings += (sample16(s, i - 1) < 0) != (sample16(s, i) < 0);
    // At 48 kHz a 1000 Hz cycle takes 48 samples and changes sign twice, so the 46000 or so
    // samples compared hold about 1916 changes.
    EXPECT_NEAR(crossings, 2 * 46 * 1000 / 48, 2);

    // Refused from the header, before the samples are made: 96000 bytes do not fit in 95999.
    error.clear();
    // The limit applies to the sound as it would be held, 48000 resampled frames of 2 bytes, and
    // not to the 192000 bytes of samples in the file.
    EXPECT_FALSE(load_sound_file(path, &s, &error, 95999));
    EXPECT_NE(error.find("would exceed"), std::string::npos) << error;
    std::filesystem::remove(path);
}

TEST(SoundFiles, MissingFileIsAnError) {
    PcmSound s;
    std::string error;
    EXPECT_FALSE(load_sound_file("/nonexistent/zau3d.wav", &s, &error));
    EXPECT_NE(error.find("/nonexistent/zau3d.wav"), std::string::npos);
}

}  // namespace
}  // namespace zau3d
