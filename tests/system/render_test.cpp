// Small scenes rendered by the program, checked by what must be heard in the WAV it writes.
#include <sndfile.h>

#include <cmath>
#include <string>

#include "tests/case_name.h"
#include "tests/system/program.h"

namespace zau3d_test {
namespace {

using zau3d::rms_between;
using zau3d::Wav;

constexpr double kSilence = 1e-4;  // RMS; 16-bit quantisation noise is about 1e-5

// Length writes speakers, duration and rate into the scene; channels is only the expected count.
// "surround" and "5.1" must both give six.
struct Layout {
    const char* speakers;
    double duration;
    uint32_t rate;
    uint32_t channels;
};

// ProgramTest already brings in testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class Length : public ProgramTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(Length, IsTheScenesDurationInTheLayoutsChannels) {
    const Layout& l = GetParam();
    // The three plain keys must stand before [[source]], because TOML gives every key after a
    // table header to that table. The tone's 0.2 s is shorter than the durations in use, so the
    // file's length has to come from the duration and not from the sound.
    const Wav wav = render("duration = " + std::to_string(l.duration) +
                           "\nrate = " + std::to_string(l.rate) + "\nspeakers = \"" + l.speakers +
                           "\"\n[[source]]\ntone = { seconds = 0.2 }\nposition = [0, 0, 2]\n");
    EXPECT_EQ(wav.rate, l.rate);
    EXPECT_EQ(wav.channels, l.channels);
    // 0.75 s at 22050 Hz is 16537.5 frames: either neighbour will do.
    EXPECT_NEAR(static_cast<double>(wav.frames()), l.duration * l.rate, 1.0);
}

// A gtest name may hold only letters, digits and underscores, so "5.1" can't be used as it is.
// Names must also differ, so two rows with the same speakers would clash.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Length,
    ::testing::Values(Layout{"stereo", 1.0, 44100, 2}, Layout{"mono", 0.75, 22050, 1},
                      Layout{"headphones", 0.5, 48000, 2}, Layout{"quad", 0.5, 44100, 4},
                      Layout{"surround", 0.5, 44100, 6}, Layout{"5.1", 0.5, 44100, 6},
                      Layout{"7.1", 0.5, 44100, 8}),
    [](const auto& info) { return "Speakers" + case_name::words(info.param.speakers); });

// One source beside the listener. Rows that leave out provider get "software" from the member's
// default.
struct Placement {
    const char* name;
    const char* position;
    const char* front;  // the listener's
    uint32_t loud;      // channel that must carry the source
    const char* provider = "software";
};

class Channel : public ProgramTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(Channel, CarriesTheSourceOnItsSide) {
    const Placement& p = GetParam();
    // No speakers key is given, so the default layout must have two channels, which the assertion
    // after it checks.
    const Wav wav = render(
        std::string("duration = 0.8\n[listener]\nfront = ") + p.front +
            "\n[[source]]\ntone = { frequency = 500, seconds = 0.6 }\nposition = " + p.position +
            "\n",
        nullptr, {"--provider", p.provider});
    ASSERT_EQ(wav.channels, 2u);
    // The tone runs from 0 to 0.6 s, so this window stays clear of its onset and its end.
    const double loud = rms_between(wav, p.loud, 0.1, 0.5);
    // The other channel is 1 - loud in unsigned arithmetic, so loud must be 0 or 1; a 2 would wrap
    // round to a huge index.
    const double quiet = rms_between(wav, 1 - p.loud, 0.1, 0.5);
    // The ratio alone would also hold for faint noise beside a channel of zeros, so the louder
    // side must reach a real level first.
    EXPECT_GT(loud, 0.01);
    EXPECT_GT(loud, 2.0 * quiet) << "loud " << loud << ", other " << quiet;
}

