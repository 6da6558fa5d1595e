// The program's render path (host, module, software DirectSound, OpenAL Soft, the program's
// 16-bit WAV file) against OpenAL Soft alone (loopback, one looping static buffer per source, its
// own distance model and Doppler) writing its frames through the same file writer, on the same
// scene: looping mono 22.05 kHz tones circling the listener, positions and velocities sent every 10
// ms. CPU time of the process, paired runs alternating in this one run, each side's setup and
// teardown measured on its own and taken off; and instructions, counted by callgrind in the render
// alone for a short scene and a longer one, the difference being what the extra seconds cost (load
// moves no count). Prints two ratio lines per resampler and source count.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/circling_scene.h"
#include "bench/common/direct_openal.h"
#include "bench/zau3d/circling_input.h"
#include "tools/zau3d/output/output_file.h"
#include "tools/zau3d/render/render_scene.h"
#include "tools/zau3d/scene/motion_paths.h"

namespace {

constexpr uint32_t kOutRate = 44100;
constexpr uint32_t kStepMs = 10;
constexpr uint32_t kStepFrames = kOutRate * kStepMs / 1000;
// A scene this short is all setup and teardown.
constexpr double kSetupSeconds = 0.01;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

using bench::Input;
using bench::make_input;

bool run_chain(const Input& in, const std::string& resampler, const std::string& path) {
    zau3d::OutputFile output;
    zau3d::RenderOptions options;
    options.module_path = ZAU_MODULE_PATH;
    options.frames = &zau3d::OutputFile::take_frames;
    options.frames_user = &output;
    options.progress = false;
    options.resampler = resampler;
    options.hw3d_buffers = std::max<uint32_t>(96, static_cast<uint32_t>(in.sounds.size()));
    zau3d::RenderReport report;
    std::string error;
    if (!output.create(path, zau3d::OutputFormat{}, &error) ||
        !zau3d::render_scene(in.scene, in.sounds, options, &report, &error) ||
        !output.commit(&error)) {
        std::fprintf(stderr, "whole chain: %s\n", error.c_str());
        return false;
    }
    return true;
}

// `release`, when given, is `in.sounds` itself: each sound is let go once OpenAL holds its copy, as
// a program that uses OpenAL alone would.
bool run_direct(const Input& in, const std::string& resampler, const std::string& path,
                std::vector<zau3d::PcmSound>* release = nullptr) {
    // The program's own file writer, as the chain's frames reach it.
    std::string error;
    zau3d::OutputFile output;
    if (!output.create(path, zau3d::OutputFormat{}, &error)) {
        std::fprintf(stderr, "OpenAL Soft alone: %s\n", error.c_str());
        return false;
    }
    bench::DirectOpenAL al(kOutRate);
    const ALint index = bench::DirectOpenAL::resampler_index(resampler);

    const auto sources = static_cast<ALsizei>(in.sounds.size());
    std::vector<ALuint> buffers(in.sounds.size());
    std::vector<ALuint> ids(in.sounds.size());
    alGenBuffers(sources, buffers.data());
    alGenSources(sources, ids.data());
    for (size_t i = 0; i < in.sounds.size(); ++i) {
        const zau3d::PcmSound& sound = in.sounds[i];
        const zau3d::SourceSpec& spec = in.scene.sources[i];
        alBufferData(buffers[i], AL_FORMAT_MONO16, sound.bytes.data(),
                     static_cast<ALsizei>(sound.bytes.size()), static_cast<ALsizei>(sound.rate));
        if (release) std::vector<uint8_t>().swap((*release)[i].bytes);
        alSourcei(ids[i], AL_BUFFER, static_cast<ALint>(buffers[i]));
        alSourcei(ids[i], AL_LOOPING, AL_TRUE);
        alSourcei(ids[i], AL_SOURCE_RESAMPLER_SOFT, index);
        alSourcef(ids[i], AL_REFERENCE_DISTANCE, static_cast<float>(spec.min_distance));
        alSourcef(ids[i], AL_MAX_DISTANCE, static_cast<float>(spec.max_distance));
    }
    alSourcePlayv(sources, ids.data());
    std::vector<float> mix(size_t{kStepFrames} * 2);

    const auto steps = static_cast<uint32_t>(in.scene.duration * 1000.0 / kStepMs + 0.5);
    for (uint32_t n = 0; n < steps; ++n) {
        const double now = n * kStepMs / 1000.0;
        al.defer();
        for (size_t i = 0; i < in.sounds.size(); ++i) {
            const zau3d::MotionState m = zau3d::motion_at(in.scene.sources[i].motion, now);
            // Left-handed, +z ahead to OpenAL's right-handed, -z ahead.
            alSource3f(ids[i], AL_POSITION, static_cast<float>(m.position[0]),
                       static_cast<float>(m.position[1]), static_cast<float>(-m.position[2]));
            alSource3f(ids[i], AL_VELOCITY, static_cast<float>(m.velocity[0]),
                       static_cast<float>(m.velocity[1]), static_cast<float>(-m.velocity[2]));
        }
        al.process();
        al.render(al.device(), mix.data(), kStepFrames);
        zau3d::OutputFile::take_frames(&output, mix.data(), kStepFrames, 2, kOutRate);
    }

    alDeleteSources(sources, ids.data());
    alDeleteBuffers(sources, buffers.data());
    if (!output.commit(&error)) {
        std::fprintf(stderr, "OpenAL Soft alone: %s\n", error.c_str());
        return false;
    }
    return true;
}

enum class Side { Chain, Direct };

// CPU seconds of one render, setup and teardown included; negative on failure.
double timed(Side side, const Input& in, const std::string& resampler, const std::string& path,
             bool keep = false) {
    const double start = cpu_seconds();
    const bool ok =
        side == Side::Chain ? run_chain(in, resampler, path) : run_direct(in, resampler, path);
    const double spent = cpu_seconds() - start;
    std::error_code ec;
    if (!keep) std::filesystem::remove(path, ec);
    return ok ? spent : -1.0;
}

std::string self_path() {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    return ec ? std::string() : self;
}

// This process's peak resident memory so far, in KiB.
long own_peak_kib() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib;
}

