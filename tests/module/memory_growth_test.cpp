// Memory that use must not grow: a voice switched between 8- and 16-bit data, and providers
// activated and deactivated, many times over, on the null renderer and on OpenAL Soft. The heap,
// the host's blocks and the DirectSound buffers held stay where they were after a warm-up.
#include <string>

#include "tests/case_name.h"
#include "tests/heap_in_use.h"
#include "tests/module/fixture.h"

namespace ztest {
namespace {

struct Output {
    const char* name;
    int32_t renderer;
};

class MemoryGrowth : public ModuleTest, public ::testing::WithParamInterface<Output> {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (GetParam().renderer != ZAU_RENDER_NULL) {
            ZauDigitalConfig config = zau_digital_config_defaults();
            config.renderer = GetParam().renderer;
            config.sink = ZAU_SINK_NULL;
            reopen_output(config);
        }
    }

    // Fails the test when the heap grew over `cycles` by more than a store of fixed size could.
    template <class Cycle>
    void expect_flat(const char* what, int cycles, Cycle&& cycle) {
        const int32_t blocks_before = zau_mem_live_blocks();
        const long long grown = heap::growth(200, cycles, cycle);
        // What a buffer kept per cycle would add: 0.6 KB or more, 6 MB over 10000 cycles.
        EXPECT_LT(grown, 64 * 1024) << what << ": " << grown / cycles << " bytes per cycle";
        EXPECT_EQ(zau_mem_live_blocks(), blocks_before) << what << ": host blocks";
        EXPECT_LE(device()->held_buffers(), 2 + dsound::kReleasedBuffersKept) << what;
    }
};

TEST_P(MemoryGrowth, AVoiceSwitchedBetween8And16BitData) {
    activate_ok(sw);
    activate_ok(hw);
    const auto data = pcm_bytes(6000);
    const int32_t rates[] = {11025, 22050, 32000, 44100, 8000};
    const SoundInfo loads[] = {sound_info(data, rates[0], 8), sound_info(data, rates[1], 16),
                               sound_info(data, rates[2], 8), sound_info(data, rates[3], 16),
                               sound_info(data, rates[4], 8)};
    H3DSAMPLE voices[] = {sw.Z3D_allocate_3D_sample_handle(), hw.Z3D_allocate_3D_sample_handle()};
    ASSERT_NE(voices[0], nullptr);
    ASSERT_NE(voices[1], nullptr);
    Provider* providers[] = {&sw, &hw};
    expect_flat("format switches", 10000, [&](int i) {
        const int p = i % 2;
        const SoundInfo& load = loads[(i / 2) % 5];
        ASSERT_EQ(providers[p]->Z3D_set_3D_sample_data(voices[p], &load), 1) << zau_last_error();
        if (i % 4 < 2) providers[p]->Z3D_start_3D_sample(voices[p]);
        if (i % 16 == 0) advance(20);
    });
}

TEST_P(MemoryGrowth, ProvidersActivatedAndDeactivated) {
    const auto data = pcm_bytes(6000);
    const SoundInfo load = sound_info(data, 22050, 8);
    Provider* providers[] = {&sw, &hw};
    expect_flat("activation cycles", 4000, [&](int i) {
        Provider& p = *providers[i % 2];
        ASSERT_EQ(activate(p), kResultDone) << zau_last_error();
        H3DSAMPLE s = p.Z3D_allocate_3D_sample_handle();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(p.Z3D_set_3D_sample_data(s, &load), 1);
        p.Z3D_start_3D_sample(s);
        H3DPOBJECT listener = p.Z3D_3D_open_listener();
        p.Z3D_set_3D_position(listener, 1.0f * (i % 5), 0, 0);
        advance(10);
        ASSERT_EQ(deactivate(p), kResultDone);
    });
}

INSTANTIATE_TEST_SUITE_P(Renderers, MemoryGrowth,
                         ::testing::Values(Output{"null", ZAU_RENDER_NULL},
                                           Output{"openal", ZAU_RENDER_OPENAL}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ztest
