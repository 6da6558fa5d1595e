// The module on the system's DirectSound: loaded from its file beside the test program through
// the real host in real time, with every entry resolved by name. Under Wine the
// system's DirectSound is Wine's, and scripts/wine-run captures what it mixed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/zau_testing.h"
#include "platform/dsound_api.h"
#include "platform/zau_types.h"
#include "tests/provider_binding.h"

namespace wtest {

inline constexpr const char* kSoftwareName = "DirectSound3D Software Emulation";
inline constexpr const char* kHardwareName = "DirectSound3D Hardware Support";

// Results of activation and sample states as the status entry reports them.
inline constexpr int32_t kResultDone = 0;
inline constexpr int32_t kResultNotReady = 8;
inline constexpr uint32_t kDone = 2;

// Every function entry of both tables, with the provider's handle, name() and max_samples().
struct Provider : provider_binding::BoundProvider {
    // The voice's DirectSound buffer, borrowed from the module; null without one.
    IDirectSoundBuffer* buffer(H3DSAMPLE s) const;
};

// A sine tone as 16-bit mono PCM bytes.
std::vector<uint8_t> tone(double frequency, double seconds, int32_t rate, double amplitude);

// Counts end-of-sample calls, which arrive on the host's timer thread.
struct EosCounter {
    std::atomic<int> calls{0};
    UserValue user() { return reinterpret_cast<UserValue>(this); }
    static void callback(UserValue user);
};

// What Wine mixed, read back from the file scripts/wine-run names in ZAU_WINE_CAPTURE:
// interleaved float32 stereo at 48 kHz.
class Capture {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    Capture();
    // Empty when the program does not run under scripts/wine-run.
    const std::string& path() const { return path_; }
    size_t frames() const;
    // Frames from `first` to the end, interleaved.
    std::vector<float> read_from(size_t first) const;

private:
    std::string path_;
};

// The longest stretch of frames louder than `threshold` on some channel, bridging quiet gaps
// no longer than `max_gap` frames.
struct SoundRun {
    size_t begin = 0;
    size_t end = 0;
    size_t frames() const { return end - begin; }
};
SoundRun longest_sound(const std::vector<float>& stereo, float threshold, size_t max_gap);
// The longest quiet gap (all channels at or under `threshold`) inside [run.begin, run.end).
size_t longest_gap(const std::vector<float>& stereo, const SoundRun& run, float threshold);
// The share of the left channel's energy in [run.begin, run.end) that lies at `frequency`
// (Goertzel over 50 ms blocks, against their whole energy): near 1 for a clean sine.
double tone_share(const std::vector<float>& stereo, const SoundRun& run, double frequency);

// Polls until `done` or the timeout; true when done.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

class WineModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    int32_t activate(Provider& p);
    int32_t deactivate(Provider& p);
    // A voice of `p` holding `data` (which must outlive it), its buffer at the data's rate (a
    // kept buffer keeps its frequency otherwise); fails the test when refused.
    H3DSAMPLE voice_with(Provider& p, const std::vector<uint8_t>& data, int32_t rate);

    // The module file the fixture loaded, and its module id.
    const std::string& module_path() const { return module_path_; }
    int32_t module_id() const { return module_id_; }

    // Unloads the module as a client would, active providers and all; the fixture forgets it.
    void unload_module();

    IDirectSound* direct_sound() const;
    IDirectSoundBuffer* primary() const;

    Provider sw;
    Provider hw;

private:
    bool host_started_ = false;
    bool digital_open_ = false;
    int32_t module_id_ = 0;
    std::string module_path_;
    bool sw_active_ = false;
    bool hw_active_ = false;
};

}  // namespace wtest
