// `play` on OpenAL Soft's wave back-end, which writes what the device plays to a file in real
// time: what is heard live, compared with what `render` writes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

using zau3d::rms_between;
using zau3d::Wav;

class Play : public ProgramTest {
protected:
    // Plays `scene` on the wave back-end writing to `to`.
    ProgramRun play_to(const std::string& scene, const std::string& to,
                       const std::vector<std::string>& extra = {}) {
        const std::string conf =
            write_file("wave.conf",
                       "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                       "frequency = 44100\n[wave]\nfile = " +
                           to + "\n");
        std::vector<std::string> args{"play", write_file("play.toml", scene), "--alsoft-conf",
                                      conf};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    // Plays `scene` and reads back what the device played.
    Wav play(const std::string& scene) {
        last_ = play_to(scene, file("played.wav").string());
        EXPECT_EQ(last_.status, 0) << last_.err;
        Wav wav;
        std::string error;
        EXPECT_TRUE(zau3d::read_wav(file("played.wav").string(), &wav, &error)) << error;
        return wav;
    }

    ProgramRun last_;
};

std::string loud_scene(int sources) {
    std::string scene = "duration = 1.0\n";
    for (int i = 0; i < sources; ++i) {
        const double a = 2.0 * M_PI * i / sources;
        scene += "[[source]]\ntone = { frequency = " + std::to_string(200 + 37 * i) +
                 ", seconds = 1.0, amplitude = 1.0 }\nposition = [" + std::to_string(std::sin(a)) +
                 ", 0, " + std::to_string(std::cos(a)) + "]\n";
    }
    return scene;
}

double level_db(const Wav& wav, double from, double to) {
    double power = 0.0;
    for (uint32_t c = 0; c < wav.channels; ++c)
        power += std::pow(rms_between(wav, c, from, to), 2.0);
    return 10.0 * std::log10(power / wav.channels);
}

// Neither has a limiter: a mix far above full scale clips alike in both, at the same level.
TEST_F(Play, SoundsAsLoudAsTheRender) {
    for (int sources : {1, 8}) {
        const std::string scene = loud_scene(sources);
        const Wav rendered = render(scene);
        const Wav played = play(scene);
        EXPECT_NEAR(level_db(played, 0.35, 0.75), level_db(rendered, 0.35, 0.75), 0.5)
            << sources << " sources";
    }
}

// The scene's last milliseconds are heard, then the sound fades instead of stopping dead.
TEST_F(Play, PlaysOutTheEndAndFades) {
    const Wav played = play(
        "duration = 0.6\n[[source]]\ntone = { frequency = 300, seconds = 2.0, amplitude = 0.5 }\n"
        "position = [0, 0, 1]\n");
    ASSERT_GT(played.frames(), 0u);
    uint64_t first = played.frames(), last = 0;
    float steady = 0.0f;
    for (uint64_t f = 0; f < played.frames(); ++f) {
        const float v = std::fabs(played.samples[f * 2]);
        if (v > 1e-3f) {
            first = std::min(first, f);
            last = f;
        }
        steady = std::max(steady, v);
    }
    ASSERT_LT(first, last);
    EXPECT_GE(static_cast<double>(last - first) / 44100.0, 0.6) << "the end was cut off";
    // The last two milliseconds before silence are well below the tone's level.
    float tail = 0.0f;
    for (uint64_t f = last > 88 ? last - 88 : 0; f <= last; ++f)
        tail = std::max(tail, std::fabs(played.samples[f * 2]));
    EXPECT_LT(tail, 0.25f * steady) << "the sound stops dead: a click";
}

// Ctrl-C in the middle of a sound ends the play as its end does: faded, then exit 130.
TEST_F(Play, InterruptedFadesOut) {
    const std::string played = file("played.wav").string();
    const std::string conf = write_file(
        "wave.conf",
        "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
        "[wave]\nfile = " +
            played + "\n");
    const std::string scene = write_file(
        "long.toml",
        "duration = 20\n[[source]]\ntone = { frequency = 300, seconds = 20, amplitude = 0.5 }\n"
        "position = [0, 0, 1]\n");
    std::vector<std::string> args{ZAU3D_PROGRAM, "-q", "play", scene, "--alsoft-conf", conf};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Signalled once the device has played a good part of a second.
    const auto played_enough = [&] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(played, ec);
        return !ec && size > 44 + 44100 * 4 / 2;
    };
    for (int wait = 0; wait < 6000 && !played_enough(); ++wait)
        usleep(10000);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    Wav wav;
    std::string error;
    ASSERT_TRUE(zau3d::read_wav(played, &wav, &error)) << error;
    uint64_t last = 0;
    float steady = 0.0f;
    for (uint64_t f = 0; f < wav.frames(); ++f) {
        const float v = std::fabs(wav.samples[f * 2]);
        if (v > 1e-3f) last = f;
        steady = std::max(steady, v);
    }
    ASSERT_GT(last, 4410u);
    ASSERT_GT(steady, 0.05f);
    float tail = 0.0f;
    for (uint64_t f = last - 88; f <= last; ++f)
        tail = std::max(tail, std::fabs(wav.samples[f * 2]));
    EXPECT_LT(tail, 0.25f * steady) << "stopped dead: a click";
}

