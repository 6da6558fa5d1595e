// How many times faster than real time the built-in demo renders through host, module, software
// DirectSound and OpenAL Soft to a WAV file: what `zau3d demo` spends, without the picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/zau3d/output/output_file.h"
#include "tools/zau3d/render/render_scene.h"
#include "tools/zau3d/scene/demo_scene.h"
#include "tools/zau3d/sounds/scene_sounds.h"

namespace {

void BM_DemoRender(benchmark::State& state) {
    const zau3d::Scene scene = zau3d::demo_scene();
    zau3d::SceneSounds sounds;
    std::string error;
    if (!zau3d::load_scene_sounds(scene, &sounds, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    zau3d::RenderOptions options;
    options.module_path = ZAU_MODULE_PATH;
    options.progress = false;
    const std::string wav_path = (std::filesystem::temp_directory_path() /
                                  ("zau3d-bench-" + std::to_string(getpid()) + ".wav"))
                                     .string();
    for (auto _ : state) {
        zau3d::OutputFile output;
        zau3d::RenderReport report;
        options.frames = &zau3d::OutputFile::take_frames;
        options.frames_user = &output;
        if (!output.create(wav_path, zau3d::OutputFormat{}, &error) ||
            !zau3d::render_scene(scene, sounds.per_source(), options, &report, &error) ||
            !output.commit(&error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove(wav_path);
    // Seconds of sound per second of wall time.
    state.counters["x_realtime"] =
        benchmark::Counter(scene.duration, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DemoRender)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5);

// Keeps the median of the repetitions for the summary line.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // No colours: bench/run reads the summary line from standard output.
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("x_realtime");
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                ratio != run.counters.end() && !run.error_occurred) {
                median = ratio->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double median = -1.0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.median < 0) return 1;
    std::printf("zau3d demo render (20 s scene) / real time: %.1f\n", reporter.median);
    return 0;
}
