// The renderer reads its own OpenAL Soft configuration: the user's cannot change a render, a file
// named by --alsoft-conf does, and its 5.1 and 7.1 decoders drive the centre speaker.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

using zau3d::rms_between;
using zau3d::Wav;

// The source is ahead and a little to the right, so both stereo channels carry it. The scene names
// no speakers, which leaves a test free to choose them with --speakers.
const char* const kStereoScene =
    "duration = 0.6\n[[source]]\ntone = { frequency = 700, seconds = 0.6, amplitude = 0.5 }\n"
    "position = [1, 0, 2]\n";

// Everything OpenAL Soft would take from a user's file that changes what is mixed.
const char* const kHostile =
    "[general]\nvolume-adjust = -6\ncf_level = 6\nresampler = point\nstereo-encoding = uhj\n"
    "[decoder]\nsurround51 =\nsurround71 =\n";

// A file that can't be opened gives an empty string and no error, so callers check the size before
// they trust a comparison: two missing files would be equal.
std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RendererConfiguration : public ProgramTest {
protected:
    // Renders kStereoScene to `name` with HOME and the XDG folders at `home`.
    std::string render_with_home(const std::string& name, const std::filesystem::path& home,
                                 const std::vector<std::string>& extra = {}) {
        // Each call writes the same text to the same scene.toml, so two renders differ only in
        // their home folder, output name and extra arguments.
        std::vector<std::string> args{"render", write_file("scene.toml", kStereoScene), "-o",
                                      file(name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // All three variables are set even for the clean render; otherwise the configuration of
        // the person running the tests could get into the reference.
        const ProgramRun r =
            run(args, {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "xdg").string(),
                       "XDG_CONFIG_DIRS=" + (home / "xdg-system").string()});
        // ASSERT_ macros return without a value and can't be used in a function that returns a
        // string. After a failure the bytes are still read, and may be empty.
        EXPECT_EQ(r.status, 0) << r.err;
        return bytes_of(file(name));
    }

    // Puts the same settings in each place a user's or system's file may be looked for under this
    // home, so reading even one of them would alter the render.
    std::filesystem::path hostile_home() {
        const std::filesystem::path home = file("hostile");
        // The empty name stands for the home folder itself, which must exist before .alsoftrc can
        // be written into it.
        for (const char* folder : {"", ".config", "xdg", "xdg-system"})
            std::filesystem::create_directories(home / folder);
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before the program runs.
        for (const char* conf :
             {".alsoftrc", ".config/alsoft.conf", "xdg/alsoft.conf", "xdg-system/alsoft.conf"})
            std::ofstream(home / conf) << kHostile;
        return home;
    }
};

TEST_F(RendererConfiguration, TheUsersFilesDoNotChangeARender) {
    const std::filesystem::path clean = file("clean");
    std::filesystem::create_directories(clean);
    const std::string reference = render_with_home("clean.wav", clean);
    // A plain PCM WAV header takes 44 bytes, so a larger file has at least something after it.
    ASSERT_GT(reference.size(), 44u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole WAV files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(render_with_home("hostile.wav", hostile_home()) == reference)
        << "a user's alsoft.conf changed the rendered bytes";
}

// OpenAL Soft reads this one when it is loaded; it would put a source ahead behind.
TEST_F(RendererConfiguration, OpenALSoftsEnvironmentDoesNotChangeARender) {
    const std::string scene = write_file("scene.toml", kStereoScene);
    // Renders in 5.1, where front and rear have channels of their own, so a source moved from
    // ahead to behind changes the bytes clearly. In stereo the two could sound much alike.
    const auto render_in = [&](const std::string& name, const std::vector<std::string>& env) {
        const ProgramRun r =
            run({"render", scene, "-o", file(name).string(), "--speakers", "5.1"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        return bytes_of(file(name));
    };
    const std::string reference = render_in("clean.wav", {});
    ASSERT_GT(reference.size(), 44u);
    EXPECT_TRUE(render_in("reversed.wav", {"__ALSOFT_REVERSE_Z=1"}) == reference)
        << "__ALSOFT_REVERSE_Z changed the rendered bytes";
}

TEST_F(RendererConfiguration, AFileNamedByTheUserIsRead) {
    const std::filesystem::path clean = file("clean");
    std::filesystem::create_directories(clean);
    // The returned bytes are not needed here; both files are read back as samples below, because
    // the test measures a level and not equality.
    render_with_home("own.wav", clean);
    const std::string quieter = write_file("quieter.conf", "[general]\nvolume-adjust = -6\n");
    render_with_home("named.wav", clean, {"--alsoft-conf", quieter});
    Wav own, named;
    std::string error;
    ASSERT_TRUE(zau3d::read_wav(file("own.wav").string(), &own, &error)) << error;
    ASSERT_TRUE(zau3d::read_wav(file("named.wav").string(), &named, &error)) << error;
    // The setting is in decibels: -6 dB is an amplitude ratio of about 0.501. The tolerance of 0.5
    // dB accepts ratios from about 0.473 to 0.531, so an ignored file, with a ratio of 1 or 0 dB,
    // fails.
    const double ratio_db =
        20.0 * std::log10(rms_between(named, 0, 0.1, 0.5) / rms_between(own, 0, 0.1, 0.5));
    EXPECT_NEAR(ratio_db, -6.0, 0.5);
}

TEST_F(ProgramTest, AnUnreadableConfigurationIsAnError) {
    const ProgramRun r =
        run({"render", write_file("scene.toml", kStereoScene), "-o", file("out.wav").string(),
             "--alsoft-conf", file("missing.conf").string()});
    // A program that did not exit normally has status -1, which also passes this check, so the
    // message must name the file too.
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("missing.conf"), std::string::npos) << r.err;
    // The error has to come before any output is left behind, so that a failed run can't be taken
    // for a finished render.
    EXPECT_FALSE(std::filesystem::exists(file("out.wav")));
}

struct Speaker {
    const char* name;
    const char* speakers;
    // Positions are about 2 units from the listener, at the angle of the speaker under test: [-1,
    // 0, 1.732] is 30 degrees left of ahead, [-1.88, 0, -0.68] is 110 degrees left and [1, 0,
    // -1.732] is 150 degrees right.
    const char* position;
    uint32_t loud;  // the channel that must carry the source above every other
};

class Decoder : public ProgramTest, public ::testing::WithParamInterface<Speaker> {};

TEST_P(Decoder, PutsTheSourceInItsSpeaker) {
    const Speaker& s = GetParam();
    const Wav wav = render(std::string("duration = 0.6\nspeakers = \"") + s.speakers +
                           "\"\n[[source]]\ntone = { frequency = 500, seconds = 0.6 }\n"
                           "position = " +
                           s.position + "\n");
    const double loud = rms_between(wav, s.loud, 0.1, 0.5);
    EXPECT_GT(loud, 0.01);
    for (uint32_t c = 0; c < wav.channels; ++c) {
        // The loud channel can't exceed 1.4 times itself, so it is left out of the comparison.
        if (c == s.loud) continue;
        // A factor of 1.4 is about 3 dB. It asks for a clear lead and still lets neighbouring
        // speakers carry part of the source.
        EXPECT_GT(loud, 1.4 * rms_between(wav, c, 0.1, 0.5)) << "channel " << c;
    }
}

// Channels in WAV order: 5.1 FL FR FC LFE SL SR; 7.1 FL FR FC LFE BL BR SL SR.
INSTANTIATE_TEST_SUITE_P(Layouts, Decoder,
                         ::testing::Values(Speaker{"ahead_5_1", "5.1", "[0, 0, 2]", 2},
                                           Speaker{"ahead_surround", "surround", "[0, 0, 2]", 2},
                                           Speaker{"front_left_5_1", "5.1", "[-1, 0, 1.732]", 0},
                                           Speaker{"left_surround_5_1", "5.1", "[-1.88, 0, -0.68]",
                                                   4},
                                           Speaker{"ahead_7_1", "7.1", "[0, 0, 2]", 2},
                                           Speaker{"front_right_7_1", "7.1", "[1, 0, 1.732]", 1},
                                           Speaker{"left_side_7_1", "7.1", "[-2, 0, 0]", 6},
                                           Speaker{"back_right_7_1", "7.1", "[1, 0, -1.732]", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Decoder expects this same source ahead to be loudest in channel 2. With --phantom-centre that
// channel must be silent and the front pair must carry the source equally, to within 1%. Both
// layouts have the centre at index 2, so one set of checks serves them.
TEST_F(ProgramTest, PhantomCentreLeavesTheCentreSpeakerSilent) {
    for (const char* speakers : {"5.1", "7.1"}) {
        const Wav wav = render(std::string("duration = 0.6\nspeakers = \"") + speakers +
                                   "\"\n[[source]]\ntone = { frequency = 500, seconds = 0.6 }\n"
                                   "position = [0, 0, 2]\n",
                               nullptr, {"--phantom-centre"});
        const double left = rms_between(wav, 0, 0.1, 0.5);
        EXPECT_GT(left, 0.01) << speakers;
        EXPECT_NEAR(rms_between(wav, 1, 0.1, 0.5), left, 0.01 * left) << speakers;
        EXPECT_LT(rms_between(wav, 2, 0.1, 0.5), 1e-4) << speakers;
    }
}

}  // namespace
}  // namespace zau3d_test
