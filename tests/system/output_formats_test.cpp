// The sound file's format follows its extension, the sample size follows --bits, "-o -" is WAV on
// standard output; and the level summary says what the file holds.
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

constexpr const char* kScene =
    "duration = 0.5\n[[source]]\ntone = { seconds = 0.4, amplitude = 0.8 }\n"
    "position = [1, 0, 1]\n";

struct FormatCase {
    const char* name;
    const char* file;
    const char* bits;  // null: not given
    int format;        // libsndfile's major | subtype
};

class OutputFormats : public ProgramTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(OutputFormats, FileHasTheFormatAndTheSound) {
    const FormatCase& c = GetParam();
    std::vector<std::string> args{"render", write_file("scene.toml", kScene), "-o",
                                  file(c.file).string()};
    if (c.bits != nullptr) args.insert(args.end(), {"--bits", c.bits});
    const ProgramRun r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    SF_INFO info{};
    SNDFILE* f = sf_open(file(c.file).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_close(f);
    EXPECT_EQ(info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, 22050);
    zau3d::Wav wav;
    std::string error;
    ASSERT_TRUE(zau3d::read_wav(file(c.file).string(), &wav, &error)) << error;
    EXPECT_GT(zau3d::rms_between(wav, 1, 0.05, 0.35), 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFormats,
    ::testing::Values(FormatCase{"wav", "out.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      FormatCase{"wav_24", "out.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                      FormatCase{"wav_float", "out.WAV", "32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                      FormatCase{"flac_24", "out.flac", "24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                      FormatCase{"ogg", "out.ogg", nullptr, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                      FormatCase{"aiff", "out.aiff", "16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}),
    [](const auto& info) { return std::string(info.param.name); });

// One scene gives the same bytes every time, in every format. libsndfile gives each Ogg stream
// a random serial, which the program fixes (and each page's checksum, which libogg checks as the
// file is read back whole above), and stamps a float file's PEAK chunk with the time of writing,
// which the program leaves out: the renders are a second apart so that a stamp would differ.
struct RepeatCase {
    const char* name;
    const char* extension;
    const char* bits;  // null: the format's default
};

class SameBytes : public ProgramTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(SameBytes, EveryTime) {
    const RepeatCase& c = GetParam();
    const std::string scene = write_file("scene.toml", kScene);
    std::string first;
    for (const char* stem : {"a", "b"}) {
        if (!first.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const std::filesystem::path out = file(std::string(stem) + c.extension);
        std::vector<std::string> args{"render", scene, "-o", out.string()};
        if (c.bits != nullptr) args.insert(args.end(), {"--bits", c.bits});
        const ProgramRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::ifstream in(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(bytes.size(), 1000u);
        if (first.empty()) {
            first = bytes;
        } else {
            EXPECT_TRUE(bytes == first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SameBytes,
                         ::testing::Values(RepeatCase{"ogg", ".ogg", nullptr},
                                           RepeatCase{"wav_float", ".wav", "32f"},
                                           RepeatCase{"aiff_float", ".aiff", "32f"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, FormatsThatCannotBeWrittenAreUsageErrors) {
    const std::string scene = write_file("scene.toml", kScene);
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"-o", file("out.mp3").string()},
          {"-o", file("out").string()},
          {"-o", file("out.flac").string(), "--bits", "32f"},
          {"-o", file("out.ogg").string(), "--bits", "16"}}) {
        std::vector<std::string> args{"render", scene};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 2) << extra[1] << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(extra[1])) << extra[1];
    }
}

// AIFF counts its sizes in 32 bits: a render it cannot hold is refused before it starts (an
// hour of 7.1 at 192 kHz would take 10.3 GiB), and nothing is left behind.
TEST_F(ProgramTest, AiffBeyondFourGibIsRefusedBeforeRendering) {
    const std::string scene =
        write_file("scene.toml",
                   "duration = 3600\nrate = 192000\nspeakers = \"7.1\"\n[[source]]\n"
                   "tone = { seconds = 1 }\nloops = 0\n");
    const std::string out = file("out.aiff").string();
    const ProgramRun r = run({"render", scene, "-o", out, "--report", file("r.json").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(out + " (-o): the sound would take about 10.3 GiB, more than an AIFF "
                               "file holds (4 GiB)"),
              std::string::npos)
        << r.err;
    for (const auto& entry : std::filesystem::directory_iterator(file(""))) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "scene.toml" || name == "stdout.txt" || name == "stderr.txt") << name;
    }
}

TEST_F(ProgramTest, DashWritesWavToStandardOutput) {
    const ProgramRun r = run({"render", write_file("scene.toml", kScene), "-o", "-", "--report",
                              file("report.json").string()},
                             {"TMPDIR=" + file("").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string wav_path = write_file("stdout.wav", r.out);
    zau3d::Wav wav;
    std::string error;
    ASSERT_TRUE(zau3d::read_wav(wav_path, &wav, &error)) << error;
    EXPECT_EQ(wav.frames(), 22050u);
    EXPECT_GT(zau3d::rms_between(wav, 1, 0.05, 0.35), 0.1);
    EXPECT_EQ(read_json(file("report.json"))["output"], "-");
    // The staged copy is gone.
    for (const auto& entry : std::filesystem::directory_iterator(file(""))) {
        EXPECT_EQ(entry.path().filename().string().find("zau3d-stdout"), std::string::npos);
    }
}

// The summary is measured before the samples are rounded: a float file holds exactly what was
// measured, so peaks, RMS and the count beyond full scale can be checked against it.
TEST_F(ProgramTest, SummaryMatchesTheFileAndWarnsOfClipping) {
    const std::string loud =
        "duration = 0.5\n[[source]]\ntone = { wave = \"square\", amplitude = 1.0 }\n"
        "position = [-1, 0, 1]\n[[source]]\ntone = { wave = \"square\", amplitude = 1.0 }\n";
    const zau3d::Wav wav = render(loud, nullptr, {"--bits", "32f"});
    const nlohmann::json levels = read_json(file("report.json"))["levels"];
    ASSERT_EQ(levels["channels"].size(), 2u);
    uint64_t clipped = 0;
    for (uint32_t c = 0; c < 2; ++c) {
        double peak = 0.0;
        double squares = 0.0;
        for (uint64_t f = 0; f < wav.frames(); ++f) {
            const double v = wav.samples[f * 2 + c];
            peak = std::max(peak, std::fabs(v));
            squares += v * v;
            if (std::fabs(v) > 1.0) ++clipped;
        }
        EXPECT_EQ(levels["channels"][c]["peak"].get<double>(), peak);
        EXPECT_NEAR(levels["channels"][c]["rms"].get<double>(),
                    std::sqrt(squares / static_cast<double>(wav.frames())), 1e-9);
    }
    EXPECT_GT(clipped, 1000u);
    EXPECT_EQ(levels["clipped_samples"].get<uint64_t>(), clipped);
    const std::string err =
        run({"render", file("scene.toml").string(), "-o", file("again.wav").string()}).err;
    EXPECT_NE(err.find("warning: " + std::to_string(clipped) + " samples"), std::string::npos)
        << err;
    EXPECT_NE(err.find("L peak "), std::string::npos) << err;
    EXPECT_EQ(read_json(file("report.json"))["warnings"].size(), 1u);

    render(kScene);
    const std::string quiet = read_json(file("report.json"))["levels"]["text"];
    EXPECT_NE(quiet.find("no sample clipped"), std::string::npos) << quiet;
    EXPECT_TRUE(read_json(file("report.json"))["warnings"].empty());
}

// The report says what was rendered: the program, the file and its format, the layout, the
// provider and the HRTF asked for.
TEST_F(ProgramTest, ReportSaysWhatWasRendered) {
    struct Case {
        std::vector<std::string> extra;
        const char* format;
        const char* speakers;
        const char* provider;
    };
    for (const Case& c : {
             Case{{}, "WAV, 16-bit", "stereo", "DirectSound3D Software Emulation"},
             Case{{"--bits", "32f", "--speakers", "5.1", "--provider", "hardware"},
                  "WAV, 32-bit float",
                  "5.1",
                  "DirectSound3D Hardware Support"},
         }) {
        render(kScene, nullptr, c.extra);
        const nlohmann::json root = read_json(file("report.json"));
        EXPECT_EQ(root["program"].get<std::string>().rfind("zau3d ", 0), 0u) << root.dump();
        EXPECT_EQ(root["output"], file("out.wav").string());
        EXPECT_EQ(root["format"], c.format);
        EXPECT_EQ(root["speakers"], c.speakers);
        EXPECT_EQ(root["provider"], c.provider);
        EXPECT_TRUE(root["hrtf"].is_null()) << root.dump();
    }
}

// Every digit of a number survives the report, not six only (0.3456789 stays, not 0.345679).
TEST_F(ProgramTest, ReportKeepsEveryDigit) {
    render("duration = 0.3456789\n[[source]]\ntone = { seconds = 0.1 }\n");
    EXPECT_EQ(read_json(file("report.json"))["duration"].get<double>(), 0.3456789);
}

}  // namespace
}  // namespace zau3d_test
