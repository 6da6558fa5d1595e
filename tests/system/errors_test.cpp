// Bad input: a clear message naming the file, line and key, a non-zero exit, and no output.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

// The files in `folder` but the program's captured standard output and error.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
    }
    // A directory iterator gives entries in no fixed order, so the names are sorted to let callers
    // compare the result with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// One row of the table below. The name becomes the test's suffix, so it must be unique and hold
// only letters, digits and underscores, as GoogleTest requires.
struct BadFile {
    const char* name;
    const char* scene;     // null: the scene file does not exist
    const char* expected;  // in the message, after the scene file's path
};

// ProgramTest already brings the GoogleTest fixture base, so the parameter comes from
// WithParamInterface; TestWithParam would add a second copy of that base.
class BadScene : public ProgramTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadScene, IsRefusedWithNothingWritten) {
    const BadFile& c = GetParam();
    // With a null scene the path is only named and no file is written, so the program is handed a
    // path that leads nowhere.
    const std::string scene =
        c.scene != nullptr ? write_file("scene.toml", c.scene) : file("scene.toml").string();
    // All three kinds of output are asked for at once, so one run shows that a bad scene stops
    // each of them.
    const ProgramRun r = run({"render", scene, "-o", file("out.wav").string(), "--plot",
                              file("out.png").string(), "--report", file("report.json").string()});
    EXPECT_NE(r.status, 0);
    // Path and expected text are searched for as one string: the line number must follow the path
    // directly, as in "scene.toml:4: source[1].volum: unknown key". Text before or after that is
    // free to change.
    EXPECT_NE(r.err.find(scene + c.expected), std::string::npos) << r.err;
    // out.svg is in the list though only out.png was named, because a plot is written in both
    // formats. The .partial name catches a half-made sound left behind.
    for (const char* output : {"out.wav", "out.wav.partial", "out.png", "out.svg", "report.json"}) {
        EXPECT_FALSE(std::filesystem::exists(file(output))) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadScene,
    ::testing::Values(BadFile{"missing_file", nullptr, ": cannot open the scene file"},
                      BadFile{"syntax_error", "duration = 1\n[[source]\n", ":2: syntax error"},
                      BadFile{"unknown_key", "duration = 1\n[[source]]\ntone = {}\nvolum = 0.5\n",
                              ":4: source[1].volum: unknown key"},
                      BadFile{"wrong_type",
                              "duration = 1\n[[source]]\ntone = {}\nloops = \"two\"\n",
                              ":4: source[1].loops: expected an integer, found a string"},
                      BadFile{"missing_sound_file",
                              "duration = 1\n[[source]]\nname = \"s\"\n\nsound = \"nothing.wav\"\n",
                              ":5: source[1].sound: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, MissingModuleIsAnErrorAndWritesNothing) {
    const std::string scene = write_file("scene.toml", "duration = 0.2\n");
    // The module's path is made but no file is put there. The same path is then looked for in the
    // message, so the user learns which module failed.
    const std::string module = file("none.z3d").string();
    const ProgramRun r = run({"render", scene, "-o", file("out.wav").string(), "--module", module});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(module), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file("out.wav")));
    EXPECT_FALSE(std::filesystem::exists(file("out.wav.partial")));
}

TEST_F(ProgramTest, MissingOutputFolderIsAnError) {
    const std::string scene = write_file("scene.toml", "duration = 0.2\n");
    // Nothing creates the folder "none", so the program has to report it rather than make it.
    const std::string out = file("none/out.wav").string();
    const ProgramRun r = run({"render", scene, "-o", out});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("cannot write " + out), std::string::npos) << r.err;
    // Now the sound's path is good and only the picture's is bad. The last check of this test
    // shows that the failed picture leaves no sound behind either.
    const ProgramRun plot =
        run({"render", scene, "-o", file("out.wav").string(), "--plot", file("none/p.png")});
    EXPECT_NE(plot.status, 0);
    EXPECT_NE(plot.err.find("cannot write " + file("none/p.png").string()), std::string::npos)
        << plot.err;
    EXPECT_FALSE(std::filesystem::exists(file("out.wav")));
}

TEST_F(ProgramTest, MoreSourcesThanVoicesIsAnErrorAndWritesNothing) {
    std::string text = "duration = 0.2\n";
    // 17 is one more than the 16 voices of the software provider, the smallest count that must be
    // refused.
    for (int i = 0; i < 17; ++i)
        text += "[[source]]\ntone = { seconds = 0.1 }\n";
    const std::string scene = write_file("scene.toml", text);
    const ProgramRun r = run({"render", scene, "-o", file("out.wav").string()});
    // The exact status matters here: 1 is a scene that cannot be rendered, while the plot test
    // below expects 2 for a usage error.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(scene + ": 17 sources, but the software provider has 16 voices"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--provider hardware"), std::string::npos) << r.err;
    // Nothing staged either: the folder holds the scene alone.
    EXPECT_EQ(names_in(file("")), std::vector<std::string>{"scene.toml"});
    // The hardware provider has as many voices as the device offers: 96 unless a smaller device
    // is asked for.
    const ProgramRun hardware =
        run({"render", scene, "-o", file("out.wav").string(), "--provider", "hardware"});
    EXPECT_EQ(hardware.status, 0) << hardware.err;
    // The same 17 sources that just fitted are refused again once the device is cut to 16 voices,
    // and the message must give both the limit in force and the largest one allowed.
    const ProgramRun small = run({"render", scene, "-o", file("small.wav").string(), "--provider",
                                  "hardware", "--hw-voices", "16"});
    EXPECT_EQ(small.status, 1);
    EXPECT_NE(
        small.err.find("17 sources, but the hardware provider has 16 voices (one for each source) "
                       "on this device (--hw-voices 16; at most 96)"),
        std::string::npos)
        << small.err;
}

