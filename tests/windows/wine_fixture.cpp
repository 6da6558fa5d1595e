/*
 * Drives a provider module through the real host for tests and measures the sound that came out.
 * SetUp starts the host, opens its output, loads the module and binds both providers, in that
 * order; flags record each finished step, and TearDown undoes only those. Test sounds come from
 * tone() and reach a provider through voice_with(). On the measuring side, Capture reads back the
 * mixed frames, longest_sound() picks a run of them, and longest_gap() and tone_share() judge that
 * run.
 */
#include "tests/windows/wine_fixture.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <thread>

namespace wtest {

namespace {

// The folder of the running program, in UTF-8, with its trailing backslash.
std::string program_folder() {
    wchar_t wide[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, wide, MAX_PATH);
    std::wstring path(wide, length);
    // Keeps the separator: in C:\t\a.exe the last one is at index 4, so the erase starts at 5 and
    // leaves C:\t\. Without a separator npos + 1 wraps to 0 and the path becomes empty.
    path.erase(path.find_last_of(L"\\/") + 1);
    // This first call only measures. The explicit length leaves out the terminating null, so the
    // string holds the text and nothing after it.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), utf8.data(), bytes,
                        nullptr, nullptr);
    return utf8;
}

}  // namespace

// Goes from the voice's 3D interface to the plain buffer interface of the same COM object. Callers
// must not release the result, and may use it only while the module still holds the buffer.
IDirectSoundBuffer* Provider::buffer(H3DSAMPLE s) const {
    auto* b3 = reinterpret_cast<IDirectSound3DBuffer*>(
        Z3D_3D_sample_query_attribute(s, kTokenSampleBuffer));
    if (b3 == nullptr) return nullptr;
    void* out = nullptr;
    if (FAILED(b3->QueryInterface(IID_IDirectSoundBuffer, &out)) || out == nullptr) return nullptr;
    auto* b = static_cast<IDirectSoundBuffer*>(out);
    b->Release();  // borrowed: the module keeps its own reference
    return b;
}