// Peak resident memory of a fresh process that renders the scene once, in KiB.
long peak_kib(Side side, int sources) {
    const std::string self = self_path();
    if (self.empty()) return -1;
    const std::string command = "'" + self + "' --peak-memory " +
                                (side == Side::Chain ? "chain" : "direct") + " --sources " +
                                std::to_string(sources);
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    long kib = -1;
    if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
    return pclose(p) == 0 ? kib : -1;
}

// One render of one side started under callgrind, counting only inside `timed` (the render with
// its own setup and teardown, not the scene's making).
struct Counted {
    std::FILE* pipe = nullptr;
};

Counted start_counted(const std::string& side, int sources, const std::string& resampler,
                      double seconds) {
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", seconds);
    const std::string command =
        "valgrind --tool=callgrind --callgrind-out-file=/dev/null "
        "--toggle-collect='*timed(*' '" +
        self_path() + "' --discard --side " + side + " --sources " + std::to_string(sources) +
        " --resampler '" + resampler + "' --seconds " + length + " 2>&1";
    return Counted{popen(command.c_str(), "r")};
}

// The instructions callgrind collected, -1 when it did not run or the render failed.
double finish_counted(Counted c) {
    if (!c.pipe) return -1.0;
    char line[512];
    double count = -1.0;
    while (std::fgets(line, sizeof line, c.pipe)) {
        const char* at = std::strstr(line, "Collected : ");
        if (at) count = std::atof(at + std::strlen("Collected : "));
    }
    return pclose(c.pipe) == 0 ? count : -1.0;
}

bool have_valgrind() {
    return std::system("valgrind --version >/dev/null 2>&1") == 0;
}

std::string temp_wav(const char* side) {
    return (std::filesystem::temp_directory_path() /
            ("zau3d-whole-chain-" + std::to_string(getpid()) + "-" + side + ".wav"))
        .string();
}

}  // namespace

