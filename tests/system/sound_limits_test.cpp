// What the streaming keeps fed, and how much sound a scene may hold: refused with the file, line
// and key before anything is made, accepted up to the limit, and shared where sources agree.
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/system/program.h"

namespace zau3d_test {
namespace {

// Seconds between the first and the last sample above `floor`, and how many stretches of 2 ms or
// more fall silent between them.
struct Heard {
    double seconds = 0.0;
    int gaps = 0;
};

Heard heard(const zau3d::Wav& wav, double floor = 0.01) {
    const uint64_t frames = wav.frames();
    uint64_t first = frames;
    uint64_t last = 0;
    for (uint64_t f = 0; f < frames; ++f) {
        if (std::fabs(wav.samples[f * wav.channels]) > floor) {
            first = std::min(first, f);
            last = f;
        }
    }
    Heard out;
    if (first == frames) return out;
    out.seconds = static_cast<double>(last - first) / wav.rate;
    const uint64_t window = wav.rate / 500;
    bool silent = false;
    for (uint64_t f = first; f + window < last; f += window) {
        float peak = 0.0f;
        for (uint64_t k = f; k < f + window; ++k)
            peak = std::max(peak, std::fabs(wav.samples[k * wav.channels]));
        if (peak <= floor && !silent) ++out.gaps;
        silent = peak <= floor;
    }
    return out;
}

// 4 s of tone made at 48 kHz: 192000 frames, heard for 192000 / rate seconds.
std::string fast_tone(uint32_t rate) {
    return "duration = 3.0\nrate = 48000\nspeakers = \"mono\"\n[[source]]\n"
           "tone = { seconds = 4.0, frequency = 300 }\nposition = [0, 0, 1]\nrate = " +
           std::to_string(rate) + "\n";
}

TEST_F(ProgramTest, PlaybackRateUpToTheStreamingLimitIsHeardWholeAndAboveItIsRefused) {
    constexpr uint32_t kLimit = 109226;  // 8192 frames per half last 75 ms
    const zau3d::Wav wav = render(fast_tone(kLimit));
    const Heard h = heard(wav);
    EXPECT_NEAR(h.seconds, 192000.0 / kLimit, 0.005);
    EXPECT_EQ(h.gaps, 0);

    const ProgramRun over = run({"render", write_file("over.toml", fast_tone(kLimit + 1)), "-o",
                                 file("over.wav").string()});
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("over.toml:7: source[1].rate: 109227 Hz is more than the streaming "
                            "keeps fed for 16-bit sound: at most 109226 Hz"),
              std::string::npos)
        << over.err;
    EXPECT_FALSE(std::filesystem::exists(file("over.wav")));
}

// Crossings of zero per second between `from` and `to` seconds, halved: the frequency of a tone.
double frequency(const zau3d::Wav& wav, double from, double to) {
    const auto first = static_cast<uint64_t>(from * wav.rate);
    const auto last = static_cast<uint64_t>(to * wav.rate);
    int crossings = 0;
    for (uint64_t f = first + 1; f < last; ++f)
        crossings +=
            (wav.samples[(f - 1) * wav.channels] < 0) != (wav.samples[f * wav.channels] < 0);
    return crossings / (2.0 * (to - from));
}

// `rate` is relative to the sound's own rate, also where the sound is resampled when loaded (a
// 192 kHz file) or made at another rate (tones in a scene beyond 96 kHz): half the own rate is
// half speed and an octave down, the own rate is the sound as it is: not relative to the 48 kHz
// data, which would give double speed and refuse the file's own rate as too fast.
TEST_F(ProgramTest, RateIsRelativeToTheSoundsOwnRate) {
    {
        SF_INFO info{};
        info.samplerate = 192000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(file("t192.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
        std::vector<float> frames(192000);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] =
                0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 192000.0));
        sf_writef_float(out, frames.data(), static_cast<sf_count_t>(frames.size()));
        sf_close(out);
    }
    struct Case {
        const char* name;
        uint32_t scene_rate;
        const char* sound;  // a source's sound and rate keys
        double seconds;
        double hz;
    };
    const std::string tone = "tone = { seconds = 1.0, frequency = 1000 }\n";
    for (const Case& c : {
             Case{"file", 48000, "sound = \"t192.wav\"\n", 1.0, 1000},
             Case{"file_at_half", 48000, "sound = \"t192.wav\"\nrate = 96000\n", 2.0, 500},
             Case{"file_at_its_own", 48000, "sound = \"t192.wav\"\nrate = 192000\n", 1.0, 1000},
             Case{"tone_at_half_96k", 96000,
                  "tone = { seconds = 1.0, frequency = 1000 }\nrate = 48000\n", 2.0, 500},
             Case{"tone_at_half_192k", 192000,
                  "tone = { seconds = 1.0, frequency = 1000 }\nrate = 96000\n", 2.0, 500},
         }) {
        const zau3d::Wav wav =
            render("duration = 2.5\nrate = " + std::to_string(c.scene_rate) +
                   "\nspeakers = \"mono\"\n[[source]]\nposition = [0, 0, 1]\n" + c.sound);
        const Heard h = heard(wav);
        EXPECT_NEAR(h.seconds, c.seconds, 0.01) << c.name;
        EXPECT_EQ(h.gaps, 0) << c.name;
        EXPECT_NEAR(frequency(wav, 0.1, c.seconds - 0.1), c.hz, 2.0) << c.name;
        // The warning tells the loading's threshold from the streaming's limit.
        const nlohmann::json warnings = read_json(file("report.json"))["warnings"];
        if (std::string(c.sound).find("t192") != std::string::npos) {
            ASSERT_EQ(warnings.size(), 1u) << c.name;
            EXPECT_EQ(warnings[0],
                      "source[1].sound: t192.wav is at 192000 Hz: resampled to 48000 Hz when "
                      "loaded, as every file above 96000 Hz is, to leave the streaming (which "
                      "keeps at most 109226 Hz fed for 16-bit sound) room for `rate` and Doppler");
        } else {
            EXPECT_TRUE(warnings.empty()) << c.name << warnings.dump();
        }
    }
    const ProgramRun slow = run({"render",
                                 write_file("slow.toml",
                                            "duration = 0.5\n[[source]]\nsound = \"t192.wav\"\n"
                                            "rate = 200\n"),
                                 "-o", file("slow.wav").string()});
    EXPECT_EQ(slow.status, 1);
    EXPECT_NE(slow.err.find("slow.toml:4: source[1].rate: 200 Hz (50 Hz for the sound resampled at "
                            "48000 Hz from 192000 Hz) is below the 100 Hz DirectSound plays at "
                            "least"),
              std::string::npos)
        << slow.err;
}