// Facing [0, 0, -1] turns the listener half round, so a source at x = -3 is then on the right and
// belongs in channel 1.
INSTANTIATE_TEST_SUITE_P(
    Sides, Channel,
    ::testing::Values(Placement{"left", "[-3, 0, 0]", "[0, 0, 1]", 0},
                      Placement{"right", "[3, 0, 0]", "[0, 0, 1]", 1},
                      Placement{"left_while_facing_back", "[-3, 0, 0]", "[0, 0, -1]", 1},
                      Placement{"right_on_hardware", "[3, 0, 0]", "[0, 0, 1]", 1, "hardware"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, ListenerPathCarriesTheSourceFromLeftToRight) {
    // Path entries are time, x, y, z. The source rests at the origin while the listener goes from
    // x = 3, where the source is on the left, to x = -3, where it is on the right. The windows
    // below reach past 0.2 s and 1.8 s, so the listener must also be in place before the first
    // entry and after the last.
    const Wav wav = render(
        "duration = 2.0\n[listener]\npath = [[0.2, 3, 0, 0], [1.8, -3, 0, 0]]\n"
        "[[source]]\ntone = { frequency = 500, seconds = 2.0 }\nposition = [0, 0, 0]\n");
    ASSERT_EQ(wav.channels, 2u);
    EXPECT_GT(rms_between(wav, 0, 0.0, 0.3), 2.0 * rms_between(wav, 1, 0.0, 0.3));
    EXPECT_GT(rms_between(wav, 1, 1.7, 2.0), 2.0 * rms_between(wav, 0, 1.7, 2.0));
}

TEST_F(ProgramTest, OneShotEndsInSilenceWithOneCallback) {
    std::vector<ReportedSource> report;
    const Wav wav = render(
        "duration = 1.5\n[[source]]\nname = \"shot\"\ntone = { seconds = 0.3 }\n"
        "start = 0.2\nposition = [0, 0, 1]\n",
        &report);
    // The tone sounds from 0.2 to 0.5 s. The silent windows stop 20 ms before it and begin 100 ms
    // after it, so a soft edge does not count as sound.
    for (uint32_t c = 0; c < wav.channels; ++c) {
        EXPECT_LT(rms_between(wav, c, 0.0, 0.18), kSilence) << "before the start";
        EXPECT_GT(rms_between(wav, c, 0.25, 0.45), 0.01) << "while it plays";
        EXPECT_LT(rms_between(wav, c, 0.6, 1.5), kSilence) << "after its end";
    }
    // Both sizes are asserted, not just expected, because the lines after them index the vectors.
    ASSERT_EQ(report.size(), 1u);
    ASSERT_EQ(report[0].ends.size(), 1u);
    // Heard to its end at 0.5 s; the callback comes on the next 50 ms service tick or so.
    EXPECT_GE(report[0].ends[0], 0.45);
    EXPECT_LE(report[0].ends[0], 0.7);
}

// Bursts: stretches of 10 ms windows above a threshold, in the left channel.
std::vector<std::pair<double, double>> bursts(const Wav& wav) {
    std::vector<std::pair<double, double>> out;
    bool on = false;
    // Only whole windows are measured, so a remainder shorter than 10 ms at the end of the file is
    // left out.
    for (double t = 0.0; t + 0.01 <= wav.frames() / static_cast<double>(wav.rate); t += 0.01) {
        const bool loud = rms_between(wav, 0, t, t + 0.01) > 0.01;
        // The first loud window after a quiet one opens a burst, and each loud window moves its
        // end. Loud windows at 0.10 and 0.11 give the single pair (0.10, 0.12), and a burst still
        // sounding at the end of the file needs no closing step. One quiet window is enough to
        // split a burst, so the windows must be longer than the tone's period; at 600 Hz, 10 ms
        // holds six.
        if (loud && !on) out.emplace_back(t, t);
        if (loud) out.back().second = t + 0.01;
        on = loud;
    }
    return out;
}

struct LoopCase {
    const char* name;
    int loops;
    int subtype;  // of the WAV file the source plays
    int channels;
};

class Loops : public ProgramTest, public ::testing::WithParamInterface<LoopCase> {};

// The sound file is 0.1 s of tone and 0.15 s of silence, so every pass is one burst.
TEST_P(Loops, RepeatTheSoundThatManyTimesThenOneCallback) {
    const LoopCase& c = GetParam();
    // For writing, libsndfile takes the rate, channels and format from this struct, so they must
    // be filled in before sf_open; the rest starts as zero.
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = c.channels;
    info.format = SF_FORMAT_WAV | c.subtype;
    // The scene below names this file by its bare name, so it has to lie in the scratch folder.
    const std::string beep = file("beep.wav").string();
    SNDFILE* out = sf_open(beep.c_str(), SFM_WRITE, &info);
    // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    std::vector<float> frames;
    // At 22050 Hz, 2205 frames are 0.1 s of tone, and 5512 frames are 0.25 s to within half a
    // frame.
    for (int i = 0; i < 5512; ++i) {
        const float v = i < 2205 ? 0.5f * std::sin(2.0f * 3.14159265f * 600.0f * i / 22050) : 0;
        // Samples are interleaved, and each channel gets the same value, so the left channel that
        // bursts() reads has the same timing in mono and stereo.
        for (int ch = 0; ch < c.channels; ++ch)
            frames.push_back(v);
    }
    // The count is in frames, not samples: for two channels, 5512 frames take 11024 floats from
    // the vector.
    sf_writef_float(out, frames.data(), 5512);
    // The file must be closed before the render, so that its data and header are complete when
    // another process opens it.
    sf_close(out);

    std::vector<ReportedSource> report;
    // The start, 0.25 s for each pass, then a 0.6 s tail: four loops give 1.7 s. The tail has room
    // for the end callback and for a whole extra pass, which would show up as one burst too many.
    const double duration = 0.1 + 0.25 * c.loops + 0.6;
    const Wav wav = render("duration = " + std::to_string(duration) +
                               "\n[[source]]\nsound = \"beep.wav\"\nstart = 0.1\nloops = " +
                               std::to_string(c.loops) + "\nposition = [0, 0, 1]\n",
                           &report);
    const auto found = bursts(wav);
    ASSERT_EQ(found.size(), static_cast<size_t>(c.loops));
    for (size_t i = 0; i < found.size(); ++i) {
        // Pass i starts 0.25 s after the one before, so the fourth is due at 0.85 s. The tolerance
        // of 0.03 s is three of the windows in bursts().
        const double expected = 0.1 + 0.25 * i;
        EXPECT_NEAR(found[i].first, expected, 0.03) << "burst " << i;
        EXPECT_NEAR(found[i].second - found[i].first, 0.1, 0.03) << "burst " << i;
    }
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].ends.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Counts, Loops,
                         ::testing::Values(LoopCase{"once_16bit", 1, SF_FORMAT_PCM_16, 1},
                                           LoopCase{"twice_8bit", 2, SF_FORMAT_PCM_U8, 1},
                                           LoopCase{"four_times_stereo_float", 4, SF_FORMAT_FLOAT,
                                                    2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, EndCallbackComesOncePerEnd) {
    std::vector<ReportedSource> report;
    // Three kinds of end at once: a source started three times, one looped a fixed number of
    // times, and one with loops = 0, which goes on until the render stops. The report is read by
    // index, so it must keep the scene's order.
    render(
        "duration = 2.0\n"
        "[[source]]\nname = \"thrice\"\ntone = { seconds = 0.2 }\nstart = [0.1, 0.7, 1.3]\n"
        "position = [0, 0, 1]\n"
        "[[source]]\nname = \"looped\"\ntone = { seconds = 0.15 }\nloops = 3\n"
        "position = [1, 0, 1]\n"
        "[[source]]\nname = \"forever\"\ntone = { seconds = 0.2 }\nloops = 0\n"
        "position = [-1, 0, 1]\n",
        &report);
    ASSERT_EQ(report.size(), 3u);
    // Starts are compared exactly, so the report must return the scene's own numbers unrounded;
    // the ends depend on when they are noticed and get a range.
    EXPECT_EQ(report[0].starts, (std::vector<double>{0.1, 0.7, 1.3}));
    ASSERT_EQ(report[0].ends.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The 0.2 s tone started at 0.1 s must end between 0.25 and 0.55 s, which is before the
        // next start at 0.7 s, so an end can't be taken for its neighbour's.
        EXPECT_GT(report[0].ends[i], report[0].starts[i] + 0.15) << i;
        EXPECT_LT(report[0].ends[i], report[0].starts[i] + 0.45) << i;
    }
    ASSERT_EQ(report[1].ends.size(), 1u);
    // Three passes of 0.15 s end at 0.45 s. A callback for each pass would already have failed the
    // size check.
    EXPECT_NEAR(report[1].ends[0], 0.45, 0.15);
    EXPECT_TRUE(report[2].ends.empty());
}

// Frequency of the two channels' sum by its rising zero crossings.
double frequency_between(const Wav& wav, double from, double to) {
    // Times are cut down to whole frames. The samples are read without a bounds check, so the end
    // must not lie beyond the file.
    const auto begin = static_cast<uint64_t>(from * wav.rate);
    const auto end = static_cast<uint64_t>(to * wav.rate);
    // Summing the channels keeps the tone in view while the source crosses from one side to the
    // other.
    auto mixed = [&](uint64_t f) {
        double sum = 0.0;
        for (uint32_t c = 0; c < wav.channels; ++c)
            sum += wav.samples[f * wav.channels + c];
        return sum;
    };
    uint64_t first = 0, last = 0, crossings = 0;
    for (uint64_t f = begin; f + 1 < end; ++f) {
        // Zero counts as below, so a sample of exactly zero between a negative and a positive one
        // gives one crossing, not two.
        if (mixed(f) <= 0.0 && mixed(f + 1) > 0.0) {
            if (crossings++ == 0) first = f;
            last = f;
        }
    }
    // n crossings enclose n - 1 periods: five crossings from frame 100 to frame 500 at 44100 Hz
    // give 4 x 44100 / 400 = 441 Hz. Fewer than two enclose none, and returning 0 avoids dividing
    // by zero.
    return crossings < 2 ? 0.0 : (crossings - 1) * wav.rate / static_cast<double>(last - first);
}

// At factor 1 the expected pitches come to about 484.7 Hz approaching and 340.5 Hz receding; at
// factor 0 both stay at 400.
struct DopplerCase {
    const char* name;
    double factor;
    double approaching;  // Hz heard from a 400 Hz source at 60 units per second
    double receding;
};

class Doppler : public ProgramTest, public ::testing::WithParamInterface<DopplerCase> {};

TEST_P(Doppler, ShiftsThePitchOfAPassingSource) {
    const DopplerCase& c = GetParam();
    const Wav wav = render("duration = 2.0\n[environment]\ndoppler = " + std::to_string(c.factor) +
                           "\n[[source]]\ntone = { frequency = 400, seconds = 2.0 }\n"
                           "position = [-60, 0, 2]\nvelocity = [60, 0, 0]\n"
                           "min_distance = 5\nmax_distance = 500\n");
    // The source passes the listener at 1 s, 2 units away. In these windows it is 24 to 48 units
    // off to one side, so nearly all of its speed is along the line to the listener and the plain
    // Doppler formula fits within 2%.
    EXPECT_NEAR(frequency_between(wav, 0.2, 0.6), c.approaching, c.approaching * 0.02);
    EXPECT_NEAR(frequency_between(wav, 1.4, 1.8), c.receding, c.receding * 0.02);
}

// 343.3 units per second is the speed of sound at a distance factor of 1.
INSTANTIATE_TEST_SUITE_P(Factors, Doppler,
                         ::testing::Values(DopplerCase{"none", 0.0, 400.0, 400.0},
                                           DopplerCase{"real", 1.0, 400 * 343.3 / (343.3 - 60),
                                                       400 * 343.3 / (343.3 + 60)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sine's steepest step is its peak x 2 pi f / rate; a dropped or repeated block, a late refill
// or a jump in gain while the source moves makes a far larger one.
TEST_F(ProgramTest, MovingLoopedToneHasNoClicks) {
    // 200 Hz for 1.0 s is a whole number of cycles, so the end of one pass meets the start of the
    // next without a step of its own.
    const Wav wav = render(
        "duration = 3.5\n[[source]]\ntone = { frequency = 200, seconds = 1.0, amplitude = 0.8 }\n"
        "loops = 3\nstart = 0.2\npath = [[0, -3, 0, 1], [1, 0, 0, 3], [2, 3, 0, 1], [3.5, 0, 0, "
        "-3]]\n");
    // The sound lasts from 0.2 to 3.2 s; 50 ms is left out at both ends because starting and
    // stopping may make steps.
    const auto begin = static_cast<uint64_t>(0.25 * wav.rate);
    const auto end = static_cast<uint64_t>(3.15 * wav.rate);
    // The loop reads frame f + 1, up to and including end, so the file must hold more than end
    // frames.
    ASSERT_GT(wav.frames(), end);
    for (uint32_t c = 0; c < wav.channels; ++c) {
        double peak = 0.0, step = 0.0;
        uint64_t at = 0;
        for (uint64_t f = begin; f < end; ++f) {
            const float x = wav.samples[f * wav.channels + c];
            const float next = wav.samples[(f + 1) * wav.channels + c];
            peak = std::max(peak, static_cast<double>(std::fabs(x)));
            if (std::fabs(next - x) > step) {
                step = std::fabs(next - x);
                at = f;
            }
        }
        EXPECT_GT(peak, 0.05) << "channel " << c;
        // With a peak of 0.4 at 44100 Hz, the steepest sine step is about 0.0114 and the limit
        // about 0.0171. The time of the largest step goes into the message to help find the click.
        EXPECT_LT(step, 1.5 * peak * 2 * 3.14159265 * 200 / wav.rate)
            << "channel " << c << " at " << static_cast<double>(at) / wav.rate << " s";
    }
}

TEST_F(ProgramTest, SameSceneGivesTheSameBytes) {
    const std::string scene =
        "duration = 0.6\n[[source]]\ntone = { wave = \"noise\", seconds = 0.3, seed = 9 }\n"
        "path = [[0, -4, 0, 2], [0.6, 4, 0, 2]]\n";
    const Wav first = render(scene);
    const Wav second = render(scene);
    EXPECT_EQ(first.samples, second.samples);
    // Two silent or empty renders would be equal as well, so the noise must really be there.
    EXPECT_GT(rms_between(first, 0, 0.05, 0.3), 0.001);
}

}  // namespace
}  // namespace zau3d_test
