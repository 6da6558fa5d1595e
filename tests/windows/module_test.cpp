// The module on the system's DirectSound (Wine's, under scripts/wine-run), through the real host
// in real time: what it plays is read back from what Wine mixed.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <thread>

#include "tests/windows/wine_fixture.h"

namespace wtest {
namespace {

using namespace std::chrono_literals;

constexpr int32_t kRate = 11025;            // the whole test sample fits in one 32768-byte buffer
// At 11025 samples a second 0.2 s is 2205 samples, and 450 Hz makes exactly 90 cycles in them, so
// the last sample of a pass leads straight into the first of the next.
constexpr double kFrequency = 450.0;        // whole cycles in 0.2 s: a loop joins without a step
constexpr double kSecondFrequency = 900.0;  // the second half of a one-shot sample
constexpr float kHeard = 0.02f;             // louder than this is sound
// Half a cycle at 450 Hz lasts about 1.1 ms, so the dip below kHeard around a zero crossing is far
// shorter than this bridge, while a real dropout of more than 5 ms still splits a run in two.
constexpr size_t kBridge = Capture::kRate / 200;  // 5 ms: a sine's zero crossing is shorter
constexpr size_t kFramesPerSecond = Capture::kRate;

class OnWine : public WineModuleTest {
protected:
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // tested here before going on. An empty capture path means there is no recording of the mix to
    // read back.
    void SetUp() override {
        WineModuleTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(capture_.path().empty()) << "not started by scripts/wine-run";
    }

    // A voice one unit ahead of the listener, at full level.
    H3DSAMPLE voice_ahead(const std::vector<uint8_t>& data) {
        // A null voice is handed back without being positioned, so each test asserts on the result
        // before using it.
        H3DSAMPLE s = voice_with(sw, data, kRate);
        if (s != nullptr) sw.Z3D_set_3D_position(s, 0.0f, 0.0f, 1.0f);
        return s;
    }

    // What Wine mixed since `first`, once it has mixed `more` frames past `after`.
    std::vector<float> mixed_since(size_t first, size_t after, size_t more) {
        // The result of the wait is dropped on purpose of the checks that follow: after 10 s
        // without enough frames the caller gets what there is. The returned samples begin at
        // `first`, not at `after`, which serves only to make sure a tail beyond the sound has been
        // mixed.
        wait_until([&] { return capture_.frames() >= after + more; }, 10s);
        return capture_.read_from(first);
    }

    Capture capture_;
};

// The count a COM object holds, read by taking a reference and giving it back.
ULONG references(IUnknown* object) {
    // Release returns the count left after its own decrement, so the temporary reference is not
    // part of the answer and the object's count ends as it began.
    object->AddRef();
    return object->Release();
}

TEST_F(OnWine, BothProvidersRegisteredThroughTheHost) {
    EXPECT_EQ(sw.name(), kSoftwareName);
    EXPECT_EQ(hw.name(), kHardwareName);
    EXPECT_NE(sw.handle, hw.handle);
    EXPECT_NE(primary(), nullptr) << "the host's primary buffer";
}

// The names a loaded PE image exports, and the DLLs it imports from.
struct ImageLinks {
    std::vector<std::string> exports;
    std::vector<std::string> imports;
};

// Works on an image the loader has already mapped, so each relative address in the headers is
// simply added to the base, with no translation to file offsets. The handle must be that of a
// loaded module, because nothing here checks the signatures.
ImageLinks links_of(HMODULE image) {
    ImageLinks links;
    const auto* base = reinterpret_cast<const uint8_t*>(image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& exported =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero size means the image has no export directory. The list then stays empty, which still
    // compares unequal to the expected one.
    if (exported.Size != 0) {
        const auto* table =
            reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + exported.VirtualAddress);
        const auto* names = reinterpret_cast<const DWORD*>(base + table->AddressOfNames);
        // Walks the name table, so a function exported by ordinal alone would not be listed.
        for (DWORD i = 0; i < table->NumberOfNames; ++i) {
            links.exports.emplace_back(reinterpret_cast<const char*>(base + names[i]));
        }
    }
    const IMAGE_DATA_DIRECTORY& imported =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imported.Size != 0) {
        // The import table carries no count: it ends with a zeroed descriptor, which the test on
        // Name detects.
        for (const auto* entry =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imported.VirtualAddress);
             entry->Name != 0; ++entry) {
            std::string name = reinterpret_cast<const char*>(base + entry->Name);
            // DLL names are case-insensitive and a linker may record them in either case, so they
            // are lowered before being compared with literals. The cast to unsigned char matters
            // because tolower is undefined for negative values.
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            links.imports.push_back(name);
        }
    }
    return links;
}

