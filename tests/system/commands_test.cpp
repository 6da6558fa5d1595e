// The demo, the provider listing and the help of every command.
#include <string>
#include <vector>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

TEST_F(ProgramTest, DemoWritesTheWavAndBothPictures) {
    // Only the WAV is named; demo.png and demo.svg are expected beside it under the same stem.
    const ProgramRun r =
        run({"demo", "-o", file("demo.wav").string(), "--report", file("report.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    zau3d::Wav wav;
    std::string error;
    ASSERT_TRUE(zau3d::read_wav(file("demo.wav").string(), &wav, &error)) << error;
    EXPECT_EQ(wav.channels, 2u);
    // Twenty seconds at 44100 Hz, 882000 frames. A frame holds one sample for each channel, so the
    // two channels do not double the number.
    EXPECT_EQ(wav.frames(), 20u * 44100u);
    // Low enough for a quiet mix, but a silent left channel fails.
    EXPECT_GT(zau3d::rms_between(wav, 0, 0.0, 20.0), 0.005);
    // The size limits rule out an empty picture file; what the pictures show is not looked at.
    EXPECT_GT(std::filesystem::file_size(file("demo.png")), 10000u);
    EXPECT_GT(std::filesystem::file_size(file("demo.svg")), 10000u);

    // The one-shot bell is started four times and ends four times; the endless loops never end.
    const std::vector<ReportedSource> report = read_report(file("report.json"));
    ASSERT_EQ(report.size(), 6u);
    for (const ReportedSource& s : report) {
        // rfind with position 0 can match at the start alone, so this asks whether the name begins
        // with "bell".
        if (s.name.rfind("bell", 0) == 0) {
            EXPECT_EQ(s.starts.size(), 4u);
            EXPECT_EQ(s.ends.size(), 4u);
        }
        if (s.name.rfind("hum", 0) == 0) {
            EXPECT_TRUE(s.ends.empty());
        }
    }
}

TEST_F(ProgramTest, ProvidersListsBothWithTheirAttributes) {
    const ProgramRun r = run({"providers"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* text :
         {"DirectSound3D Software Emulation", "DirectSound3D Hardware Support", "Version:", "0x102",
          "Maximum supported samples:", "Mute at maximum:", "preference Mute at maximum"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
}

// The module fixes a provider's voices when it is activated, from what the device offers: the
// listing activates each to say what a render gets.
TEST_F(ProgramTest, ProvidersListTheVoicesARenderGets) {
    // The software and hardware texts must stand directly after the label in their provider's part
    // of the listing.
    struct Case {
        std::vector<std::string> args;
        const char* software;
        const char* hardware;
    };
    // Hardware follows --hw-voices: 96 by default, 12 when asked for 12, and no activation at all
    // with 0. Software stays at 16 throughout, and the command still succeeds when hardware cannot
    // be activated.
    for (const Case& c : {
             Case{{"providers"},
                  "16 when activated\n",
                  "96 when activated on this device (--hw-voices 96; at most 96)\n"},
             Case{{"providers", "--hw-voices", "12"},
                  "16 when activated\n",
                  "12 when activated on this device (--hw-voices 12; at most 96)\n"},
             Case{{"providers", "--hw-voices", "0"},
                  "16 when activated\n",
                  "none: DirectSound3D Hardware Support would not activate"},
         }) {
        const ProgramRun r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The line break in the search text picks out the heading. In the case with 0 voices the
        // provider's name also stands inside the "none:" message, where other words follow it.
        const size_t hardware = r.out.find("DirectSound3D Hardware Support\n");
        ASSERT_NE(hardware, std::string::npos) << r.out;
        // The first label in the output belongs to software only if it comes before the hardware
        // heading, which the next assertion makes sure of.
        const size_t software = r.out.find("Maximum supported samples:");
        ASSERT_LT(software, hardware) << r.out;
        // The label is 26 characters long. Past it, the first character that is not a space must
        // be where the expected text starts. With the label at 100 and four spaces after it, both
        // sides give 130; a value of "116 when activated" would be found one place too late and
        // fail.
        EXPECT_EQ(r.out.find(c.software, software), r.out.find_first_not_of(' ', software + 26))
            << r.out;
        // Searching from the hardware heading skips the software label.
        const size_t second = r.out.find("Maximum supported samples:", hardware);
        EXPECT_EQ(r.out.find(c.hardware, second), r.out.find_first_not_of(' ', second + 26))
            << r.out;
    }
}

TEST_F(ProgramTest, EveryCommandHasHelp) {
    for (const char* command : {"demo", "render", "play", "providers"}) {
        const ProgramRun r = run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find("Usage"), std::string::npos) << command << "\n" << r.out;
    }
    const ProgramRun top = run({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const char* command : {"demo", "render", "play", "providers"}) {
        EXPECT_NE(top.out.find(command), std::string::npos) << command;
    }
}

TEST_F(ProgramTest, ExampleScenesRender) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZAU3D_SCENES_DIR)) {
        // Other files may lie in the folder; they are neither rendered nor counted.
        if (entry.path().extension() != ".toml") continue;
        ++count;
        // Named after the scene, so that each one has its own output file.
        const std::string wav = file(entry.path().stem().string() + ".wav").string();
        const ProgramRun r = run({"render", entry.path().string(), "-o", wav});
        EXPECT_EQ(r.status, 0) << entry.path() << "\n" << r.err;
        zau3d::Wav out;
        std::string error;
        ASSERT_TRUE(zau3d::read_wav(wav, &out, &error)) << error;
        // The range is clipped to the file, so 60.0 takes in the whole of any scene up to a minute
        // long.
        EXPECT_GT(zau3d::rms_between(out, 0, 0.0, 60.0), 0.001) << entry.path();
    }
    // With an empty folder the loop would check nothing and the test would pass, hence the count.
    EXPECT_GT(count, 0u) << "no scenes in " << ZAU3D_SCENES_DIR;
}

// OpenAL Soft takes its list of playback back-ends from ALSOFT_DRIVERS: "null" is a device that
// plays to nowhere, and a name it does not know leaves it with no device at all.
TEST_F(ProgramTest, PlaysInRealTimeOnAPlaybackDevice) {
    // The 0.2 s tone starts at 0.1 and 0.5, so it should end near 0.3 and 0.7, both inside the one
    // second played.
    const std::string scene =
        write_file("scene.toml",
                   "duration = 1.0\n[[source]]\nname = \"twice\"\ntone = { seconds = 0.2 }\n"
                   "start = [0.1, 0.5]\npath = [[0, -2, 0, 1], [1, 2, 0, 1]]\n");
    const ProgramRun r =
        run({"play", scene, "--report", file("report.json").string()}, {"ALSOFT_DRIVERS=null"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<ReportedSource> report = read_report(file("report.json"));
    ASSERT_EQ(report.size(), 1u);
    // The starts must come back exactly as the scene gives them. The ends are only checked to lie
    // after their starts, since their exact times depend on real-time playback.
    EXPECT_EQ(report[0].starts, (std::vector<double>{0.1, 0.5}));
    ASSERT_EQ(report[0].ends.size(), 2u);
    EXPECT_GT(report[0].ends[0], 0.1);
    EXPECT_GT(report[0].ends[1], 0.5);
    // No file was written: the report names none.
    const nlohmann::json root = read_json(file("report.json"));
    // The key must be there with a null value. Asserting this first also matters because
    // operator[] on a const json object must not be given a missing key.
    ASSERT_TRUE(root.contains("output")) << root.dump();
    EXPECT_TRUE(root["output"].is_null()) << root.dump();
    EXPECT_TRUE(root["format"].is_null()) << root.dump();
    // No --speakers was given, so this is the default layout.
    EXPECT_EQ(root["speakers"], "stereo");
}

TEST_F(ProgramTest, PlayWithoutASoundDeviceSaysSo) {
    const std::string scene =
        write_file("scene.toml", "duration = 0.3\n[[source]]\ntone = { seconds = 0.1 }\n");
    // Playing a scene and playing the demo are separate commands, and both must report the missing
    // device. The demo brings its own scene, so the file is used by the first alone.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"play", scene}, {"demo", "--play"}}) {
        const ProgramRun r = run(command, {"ALSOFT_DRIVERS=no-such-driver"});
        EXPECT_EQ(r.status, 1) << command[0];
        EXPECT_NE(r.err.find("zau3d: no sound device to play on"), std::string::npos) << r.err;
    }
}

TEST_F(ProgramTest, NoCommandIsAnError) {
    const ProgramRun r = run({});
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.err.empty());
}

}  // namespace
}  // namespace zau3d_test