// The count is known from the scene alone, so it is refused before any sound is read or made:
// here a sound file that is not there, and tones that would take most of the sound budget.
TEST_F(ProgramTest, TooManySourcesAreRefusedBeforeAnySoundIsMade) {
    std::string text = "duration = 1.0\nrate = 192000\n";
    // Sixteen tones and one missing file make 17. The frequencies run from 300 to 315, so no two
    // tones are the same sound.
    for (int i = 0; i < 16; ++i)
        text +=
            "[[source]]\ntone = { seconds = 600, frequency = " + std::to_string(300 + i) + " }\n";
    text += "[[source]]\nsound = \"missing.wav\"\n";
    const std::string scene = write_file("scene.toml", text);
    const ProgramRun r = run({"render", scene, "-o", file("out.wav").string(), "--report",
                              file("r.json").string(), "--plot", file("p.png").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("17 sources, but the software provider has 16 voices"), std::string::npos)
        << r.err;
    // Had the program tried to open the sound first, its name would be in the message; its absence
    // shows that the count was checked earlier.
    EXPECT_EQ(r.err.find("missing.wav"), std::string::npos) << r.err;
    EXPECT_EQ(names_in(file("")), std::vector<std::string>{"scene.toml"});
    // Playing must apply the same limit as rendering. ALSOFT_DRIVERS=null selects OpenAL Soft's
    // silent backend, so the test needs no sound card.
    const ProgramRun play = run({"play", scene}, {"ALSOFT_DRIVERS=null"});
    EXPECT_EQ(play.status, 1);
    EXPECT_NE(play.err.find("17 sources, but the software provider has 16 voices"),
              std::string::npos)
        << play.err;
}

TEST_F(ProgramTest, HardwareProviderGetsItsNinetySixVoices) {
    // The provider is set in the scene here, not on the command line, so this also covers that way
    // of choosing it.
    std::string text = "duration = 0.2\nprovider = \"hardware\"\n";
    for (int i = 0; i < 96; ++i)
        text += "[[source]]\ntone = { seconds = 0.1 }\n";
    const ProgramRun full =
        run({"render", write_file("full.toml", text), "-o", file("full.wav").string()});
    EXPECT_EQ(full.status, 0) << full.err;
    // One more source on the same text makes 97, so the two runs pin the limit from both sides.
    text += "[[source]]\ntone = { seconds = 0.1 }\n";
    const ProgramRun over =
        run({"render", write_file("over.toml", text), "-o", file("over.wav").string()});
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("97 sources, but the hardware provider has 96 voices"),
              std::string::npos)
        << over.err;
}

TEST_F(ProgramTest, BadCommandLineValuesAreRefused) {
    const std::string scene = write_file("scene.toml", "duration = 0.2\n");
    // The first entry spells out its type because the list's element type is deduced from it; the
    // others are bare braces. Each entry must start with the option's name, since extra[0] is what
    // the message is searched for.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--speakers", "9.1"}, {"--provider", "fast"}, {"--rate", "7"}}) {
        std::vector<std::string> args{"render", scene, "-o", file("out.wav").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun r = run(args);
        EXPECT_NE(r.status, 0) << extra[0];
        EXPECT_NE(r.err.find(extra[0]), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(file("out.wav")));
    }
}

// --plot names a PNG or an SVG; the other is written beside it. Another extension is a usage error,
// not a PNG under another name.
TEST_F(ProgramTest, PlotIsAPngOrAnSvg) {
    const std::string scene =
        write_file("scene.toml", "duration = 0.2\n[[source]]\ntone = { seconds = 0.2 }\n");
    for (const char* asked : {"a.png", "b.svg"}) {
        const ProgramRun r =
            run({"render", scene, "-o", file("out.wav").string(), "--plot", file(asked).string()});
        ASSERT_EQ(r.status, 0) << asked << r.err;
        // The stem is the single letter before the dot, "a" or "b", so these names must stay one
        // letter long.
        const std::string stem = std::string(asked).substr(0, 1);
        EXPECT_TRUE(std::filesystem::exists(file(stem + ".png"))) << asked;
        EXPECT_TRUE(std::filesystem::exists(file(stem + ".svg"))) << asked;
        std::ifstream png(file(stem + ".png"), std::ios::binary);
        // A PNG file starts with the byte 0x89 and then the letters PNG, hence the comparison from
        // the second byte. The zeros make an empty or short file fail it cleanly.
        char magic[4] = {};
        png.read(magic, 4);
        EXPECT_EQ(std::string(magic + 1, 3), "PNG") << asked;
    }
    // "d" has no extension at all, which must be refused like a wrong one.
    for (const char* refused : {"c.jpg", "d"}) {
        // A new sound name is needed: out.wav exists from the runs above, so its absence could not
        // be checked.
        const ProgramRun r = run(
            {"render", scene, "-o", file("out2.wav").string(), "--plot", file(refused).string()});
        EXPECT_EQ(r.status, 2) << refused;
        EXPECT_NE(r.err.find("a picture is .png or .svg"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(file(refused))) << refused;
        EXPECT_FALSE(std::filesystem::exists(file("out2.wav"))) << refused;
    }
}

}  // namespace
}  // namespace zau3d_test