TEST_F(OnWine, ModuleExportsOnlyItsMainAndImportsTheHost) {
    // This lookup takes no reference on the module, so there is nothing to give back at the end.
    HMODULE module = GetModuleHandleW(L"zauds3d.z3d");
    ASSERT_NE(module, nullptr) << "the module is not loaded";
    const ImageLinks links = links_of(module);
    EXPECT_EQ(links.exports, std::vector<std::string>{"DUV_Main"});
    EXPECT_NE(std::find(links.imports.begin(), links.imports.end(), "zau32.dll"),
              links.imports.end())
        << "the host operations come from zau32.dll";
    // Matches "lib" anywhere in the name, so a dependency such as libstdc++-6.dll fails the test.
    for (const std::string& name : links.imports) {
        EXPECT_EQ(name.find("lib"), std::string::npos) << name << ": a runtime DLL to ship";
    }
}

TEST_F(OnWine, TheSameFileLoadedAgainIsRefusedAndTheFirstStays) {
    // Zero is the failure result here. The message has to name both the path and the id of the
    // module loaded first, and the provider count of 2 shows that the refused load registered
    // nothing.
    EXPECT_EQ(zau_load_provider_module(module_path().c_str()), 0);
    EXPECT_EQ(std::string(zau_last_error()), "cannot load provider module \"" + module_path() +
                                                 "\": already loaded as module " +
                                                 std::to_string(module_id()));
    EXPECT_EQ(zau_providers(nullptr, 0), 2);
    // The refusal gave back only the reference it took: the first load still works.
    ASSERT_NE(GetModuleHandleW(L"zauds3d.z3d"), nullptr);
    // Activating runs the module's own code, a stronger proof than the handle lookup that the
    // first load is still usable.
    ASSERT_EQ(activate(sw), kResultDone) << zau_last_error();
}

struct OneShot {
    // Becomes the suffix of the test's name, so it must be made of letters and digits.
    const char* name;
    double seconds;
};

// GoogleTest finds this overload through the argument's type and prints the case's name in place
// of its raw bytes.
void PrintTo(const OneShot& c, std::ostream* out) {
    *out << c.name;
}

// One that fits in the voice's buffer, and one the streaming service must feed as it plays.
const OneShot kOneShots[] = {{"InOneBuffer", 0.5}, {"Streamed", 2.4}};

class OneShotOnWine : public OnWine, public ::testing::WithParamInterface<OneShot> {};

