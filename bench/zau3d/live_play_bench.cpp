// Live play: the program's play path (host, module, software DirectSound, OpenAL Soft on the sound
// device, in real time) against OpenAL Soft alone playing the same sources live on the same device,
// positions and velocities sent every 10 ms on both sides. Each run is a process of its own; its
// CPU time (every thread) over the wall time of the play is its share of a core. Prints one ratio
// line per source count. Where no playback device opens, both sides play on OpenAL Soft's null
// output (a mixer paced by the clock, nothing heard), and the detail line says so.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/direct_openal.h"
#include "bench/zau3d/circling_input.h"
#include "tools/zau3d/render/render_scene.h"
#include "tools/zau3d/scene/motion_paths.h"

namespace {

constexpr uint32_t kStepMs = 10;
const char* const kResampler = "11th order Sinc";  // the renderer's default, as `play` has it

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

struct Play {
    bool ok = false;
    double cpu = 0.0;
    double wall = 0.0;
    size_t warnings = 0;
};

Play play_chain(const bench::Input& in) {
    zau3d::RenderOptions options;
    options.module_path = ZAU_MODULE_PATH;
    options.live = true;
    options.progress = false;
    options.quiet = true;
    options.resampler = kResampler;
    options.hw3d_buffers = std::max<uint32_t>(96, static_cast<uint32_t>(in.sounds.size()));
    zau3d::RenderReport report;
    std::string error;
    Play p;
    const double cpu = cpu_seconds();
    const double wall = wall_seconds();
    p.ok =
        zau3d::render_scene(in.scene, in.sounds, options, &report, &error) && !report.device_failed;
    p.cpu = cpu_seconds() - cpu;
    p.wall = wall_seconds() - wall;
    p.warnings = report.warnings.size();
    if (!p.ok) std::fprintf(stderr, "whole chain live: %s\n", error.c_str());
    return p;
}

Play play_direct(const bench::Input& in) {
    Play p;
    const double cpu = cpu_seconds();
    const double wall = wall_seconds();
    bench::DirectOpenAL al(in.scene.rate, bench::DirectOpenAL::Output::Playback);
    if (!al.ok()) return p;
    const ALint resampler = std::max<ALint>(0, bench::DirectOpenAL::resampler_index(kResampler));

    const auto sources = static_cast<ALsizei>(in.sounds.size());
    std::vector<ALuint> buffers(in.sounds.size());
    std::vector<ALuint> ids(in.sounds.size());
    alGenBuffers(sources, buffers.data());
    alGenSources(sources, ids.data());
    for (size_t i = 0; i < in.sounds.size(); ++i) {
        const zau3d::PcmSound& sound = in.sounds[i];
        alBufferData(buffers[i], AL_FORMAT_MONO16, sound.bytes.data(),
                     static_cast<ALsizei>(sound.bytes.size()), static_cast<ALsizei>(sound.rate));
        alSourcei(ids[i], AL_BUFFER, static_cast<ALint>(buffers[i]));
        alSourcei(ids[i], AL_LOOPING, AL_TRUE);
        alSourcei(ids[i], AL_SOURCE_RESAMPLER_SOFT, resampler);
        alSourcef(ids[i], AL_REFERENCE_DISTANCE,
                  static_cast<float>(in.scene.sources[i].min_distance));
        alSourcef(ids[i], AL_MAX_DISTANCE, static_cast<float>(in.scene.sources[i].max_distance));
    }
    alSourcePlayv(sources, ids.data());
    const auto start = std::chrono::steady_clock::now();
    const auto steps = static_cast<uint32_t>(in.scene.duration * 1000.0 / kStepMs + 0.5);
    for (uint32_t n = 0; n < steps; ++n) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(n * kStepMs));
        const double now = n * kStepMs / 1000.0;
        al.defer();
        for (size_t i = 0; i < in.sounds.size(); ++i) {
            const zau3d::MotionState m = zau3d::motion_at(in.scene.sources[i].motion, now);
            alSource3f(ids[i], AL_POSITION, static_cast<float>(m.position[0]),
                       static_cast<float>(m.position[1]), static_cast<float>(-m.position[2]));
            alSource3f(ids[i], AL_VELOCITY, static_cast<float>(m.velocity[0]),
                       static_cast<float>(m.velocity[1]), static_cast<float>(-m.velocity[2]));
        }
        al.process();
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds(steps * kStepMs));
    alDeleteSources(sources, ids.data());
    alDeleteBuffers(sources, buffers.data());
    p.ok = true;
    p.cpu = cpu_seconds() - cpu;
    p.wall = wall_seconds() - wall;
    return p;
}

// One live play in a fresh process: {cpu, wall, warnings}; ok false when it failed.
Play run_child(const std::string& side, int sources, double seconds, bool null_output) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return {};
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", seconds);
    const std::string command = std::string(null_output ? "ALSOFT_DRIVERS=null " : "") + "'" +
                                self + "' --live-side " + side + " --sources " +
                                std::to_string(sources) + " --seconds " + length;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    Play p;
    p.ok = std::fscanf(pipe, "%lf %lf %zu", &p.cpu, &p.wall, &p.warnings) == 3;
    p.ok = pclose(pipe) == 0 && p.ok;
    return p;
}

bool default_device_opens() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    alcCloseDevice(device);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // --seconds S and --pairs N change the measurement; --live-side chain|direct with --sources N
    // plays one side once and prints its CPU and wall seconds and warnings.
    double seconds = 6.0;
    int pairs = 3;
    int only_sources = 16;
    std::string side;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds") seconds = std::atof(argv[i + 1]);
        if (arg == "--pairs") pairs = std::max(1, std::atoi(argv[i + 1]));
        if (arg == "--live-side") side = argv[i + 1];
        if (arg == "--sources") only_sources = std::atoi(argv[i + 1]);
    }
    if (!side.empty()) {
        const bench::Input in = bench::make_input(only_sources, seconds);
        const Play p = side == "chain" ? play_chain(in) : play_direct(in);
        if (!p.ok) return 1;
        std::printf("%.6f %.6f %zu\n", p.cpu, p.wall, p.warnings);
        return 0;
    }

    const bool null_output = !default_device_opens();
    int status = 0;
    for (const int sources : {16, 96}) {
        std::vector<double> chain, direct, ratios;
        size_t warnings = 0;
        bool ok = true;
        for (int r = 0; ok && r < pairs; ++r) {
            const Play c = run_child("chain", sources, seconds, null_output);
            const Play d = run_child("direct", sources, seconds, null_output);
            ok = c.ok && d.ok;
            chain.push_back(c.cpu / c.wall);
            direct.push_back(d.cpu / d.wall);
            ratios.push_back((c.cpu / c.wall) / (d.cpu / d.wall));
            warnings += c.warnings;
        }
        if (!ok) {
            std::fprintf(stderr, "live play at %d sources failed\n", sources);
            status = 1;
            continue;
        }
        std::printf("live play, whole chain / OpenAL Soft, %s, %d sources: %.3f\n", kResampler,
                    sources, median(ratios));
        std::printf(
            "  (median of %d paired plays of %.0f s%s, share of a core, setup included: chain "
            "%.2f %%, OpenAL Soft alone %.2f %%; ratios %.3f to %.3f; the provider's warnings "
            "during the chain's plays: %zu)\n",
            pairs, seconds, null_output ? " on OpenAL Soft's null output (no sound device)" : "",
            median(chain) * 100.0, median(direct) * 100.0,
            *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end()), warnings);
        std::fflush(stdout);
    }
    return status;
}
