// Choosing what OpenAL Soft plays on and with: `devices`, --device, --hrtf, and the warnings for
// what the output does other than asked.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

const char* const kScene =
    "duration = 0.4\n[[source]]\ntone = { frequency = 500, seconds = 0.4 }\nposition = [2, 0, 1]\n";

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ProgramTest, DevicesListsPlaybackDevicesAndHrtfDataSets) {
    const ProgramRun r = run({"devices"}, {"ALSOFT_DRIVERS=null"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The null back-end's one device, and the data sets OpenAL Soft builds in.
    EXPECT_NE(r.out.find("  No Output  (default)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Built-In 44100hz"), std::string::npos) << r.out;
    // render has only the renderer's own: every name listed for it is one it takes.
    const size_t render_list = r.out.find("HRTF data sets for headphones in render");
    ASSERT_NE(render_list, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  default-44100", render_list), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Built-In", render_list), std::string::npos) << r.out;
    const std::string scene = write_file("scene.toml", kScene);
    const ProgramRun rendered = run({"render", scene, "-o", file("out.wav").string(), "--speakers",
                                     "headphones", "--hrtf", "default-44100"});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
}

// As `play --alsoft-conf FILE` would see them: the file chooses the back-ends.
TEST_F(ProgramTest, DevicesAsANamedConfigurationGivesThem) {
    const std::string conf = write_file("null.conf", "[general]\ndrivers = null\n");
    const ProgramRun r = run({"devices", "--alsoft-conf", conf});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  No Output  (default)"), std::string::npos) << r.out;
    const ProgramRun missing = run({"devices", "--alsoft-conf", file("none.conf").string()});
    EXPECT_EQ(missing.status, 2) << missing.err;
}

// A playback device may take its own rate (here for the HRTF data): warned, and the report
// gives the rate played at.
TEST_F(ProgramTest, PlayReportsTheRateTheDevicePlaysAt) {
    const std::string scene = write_file("scene.toml", kScene);
    const ProgramRun r = run({"play", scene, "--speakers", "headphones", "--rate", "22050",
                              "--report", file("report.json").string()},
                             {"ALSOFT_DRIVERS=null"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: rate: the sound device plays at 44100 Hz, not the 22050 Hz"),
              std::string::npos)
        << r.err;
    EXPECT_NE(text_of(file("report.json")).find("\"rate\": 44100,"), std::string::npos)
        << text_of(file("report.json"));
    // As asked, nothing is said.
    const ProgramRun plain =
        run({"play", scene, "--rate", "22050", "--report", file("plain.json").string()},
            {"ALSOFT_DRIVERS=null"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err.find("warning: rate"), std::string::npos) << plain.err;
    EXPECT_NE(text_of(file("plain.json")).find("\"rate\": 22050,"), std::string::npos);
}

// Debian's data sets are one set of ears at two rates: a name offered is taken, and OpenAL Soft
// uses the one for the output's rate.
TEST_F(ProgramTest, HrtfByNameIsOneOfThoseOffered) {
    const std::string scene = write_file("scene.toml", kScene);
    const auto render_with = [&](const std::string& name, const std::vector<std::string>& extra) {
        std::vector<std::string> args{"render", scene, "-o", file(name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return text_of(file(name));
    };
    const std::string first = render_with("default.wav", {"--speakers", "headphones"});
    ASSERT_GT(first.size(), 44u);
    EXPECT_EQ(render_with("named.wav", {"--speakers", "headphones", "--hrtf", "default-44100"}),
              first);
    // HRTF was on: without it the same scene differs.
    EXPECT_NE(render_with("stereo.wav", {"--speakers", "stereo"}), first);
}

// A data set of our own that hears every direction alike: one impulse per elevation, no delay
// (OpenAL Soft's MinPHR02 format, mono, 44.1 kHz, one field).
std::string flat_hrtf() {
    std::string data = "MinPHR02";
    auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const int taps = 32, elevations = 5;
    put(44100, 4);
    put(0, 1);  // 16-bit coefficients
    put(0, 1);  // mono: the right ear mirrors the left
    put(taps, 1);
    put(1, 1);     // one field
    put(1000, 2);  // at 1 m
    put(elevations, 1);
    for (int e = 0; e < elevations; ++e)
        put(1, 1);  // one azimuth
    for (int e = 0; e < elevations; ++e) {
        for (int t = 0; t < taps; ++t)
            put(t == 0 ? 16384 : 0, 2);
    }
    for (int e = 0; e < elevations; ++e)
        put(0, 1);  // no delay
    return data;
}

TEST_F(ProgramTest, HrtfByNameChoosesTheEars) {
    std::filesystem::create_directories(file("ears"));
    write_file("ears/flat-44100.mhr", flat_hrtf());
    // The trailing comma keeps OpenAL Soft's own folders, and so the default data set.
    const std::string conf =
        write_file("ears.conf", "[general]\nhrtf-paths = " + file("ears").string() + ",\n");
    const std::string scene =
        write_file("scene.toml",
                   "duration = 0.4\nspeakers = \"headphones\"\n[[source]]\n"
                   "tone = { frequency = 500, seconds = 0.4 }\nposition = [2, 0, 0]\n");
    const auto right_over_left_db = [&](const std::string& hrtf) {
        const ProgramRun r = run({"render", scene, "-o", file(hrtf + ".wav").string(),
                                  "--alsoft-conf", conf, "--hrtf", hrtf});
        EXPECT_EQ(r.status, 0) << r.err;
        zau3d::Wav wav;
        std::string error;
        EXPECT_TRUE(zau3d::read_wav(file(hrtf + ".wav").string(), &wav, &error)) << error;
        return 20.0 * std::log10(zau3d::rms_between(wav, 1, 0.1, 0.3) /
                                 zau3d::rms_between(wav, 0, 0.1, 0.3));
    };
    EXPECT_GT(right_over_left_db("default-44100"), 3.0);
    EXPECT_NEAR(right_over_left_db("flat-44100"), 0.0, 0.5);
}

struct Refusal {
    const char* name;
    std::vector<std::string> args;
    const char* says;
    const char* never = "no sound device to play on";  // unless the device is missing
};

class Refused : public ProgramTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, NamesWhatIsOffered) {
    std::vector<std::string> args = GetParam().args;
    // The demo brings its own scene.
    if (args[0] != "demo") args.insert(args.begin() + 1, write_file("scene.toml", kScene));
    const ProgramRun r = run(args, {"ALSOFT_DRIVERS=null"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    if (GetParam().never) {
        EXPECT_EQ(r.err.find(GetParam().never), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(file("out.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    Names, Refused,
    ::testing::Values(
        Refusal{"unknown_hrtf",
                {"render", "--speakers", "headphones", "--hrtf", "nobody's ears", "-o", "out.wav"},
                "no HRTF data set named \"nobody's ears\"; it offers: \"default-44100\""},
        Refusal{"unknown_hrtf_for_play",
                {"play", "--speakers", "headphones", "--hrtf", "nobody's ears"},
                "no HRTF data set named \"nobody's ears\"; it offers: \"default-44100\""},
        Refusal{"unknown_device",
                {"play", "--device", "Speakers in the Attic"},
                "no OpenAL playback device named \"Speakers in the Attic\"; it offers: \"No "
                "Output\"",
                nullptr},
        Refusal{"unknown_device_for_the_demo",
                {"demo", "--play", "--device", "Speakers in the Attic"},
                "no OpenAL playback device named \"Speakers in the Attic\"; it offers: \"No "
                "Output\"",
                nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct Fallback {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

class Warned : public ProgramTest, public ::testing::WithParamInterface<Fallback> {};

TEST_P(Warned, InTheMessagesAndTheReport) {
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin() + 1, write_file("scene.toml", kScene));
    args.insert(args.end(), {"--report", file("report.json").string()});
    const ProgramRun r = run(args, {"ALSOFT_DRIVERS=null"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("zau3d: warning: ") + GetParam().says), std::string::npos)
        << r.err;
    EXPECT_NE(text_of(file("report.json")).find(GetParam().says), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, Warned,
    ::testing::Values(
        Fallback{"no_hrtf_at_this_rate",
                 {"render", "--speakers", "headphones", "--rate", "22050", "-o", "out.wav"},
                 "headphones: OpenAL Soft has no HRTF data for 22050 Hz output"},
        Fallback{"layout_of_the_sound_system", {"play", "--speakers", "5.1"}, "speakers 5.1: "},
        Fallback{"hrtf_without_headphones",
                 {"render", "--hrtf", "default-44100", "-o", "out.wav"},
                 "--hrtf default-44100: the speakers are stereo, not headphones, so no HRTF is "
                 "used"},
        Fallback{"hrtf_without_headphones_in_play",
                 {"play", "--speakers", "quad", "--hrtf", "default-44100"},
                 "--hrtf default-44100: the speakers are quad, not headphones"},
        Fallback{"phantom_centre_without_a_centre",
                 {"render", "--speakers", "quad", "--phantom-centre", "-o", "out.wav"},
                 "--phantom-centre: the speakers are quad, which have no centre speaker, so it "
                 "changes nothing"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zau3d_test