int main(int argc, char** argv) {
    // --seconds S and --pairs N change the measurement; --side chain|direct with --sources N and
    // --resampler NAME renders one side once, for a profiler, and leaves its file (--discard: not).
    // --count-seconds S: the longer scene of the instruction count (the shorter is a quarter of it;
    // 0 counts none).
    double seconds = 60.0;
    double count_seconds = 4.0;
    bool discard = false;
    int pairs = 11;
    std::string side;
    std::string peak_side;
    int only_sources = 96;
    std::string only_resampler = "Linear";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--discard") discard = true;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--count-seconds") count_seconds = std::atof(argv[i + 1]);
        if (arg == "--seconds") seconds = std::atof(argv[i + 1]);
        if (arg == "--pairs") pairs = std::max(1, std::atoi(argv[i + 1]));
        if (arg == "--side") side = argv[i + 1];
        if (arg == "--peak-memory") peak_side = argv[i + 1];
        if (arg == "--sources") only_sources = std::atoi(argv[i + 1]);
        if (arg == "--resampler") only_resampler = argv[i + 1];
    }
    const std::string chain_wav = temp_wav("chain");
    const std::string direct_wav = temp_wav("direct");
    if (!peak_side.empty()) {
        Input in = make_input(only_sources, 2.0);
        const bool ok = peak_side == "chain"
                            ? run_chain(in, only_resampler, chain_wav)
                            : run_direct(in, only_resampler, direct_wav, &in.sounds);
        std::error_code ec;
        std::filesystem::remove(peak_side == "chain" ? chain_wav : direct_wav, ec);
        if (!ok) return 1;
        std::printf("%ld\n", own_peak_kib());
        return 0;
    }
    if (!side.empty()) {
        if (side != "chain" && side != "direct") {
            std::fprintf(stderr, "--side is chain or direct\n");
            return 2;
        }
        const Input in = make_input(only_sources, seconds);
        const Side s = side == "chain" ? Side::Chain : Side::Direct;
        const std::string& wav = s == Side::Chain ? chain_wav : direct_wav;
        const double t = timed(s, in, only_resampler, wav, !discard);
        if (t < 0) return 1;
        if (discard) return 0;
        std::printf("%s, %s, %d sources, %.1f s: %.3f s CPU (output left in %s)\n", side.c_str(),
                    only_resampler.c_str(), only_sources, seconds, t, wav.c_str());
        return 0;
    }

    int status = 0;
    const std::vector<std::pair<const char*, int>> lines = {
        {"Linear", 16}, {"Linear", 96}, {"11th order Sinc", 16}, {"11th order Sinc", 96}};
    // Every count runs at once, each a process of its own (load changes no count), all done before
    // the timing starts so as not to load it. Per line: chain long, chain short, direct long,
    // direct short.
    const bool counting = count_seconds > 0.0 && have_valgrind();
    if (count_seconds > 0.0 && !counting) {
        std::printf("  (no valgrind: instructions not counted)\n");
    }
    std::vector<Counted> counts;
    for (const auto& [resampler, sources] : lines) {
        if (!counting) break;
        for (const char* s : {"chain", "direct"}) {
            counts.push_back(start_counted(s, sources, resampler, count_seconds));
            counts.push_back(start_counted(s, sources, resampler, count_seconds / 4.0));
        }
    }
    std::vector<double> counted;
    for (Counted& c : counts)
        counted.push_back(finish_counted(c));
    const auto print_count = [&](size_t l) {
        if (!counting) return;
        double n[4];
        for (int k = 0; k < 4; ++k)
            n[k] = counted[l * 4 + k];
        if (n[0] < 0 || n[1] < 0 || n[2] < 0 || n[3] < 0) {
            std::fprintf(stderr, "instruction count of %s, %d sources failed\n", lines[l].first,
                         lines[l].second);
            status = 1;
            return;
        }
        const double chain = n[0] - n[1];
        const double direct = n[2] - n[3];
        std::printf("whole chain / OpenAL Soft, instructions, %s, %d sources: %.3f\n",
                    lines[l].first, lines[l].second, chain / direct);
        std::printf(
            "  (callgrind, render only, %.2f s scene less a %.2f s one: chain %.1f M, OpenAL Soft "
            "alone %.1f M per second of sound)\n",
            count_seconds, count_seconds / 4.0, chain / (count_seconds * 0.75) * 1e-6,
            direct / (count_seconds * 0.75) * 1e-6);
    };
    for (size_t l = 0; l < lines.size(); ++l) {
        const auto& [resampler, sources] = lines[l];
        {
            const Input setup = make_input(sources, kSetupSeconds);
            const Input in = make_input(sources, seconds);
            std::vector<double> chain_setup, direct_setup, chain, direct, ratios;
            for (int r = 0; r < 3; ++r) {
                chain_setup.push_back(timed(Side::Chain, setup, resampler, chain_wav));
                direct_setup.push_back(timed(Side::Direct, setup, resampler, direct_wav));
            }
            const double cs = median(chain_setup);
            const double ds = median(direct_setup);
            bool ok = cs >= 0 && ds >= 0;
            for (int r = 0; ok && r < pairs; ++r) {
                const double c = timed(Side::Chain, in, resampler, chain_wav);
                const double d = timed(Side::Direct, in, resampler, direct_wav);
                ok = c >= 0 && d >= 0;
                chain.push_back(c - cs);
                direct.push_back(d - ds);
                ratios.push_back((c - cs) / (d - ds));
            }
            if (!ok) {
                status = 1;
                print_count(l);
                continue;
            }
            std::printf("whole chain / OpenAL Soft, %s, %d sources: %.3f\n", resampler, sources,
                        median(ratios));
            std::printf(
                "  (median of %d paired runs of %.0f s, CPU time without setup: chain %.3f s, "
                "OpenAL Soft alone %.3f s; ratios %.3f to %.3f; setup and teardown apart: chain "
                "%.1f ms, OpenAL Soft alone %.1f ms)\n",
                pairs, seconds, median(chain), median(direct),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), cs * 1000.0, ds * 1000.0);
            print_count(l);
            std::fflush(stdout);
        }
    }

    // Peak memory per source: the difference between 96 and 16 sources, over 80.
    for (const Side s : {Side::Chain, Side::Direct}) {
        const long low = peak_kib(s, 16);
        const long high = peak_kib(s, 96);
        if (low < 0 || high < 0) {
            status = 1;
            continue;
        }
        std::printf(
            "  (peak memory, %s: %ld KiB at 16 sources, %ld KiB at 96, %.1f KiB per "
            "source)\n",
            s == Side::Chain ? "whole chain" : "OpenAL Soft alone", low, high,
            static_cast<double>(high - low) / 80.0);
    }
    return status;
}
