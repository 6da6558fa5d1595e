// The module through the real host on our dsound.dll under Wine: the host opens what it takes to
// be the system's DirectSound, and the sample the module plays is read back from OpenAL Soft's
// wave output.
#include <dsound.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/windows/wine_dsound/wave_readback.h"
#include "tests/windows/wine_fixture.h"

namespace wine_dsound_test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kRate = 11025;
constexpr double kSeconds = 0.5;

BOOL CALLBACK note_device(GUID* guid, const char* description, const char*, void* found) {
    if (guid != nullptr) *static_cast<std::string*>(found) = description;
    return TRUE;
}

class ModuleOnOurDsound : public wtest::WineModuleTest {
protected:
    void SetUp() override {
        std::string device;
        ASSERT_EQ(DirectSoundEnumerateA(note_device, &device), DS_OK);
        ASSERT_EQ(device, "Wave File Writer (zau3d DirectSound3D)") << "not our dsound.dll";
        WineModuleTest::SetUp();
    }
};

// The longest run of frames louder than `threshold` on the channel, bridging gaps of `bridge`.
size_t longest_sound(const std::vector<float>& samples, float threshold, size_t bridge) {
    size_t best = 0;
    size_t begin = 0;
    size_t last_loud = 0;
    bool in_run = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) <= threshold) continue;
        if (!in_run || i - last_loud > bridge) {
            begin = i;
            in_run = true;
        }
        last_loud = i;
        best = std::max(best, last_loud + 1 - begin);
    }
    return best;
}

TEST_F(ModuleOnOurDsound, SoftwareProviderPlaysASampleThatIsHeard) {
    ASSERT_EQ(activate(sw), wtest::kResultDone) << zau_last_error();
    const auto data = wtest::tone(450.0, kSeconds, kRate, 0.5);
    H3DSAMPLE s = voice_with(sw, data, kRate);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_position(s, 0.0f, 0.0f, 1.0f);
    wtest::EosCounter eos;
    sw.Z3D_set_3D_EOS(eos.user(), s, &wtest::EosCounter::callback);
    sw.Z3D_start_3D_sample(s);
    ASSERT_TRUE(wtest::wait_until([&] { return eos.calls.load() > 0; }, 15s))
        << "no end-of-sample callback";
    std::this_thread::sleep_for(300ms);  // the output writes what it mixed a little later
    EXPECT_EQ(eos.calls.load(), 1);

    const char* path = std::getenv("ZAU_DSOUND_WAVE");
    ASSERT_NE(path, nullptr) << "not started by scripts/wine-dsound-run";
    const WaveReadback wave = read_wave(path);
    ASSERT_EQ(wave.error, "");
    ASSERT_EQ(wave.channels.size(), 2u);
    const size_t heard = longest_sound(wave.channels[0], 0.02f, wave.rate / 200);
    EXPECT_GT(heard, 0.8 * kSeconds * wave.rate) << "frames heard: " << heard;
    EXPECT_LT(heard, 1.3 * kSeconds * wave.rate) << "frames heard: " << heard;
    sw.Z3D_release_3D_sample_handle(s);
}

// Our DirectSound reports hardware 3D voices, where Wine's reports none.
TEST_F(ModuleOnOurDsound, HardwareProviderTakesTheReportedVoices) {
    ASSERT_EQ(activate(hw), wtest::kResultDone) << zau_last_error();
    EXPECT_EQ(hw.max_samples(), 64);
}

}  // namespace
}  // namespace wine_dsound_test
