// How many times faster than real time the built-in demo renders through host, module, software
// DirectSound and OpenAL Soft to a WAV file: what `zau3d demo` spends, without the picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tools/zau3d/demo_scene.h"
#include "tools/zau3d/render.h"

namespace {

void BM_DemoRender(benchmark::State& state) {
    const zau3d::Scene scene = zau3d::demo_scene();
    std::vector<zau3d::PcmSound> sounds;
    std::string error;
    if (!zau3d::load_scene_sounds(scene, &sounds, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    zau3d::RenderOptions options;
    options.module_path = ZAU_MODULE_PATH;
    options.wav_path = (std::filesystem::temp_directory_path() /
                        ("zau3d-bench-" + std::to_string(getpid()) + ".wav"))
                           .string();
    options.progress = false;
    for (auto _ : state) {
        zau3d::RenderReport report;
        if (!zau3d::render_scene(scene, sounds, options, &report, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove(options.wav_path);
    // Seconds of sound per second of wall time.
    state.counters["x_realtime"] =
        benchmark::Counter(scene.duration, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DemoRender)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
