// The scene's EAX room, as the program renders and reports it.
#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

using zau3d::rms_between;
using zau3d::Wav;

// A 0.2 s tone ending at 0.3 s, then 3 s to listen to the room.
std::string scene(const std::string& environment) {
    return "duration = 3.3\n" + environment +
           "[[source]]\nname = \"beep\"\n"
           "tone = { frequency = 1000, seconds = 0.2, amplitude = 0.5 }\n"
           "start = 0.1\nposition = [0, 0, 2]\n";
}

double tail_rms(const Wav& wav, double from, double to) {
    double sum = 0.0;
    for (uint32_t c = 0; c < wav.channels; ++c)
        sum += rms_between(wav, c, from, to);
    return sum / wav.channels;
}

TEST_F(ProgramTest, AHangarRingsOnAfterTheSourceEndsAndADryRoomDoesNot) {
    const Wav dry = render(scene(""));
    const std::string dry_room = read_json(file("report.json"))["room"].dump();
    const Wav hangar = render(scene("[environment]\nroom = \"hangar\"\n"));
    EXPECT_EQ(read_json(file("report.json"))["room"], "hangar");
    EXPECT_EQ(dry_room, "null");
    // While the tone plays both are loud; in the second after its end only the hangar is.
    EXPECT_GT(tail_rms(dry, 0.15, 0.25), 0.01);
    EXPECT_LT(tail_rms(dry, 0.35, 1.35), 1e-4);
    EXPECT_GT(tail_rms(hangar, 0.35, 1.35), 100 * std::max(tail_rms(dry, 0.35, 1.35), 1e-6));
    // A ten-second decay is still heard three seconds on.
    EXPECT_GT(tail_rms(hangar, 2.8, 3.3), 1e-3);
}

TEST_F(ProgramTest, ARoomByNumberIsTheRoomByNameAndItsFieldsAreHeard) {
    const Wav by_name = render(scene("[environment]\nroom = \"HANGAR\"\n"));
    const Wav hangar = render(scene("[environment]\nroom = 10\n"));
    EXPECT_EQ(hangar.samples, by_name.samples);
    // The hangar with a one-second decay: the same start of the tail, far less of it later.
    const Wav shortened =
        render(scene("[environment.room]\nenvironment = \"hangar\"\ndecay_time = 1.0\n"));
    EXPECT_EQ(read_json(file("report.json"))["room"], "custom");
    EXPECT_GT(tail_rms(shortened, 0.35, 0.6), 0.1 * tail_rms(hangar, 0.35, 0.6));
    EXPECT_LT(tail_rms(shortened, 2.3, 3.3), 0.01 * tail_rms(hangar, 2.3, 3.3));
}

// Live play sets the room on the playback device's DirectSound as render does on its own.
TEST_F(ProgramTest, PlayReachesTheRoomToo) {
    const std::string path =
        write_file("scene.toml",
                   "duration = 0.5\n[environment]\nroom = \"SewerPipe\"\n[[source]]\n"
                   "tone = { seconds = 0.1 }\nposition = [0, 0, 1]\n");
    const ProgramRun r =
        run({"play", path, "--report", file("report.json").string()}, {"ALSOFT_DRIVERS=null"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_json(file("report.json"))["room"], "sewerpipe");
}

TEST_F(ProgramTest, ABadRoomStopsTheProgramWithTheFileLineAndKey) {
    struct Case {
        const char* environment;
        const char* error;
    };
    for (const Case& c :
         {Case{"[environment]\nroom = \"garage\"\n",
               "bad.toml:3: environment.room: unknown "
               "environment \"garage\""},
          Case{"[environment.room]\nreverb_time = 2\n",
               "bad.toml:3: environment.room.reverb_time: unknown key"},
          Case{"[environment.room]\ndecay_hf_ratio = 3\n",
               "bad.toml:3: environment.room.decay_hf_ratio: must lie between 0.1 and 2"}}) {
        const std::string path = write_file("bad.toml", scene(c.environment));
        const ProgramRun r = run({"render", path, "-o", file("bad.wav").string()});
        EXPECT_EQ(r.status, 1) << c.environment;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(file("bad.wav")));
    }
}

}  // namespace
}  // namespace zau3d_test
