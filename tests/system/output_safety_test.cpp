// No run replaces one of its own inputs or writes two outputs to one file, however the paths are
// spelt; and an output that cannot be written stops the run before anything is rendered.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Clash {
    const char* name;
    std::vector<std::string> args;  // after "render scene.toml"; file names in the scratch folder
    const char* expected;
};

class OutputClash : public ProgramTest, public ::testing::WithParamInterface<Clash> {};

// The scene plays sound.wav; hard.wav is a hard link to it and soft.toml a symbolic link to the
// scene; old.wav is a file of the user's that only a successful render may replace.
TEST_P(OutputClash, IsRefusedAndEveryFileKeepsItsBytes) {
    const std::string sound = write_file("sound.wav", "");
    {
        // A real sound, so that the refusal is not about a bad input.
        const ProgramRun made = run({"render", write_file("make.toml", "duration = 0.2\n"), "-o",
                                     sound, "--speakers", "mono"});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    const std::string scene = write_file(
        "scene.toml", "duration = 0.3\n[[source]]\nsound = \"sound.wav\"\n[[source]]\ntone = {}\n");
    fs::create_hard_link(sound, file("hard.wav"));
    fs::create_symlink(file("scene.toml"), file("soft.toml"));
    write_file("old.wav", "the user's own");
    fs::create_directory(file("sub"));

    std::vector<std::string> args{"render", scene};
    for (const std::string& a : GetParam().args)
        args.push_back(a.starts_with("-") ? a : file(a).string());
    const std::vector<std::string> before{contents(scene), contents(sound),
                                          contents(file("old.wav"))};
    const size_t entries = std::distance(fs::directory_iterator(file("")), {});

    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().expected), std::string::npos) << r.err;
    EXPECT_EQ(before, (std::vector<std::string>{contents(scene), contents(sound),
                                                contents(file("old.wav"))}));
    // Nothing new: no output, no temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file("")), {}), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputClash,
    ::testing::Values(
        Clash{"output_is_the_scene", {"-o", "scene.toml"}, "it is the run's input"},
        Clash{"output_is_a_sound", {"-o", "sound.wav"}, "(source[1].sound)"},
        Clash{"output_is_a_hard_link_to_a_sound", {"-o", "hard.wav"}, "(source[1].sound)"},
        Clash{"output_is_a_link_to_the_scene", {"-o", "soft.toml"}, "(the scene)"},
        Clash{"report_is_a_sound", {"-o", "old.wav", "--report", "sound.wav"}, "(source[1].sound)"},
        Clash{"plot_is_the_output", {"-o", "old.wav", "--plot", "old.wav"}, "also the output"},
        Clash{"report_is_the_output_spelt_otherwise",
              {"-o", "old.wav", "--report", "sub/../old.wav"},
              "also the output"},
        Clash{"output_is_the_plots_svg", {"-o", "p.svg", "--plot", "p.png"}, "--plot's SVG"},
        Clash{"output_is_a_folder", {"-o", "sub"}, "it is a folder"},
        Clash{"report_and_sound_both_to_standard_output",
              {"-o", "-", "--report", "-"},
              "refusing to write --report to standard output: -o goes there"},
        Clash{"plot_folder_takes_no_file",
              {"-o", "old.wav", "--plot", "/proc/self/fdinfo/p.png"},
              "cannot write /proc/self/fdinfo/p.png (--plot): "},
        Clash{"output_folder_takes_no_file",
              {"-o", "/proc/self/fdinfo/o.wav"},
              "cannot write /proc/self/fdinfo/o.wav (-o): "},
        Clash{"report_folder_takes_no_file",
              {"-o", "old.wav", "--report", "/proc/self/fdinfo/r.json"},
              "cannot write /proc/self/fdinfo/r.json (--report): "}),
    [](const auto& info) { return std::string(info.param.name); });

// A finished render replaces the user's old file whole; the old one stays readable until then.
TEST_F(ProgramTest, ARenderReplacesAnOldOutputOnlyWhenComplete) {
    write_file("out.wav", "the user's own");
    const zau3d::Wav wav = render("duration = 0.3\n[[source]]\ntone = {}\n");
    EXPECT_EQ(wav.frames(), 13230u);
    for (const auto& entry : fs::directory_iterator(file(""))) {
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
}

// A run that fails after its outputs were staged (here: no module to load) leaves the user's old
// files exactly as they were, and nothing else.
TEST_F(ProgramTest, AFailedRenderLeavesTheOldOutputsAsTheyWere) {
    const std::string scene = write_file("scene.toml", "duration = 0.3\n[[source]]\ntone = {}\n");
    for (const char* name : {"out.wav", "report.json", "p.png", "p.svg"})
        write_file(name, std::string("the user's own ") + name);
    const size_t entries = std::distance(fs::directory_iterator(file("")), {});
    const ProgramRun r = run({"render", scene, "-o", file("out.wav").string(), "--report",
                              file("report.json").string(), "--plot", file("p.png").string(),
                              "--module", file("none.z3d").string()});
    EXPECT_EQ(r.status, 1);
    for (const char* name : {"out.wav", "report.json", "p.png", "p.svg"})
        EXPECT_EQ(contents(file(name)), std::string("the user's own ") + name);
    // The harness's own stdout.txt and stderr.txt are the only new files.
    EXPECT_EQ(std::distance(fs::directory_iterator(file("")), {}), entries + 2);
}

}  // namespace
}  // namespace zau3d_test