// `amplitude` is a fraction of full scale and must not exceed 1, where the peak of 32767 just fits
// an int16_t. Part frames are cut off: 0.5 s at 22050 Hz gives 11025 frames in 22050 bytes.
std::vector<uint8_t> tone(double frequency, double seconds, int32_t rate, double amplitude) {
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<uint8_t> bytes(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        const auto value = static_cast<int16_t>(std::lround(32767.0 * amplitude * std::sin(phase)));
        // Low byte first, as PCM data wants it: 0x1234 is stored as 34 12.
        bytes[2 * i] = static_cast<uint8_t>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    return bytes;
}

// `user` is the pointer that user() handed out, so the counter must outlive every sample that can
// still call back.
void EosCounter::callback(UserValue user) {
    reinterpret_cast<EosCounter*>(user)->calls.fetch_add(1);
}

Capture::Capture() {
    if (const char* path = std::getenv("ZAU_WINE_CAPTURE")) path_ = path;
}

// The file is opened at its end, so the position is its size. A frame takes 8 bytes, and the
// division drops one that is only partly written: 8004 bytes count as 1000 frames.
size_t Capture::frames() const {
    if (path_.empty()) return 0;
    std::ifstream file(path_, std::ios::binary | std::ios::ate);
    if (!file) return 0;
    return static_cast<size_t>(file.tellg()) / (sizeof(float) * kChannels);
}

std::vector<float> Capture::read_from(size_t first) const {
    std::vector<float> samples;
    std::ifstream file(path_, std::ios::binary);
    if (!file) return samples;
    file.seekg(0, std::ios::end);
    const auto total = static_cast<size_t>(file.tellg()) / (sizeof(float) * kChannels);
    // Also keeps the unsigned subtraction below from wrapping when `first` lies past the end.
    if (first >= total) return samples;
    samples.resize((total - first) * kChannels);
    file.seekg(static_cast<std::streamoff>(first * sizeof(float) * kChannels));
    file.read(reinterpret_cast<char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    // Keeps whole frames of what was really read: 20 bytes are 5 floats, cut to 4.
    samples.resize(static_cast<size_t>(file.gcount()) / sizeof(float) / kChannels * kChannels);
    return samples;
}

namespace {

bool loud(const std::vector<float>& stereo, size_t frame, float threshold) {
    return std::fabs(stereo[frame * 2]) > threshold || std::fabs(stereo[frame * 2 + 1]) > threshold;
}

}  // namespace

// One pass that looks at loud frames only. A run goes on while the distance between neighbouring
// loud frames is at most `max_gap`: with 3, frames 10 and 13 join, but 10 and 14 start separate
// runs.
SoundRun longest_sound(const std::vector<float>& stereo, float threshold, size_t max_gap) {
    const size_t frames = stereo.size() / 2;
    SoundRun best;
    SoundRun current;
    bool in_run = false;
    size_t last_loud = 0;
    for (size_t i = 0; i < frames; ++i) {
        if (!loud(stereo, i, threshold)) continue;
        if (in_run && i - last_loud > max_gap) in_run = false;
        if (!in_run) {
            current.begin = i;
            in_run = true;
        }
        last_loud = i;
        // One past the latest loud frame, so quiet after a run never adds to its length.
        current.end = i + 1;
        // Updated as the run grows, so nothing is left to settle after the loop. The strict
        // comparison keeps the earlier of two equal runs.
        if (current.frames() > best.frames()) best = current;
    }
    return best;
}

// `run` must lie within `stereo`. A run from longest_sound() starts and ends on a loud frame, so
// each gap counted in it lies between sounds.
size_t longest_gap(const std::vector<float>& stereo, const SoundRun& run, float threshold) {
    size_t longest = 0;
    size_t gap = 0;
    for (size_t i = run.begin; i < run.end; ++i) {
        gap = loud(stereo, i, threshold) ? 0 : gap + 1;
        longest = std::max(longest, gap);
    }
    return longest;
}

double tone_share(const std::vector<float>& stereo, const SoundRun& run, double frequency) {
    // Over 50 ms blocks, so that a phase step where a loop starts again costs one block only.
    constexpr size_t kBlock = Capture::kRate / 20;
    const double w = 2.0 * std::numbers::pi * frequency / Capture::kRate;
    const double coefficient = 2.0 * std::cos(w);
    double at_frequency = 0.0;
    double energy = 0.0;
    // Only whole blocks of 2400 frames count, in both sums alike; a run shorter than one block
    // gives 0.
    for (size_t begin = run.begin; begin + kBlock <= run.end; begin += kBlock) {
        // The filter state starts afresh with each block, which is what confines a phase step to
        // the block it falls in.
        double s1 = 0.0;
        double s2 = 0.0;
        for (size_t i = begin; i < begin + kBlock; ++i) {
            const double x = stereo[i * 2];
            energy += x * x;
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // A sine of amplitude A over n frames: |X|^2 = (A n / 2)^2 and its energy A^2 n / 2.
        at_frequency += (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (kBlock / 2.0);
    }
    return energy == 0.0 ? 0.0 : at_frequency / energy;
}

// `done` is asked before the clock, so a condition that already holds succeeds even with a zero
// timeout. The wait can overrun by one sleep and one call of `done`.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void WineModuleTest::SetUp() {
    ZauStartup startup = zau_startup_defaults();
    startup.clock = ZAU_CLOCK_REAL;
    ASSERT_EQ(zau_startup(&startup), 1) << zau_last_error();
    // Set straight after the step succeeded: a failed ASSERT leaves SetUp at once, and TearDown
    // still runs and relies on these flags.
    host_started_ = true;

    ZauDigitalConfig config = zau_digital_config_defaults();
    config.renderer = ZAU_RENDER_SYSTEM;
    config.sink = ZAU_SINK_DEVICE;
    ASSERT_EQ(zau_open_digital(&config), 1) << zau_last_error();
    digital_open_ = true;
    ASSERT_NE(direct_sound(), nullptr) << "the host's output is not on the system's DirectSound";

    module_path_ = program_folder() + "zauds3d.z3d";
    module_id_ = zau_load_provider_module(module_path_.c_str());
    ASSERT_NE(module_id_, 0) << zau_last_error();

    // Room for more than the two expected, so that a surplus provider shows in the count.
    HPROVIDER handles[8] = {};
    ASSERT_EQ(zau_providers(handles, 8), 2) << "the module should register two providers";
    for (HPROVIDER handle : {handles[0], handles[1]}) {
        Provider p;
        std::string missing;
        p.bind(handle, missing);
        ASSERT_TRUE(missing.empty()) << "provider " << handle << " lacks " << missing;
        const std::string name = p.name();
        if (name == kSoftwareName) {
            sw = p;
        } else if (name == kHardwareName) {
            hw = p;
        } else {
            FAIL() << "provider " << handle << " has an unexpected name \"" << name << "\"";
        }
    }
    // The loop accepts the same name twice; the provider left unbound then shows here by its zero
    // handle.
    ASSERT_NE(sw.handle, 0u) << "no provider named \"" << kSoftwareName << "\"";
    ASSERT_NE(hw.handle, 0u) << "no provider named \"" << kHardwareName << "\"";
}

// Undoes SetUp backwards: providers are deactivated while their module is loaded, and the module
// goes before the host does.
void WineModuleTest::TearDown() {
    if (sw_active_) deactivate(sw);
    if (hw_active_) deactivate(hw);
    if (module_id_ != 0) zau_unload_provider_module(module_id_);
    if (digital_open_) zau_close_digital();
    if (host_started_) zau_shutdown();
}

// The flag is chosen by address, so `p` must be the fixture's own `sw` or `hw`; a copy of `sw`
// would be recorded as `hw`.
int32_t WineModuleTest::activate(Provider& p) {
    const int32_t result = p.Z3D_activate(1);
    if (result == kResultDone) (&p == &sw ? sw_active_ : hw_active_) = true;
    return result;
}

int32_t WineModuleTest::deactivate(Provider& p) {
    const int32_t result = p.Z3D_activate(0);
    if (result == kResultDone) (&p == &sw ? sw_active_ : hw_active_) = false;
    return result;
}

// Returns null after a failure that does not end the test, since ASSERT cannot be used in a
// function with a result. Callers must check before using the voice.
H3DSAMPLE WineModuleTest::voice_with(Provider& p, const std::vector<uint8_t>& data, int32_t rate) {
    H3DSAMPLE s = p.Z3D_allocate_3D_sample_handle();
    if (s == nullptr) {
        ADD_FAILURE() << "no voice: " << zau_last_error();
        return nullptr;
    }
    SoundInfo info{};
    info.format = kWaveFormatPcm;
    info.data = data.data();
    info.data_len = static_cast<uint32_t>(data.size());
    info.rate = rate;
    info.bits = 16;
    info.channels = 1;
    if (p.Z3D_set_3D_sample_data(s, &info) != 1) {
        ADD_FAILURE() << "data refused: " << zau_last_error();
        return nullptr;
    }
    p.Z3D_set_3D_sample_playback_rate(s, rate);
    return s;
}

// Clearing the id and both flags keeps TearDown from unloading twice or calling into a module that
// is gone; resetting the providers drops their entries into it.
void WineModuleTest::unload_module() {
    zau_unload_provider_module(module_id_);
    module_id_ = 0;
    sw_active_ = false;
    hw_active_ = false;
    sw = Provider{};
    hw = Provider{};
}

IDirectSound* WineModuleTest::direct_sound() const {
    IDirectSound* ds = nullptr;
    VOK_get_DirectSound_info(nullptr, &ds, nullptr);
    return ds;
}

IDirectSoundBuffer* WineModuleTest::primary() const {
    IDirectSoundBuffer* primary = nullptr;
    VOK_get_DirectSound_info(nullptr, nullptr, &primary);
    return primary;
}

}  // namespace wtest