// Doppler raises the rate a moving sound is consumed at: a 96 kHz sound coming at 150 units a
// second is consumed at 1.78 times its rate, beyond what the streaming keeps fed, and gaps were
// heard without a word. Each source whose fastest approach could do that is warned of.
TEST_F(ProgramTest, DopplerBeyondTheStreamingIsWarnedOf) {
    struct Case {
        const char* name;
        const char* keys;     // scene keys before the source
        const char* motion;   // the source's
        const char* warning;  // null: none
    };
    for (const Case& c : {
             Case{"approaching_fast", "", "position = [0, 0, 2000]\nvelocity = [0, 0, -150]\n",
                  "source[1]: Doppler may raise its 96000 Hz sound by up to 1.78 times, to "
                  "170496 Hz, more than the streaming keeps fed for 16-bit sound (109226 Hz)"},
             Case{"along_a_path", "", "path = [[0, 0, 0, 2000], [1, 0, 0, 1850]]\n",
                  "by up to 1.78 times"},
             Case{"listener_approaching", "[listener]\nvelocity = [0, 0, 150]\n",
                  "position = [0, 0, 2000]\n", "by up to 1.44 times"},
             Case{"slow", "", "position = [0, 0, 2000]\nvelocity = [0, 0, -20]\n", nullptr},
             Case{"doppler_off", "[environment]\ndoppler = 0\n",
                  "position = [0, 0, 2000]\nvelocity = [0, 0, -150]\n", nullptr},
         }) {
        render(std::string("duration = 0.5\nrate = 96000\nspeakers = \"mono\"\n") + c.keys +
               "[[source]]\ntone = { seconds = 0.4 }\nmin_distance = 1000\n"
               "max_distance = 100000\n" +
               c.motion);
        const nlohmann::json warnings = read_json(file("report.json"))["warnings"];
        if (c.warning == nullptr) {
            EXPECT_TRUE(warnings.empty()) << c.name << ": " << warnings.dump();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.name << ": " << warnings.dump();
        EXPECT_NE(warnings[0].get<std::string>().find(c.warning), std::string::npos)
            << c.name << ": " << warnings[0];
    }
}

// A 96 kHz file coming at 150 units a second would be consumed at 171 kHz: it is loaded at
// 48 kHz instead, and heard whole at its Doppler pitch (it ran 7 % long, with gaps).
TEST_F(ProgramTest, AFileDopplerWouldTakeBeyondTheStreamingIsLoadedAtALowerRate) {
    {
        SF_INFO info{};
        info.samplerate = 96000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(file("t96.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
        std::vector<float> frames(4 * 96000);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] =
                0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 96000.0));
        sf_writef_float(out, frames.data(), static_cast<sf_count_t>(frames.size()));
        sf_close(out);
    }
    const zau3d::Wav wav = render(
        "duration = 3\nrate = 48000\nspeakers = \"mono\"\n[[source]]\nsound = \"t96.wav\"\n"
        "min_distance = 1000\nmax_distance = 100000\nposition = [0, 0, 2000]\n"
        "velocity = [0, 0, -150]\n");
    const double shift = 343.3 / (343.3 - 150.0);
    const Heard h = heard(wav);
    EXPECT_NEAR(h.seconds, 4.0 / shift, 0.01);
    EXPECT_EQ(h.gaps, 0);
    EXPECT_NEAR(frequency(wav, 0.2, 2.0), 1000.0 * shift, 5.0);
    const nlohmann::json warnings = read_json(file("report.json"))["warnings"];
    ASSERT_EQ(warnings.size(), 1u) << warnings.dump();
    EXPECT_EQ(warnings[0],
              "source[1].sound: t96.wav is at 96000 Hz: resampled to 48000 Hz when loaded, since "
              "Doppler would take it beyond what the streaming keeps fed");
}

