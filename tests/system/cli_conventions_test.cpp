// What users of any Linux command line expect: --version, a named unknown command, exit status 2
// for a command line that makes no sense and 1 for a run that fails, and -q for errors only.
#include <string>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

TEST_F(ProgramTest, VersionIsPrinted) {
    const ProgramRun r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("zau3d ", 0), 0u) << r.out;
}

TEST_F(ProgramTest, AnUnknownCommandIsNamedWithTheCommands) {
    const ProgramRun r = run({"rendr", "scene.toml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown command \"rendr\""), std::string::npos) << r.err;
    for (const char* command : {"demo", "render", "play", "providers"}) {
        EXPECT_NE(r.err.find(command), std::string::npos) << command << "\n" << r.err;
    }
}

struct ExitCase {
    const char* name;
    std::vector<std::string> args;  // "SCENE" is a good scene, "OUT" a file in the scratch folder
    int status;
};

class ExitStatus : public ProgramTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitStatus, SaysWhatKindOfFailure) {
    const std::string scene = write_file("scene.toml", "duration = 0.2\n");
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) {
        args.push_back(a == "SCENE" ? scene : a == "OUT" ? file("out.wav").string() : a);
    }
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    // Every message is the program's, CLI11's own usage errors too.
    EXPECT_EQ(r.err.rfind("zau3d: ", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file("out.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitStatus,
    ::testing::Values(
        ExitCase{"no_command", {}, 2}, ExitCase{"no_output", {"render", "SCENE"}, 2},
        ExitCase{"unknown_option", {"render", "SCENE", "-o", "OUT", "--loud"}, 2},
        ExitCase{"bad_bits", {"render", "SCENE", "-o", "OUT", "--bits", "12"}, 2},
        ExitCase{"bad_speakers", {"render", "SCENE", "-o", "OUT", "--speakers", "9.1"}, 2},
        ExitCase{"too_many_hw_voices", {"render", "SCENE", "-o", "OUT", "--hw-voices", "97"}, 2},
        ExitCase{"plot_to_standard_output", {"render", "SCENE", "-o", "OUT", "--plot", "-"}, 2},
        ExitCase{"missing_scene", {"render", "none.toml", "-o", "OUT"}, 1},
        ExitCase{"missing_module", {"render", "SCENE", "-o", "OUT", "--module", "none.z3d"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, QuietSaysNothingButErrors) {
    // Loud enough to clip, so that there is a warning to keep quiet about.
    const std::string scene =
        write_file("scene.toml",
                   "duration = 0.3\n[[source]]\ntone = { wave = \"square\", amplitude = 1.0 }\n"
                   "[[source]]\ntone = { wave = \"square\", amplitude = 1.0 }\n");
    const ProgramRun loud = run({"render", scene, "-o", file("out.wav").string()});
    ASSERT_EQ(loud.status, 0) << loud.err;
    EXPECT_NE(loud.err.find("warning:"), std::string::npos) << loud.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "render", scene, "-o", file("q.wav").string()},
          {"render", scene, "-o", file("q.wav").string(), "--quiet"}}) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(std::filesystem::exists(file("q.wav")));
    }
    const ProgramRun failed = run({"-q", "render", file("none.toml").string(), "-o", "x.wav"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("cannot open the scene file"), std::string::npos) << failed.err;
}

}  // namespace
}  // namespace zau3d_test
