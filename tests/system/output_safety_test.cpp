// No run replaces one of its own inputs or writes two outputs to one file, however the paths are
// spelt; and an output that cannot be written stops the run before anything is rendered.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/system/program.h"

extern char** environ;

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

// Runs the program as `user` (a child process that drops to it before it starts the program):
// standard error to `err_path`, which is made before the drop. Exit status (125: the user cannot
// reach the program), or -1.
int run_as(const passwd& user, std::vector<std::string> args, const fs::path& err_path) {
    args.insert(args.begin(), ZAU3D_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only what is safe between fork and exec.
        if (dup2(err, STDERR_FILENO) < 0 || setgroups(0, nullptr) != 0 ||
            setgid(user.pw_gid) != 0 || setuid(user.pw_uid) != 0) {
            _exit(126);
        }
        // A folder above the build closed to other users (a private temporary clone).
        if (access(argv[0], X_OK) != 0) _exit(125);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    ::close(err);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file the user made read-only is refused as an output and keeps its bytes. Whoever runs as
// root may write any file, so as root the program is run as the ordinary user nobody, over a
// scratch folder handed to that user.
TEST_F(ProgramTest, AReadOnlyOutputIsRefusedAndKeepsItsBytes) {
    const std::string scene = write_file("scene.toml", "duration = 0.2\n[[source]]\ntone = {}\n");
    const std::string old = write_file("old.wav", "the user's own");
    fs::permissions(old, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::vector<std::string> args{"render", scene, "-o", old};
    int status = -1;
    std::string err;
    if (geteuid() == 0) {
        const passwd* user = getpwnam("nobody");
        if (user == nullptr || user->pw_uid == 0) {
            GTEST_SKIP() << "run as root, and there is no ordinary user nobody to run as: a "
                            "read-only file cannot be shown refused to root";
        }
        for (const std::string& path : {file("").string(), scene, old})
            ASSERT_EQ(::chown(path.c_str(), user->pw_uid, user->pw_gid), 0) << path;
        status = run_as(*user, args, file("stderr.txt"));
        err = contents(file("stderr.txt"));
        ASSERT_NE(status, 126) << "could not become " << user->pw_name;
        if (status == 125) {
            GTEST_SKIP() << "run as root, and " << user->pw_name << " cannot reach "
                         << ZAU3D_PROGRAM << " (a folder above it is closed to other users)";
        }
    } else {
        const ProgramRun r = run(args);
        status = r.status;
        err = r.err;
    }
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find("cannot write " + old + " (-o): Permission denied"), std::string::npos)
        << err;
    EXPECT_EQ(contents(old), "the user's own");
}

// An output that is a symbolic link stays one, and the file it leads to gets the sound, also
// when that file is not there yet: the link is never replaced by a plain file.
TEST_F(ProgramTest, AnOutputThatIsALinkWritesThroughIt) {
    const std::string scene = write_file("scene.toml", "duration = 0.3\n[[source]]\ntone = {}\n");
    fs::create_directory(file("data"));
    write_file("data/old.wav", "the user's own");
    fs::create_symlink("data/old.wav", file("to_old.wav"));
    fs::create_symlink(file("data/new.wav"), file("to_new.wav"));
    for (const char* link : {"to_old.wav", "to_new.wav"}) {
        const ProgramRun r = run({"render", scene, "-o", file(link).string()});
        ASSERT_EQ(r.status, 0) << link << "\n" << r.err;
        EXPECT_TRUE(fs::is_symlink(file(link))) << link;
        zau3d::Wav wav;
        std::string error;
        EXPECT_TRUE(zau3d::read_wav(file(link).string(), &wav, &error)) << link << ": " << error;
        EXPECT_EQ(wav.frames(), 13230u) << link;
    }
    EXPECT_TRUE(fs::is_regular_file(file("data/new.wav")));
    for (const auto& entry : fs::directory_iterator(file("data"))) {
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

// Starts the program with standard error to `err_path`, standard output to `out_fd` when it is
// not -1 (`close_fd` closed in the child), and NAME=VALUE `environment` added. The stop signals
// are at their default in it unless `inherit_signals`, whatever this test program was started
// with (a shell's background job ignores SIGINT).
pid_t start_program(std::vector<std::string> args, const fs::path& err_path, int out_fd = -1,
                    int close_fd = -1, const std::vector<std::string>& environment = {},
                    bool inherit_signals = false) {
    args.insert(args.begin(), ZAU3D_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text(environment);
    for (char** e = environ; *e != nullptr; ++e)
        env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    if (close_fd >= 0) posix_spawn_file_actions_addclose(&actions, close_fd);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (!inherit_signals) {
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&defaults, number);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Sends `signal_number`, and with `again` the same signal every millisecond after it, until the
// program ends; a program still running after 30 s is killed and reported so.
bool stop_program(pid_t pid, int signal_number, bool again, int* status) {
    kill(pid, signal_number);
    for (int waited = 0; waited < 30000; ++waited) {
        const pid_t ended = waitpid(pid, status, WNOHANG);
        if (ended == pid) return true;
        if (again) kill(pid, signal_number);
        usleep(1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

std::vector<std::string> files_named(const fs::path& folder, const std::string& part) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(part) != std::string::npos) found.push_back(name);
    }
    return found;
}

// Ctrl-C, SIGTERM or a closed terminal (SIGHUP) in the middle of a long render: the render stops,
// its staged files go, the user's old files stay, and the exit status says which signal ended it. A
// second signal soon after the first (the impatient user's) ends the program before its clean-up
// would, and must remove the staged files all the same.
TEST_F(ProgramTest, ASignalStopsTheRenderAndLeavesNoStagedFile) {
    // Rendering a long scene of a short tone; or still making the sounds of sixteen long tones
    // (the staged file is there, empty).
    const std::string rendering =
        "duration = 3600\nrate = 48000\n[[source]]\ntone = { seconds = 1 }\nloops = 0\n";
    std::string making = "duration = 1\nrate = 192000\n";
    for (int i = 0; i < 16; ++i)
        making +=
            "[[source]]\ntone = { seconds = 600, frequency = " + std::to_string(300 + i) + " }\n";
    struct Case {
        int signal_number;
        std::string scene;
        bool written;  // signalled once the sound file has bytes, else once it is staged
        bool again;    // the same signal again every millisecond until the program ends
    };
    for (const Case& c :
         {Case{SIGINT, rendering, true, false}, Case{SIGTERM, rendering, true, false},
          Case{SIGINT, making, false, false}, Case{SIGHUP, rendering, true, false},
          Case{SIGINT, rendering, true, true}, Case{SIGTERM, rendering, true, true},
          Case{SIGINT, making, false, true}}) {
        const int signal_number = c.signal_number;
        SCOPED_TRACE("signal " + std::to_string(signal_number) + (c.again ? ", again" : "") +
                     (c.written ? ", rendering" : ", making sounds"));
        const std::string scene = write_file("scene.toml", c.scene);
        write_file("out.wav", "the user's own");
        const pid_t pid = start_program(
            {"render", scene, "-o", file("out.wav").string(), "--report", file("r.json").string()},
            file("err.txt"));
        ASSERT_GT(pid, 0);
        // Signalled once the sound file is being written, which shows the render under way.
        bool writing = false;
        for (int wait = 0; wait < 6000 && !writing; ++wait) {
            for (const auto& entry : fs::directory_iterator(file(""))) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(".out.wav.") &&
                    (!c.written || fs::file_size(entry.path()) > 0)) {
                    writing = true;
                }
            }
            if (!writing) usleep(10000);
        }
        int status = 0;
        ASSERT_TRUE(stop_program(pid, signal_number, c.again, &status))
            << contents(file("err.txt"));
        EXPECT_TRUE(writing) << contents(file("err.txt"));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number) << contents(file("err.txt"));
        // A second signal may end the program before it says why.
        if (!c.again) {
            EXPECT_NE(contents(file("err.txt")).find("zau3d: interrupted"), std::string::npos);
        }
        // Not printed when it fails: it would be the whole render.
        EXPECT_TRUE(contents(file("out.wav")) == "the user's own");
        EXPECT_EQ(files_named(file(""), ".partial"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(file("r.json")));
    }
}

// A stop signal the program was started to ignore (nohup, a script's background job) stays
// ignored: the render goes on to the end and replaces the old file.
TEST_F(ProgramTest, AStopSignalTheProgramWasStartedToIgnoreStaysIgnored) {
    const std::string scene =
        write_file("scene.toml",
                   "duration = 1200\nrate = 8000\n[[source]]\ntone = { seconds = 1 }\nloops = 0\n");
    for (const int signal_number : {SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal_number));
        write_file("out.wav", "the user's own");
        // Ignored here, so ignored in the program, as a shell leaves it.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction old {};
        sigaction(signal_number, &ignore, &old);
        const pid_t pid = start_program({"render", scene, "-o", file("out.wav").string()},
                                        file("err.txt"), -1, -1, {}, true);
        sigaction(signal_number, &old, nullptr);
        ASSERT_GT(pid, 0);
        bool writing = false;
        for (int wait = 0; wait < 6000 && !writing; ++wait) {
            for (const auto& entry : fs::directory_iterator(file(""))) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(".out.wav.") && fs::file_size(entry.path()) > 0)
                    writing = true;
            }
            if (!writing) usleep(10000);
        }
        kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(writing) << contents(file("err.txt"));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << contents(file("err.txt"));
        EXPECT_NE(contents(file("out.wav")), "the user's own");
    }
}

// `-o -` into a reader that stops: the write fails, the run says so, and the copy staged in the
// temporary folder goes, where SIGPIPE would have ended the program and left the whole render.
TEST_F(ProgramTest, AReaderThatStopsLeavesNoStagedCopy) {
    const std::string scene =
        write_file("scene.toml", "duration = 5\n[[source]]\ntone = { seconds = 1 }\nloops = 0\n");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = start_program({"render", scene, "-o", "-"}, file("err.txt"), pipe_ends[1],
                                    pipe_ends[0], {"TMPDIR=" + file("").string()});
    ASSERT_GT(pid, 0);
    // The reader goes before anything is read.
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string err = contents(file("err.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("cannot write to standard output"), std::string::npos) << err;
    EXPECT_EQ(files_named(file(""), "zau3d-stdout"), std::vector<std::string>{});
}

// `-o -` into a reader that is there but does not read: the program waits in its write, and a
// stop signal (or two) ends that wait at once, with the signal's status and the copy staged in
// the temporary folder removed.
TEST_F(ProgramTest, ASignalEndsAWriteToAReaderThatDoesNotRead) {
    // Some 880 kB, far more than a pipe holds.
    const std::string scene =
        write_file("scene.toml", "duration = 5\n[[source]]\ntone = { seconds = 1 }\nloops = 0\n");
    struct Case {
        int signal_number;
        bool again;
    };
    for (const Case& c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGTERM, true}}) {
        SCOPED_TRACE("signal " + std::to_string(c.signal_number) + (c.again ? ", again" : ""));
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const pid_t pid = start_program({"render", scene, "-o", "-"}, file("err.txt"), pipe_ends[1],
                                        pipe_ends[0], {"TMPDIR=" + file("").string()});
        ASSERT_GT(pid, 0);
        close(pipe_ends[1]);
        // Signalled once the pipe is full: the program is then held in its write.
        const int capacity = fcntl(pipe_ends[0], F_GETPIPE_SZ);
        int queued = 0;
        for (int wait = 0; wait < 6000 && queued < capacity; ++wait) {
            ioctl(pipe_ends[0], FIONREAD, &queued);
            if (queued < capacity) usleep(10000);
        }
        int status = 0;
        const bool ended = stop_program(pid, c.signal_number, c.again, &status);
        close(pipe_ends[0]);
        const std::string err = contents(file("err.txt"));
        EXPECT_EQ(queued, capacity) << err;
        ASSERT_TRUE(ended) << "still writing 30 s after the signal\n" << err;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number) << err;
        if (!c.again) {
            EXPECT_NE(err.find("zau3d: interrupted"), std::string::npos) << err;
        }
        EXPECT_EQ(files_named(file(""), "zau3d-stdout"), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace zau3d_test