TEST_F(ProgramTest, SoundsBeyondTheLimitAreRefusedBeforeTheyAreMade) {
    // A file whose header claims 4 GiB of samples, holding none: sparse, so it costs no disk.
    const std::string sparse = file("sparse.wav").string();
    {
        std::string header = "RIFF";
        const uint32_t data = 0xffffffc0u;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                header.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        };
        auto u16 = [&](uint16_t v) {
            header.push_back(static_cast<char>(v & 0xff));
            header.push_back(static_cast<char>(v >> 8));
        };
        u32(data + 36);
        header += "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(44100);
        u32(88200);
        u16(2);
        u16(16);
        header += "data";
        u32(data);
        write_file("sparse.wav", header);
        ASSERT_EQ(truncate(sparse.c_str(), static_cast<off_t>(data) + 44), 0);
    }
    std::string many = "duration = 1.0\nrate = 192000\nprovider = \"hardware\"\n";
    for (int i = 0; i < 20; ++i) {
        many +=
            "[[source]]\ntone = { seconds = 600, frequency = " + std::to_string(200 + i) + " }\n";
    }
    struct Case {
        std::string scene;
        std::string expected;
    };
    for (const Case& c :
         {Case{"duration = 1.0\n[[source]]\nsound = \"sparse.wav\"\n",
               "scene.toml:3: source[1].sound: sparse.wav: 4.0 GiB of samples"},
          // Tones for a 192 kHz scene are made at 48 kHz, 57.6 MB each: the nineteenth passes
          // 1 GiB.
          Case{many,
               "scene.toml:41: source[19].tone: 54.9 MiB of samples (28800000 frames) "
               "would exceed the 35.2 MiB left of the 1.0 GiB"}}) {
        const ProgramRun r =
            run({"render", write_file("scene.toml", c.scene), "-o", file("out.wav").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(file("out.wav")));
    }
}

TEST_F(ProgramTest, ADeviceOrHugeFileIsNoScene) {
    const ProgramRun r = run({"render", "/dev/zero", "-o", file("out.wav").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/dev/zero: larger than 16.0 MiB"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, SourcesPlayingTheSameSoundShareIt) {
    const ProgramRun made = run({"render", write_file("make.toml", "duration = 0.5\n"), "-o",
                                 file("s.wav").string(), "--speakers", "mono"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::filesystem::create_directory(file("sub"));
    render(
        "duration = 0.5\n"
        "[[source]]\nsound = \"s.wav\"\n[[source]]\nsound = \"sub/../s.wav\"\n"
        "[[source]]\ntone = { seconds = 0.25 }\n[[source]]\ntone = { seconds = 0.25 }\n"
        "[[source]]\ntone = { seconds = 0.25, seed = 2 }\n");
    const nlohmann::json report = read_json(file("report.json"));
    EXPECT_EQ(report["distinct_sounds"], 3);
    // The file (0.5 s) and two tones (0.25 s each), 16-bit at 44.1 kHz.
    EXPECT_EQ(report["sound_bytes"], (22050 + 2 * 11025) * 2);
}

}  // namespace
}  // namespace zau3d_test