// Sound and callback are checked separately: polling watches the callback and the play cursor
// while the voice runs, then the recorded mix shows what was really heard.
TEST_P(OneShotOnWine, SoftwarePlaysItToItsEndWithOneCallback) {
    const double seconds = GetParam().seconds;
    ASSERT_EQ(activate(sw), kResultDone) << zau_last_error();
    // The two halves differ in pitch so that their order can be recognised in the mix. For the 2.4
    // s case that is 1.2 s at 450 Hz followed by 1.2 s at 900 Hz.
    auto data = tone(kFrequency, seconds / 2, kRate, 0.5);
    const auto second = tone(kSecondFrequency, seconds / 2, kRate, 0.5);
    data.insert(data.end(), second.begin(), second.end());
    H3DSAMPLE s = voice_ahead(data);
    ASSERT_NE(s, nullptr);
    EosCounter eos;
    // The callback is installed before the start, so even a short sample cannot end unobserved.
    sw.Z3D_set_3D_EOS(eos.user(), s, &EosCounter::callback);
    IDirectSoundBuffer* b = sw.buffer(s);
    ASSERT_NE(b, nullptr);

    // Taken before the start, so the sample's first frame falls inside the part read back.
    const size_t first = capture_.frames();
    sw.Z3D_start_3D_sample(s);
    std::set<DWORD> play_cursors;
    // Each poll also records the play cursor. The set keeps distinct positions, so a cursor stuck
    // in one place counts once however often it is read.
    const bool ended = wait_until(
        [&] {
            DWORD play = 0;
            DWORD write = 0;
            if (SUCCEEDED(b->GetCurrentPosition(&play, &write))) play_cursors.insert(play);
            return eos.calls.load() > 0;
        },
        15s);
    ASSERT_TRUE(ended) << "no end-of-sample callback";
    EXPECT_GE(play_cursors.size(), 3u) << "Wine's play cursor hardly moved";
    const size_t at_end = capture_.frames();
    // Leaves time for a mistaken second callback to arrive before the count is checked.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(eos.calls.load(), 1);
    EXPECT_EQ(sw.Z3D_3D_sample_status(s), kDone);

    // Waits for a further quarter of a second after the callback, which gives the silence check at
    // the end something to examine.
    const auto mixed = mixed_since(first, at_end, kFramesPerSecond / 4);
    const SoundRun run = longest_sound(mixed, kHeard, kBridge);
    const auto expected = seconds * kFramesPerSecond;
    // A tenth either way: the 0.5 s sample must be heard for 0.45 to 0.55 s. A repeat would make
    // the run too long, a dropout longer than the bridge too short.
    EXPECT_NEAR(static_cast<double>(run.frames()), expected, expected * 0.1)
        << "the sample is heard once, whole";
    // Each half where it belongs: data fed late or twice would put the first tone in the second.
    const size_t tenth = run.frames() / 10;
    // Compares the first four tenths with one tone and the last four with the other. The middle
    // fifth is left out, so a small shift of the join does not blur the result.
    EXPECT_GT(tone_share(mixed, {run.begin, run.begin + 4 * tenth}, kFrequency), 0.8);
    EXPECT_GT(tone_share(mixed, {run.begin + 6 * tenth, run.end}, kSecondFrequency), 0.8);
    // A run is counted in frames while the mix holds two interleaved floats for each, hence the
    // factor of 2 when the vector is cut after the sound.
    EXPECT_EQ(
        longest_sound(std::vector<float>(mixed.begin() + 2 * run.end, mixed.end()), kHeard, kBridge)
            .frames(),
        0u)
        << "silence after the end";
}

INSTANTIATE_TEST_SUITE_P(Lengths, OneShotOnWine, ::testing::ValuesIn(kOneShots),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnWine, HardwareAnswersAsTheReported3DBufferCountSays) {
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(direct_sound()->GetCaps(&caps), DS_OK);
    // The larger of the total and the free count decides which branch applies, so the test suits
    // systems with and without hardware voices.
    const DWORD reported = std::max(caps.dwMaxHw3DAllBuffers, caps.dwFreeHw3DAllBuffers);
    if (reported == 0) {
        EXPECT_EQ(activate(hw), kResultNotReady);
        EXPECT_STREQ(zau_last_error(),
                     "Provider could not be initialized -- no 3D voices available");
        EXPECT_EQ(hw.max_samples(), 0);
        // A refused activation must leave nothing behind, neither a timer nor an allocated block.
        EXPECT_EQ(zau_timer_count(), 0);
        EXPECT_EQ(zau_mem_live_blocks(), 0);
    } else {
        ASSERT_EQ(activate(hw), kResultDone) << zau_last_error();
        // The provider caps its voices at 96: a report of 128 gives 96, a report of 32 gives 32.
        EXPECT_EQ(hw.max_samples(), static_cast<int32_t>(std::min<DWORD>(reported, 96)));
    }
}

TEST_F(OnWine, DeactivationReleasesEverything) {
    IDirectSound* ds = direct_sound();
    IDirectSoundBuffer* primary_buffer = primary();
    // Both counts are taken before activation and compared after deactivation. A difference would
    // be a reference that the provider kept or gave back too often.
    const ULONG ds_before = references(ds);
    const ULONG primary_before = references(primary_buffer);

    ASSERT_EQ(activate(sw), kResultDone) << zau_last_error();
    const auto data = tone(kFrequency, 0.3, kRate, 0.5);
    H3DSAMPLE playing = voice_ahead(data);
    H3DSAMPLE idle = voice_ahead(data);
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(idle, nullptr);
    sw.Z3D_start_3D_sample(playing);
    std::vector<IDirectSoundBuffer*> buffers;
    // One voice is playing and one has not been started, so the release is checked for both
    // states.
    for (H3DSAMPLE s : {playing, idle}) {
        IDirectSoundBuffer* b = sw.buffer(s);
        ASSERT_NE(b, nullptr);
        b->AddRef();  // ours outlives the module's
        buffers.push_back(b);
    }
    std::this_thread::sleep_for(100ms);
    // Expected to be refused, since the provider is still active. The test goes on to use the same
    // output, which the comparison of `ds` confirms was not replaced.
    zau_close_digital();
    EXPECT_NE(std::string(zau_last_error()).find("deactivate the providers first"),
              std::string::npos)
        << zau_last_error();
    EXPECT_EQ(direct_sound(), ds) << "the output stays open while the provider holds its listener";

    ASSERT_EQ(deactivate(sw), kResultDone) << zau_last_error();
    for (IDirectSoundBuffer* b : buffers) {
        // After deactivation our own reference should be the last, so this call must return 0. It
        // also frees the buffer, and the pointer is dead from here on.
        EXPECT_EQ(b->Release(), 0u) << "the module still holds a voice's buffer";
    }
    EXPECT_EQ(references(ds), ds_before);
    EXPECT_EQ(references(primary_buffer), primary_before);
    EXPECT_EQ(zau_timer_count(), 0);
    EXPECT_EQ(zau_mem_live_blocks(), 0);
    EXPECT_EQ(sw.max_samples(), 16) << "the provider can activate again";
    // A second activation shows that the first left no state that stands in the way.
    ASSERT_EQ(activate(sw), kResultDone) << zau_last_error();
}

