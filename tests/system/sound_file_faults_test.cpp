// A sound file libsndfile refuses without a reason ("No Error.") is refused in the program's own
// words, saying what in the file is wrong; a reason libsndfile gives is passed on as it is.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/case_name.h"
#include "tools/zau3d/sounds/sound_file_faults.h"

namespace zau3d {
namespace {

// The defaults agree with one another: one channel of 16 bits makes the 2-byte `align`. A case
// overrides just the fields it wants wrong, so the fault it expects is the one fault in the
// header. Designated initializers must follow the order of these fields.
struct FmtFields {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t align = 2;
    uint16_t bits = 16;
};

// Low byte first, as RIFF wants, whatever the host's own order: 340 (0x0154) goes out as 54 01.
void put16(std::string* out, uint16_t v) {
    out->push_back(static_cast<char>(v & 0xff));
    out->push_back(static_cast<char>(v >> 8));
}

void put32(std::string* out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// A RIFF WAVE file of `fmt` (none when `fmt_size` is 0) and 340 bytes of data (none when
// `data` is false).
std::string wav_bytes(const FmtFields& f, uint32_t fmt_size = 16, bool data = true) {
    std::string body = "WAVE";
    if (fmt_size != 0) {
        body += "fmt ";
        put32(&body, fmt_size);
        std::string fields;
        put16(&fields, f.format);
        put16(&fields, f.channels);
        put32(&fields, f.rate);
        // Bytes per second follow from `align` even where `align` is wrong, so the two never
        // contradict each other: 44100 * 1 for the seventeen channels.
        put32(&fields, f.rate * f.align);
        put16(&fields, f.align);
        put16(&fields, f.bits);
        // Cuts or pads the 16 bytes of fields to the size already written, so the next chunk
        // starts where this one's size says. At 14 the two bytes of `bits` are lost.
        fields.resize(fmt_size, '\0');
        body += fields;
    }
    if (data) {
        body += "data";
        put32(&body, 340);
        body += std::string(340, '\x10');
    }
    std::string file = "RIFF";
    // The RIFF size leaves out the 8 bytes of "RIFF" and of itself: 4 + (8 + 16) + (8 + 340) = 376
    // for the default file.
    put32(&file, static_cast<uint32_t>(body.size()));
    return file + body;
}

// `bytes` is a std::string because the headers hold zero bytes, at which a C string would end.
// `expected` is the whole message, not a part of it.
struct FaultCase {
    const char* name;
    std::string bytes;
    const char* expected;
};

class SoundFileFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SoundFileFaults, SayWhatIsWrong) {
    const FaultCase& c = GetParam();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zau3d-fault-" + std::to_string(getpid()) + ".wav"))
                                 .string();
    // The unnamed stream closes at the end of this statement, so the bytes are on file before the
    // next line reads them. The process id keeps test processes running side by side off each
    // other's file.
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(sound_file_fault(path), c.expected);
    std::filesystem::remove(path);
}

// The frame sizes are channels * bits / 8: 17 * 16 / 8 = 34, 2 * 24 / 8 = 6, 1 * 32 / 8 = 4.
// "well_formed" shows that the function presumes a refusal: a header with nothing wrong still gets
// a fault, so the answer cannot tell whether a file is readable.
INSTANTIATE_TEST_SUITE_P(
    Headers, SoundFileFaults,
    ::testing::Values(
        FaultCase{"seventeen_channels_in_one_byte", wav_bytes({.channels = 17, .align = 1}),
                  "its header says a frame takes 1 byte, but 17 channels of 16 bits take 34"},
        FaultCase{"stereo_24_bit_in_four_bytes", wav_bytes({.channels = 2, .align = 4, .bits = 24}),
                  "its header says a frame takes 4 bytes, but 2 channels of 24 bits take 6"},
        FaultCase{"float_in_the_wrong_frame",
                  wav_bytes({.format = 3, .channels = 1, .align = 2, .bits = 32}),
                  "its header says a frame takes 2 bytes, but 1 channel of 32 bits takes 4"},
        FaultCase{"no_channels", wav_bytes({.channels = 0}), "its header gives it no channels"},
        FaultCase{"no_rate", wav_bytes({.rate = 0}), "its header gives a sample rate of 0 Hz"},
        FaultCase{"no_bits", wav_bytes({.bits = 0}), "its header gives samples of 0 bits"},
        FaultCase{"short_fmt", wav_bytes({}, 14),
                  "its 'fmt ' chunk is too short (14 bytes, at least 16)"},
        FaultCase{"no_data", wav_bytes({}, 16, false),
                  "a WAV file with no 'data' chunk where its header says"},
        FaultCase{"well_formed", wav_bytes({}),
                  "its WAV header is damaged in a way libsndfile does not name"},
        FaultCase{"not_a_wav", "hello, world",
                  "its header is damaged or of a kind that cannot be read"},
        FaultCase{"empty", "", "the file is empty"}),
    [](const auto& info) { return case_name::words(info.param.name); });

// libsndfile's own reason stays; only its "No Error." is replaced.
TEST(SoundFileRefusal, KeepsLibsndfilesReasonAndReplacesNoError) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string junk = dir + "/zau3d-junk-" + std::to_string(getpid()) + ".wav";
    const std::string odd = dir + "/zau3d-odd-" + std::to_string(getpid()) + ".wav";
    std::ofstream(junk, std::ios::binary) << "hello, world";
    std::ofstream(odd, std::ios::binary) << wav_bytes({.channels = 17, .align = 1});

    SF_INFO info{};
    EXPECT_EQ(sf_open(junk.c_str(), SFM_READ, &info), nullptr);
    // With a null handle sf_strerror gives the reason of the last failed open, so this has to come
    // before the next sf_open replaces it.
    EXPECT_EQ(sound_file_refusal(junk, nullptr), sf_strerror(nullptr));
    EXPECT_NE(sound_file_refusal(junk, nullptr), "No Error.");

    // After an open that succeeded libsndfile has no reason to give.
    SNDFILE* file = sf_open(odd.c_str(), SFM_READ, &info);
    // libsndfile opens this file although its frame size is wrong, which gives the test a handle
    // without an error.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(sf_strerror(file)), "No Error.");
    EXPECT_EQ(sound_file_refusal(odd, file),
              "its header says a frame takes 1 byte, but 17 channels of 16 bits take 34");
    // The handle stays open until here because both checks above read its error state.
    sf_close(file);
    std::filesystem::remove(junk);
    std::filesystem::remove(odd);
}

}  // namespace
}  // namespace zau3d
