// A start is heard at its own time, not at the render step that holds it: found in the WAV by
// an onset detector and in the report.
#include <cmath>
#include <string>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

using zau3d::Wav;

// Frames at which channel 0 rises from at least `gap` frames of silence.
std::vector<uint64_t> onsets(const Wav& wav, uint64_t gap) {
    std::vector<uint64_t> found;
    uint64_t quiet = gap;
    for (uint64_t f = 0; f < wav.frames(); ++f) {
        if (std::fabs(wav.samples[f * wav.channels]) > 1e-4f) {
            if (quiet >= gap) found.push_back(f);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

struct Starts {
    const char* name;
    uint32_t rate;
    std::vector<double> starts;  // well apart
};

class StartTime : public ProgramTest, public ::testing::WithParamInterface<Starts> {};

TEST_P(StartTime, IsHeardAtItsOwnFrame) {
    const Starts& p = GetParam();
    std::string list;
    for (double s : p.starts)
        list += (list.empty() ? "" : ", ") + std::to_string(s);
    std::vector<ReportedSource> report;
    const Wav wav = render("duration = 0.8\nrate = " + std::to_string(p.rate) +
                               "\n[[source]]\ntone = { wave = \"square\", frequency = 200, "
                               "seconds = 0.03, amplitude = 0.5 }\nposition = [0, 0, 1]\n"
                               "start = [" +
                               list + "]\n",
                           &report);
    const std::vector<uint64_t> heard = onsets(wav, p.rate / 50);
    ASSERT_EQ(heard.size(), p.starts.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        const auto asked = static_cast<uint64_t>(std::llround(p.starts[i] * p.rate));
        // The first frame of a start fades in from zero, so the first sounding one is the next:
        // a step ending a microsecond early would start it a frame before it was asked.
        EXPECT_EQ(heard[i], asked + 1) << p.starts[i] << " s";
    }
    ASSERT_EQ(report.size(), 1u);
    ASSERT_EQ(report[0].starts.size(), p.starts.size());
    for (size_t i = 0; i < p.starts.size(); ++i) {
        EXPECT_NEAR(report[0].starts[i], std::llround(p.starts[i] * p.rate) / double(p.rate), 1e-9)
            << "the frame it was heard at";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, StartTime,
    ::testing::Values(Starts{"cd_rate", 44100, {0.005, 0.123, 0.377}},
                      Starts{"low_rate", 22050, {0.011, 0.249, 0.5}},
                      Starts{"dvd_rate", 48000, {0.001, 0.296, 0.633}},
                      Starts{"between_milliseconds", 44100, {0.0123457, 0.2500113, 0.6000227}}),
    [](const auto& info) { return std::string(info.param.name); });

// The report says when a start was heard: the output frame it began at.
TEST_F(ProgramTest, ReportGivesTheFrameAStartWasHeard) {
    std::vector<ReportedSource> report;
    render("duration = 0.5\n[[source]]\ntone = { seconds = 0.05 }\nstart = [0.1234, 0.2996]\n",
           &report);
    ASSERT_EQ(report.size(), 1u);
    ASSERT_EQ(report[0].starts.size(), 2u);
    EXPECT_NEAR(report[0].starts[0], 5442.0 / 44100, 1e-12);
    EXPECT_NEAR(report[0].starts[1], 13212.0 / 44100, 1e-12);
}

// A path keyframe is reached at its own millisecond too. The source jumps from the left to the
// right at 0.254 s; OpenAL Soft ramps the gains over the next 10 ms period, so the sides cross
// at about 0.259 s (at 0.265 s when keyframes fell on 10 ms steps).
TEST_F(ProgramTest, KeyframeTakesEffectAtItsOwnTime) {
    const Wav wav = render(
        "duration = 0.4\n[[source]]\ntone = { frequency = 1000, seconds = 0.4, amplitude = 0.5 }\n"
        "path = [[0, -3, 0, 1], [0.253, -3, 0, 1], [0.254, 3, 0, 1]]\n");
    ASSERT_EQ(wav.channels, 2u);
    double crossed = -1.0;
    for (double t = 0.2; t < 0.3 && crossed < 0; t += 0.0005) {
        if (zau3d::rms_between(wav, 1, t, t + 0.001) > zau3d::rms_between(wav, 0, t, t + 0.001))
            crossed = t;
    }
    EXPECT_GE(crossed, 0.254);
    EXPECT_LE(crossed, 0.262);
}

}  // namespace
}  // namespace zau3d_test