TEST_F(OnWine, UnloadingWhilePlayingLeavesNothingRunning) {
    ASSERT_EQ(activate(sw), kResultDone) << zau_last_error();
    const auto data = tone(kFrequency, 0.5, kRate, 0.5);
    H3DSAMPLE s = voice_ahead(data);
    ASSERT_NE(s, nullptr);
    // A count of 0 loops without end, so the voice is certainly still playing when the module is
    // unloaded.
    sw.Z3D_set_3D_sample_loop_count(s, 0);
    sw.Z3D_start_3D_sample(s);
    std::this_thread::sleep_for(100ms);
    ASSERT_GT(zau_timer_count(), 0) << "an active provider runs its timers";

    // Called with the voice running and the provider active, so the unload itself has to stop the
    // timers and release everything.
    unload_module();
    EXPECT_EQ(zau_timer_count(), 0) << "no routine may outlive the module's code";
    EXPECT_EQ(zau_providers(nullptr, 0), 0);
    EXPECT_EQ(zau_mem_live_blocks(), 0);
    EXPECT_EQ(GetModuleHandleW(L"zauds3d.z3d"), nullptr) << "the file is unloaded";
    std::this_thread::sleep_for(200ms);  // a timer still firing would run unmapped code now
}

TEST_F(OnWine, LoopingSampleIsHeardForAsLongAsItPlays) {
    ASSERT_EQ(activate(sw), kResultDone) << zau_last_error();
    const double seconds = 0.2;
    const auto data = tone(kFrequency, seconds, kRate, 0.5);
    H3DSAMPLE s = voice_ahead(data);
    ASSERT_NE(s, nullptr);
    sw.Z3D_set_3D_sample_loop_count(s, 0);  // without end

    const size_t first = capture_.frames();
    sw.Z3D_start_3D_sample(s);
    std::this_thread::sleep_for(1500ms);
    // Read just before the stop, so at_stop - first approximates how long the voice was playing.
    const size_t at_stop = capture_.frames();
    sw.Z3D_stop_3D_sample(s);
    const auto mixed = mixed_since(first, at_stop, kFramesPerSecond / 4);

    const SoundRun run = longest_sound(mixed, kHeard, kBridge);
    const auto pass = static_cast<size_t>(seconds * kFramesPerSecond);
    const auto played = static_cast<double>(at_stop - first);
    // Three passes are 0.6 s of the 1.5 s played, so a sample that ended after one pass or two
    // fails here, before the finer comparisons.
    ASSERT_GT(run.frames(), 3 * pass) << "it stopped after " << run.frames() << " frames";
    // The margin is 15 percent of the time played plus one whole pass, for the delays in starting
    // and stopping: roughly 0.43 s for 1.5 s.
    EXPECT_NEAR(static_cast<double>(run.frames()), played, played * 0.15 + pass)
        << "heard while Wine mixed " << played << " frames of it";
    EXPECT_LE(longest_gap(mixed, run, kHeard), kBridge);
    EXPECT_GT(tone_share(mixed, run, kFrequency), 0.7);
    EXPECT_EQ(
        longest_sound(std::vector<float>(mixed.begin() + 2 * run.end, mixed.end()), kHeard, kBridge)
            .frames(),
        0u)
        << "silence once stopped";
}

}  // namespace
}  // namespace wtest