// OpenAL Soft's wave back-end loses its device when it cannot write: the sound system went away.
TEST_F(Play, StopsWhenTheSoundSystemGoesAway) {
    const ProgramRun r =
        play_to("duration = 5.0\n[[source]]\ntone = { seconds = 5.0 }\n", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zau3d: the sound device was disconnected"), std::string::npos) << r.err;
}

// Unlike a render, a play reads the user's own OpenAL Soft configuration: here it sends the
// device to a file.
TEST_F(Play, KeepsTheUsersConfiguration) {
    const std::filesystem::path home = file("home");
    std::filesystem::create_directories(home);
    std::ofstream(home / ".alsoftrc")
        << "[general]\ndrivers = wave\n[wave]\nfile = " << file("users.wav").string() << "\n";
    const ProgramRun r = run(
        {"play", write_file("play.toml", "duration = 0.3\n[[source]]\ntone = { seconds = 0.3 }\n")},
        {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "none").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Wav wav;
    std::string error;
    ASSERT_TRUE(zau3d::read_wav(file("users.wav").string(), &wav, &error)) << error;
    EXPECT_GT(zau3d::rms_between(wav, 0, 0.0, 0.3), 0.01);
}

// A pipe nobody reads: the device's writes block and its clock stands still, as when the sound
// system freezes; a close would block as well. Meanwhile every voice's cursor is stuck, and the
// provider's warning of it, several a second per voice, is let through once a second; -q shows
// only the error.
class Frozen : public Play, public ::testing::WithParamInterface<bool> {};

TEST_P(Frozen, StopsWhenTheSoundSystemFreezes) {
    const bool quiet = GetParam();
    const std::string pipe = file("frozen").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string scene = "duration = 8.0\n";
    for (int i = 0; i < 4; ++i)
        scene += "[[source]]\ntone = { seconds = 8.0 }\nposition = [" + std::to_string(i - 2) +
                 ", 0, 1]\n";
    const ProgramRun r =
        play_to(scene, pipe, quiet ? std::vector<std::string>{"-q"} : std::vector<std::string>{});
    close(reader);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("zau3d: the sound device stopped playing"), std::string::npos) << r.err;
    size_t shown = 0;
    for (size_t at = 0;
         (at = r.err.find("Warning: DirectSound 3D playback reset", at)) != std::string::npos; ++at)
        ++shown;
    if (quiet) {
        EXPECT_EQ(shown, 0u) << r.err;
        EXPECT_EQ(r.err.find("more stuck-cursor warnings"), std::string::npos) << r.err;
        return;
    }
    // About 2 s frozen, four voices restarted every 150 ms: some 50 warnings, 2 or 3 shown.
    EXPECT_GE(shown, 1u) << r.err;
    EXPECT_LE(shown, 4u) << r.err;
    EXPECT_NE(r.err.find("more stuck-cursor warnings"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Play, Frozen, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "quiet" : "warnings_shown"; });

}  // namespace
}  // namespace zau3d_test
