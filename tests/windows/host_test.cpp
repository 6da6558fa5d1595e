// The host on Windows: what exists only on Linux fails with a clear error, modules load with
// LoadLibraryW and the loader's refusals name the file, timers run in real time, and the output
// is the system's DirectSound.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/windows/wine_fixture.h"

namespace wtest {
namespace {

using namespace std::chrono_literals;

// GetTempPathA ends the folder with a backslash, so the name is appended as it is. An empty name
// gives the folder itself, which the Folder case below relies on.
std::string temp_path(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

// A null module handle asks for the running executable. Callers cut the result after its last
// separator to reach the DLLs beside this program.
std::string program_path() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// Starts the host on the real clock before each test and shuts it down after. GoogleTest runs
// TearDown even when the assertion in SetUp fails, so zau_shutdown can also follow a startup that
// was refused.
class WindowsHost : public ::testing::Test {
protected:
    void SetUp() override {
        ZauStartup startup = zau_startup_defaults();
        startup.clock = ZAU_CLOCK_REAL;
        ASSERT_EQ(zau_startup(&startup), 1) << zau_last_error();
    }
    void TearDown() override { zau_shutdown(); }

    // The one renderer and sink pair that opens on Windows. Tests change a single field of this
    // config, so a refusal can be put down to that field.
    static ZauDigitalConfig system_output() {
        ZauDigitalConfig config = zau_digital_config_defaults();
        config.renderer = ZAU_RENDER_SYSTEM;
        config.sink = ZAU_SINK_DEVICE;
        return config;
    }
};

// A plain TEST, not a fixture test: zau_startup itself is judged here, so nothing may have started
// the host before. The module load at the end shows that a refused startup leaves the host down.
TEST(WindowsHostStartup, VirtualTimeIsRefused) {
    ZauStartup startup = zau_startup_defaults();
    startup.clock = ZAU_CLOCK_VIRTUAL;
    EXPECT_EQ(zau_startup(&startup), 0);
    EXPECT_STREQ(zau_last_error(),
                 "zau_startup: virtual time exists only on Linux; on Windows use ZAU_CLOCK_REAL");
    EXPECT_EQ(zau_load_provider_module("zauds3d.z3d"), 0) << "the host did not start";
}

struct RefusedOutput {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*ask)(ZauDigitalConfig& config);  // the Linux-only setting, on the system's output
    // Only the middle of the message: the test puts "zau_open_digital: " before it and kSystemOnly
    // after it.
    const char* error;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by name; without
// it, a failure would show the raw bytes of the struct.
void PrintTo(const RefusedOutput& c, std::ostream* out) {
    *out << c.name;
}

// Starts with a space because it is joined straight onto the setting's name, as in "the null sink
// exists only on Linux; ...".
constexpr const char* kSystemOnly =
    " exists only on Linux; on Windows the output is the system's DirectSound "
    "(ZAU_RENDER_SYSTEM with ZAU_SINK_DEVICE)";

// Each row spoils one field of a config that otherwise opens. The names become test names, so they
// must be unique and hold only letters and digits.
const RefusedOutput kRefusedOutputs[] = {
    {"NullRenderer", [](ZauDigitalConfig& c) { c.renderer = ZAU_RENDER_NULL; },
     "the null renderer"},
    {"OpenALRenderer", [](ZauDigitalConfig& c) { c.renderer = ZAU_RENDER_OPENAL; },
     "the OpenAL renderer"},
    {"NullSink", [](ZauDigitalConfig& c) { c.sink = ZAU_SINK_NULL; }, "the null sink"},
    {"WavSink", [](ZauDigitalConfig& c) { c.sink = ZAU_SINK_WAV; }, "the WAV sink"},
    {"MemorySink", [](ZauDigitalConfig& c) { c.sink = ZAU_SINK_MEMORY; }, "the memory sink"},
    {"FramesSink", [](ZauDigitalConfig& c) { c.sink = ZAU_SINK_FRAMES; }, "the frames sink"},
    {"Resampler", [](ZauDigitalConfig& c) { c.resampler = "cubic"; }, "the resampler setting"},
    {"DeviceByName", [](ZauDigitalConfig& c) { c.device = "Speakers"; },
     "choosing the playback device by name"},
    {"Hrtf", [](ZauDigitalConfig& c) { c.hrtf = "Default HRTF"; }, "the HRTF setting"},
};

class LinuxOnlyOutput : public WindowsHost, public ::testing::WithParamInterface<RefusedOutput> {};

TEST_P(LinuxOnlyOutput, IsRefusedWithItsName) {
    const RefusedOutput& c = GetParam();
    const std::string wav = temp_path("zau-windows-refused.wav");
    // A file left by an earlier run would make the check for "nothing written" fail, so it goes
    // first.
    std::remove(wav.c_str());
    ZauDigitalConfig config = system_output();
    c.ask(config);
    // Set for every case, not just the WAV sink, so that the file check below means something
    // whichever setting is refused.
    config.path = wav.c_str();
    EXPECT_EQ(zau_open_digital(&config), 0);
    EXPECT_EQ(zau_last_error(), std::string("zau_open_digital: ") + c.error + kSystemOnly);
    EXPECT_EQ(GetFileAttributesA(wav.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing written";
    // Starts as a non-null marker that is never dereferenced; finding null afterwards proves that
    // the call wrote it.
    IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
    VOK_get_DirectSound_info(nullptr, &ds, nullptr);
    EXPECT_EQ(ds, nullptr) << "no output is open";
}

INSTANTIATE_TEST_SUITE_P(Cases, LinuxOnlyOutput, ::testing::ValuesIn(kRefusedOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsHost, HardwareVoiceCountIsTheSystems) {
    ZauDigitalConfig config = system_output();
    // Zero counts as a request too: the same config without this line opens in the other tests, so
    // the refusal comes from setting the field and not from a large count.
    config.hw3d_buffers = 0;
    EXPECT_EQ(zau_open_digital(&config), 0);
    EXPECT_STREQ(zau_last_error(),
                 "zau_open_digital: the hardware 3D buffer count is the system's on Windows; it "
                 "cannot be set");
}

TEST_F(WindowsHost, SoftwareDeviceAndMemoryOutputAreAbsent) {
    ZauDigitalConfig config = system_output();
    // The output must open first, so that the refusals below come from the platform and not from
    // there being no output.
    ASSERT_EQ(zau_open_digital(&config), 1) << zau_last_error();
    EXPECT_EQ(zau_dsound_device(), nullptr);
    EXPECT_STREQ(zau_last_error(),
                 "zau_dsound_device: the software DirectSound and its fault injection exist only "
                 "on Linux");
    // Both start at values the call must replace, so null and 0 afterwards show that it clears its
    // outputs even when it refuses.
    const float* samples = reinterpret_cast<const float*>(1);
    int32_t channels = -1;
    EXPECT_EQ(zau_memory_output(&samples, &channels), 0u);
    EXPECT_EQ(samples, nullptr);
    EXPECT_EQ(channels, 0);
    EXPECT_STREQ(zau_last_error(), "zau_memory_output: the memory sink exists only on Linux");
    zau_advance(10);
    // The error text last belonged to zau_memory_output, so finding this name proves that
    // zau_advance set a new one. The rest of the wording is left open.
    EXPECT_NE(std::string(zau_last_error()).find("zau_advance"), std::string::npos)
        << zau_last_error();
    zau_close_digital();
}

TEST_F(WindowsHost, OutputIsTheSystemsDirectSoundAndFollowsReleaseAndPreference38) {
    ZauDigitalConfig config = system_output();
    ASSERT_EQ(zau_open_digital(&config), 1) << zau_last_error();
    IDirectSound* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    VOK_get_DirectSound_info(nullptr, &ds, &primary);
    ASSERT_NE(ds, nullptr);
    ASSERT_NE(primary, nullptr);
    DSBCAPS caps{};
    // DirectSound reads dwSize to know which structure it was given and refuses the call if it is
    // not filled in.
    caps.dwSize = sizeof caps;
    ASSERT_EQ(primary->GetCaps(&caps), DS_OK);
    EXPECT_NE(caps.dwFlags & DSBCAPS_PRIMARYBUFFER, 0u);
    EXPECT_NE(caps.dwFlags & DSBCAPS_CTRL3D, 0u);
    void* listener = nullptr;
    // The listener interface exists on a primary buffer made with 3D control, so this confirms the
    // CTRL3D flag in practice. QueryInterface adds a reference, which the next line gives back.
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &listener), DS_OK);
    static_cast<IUnknown*>(listener)->Release();
    WAVEFORMATEX format{};
    ASSERT_EQ(primary->GetFormat(&format, sizeof format, nullptr), DS_OK);
    EXPECT_EQ(format.nSamplesPerSec, config.rate);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_STREQ(zau_output_failure(), "");
    EXPECT_STREQ(zau_output_warnings(), "");
    zau_finish_digital();

    // Release must clear what VOK_get_DirectSound_info hands out: ds and primary still hold the
    // old pointers here, and the query has to overwrite them with null.
    EXPECT_EQ(VOK_digital_handle_release(nullptr), 1);
    VOK_get_DirectSound_info(nullptr, &ds, &primary);
    EXPECT_EQ(ds, nullptr);
    EXPECT_EQ(primary, nullptr);
    // The preference is changed while the output is released, and the reacquire then acts on it.
    // That reacquire still answers 1, so its result alone does not tell whether DirectSound is in
    // use; the pointer does.
    VOK_set_preference(kPrefUseWaveOut, 1);
    EXPECT_EQ(VOK_digital_handle_reacquire(nullptr), 1);
    VOK_get_DirectSound_info(nullptr, &ds, nullptr);
    EXPECT_EQ(ds, nullptr) << "preference 38 keeps the output off DirectSound";
    // With the preference cleared, a second reacquire, with no release between, must bring back
    // both the device and its primary buffer.
    VOK_set_preference(kPrefUseWaveOut, 0);
    EXPECT_EQ(VOK_digital_handle_reacquire(nullptr), 1) << zau_last_error();
    VOK_get_DirectSound_info(nullptr, &ds, &primary);
    EXPECT_NE(ds, nullptr);
    EXPECT_NE(primary, nullptr);
    zau_close_digital();
}

// Both outcomes pass, but each must be consistent: a refusal names the conflict and leaves no
// output, while a success means that the system reports the asked configuration.
TEST_F(WindowsHost, SpeakerConfigurationTakesOrIsRefused) {
    ZauDigitalConfig config = system_output();
    config.speaker_config = DSSPEAKER_5POINT1;
    if (zau_open_digital(&config) == 0) {
        // Wine keeps its own and still answers DS_OK to SetSpeakerConfig.
        const std::string error = zau_last_error();
        // rfind with position 0 matches only at the start of the text. The number that follows
        // depends on the system, so it is not compared; the 6 checked below is the value of
        // DSSPEAKER_5POINT1.
        EXPECT_EQ(
            error.rfind("cannot open the system's DirectSound: it keeps speaker configuration ", 0),
            0u)
            << error;
        EXPECT_NE(error.find(" where 6 was asked"), std::string::npos) << error;
        IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
        VOK_get_DirectSound_info(nullptr, &ds, nullptr);
        EXPECT_EQ(ds, nullptr);
        return;
    }
    IDirectSound* ds = nullptr;
    VOK_get_DirectSound_info(nullptr, &ds, nullptr);
    ASSERT_NE(ds, nullptr);
    DWORD speakers = 0;
    ASSERT_EQ(ds->GetSpeakerConfig(&speakers), DS_OK);
    // The low byte holds the speaker configuration; higher bits can carry the stereo geometry and
    // would spoil a plain comparison.
    EXPECT_EQ(speakers & 0xFF, DSSPEAKER_5POINT1);
    zau_close_digital();
}

struct RefusedModule {
    const char* name;
    // A function, not a string, so that the path is built and the text file written when the case
    // runs rather than during static initialization.
    std::string (*path)();
    const char* reason;  // what the error text holds after the file name
    bool more;           // the system's own words follow
};

void PrintTo(const RefusedModule& c, std::ostream* out) {
    *out << c.name;
}

std::string missing_file() {
    return temp_path("zau-no-such-module.z3d");
}
// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before the loader opens it.
std::string text_file() {
    const std::string path = temp_path("zau-not-a-module.z3d");
    std::ofstream(path) << "not a module\n";
    return path;
}
std::string folder() {
    return temp_path("");
}
// The bytes FF and FE occur nowhere in valid UTF-8, so the name must be refused for its encoding.
// No file of that name is created.
std::string not_utf8() {
    return temp_path("zau-\xff\xfe.z3d");
}
std::string host_library() {
    // A DLL without DUV_Main: the host itself, beside this program.
    std::string path = program_path();
    // Erasing from just past the last separator keeps the folder: "C:\t\host.exe" becomes "C:\t\"
    // and then "C:\t\zau32.dll".
    return path.erase(path.find_last_of("\\/") + 1) + "zau32.dll";
}

// Each reason begins with the quote that closes the path in the message. The system's own words
// vary, so those rows give only the fixed part before them and set the last field.
const RefusedModule kRefusedModules[] = {
    {"Missing", missing_file, "\": ", true},
    {"NotADll", text_file, "\": not loadable (", true},
    {"Folder", folder, "\": not a regular file", false},
    {"NoMain", host_library, "\": it has no DUV_Main entry", false},
    {"NotUtf8", not_utf8, "\": the file name is not valid UTF-8", false},
};

class ModuleRefused : public WindowsHost, public ::testing::WithParamInterface<RefusedModule> {};

TEST_P(ModuleRefused, ErrorNamesTheFileAndWhy) {
    const std::string path = GetParam().path();
    EXPECT_EQ(zau_load_provider_module(path.c_str()), 0);
    const std::string expected = "cannot load provider module \"" + path + GetParam().reason;
    const std::string error = zau_last_error();
    if (GetParam().more) {
        EXPECT_EQ(error.substr(0, expected.size()), expected);
        // More than two characters must follow the fixed part, so closing punctuation such as the
        // ")" after "not loadable (" does not pass for a reason.
        EXPECT_GT(error.size(), expected.size() + 2) << "the system's reason is given";
    } else {
        EXPECT_EQ(error, expected);
    }
    // With a null array and no room the call just returns the count; a refused module must leave
    // no provider registered.
    EXPECT_EQ(zau_providers(nullptr, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleRefused, ::testing::ValuesIn(kRefusedModules),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsHost, ModuleLoadsFromAPathOutsideAscii) {
    std::string module = program_path();
    module.erase(module.find_last_of("\\/") + 1);
    module += "zauds3d.z3d";
    // The name holds "ö" (C3 B6) and "€" (E2 82 AC). The literal is split after \xb6 because a hex
    // escape takes all the hex digits that follow, and the "d" of "dul" is one.
    const std::string copy = temp_path(
        "zau-m\xc3\xb6"
        "dul-\xe2\x82\xac.z3d");  // UTF-8
    wchar_t wide[MAX_PATH];
    ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, copy.c_str(), -1, wide, MAX_PATH), 0);
    wchar_t source[MAX_PATH];
    ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, module.c_str(), -1, source, MAX_PATH), 0);
    // The wide call keeps the name exact whatever the ANSI code page is, and FALSE lets it replace
    // a copy left by an earlier run.
    ASSERT_TRUE(CopyFileW(source, wide, FALSE)) << GetLastError();
    const int32_t id = zau_load_provider_module(copy.c_str());
    EXPECT_NE(id, 0) << zau_last_error();
    // This module brings two providers, and unloading it must remove both.
    EXPECT_EQ(zau_providers(nullptr, 0), 2);
    zau_unload_provider_module(id);
    EXPECT_EQ(zau_providers(nullptr, 0), 0);
    // Windows does not delete a DLL that is still loaded, so a successful delete proves that the
    // unload really freed it.
    EXPECT_TRUE(DeleteFileW(wide)) << "the file is no longer in use";
}

// The callback counts while the test thread sleeps, so the counter is shared between threads and
// must be atomic.
std::atomic<int> ticks{0};

void count_tick(UserValue) {
    ticks.fetch_add(1);
}

TEST_F(WindowsHost, TimersRunInRealTime) {
    ticks = 0;
    const HTIMER timer = VOK_register_timer(&count_tick);
    ASSERT_NE(timer, -1) << zau_last_error();
    VOK_set_timer_period(timer, 10000);  // 10 ms
    // Read before the timer starts and again after it stops, so the measured span covers the whole
    // run and the upper bound below stays valid.
    const uint32_t start_ms = VOK_ms_count();
    VOK_start_timer(timer);
    std::this_thread::sleep_for(500ms);
    VOK_stop_timer(timer);
    const uint32_t elapsed = VOK_ms_count() - start_ms;
    const int fired = ticks.load();
    VOK_release_timer_handle(timer);
    EXPECT_GE(elapsed, 500u);
    // A loaded machine may skip periods, never add any.
    EXPECT_GE(fired, 10) << "in " << elapsed << " ms";
    // One tick per full 10 ms, plus one for rounding: 503 ms allows at most 51.
    EXPECT_LE(fired, static_cast<int>(elapsed / 10) + 1) << "in " << elapsed << " ms";
    // Five more periods, enough for a timer that is still running to show itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.load(), fired) << "a stopped timer fires no more";
}

}  // namespace
}  // namespace wtest
