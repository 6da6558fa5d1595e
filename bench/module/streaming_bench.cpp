// One StreamingService tick with 16 and with 96 playing voices, as a multiple of a plain memcpy
// of the bytes that tick moved, and Z3D_start_3D_sample_ on an idle voice. The engine runs against
// the real host and its software DirectSound in virtual time; between two measured ticks the
// device is moved on by exactly one half of every buffer, so that every voice crosses a half and
// is refilled at every measured tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/provider_instance.h"
#include "core/voice_table.h"
#include "dsound/device.h"
#include "engine/activation.h"
#include "engine/properties.h"
#include "engine/sample_ops.h"
#include "engine/streaming.h"
#include "host/zau_testing.h"

namespace {

constexpr uint32_t kHalf = 16384;
// 16-bit data at 20480 samples per second: one half lasts exactly 400 ms.
constexpr int32_t kRate = 20480;
constexpr uint32_t kHalfMs = 400;
constexpr uint32_t kDataBytes = 5 * kHalf + 1000;  // not a multiple of a half: copies split

using Clock = std::chrono::steady_clock;

void NoTimer(UserValue) {}

// The host and its output, opened once for the whole run.
struct Host {
    Host() {
        ZauStartup startup = zau_startup_defaults();
        startup.clock = ZAU_CLOCK_VIRTUAL;
        ok = zau_startup(&startup) == 1;
        ZauDigitalConfig config = zau_digital_config_defaults();
        config.hw3d_buffers = kMaxVoices;
        ok = ok && zau_open_digital(&config) == 1 && zau_dsound_device() != nullptr;
    }
    ~Host() {
        zau_close_digital();
        zau_shutdown();
    }
    bool ok = false;
};

Host& TheHost() {
    static Host host;
    return host;
}

// One active provider with `voices` voices playing endless loops.
struct Scene {
    explicit Scene(int voices)
        : instance(Instance(voices > kSoftwareVoices ? ProviderVariant::Hardware
                                                     : ProviderVariant::Software)) {
        // Each voice its own data, as the memcpy baseline has: no voice reads another's cache.
        data.assign(voices, std::vector<uint8_t>(kDataBytes));
        for (auto& bytes : data) {
            for (uint32_t i = 0; i < kDataBytes; ++i)
                bytes[i] = static_cast<uint8_t>(1 + i % 251);
        }
        ok = TheHost().ok && Activate(instance, ProviderTimers{&NoTimer, &NoTimer}) == 0 &&
             VoiceLimit(instance) >= voices;
        for (int i = 0; ok && i < voices; ++i) {
            const SoundInfo info{kWaveFormatPcm, data[i].data(), kDataBytes, kRate, 16, 1};
            H3DSAMPLE s = Z3D_allocate_3D_sample_handle_(instance);
            ok = s != nullptr && Z3D_set_3D_sample_data_(instance, s, &info) == 1;
            if (!ok) break;
            Z3D_set_3D_sample_playback_rate_(s, kRate);
            Z3D_set_3D_sample_loop_count_(s, 0);
            samples.push_back(static_cast<Sample3D*>(s));
        }
    }
    ~Scene() {
        if (instance.active != 0) Deactivate(instance);
    }

    void advance(uint32_t ms) { zau_dsound_device()->advance(ms); }

    ProviderInstance& instance;
    std::vector<std::vector<uint8_t>> data;
    std::vector<Sample3D*> samples;
    bool ok = false;
};

// The median, over repetitions, of each ratio, by benchmark name.
std::map<std::string, double>& Ratios() {
    static std::map<std::string, double> ratios;
    return ratios;
}
double g_start_median_us = -1;

// The copies alone: each voice's half from its own data into its own buffer, as the tick does.
struct PlainCopy {
    explicit PlainCopy(int voices)
        : sources(voices, std::vector<uint8_t>(kDataBytes, 1)),
          buffers(voices, std::vector<uint8_t>(2 * kHalf)) {}

    double run() {
        const auto start = Clock::now();
        for (size_t v = 0; v < sources.size(); ++v) {
            uint8_t* to = buffers[v].data() + half * kHalf;
            const uint32_t first = std::min(kHalf, kDataBytes - offset);
            std::memcpy(to, sources[v].data() + offset, first);
            if (first < kHalf) std::memcpy(to + first, sources[v].data(), kHalf - first);
        }
        const auto stop = Clock::now();
        benchmark::ClobberMemory();
        offset = (offset + kHalf) % kDataBytes;
        half ^= 1;
        return std::chrono::duration<double>(stop - start).count();
    }

    std::vector<std::vector<uint8_t>> sources;
    std::vector<std::vector<uint8_t>> buffers;
    uint32_t offset = 0;
    uint32_t half = 0;
};

// Each iteration times one tick and, right after it, a plain copy of the same bytes, so that
// both meet the same load on a busy machine; the ratio of the sums is the figure.
void BM_StreamingTick(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    Scene scene(voices);
    if (!scene.ok) {
        state.SkipWithError("could not set up the voices");
        return;
    }
    PlainCopy copy(voices);
    for (Sample3D* s : scene.samples)
        Z3D_start_3D_sample_(s);
    // Half a half in: the first tick only records the cursors, every later one sees a crossing.
    scene.advance(kHalfMs / 2);
    StreamingService(scene.instance);

    double tick_seconds = 0;
    double copy_seconds = 0;
    std::vector<uint32_t> before(scene.samples.size());
    for (auto _ : state) {
        scene.advance(kHalfMs);
        for (size_t i = 0; i < before.size(); ++i)
            before[i] = scene.samples[i]->offset;
        const auto start = Clock::now();
        StreamingService(scene.instance);
        const auto stop = Clock::now();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(seconds);
        tick_seconds += seconds;
        copy_seconds += copy.run();
        for (size_t i = 0; i < before.size(); ++i) {
            if (scene.samples[i]->offset == before[i]) {
                state.SkipWithError("a voice was not refilled at a measured tick");
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * voices * kHalf);
    state.counters["x_memcpy"] = copy_seconds > 0 ? tick_seconds / copy_seconds : 0;
    state.counters["memcpy_us"] = benchmark::Counter(
        copy_seconds * 1e6 / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}
BENCHMARK(BM_StreamingTick)
    ->Arg(16)
    ->Arg(96)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Start on an idle voice: halt, two priming refills, play. The end that makes it idle again is
// not timed.
void BM_StartIdleVoice(benchmark::State& state) {
    Scene scene(1);
    if (!scene.ok) {
        state.SkipWithError("could not set up the voice");
        return;
    }
    Sample3D* s = scene.samples[0];
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        Z3D_start_3D_sample_(s);
        const auto stop = Clock::now();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
        Z3D_end_3D_sample_(s);
    }
    std::sort(samples.begin(), samples.end());
    const double median = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["median_us"] = median;
    g_start_median_us = median;
}
BENCHMARK(BM_StartIdleVoice)->UseManualTime()->Unit(benchmark::kMicrosecond);

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("x_memcpy");
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                ratio != run.counters.end() && !run.error_occurred) {
                Ratios()[run.run_name.str()] = ratio->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* voices : {"16", "96"}) {
        const std::string prefix = std::string("BM_StreamingTick/") + voices + "/";
        for (const auto& [name, ratio] : Ratios()) {
            if (name.rfind(prefix, 0) == 0) {
                std::printf("streaming tick %s voices / memcpy: %.2f\n", voices, ratio);
            }
        }
    }
    if (g_start_median_us >= 0) {
        std::printf("start idle voice median (us, target 20): %.2f\n", g_start_median_us);
    }
    return 0;
}
