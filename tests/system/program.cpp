/*
 * Runs the program under test as a child process and hands back what it did. Each test gets a
 * fresh scratch folder, which holds the scenes it writes, the child's captured output and the
 * rendered files. render builds on run: it writes a scene, runs the program, then reads the sound
 * and, if asked, the report from that folder.
 */
#include "tests/system/program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zau3d_test {
namespace {

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

void ProgramTest::SetUp() {
    // mkdtemp replaces the X's in place, so the pattern must be a writable string; afterwards it
    // holds the new folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zau3d-system-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

void ProgramTest::TearDown() {
    std::error_code ec;
    // A failed test keeps its folder, so its files can be looked at. The error code overload keeps
    // a failed removal from throwing.
    if (!HasFailure()) std::filesystem::remove_all(dir_, ec);
}

std::string ProgramTest::write_file(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
}

ProgramRun ProgramTest::run(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment) const {
    std::vector<std::string> argv_text{ZAU3D_PROGRAM};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers lead into argv_text, which must not grow from here on: a reallocation would
    // leave them dangling.
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The names are fixed and the files truncated, so a second run in one test replaces the first
    // run's output.
    const std::string out_path = (dir_ / "stdout.txt").string();
    const std::string err_path = (dir_ / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ProgramRun result;
    // The caller's variables go before the inherited ones, so a lookup that takes the first match,
    // as getenv commonly does, finds HOME from the test and not the user's.
    std::vector<std::string> env_text(environment);
    for (char** e = environ; *e != nullptr; ++e)
        env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "posix_spawn failed";
        return result;
    }
    int wstatus = 0;
    // A wait cut short by a signal is taken up again; the output files are complete only once the
    // child has ended.
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    // A child ended by a signal has no exit code, so status then keeps its initial value.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

zau3d::Wav ProgramTest::render(const std::string& scene, std::vector<ReportedSource>* report,
                               const std::vector<std::string>& extra) const {
    const std::string scene_path = write_file("scene.toml", scene);
    std::vector<std::string> args{"render",   scene_path,
                                  "-o",       file("out.wav").string(),
                                  "--report", file("report.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramRun r = run(args);
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_EQ(r.status, 0) << r.err;
    zau3d::Wav wav;
    std::string error;
    EXPECT_TRUE(zau3d::read_wav(file("out.wav").string(), &wav, &error)) << error;
    if (report != nullptr) *report = read_report(file("report.json"));
    return wav;
}

std::vector<ReportedSource> ProgramTest::read_report(const std::filesystem::path& path) {
    const nlohmann::json root = read_json(path);
    std::vector<ReportedSource> out;
    // A report without sources gives an empty list, but an entry lacking one of the keys below
    // throws.
    for (const nlohmann::json& s : root.value("sources", nlohmann::json::array())) {
        ReportedSource source;
        source.name = s.at("name").get<std::string>();
        source.starts = s.at("starts").get<std::vector<double>>();
        source.ends = s.at("ends").get<std::vector<double>>();
        // The callback count must match the ends listed: two ends need a count of 2.
        EXPECT_EQ(s.at("end_callbacks").get<size_t>(), source.ends.size()) << s.dump();
        out.push_back(std::move(source));
    }
    return out;
}

nlohmann::json ProgramTest::read_json(const std::filesystem::path& path) {
    // The false turns off parse exceptions: bad text gives a discarded value, which is reported as
    // a failure and returned as an empty object.
    const nlohmann::json root = nlohmann::json::parse(slurp(path), nullptr, false);
    EXPECT_FALSE(root.is_discarded()) << path << " is not JSON:\n" << slurp(path);
    return root.is_discarded() ? nlohmann::json::object() : root;
}

}  // namespace zau3d_test
