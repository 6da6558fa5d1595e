// The digital output: the software DirectSound under the preferences, release and reacquire, the
// device following the host's clock, and sinks that outlive a release.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "dsound/device.h"
#include "host_fixture.h"
#include "tests/case_name.h"

namespace {

namespace fs = std::filesystem;

// The host's digital output is opened under many configurations and judged by the DirectSound
// pointers it hands out, the play cursors of its buffers and the frames its sinks receive. Most
// tests open it through the fixture, move virtual time with zau_advance and compare exact figures,
// since milliseconds times the rate give the expected bytes or frames. Release and reacquire are
// the thread through many of them: the device goes away and returns while the sink's content
// carries on. Timer routines report through file-level variables, frames callbacks through their
// user pointer.
struct Info {
    IDirectSound* ds;
    IDirectSoundBuffer* primary;
};

// Starts from non-null garbage so a host that leaves the pointers alone is caught.
Info info() {
    Info got{reinterpret_cast<IDirectSound*>(0x1), reinterpret_cast<IDirectSoundBuffer*>(0x1)};
    VOK_get_DirectSound_info(nullptr, &got.ds, &got.primary);
    return got;
}

// 8000 Hz mono 8-bit: the play cursor moves 8 bytes per millisecond.
IDirectSoundBuffer* playing_buffer(IDirectSound* ds) {
    // The buffer holds 8000 bytes, one second, so readings within the first second are plain
    // multiples of 8 with no wrap.
    WAVEFORMATEX format{1, 1, 8000, 8000, 1, 8, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2, 8000, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    // EXPECT does not stop the function, so a failed creation is passed on as null for the caller
    // to assert. On success the caller owns the reference and has to release it.
    if (buffer != nullptr) {
        EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    return buffer;
}

DWORD play_cursor(IDirectSoundBuffer* buffer) {
    DWORD play = 0;
    DWORD write = 0;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    return play;
}

class DigitalOutput : public HostTest {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it. The configuration is
    // copied, but what its pointers refer to, such as the path or the callback's user data, stays
    // the caller's.
    static void open(ZauDigitalConfig config = zau_digital_config_defaults()) {
        ASSERT_EQ(zau_open_digital(&config), 1) << zau_last_error();
    }
};

TEST_F(DigitalOutput, NotOpenGivesNullsAndRefusesReleaseAndReacquire) {
    Info got = info();
    EXPECT_EQ(got.ds, nullptr);
    EXPECT_EQ(got.primary, nullptr);
    // The device itself is absent too, not just the pointers to it.
    EXPECT_EQ(zau_dsound_device(), nullptr);
    EXPECT_EQ(VOK_digital_handle_release(nullptr), 0);
    EXPECT_NE(last_error().find("not open"), std::string::npos);
    EXPECT_EQ(VOK_digital_handle_reacquire(nullptr), 0);
    VOK_get_DirectSound_info(nullptr, nullptr, nullptr);  // no out-pointers: nothing to write
}

// The parameter is the preference's value; 5 shows that any nonzero number counts, not just 1.
class OutputUnderPreference38 : public DigitalOutput,
                                public ::testing::WithParamInterface<int32_t> {};

TEST_P(OutputUnderPreference38, IsOnDirectSoundOnlyWhileItIsZero) {
    // Set before the open, which goes by the preferences as they stand then.
    VOK_set_preference(kPrefUseWaveOut, GetParam());
    open();
    Info got = info();
    if (GetParam() != 0) {
        EXPECT_EQ(got.ds, nullptr);
        EXPECT_EQ(got.primary, nullptr);
        EXPECT_EQ(zau_dsound_device(), nullptr);
        return;
    }
    dsound::Device* device = zau_dsound_device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(got.ds, device->direct_sound());
    EXPECT_EQ(got.primary, device->primary_buffer());
    // Handing the pointers out adds no references: the module never releases them.
    const auto before = device->live_objects();
    // Two calls, so a reference added by each would raise the counts by 2.
    info();
    info();
    const auto after = device->live_objects();
    // Fatal, because the loop indexes both lists by the first one's size.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].references, after[i].references) << before[i].kind;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, OutputUnderPreference38, ::testing::Values(0, 1, 5),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, which gives Preference0, Preference1 and Preference5.
                             return "Preference" + std::to_string(info.param);
                         });

TEST_F(DigitalOutput, ReleaseAndReacquireFollowTheCurrentPreferences) {
    // What a provider's activation does when it finds the output off DirectSound.
    VOK_set_preference(kPrefUseWaveOut, 1);
    open();
    EXPECT_EQ(info().ds, nullptr);
    // Releasing succeeds even with the output off DirectSound: it is open, which is what counts.
    EXPECT_EQ(VOK_digital_handle_release(nullptr), 1);
    VOK_set_preference(kPrefUseWaveOut, 0);
    VOK_set_preference(kPrefDirectSoundOutput, 1);
    EXPECT_EQ(VOK_digital_handle_reacquire(nullptr), 1);
    Info on = info();
    ASSERT_NE(on.ds, nullptr);
    EXPECT_NE(on.primary, nullptr);

    // Reacquiring what is already as the preferences ask keeps the same device.
    dsound::Device* device = zau_dsound_device();
    // No release comes in between, so a device made anew would show as another pointer.
    EXPECT_EQ(VOK_digital_handle_reacquire(nullptr), 1);
    EXPECT_EQ(zau_dsound_device(), device);

    // Released, nothing is on DirectSound until the reacquire.
    EXPECT_EQ(VOK_digital_handle_release(nullptr), 1);
    EXPECT_EQ(info().ds, nullptr);
    EXPECT_EQ(zau_dsound_device(), nullptr);
    EXPECT_EQ(VOK_digital_handle_reacquire(nullptr), 1);
    EXPECT_NE(info().ds, nullptr);

    // And back off DirectSound.
    VOK_set_preference(kPrefUseWaveOut, 1);
    // The changed preference takes effect through the release and reacquire.
    EXPECT_EQ(VOK_digital_handle_release(nullptr), 1);
    EXPECT_EQ(VOK_digital_handle_reacquire(nullptr), 1);
    EXPECT_EQ(info().ds, nullptr);
}

TEST_F(DigitalOutput, AnOutputHandleOtherThanNullIsRefused) {
    open();
    // The address of a local, a handle the host never gave out.
    int other = 0;
    EXPECT_EQ(VOK_digital_handle_release(&other), 0);
    EXPECT_NE(last_error().find("unknown output handle"), std::string::npos);
    // The refused release has left the device in place.
    EXPECT_NE(zau_dsound_device(), nullptr);
    IDirectSound* ds = reinterpret_cast<IDirectSound*>(0x1);
    // The garbage has to become null here as well, though the handle is refused.
    VOK_get_DirectSound_info(&other, &ds, nullptr);
    EXPECT_EQ(ds, nullptr);
}

TEST_F(DigitalOutput, PrimaryFormatAndSpeakersComeFromTheConfiguration) {
    ZauDigitalConfig config = zau_digital_config_defaults();
    // Different from the default of 44100, so a rate that was ignored would show.
    config.rate = 22050;
    config.speaker_config = DSSPEAKER_QUAD;
    config.hw3d_buffers = 10;
    open(config);
    Info got = info();
    ASSERT_NE(got.primary, nullptr);
    WAVEFORMATEX format{};
    ASSERT_EQ(got.primary->GetFormat(&format, sizeof format, nullptr), DS_OK);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    // The primary buffer stays stereo although the speakers are quad; the speaker setting is read
    // back separately below.
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);
    DWORD speakers = 0;
    ASSERT_EQ(got.ds->GetSpeakerConfig(&speakers), DS_OK);
    EXPECT_EQ(speakers, DSSPEAKER_QUAD);
    DSCAPS caps{};
    // DirectSound checks this size before it fills the record.
    caps.dwSize = sizeof caps;
    ASSERT_EQ(got.ds->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 10u);
}

struct BadConfig {
    const char* label;
    // Each row starts from a full set of defaults, so it names only what it breaks.
    ZauDigitalConfig config = zau_digital_config_defaults();
    const char* error_part;
};

// The rows pass lambdas without captures, which convert to this plain function pointer. Changing a
// good configuration in one place ties the refusal to that place.
ZauDigitalConfig with(void (*change)(ZauDigitalConfig&)) {
    ZauDigitalConfig config = zau_digital_config_defaults();
    change(config);
    return config;
}

class BadDigitalConfig : public DigitalOutput, public ::testing::WithParamInterface<BadConfig> {};

TEST_P(BadDigitalConfig, IsRefusedAndOpensNothing) {
    // Copied, since the parameter itself is const.
    ZauDigitalConfig config = GetParam().config;
    EXPECT_EQ(zau_open_digital(&config), 0);
    EXPECT_NE(last_error().find(GetParam().error_part), std::string::npos) << last_error();
    EXPECT_EQ(zau_dsound_device(), nullptr);
    // Refused because nothing is open, which shows the failed open did not leave a half-open
    // output.
    EXPECT_EQ(VOK_digital_handle_release(nullptr), 0);
    open();  // and a good configuration still opens afterwards
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDigitalConfig,
    ::testing::Values(
        BadConfig{"RateTooLow", with([](ZauDigitalConfig& c) { c.rate = 50; }), "rate 50"},
        BadConfig{"RateTooHigh", with([](ZauDigitalConfig& c) { c.rate = 400000; }), "rate"},
        BadConfig{"Speakers", with([](ZauDigitalConfig& c) { c.speaker_config = 99; }), "speaker"},
        BadConfig{"Renderer", with([](ZauDigitalConfig& c) { c.renderer = 5; }), "renderer 5"},
        BadConfig{"Sink", with([](ZauDigitalConfig& c) {
                      // A renderer that makes sound is set first. With the default one the sink
                      // would be refused for the null renderer, as in the SinkWithoutSound row.
                      c.renderer = ZAU_RENDER_OPENAL;
                      c.sink = 9;
                  }),
                  "sink 9"},
        BadConfig{"SinkWithoutSound", with([](ZauDigitalConfig& c) { c.sink = ZAU_SINK_MEMORY; }),
                  "null renderer"},
        BadConfig{"WavWithoutPath", with([](ZauDigitalConfig& c) {
                      c.renderer = ZAU_RENDER_OPENAL;
                      c.sink = ZAU_SINK_WAV;
                  }),
                  "file name"},
        BadConfig{"WavUnwritable", with([](ZauDigitalConfig& c) {
                      c.renderer = ZAU_RENDER_OPENAL;
                      c.sink = ZAU_SINK_WAV;
                      // The folder does not exist, so the file cannot be created.
                      c.path = "/nonexistent-dir/out.wav";
                  }),
                  "cannot write \"/nonexistent-dir/out.wav\""},
        BadConfig{"FramesWithoutCallback", with([](ZauDigitalConfig& c) {
                      c.renderer = ZAU_RENDER_OPENAL;
                      c.sink = ZAU_SINK_FRAMES;
                  }),
                  "needs a callback"},
        BadConfig{"DeviceInVirtualTime", with([](ZauDigitalConfig& c) {
                      // The fixture's clock is virtual here, and that alone makes this sink
                      // unusable.
                      c.renderer = ZAU_RENDER_OPENAL;
                      c.sink = ZAU_SINK_DEVICE;
                  }),
                  "real-time clock"}),
    [](const auto& info) { return info.param.label; });

TEST_F(DigitalOutput, OpeningTwiceIsRefusedAndCloseAllowsAnotherOpen) {
    open();
    ZauDigitalConfig config = zau_digital_config_defaults();
    // The same configuration has just been accepted, so only the output being open can cause the
    // refusal.
    EXPECT_EQ(zau_open_digital(&config), 0);
    EXPECT_NE(last_error().find("already open"), std::string::npos);
    zau_close_digital();
    EXPECT_EQ(zau_dsound_device(), nullptr);
    open();
    EXPECT_NE(zau_dsound_device(), nullptr);
}

// What a timer routine sees of the device: it has been advanced to the routine's due time.
std::vector<DWORD> cursors_seen;
// The routine gets no pointer of its own, so the buffer is left here before the timer starts.
IDirectSoundBuffer* watched = nullptr;
void look_at_cursor(UserValue) {
    cursors_seen.push_back(play_cursor(watched));
}

TEST_F(DigitalOutput, TheDeviceIsAtTheDueTimeWhenARoutineRuns) {
    // Sets the host's clock 7 ms ahead of the device. Counted from the host's start, the first
    // reading below would be 57 * 8 = 456 instead of 400.
    zau_advance(7);  // the device counts from when it opened
    open();
    watched = playing_buffer(info().ds);
    ASSERT_NE(watched, nullptr);
    cursors_seen.clear();
    HTIMER t = VOK_register_timer(&look_at_cursor);
    // 20 Hz is a run every 50 ms, and 50 ms move the cursor 400 bytes. One advance of 200 ms
    // covers four runs, and each must see its own moment, not the state before or after the whole
    // advance.
    VOK_set_timer_frequency(t, 20);
    VOK_start_timer(t);
    zau_advance(200);
    EXPECT_EQ(cursors_seen, (std::vector<DWORD>{400, 800, 1200, 1600}));
    // 230 ms in all, times 8 bytes, is 1840; the next run would be due at 250 ms.
    zau_advance(30);  // between due times too
    EXPECT_EQ(play_cursor(watched), 1840u);
    watched->Release();
}

TEST_F(DigitalOutput, InRealTimeTheDeviceMovesByItself) {
    restart(ZAU_CLOCK_REAL);
    open();
    IDirectSoundBuffer* buffer = playing_buffer(info().ds);
    ASSERT_NE(buffer, nullptr);
    // Only movement is asked for, since how far the cursor gets depends on the machine.
    EXPECT_TRUE(eventually([&] { return play_cursor(buffer) != 0; }));
    buffer->Release();
}

TEST_F(DigitalOutput, ShutdownClosesIt) {
    open();
    // The output is still open at this point; no zau_close_digital comes first.
    restart(ZAU_CLOCK_VIRTUAL);
    EXPECT_EQ(zau_dsound_device(), nullptr);
    EXPECT_EQ(info().ds, nullptr);
}

TEST_F(DigitalOutput, AMemoryRenderGoesOnAcrossReleaseAndReacquire) {
    ZauDigitalConfig config = zau_digital_config_defaults();
    config.renderer = ZAU_RENDER_OPENAL;
    config.sink = ZAU_SINK_MEMORY;
    open(config);
    zau_advance(100);
    const float* samples = nullptr;
    int32_t channels = 0;
    // 100 ms at 44100 Hz.
    EXPECT_EQ(zau_memory_output(&samples, &channels), 4410u);
    EXPECT_EQ(channels, 2);
    EXPECT_NE(samples, nullptr);

    ASSERT_EQ(VOK_digital_handle_release(nullptr), 1);
    zau_advance(50);  // released: nothing renders
    ASSERT_EQ(VOK_digital_handle_reacquire(nullptr), 1);
    zau_advance(100);
    // Two stretches of 100 ms. Had the released 50 ms been rendered too, there would be 11025
    // frames; had the sink started over, 4410.
    EXPECT_EQ(zau_memory_output(&samples, &channels), 8820u);
}

// The frames sink hands over every rendered frame, in order, with the layout; a release and
// reacquire neither loses nor repeats any.
struct FramesSeen {
    uint64_t frames = 0;
    uint32_t calls = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
};
// The layout is overwritten on each call, so a test sees the last one; the frames are summed.
void count_frames(void* user, const float* frames, uint32_t frame_count, uint32_t channels,
                  uint32_t rate) {
    auto* seen = static_cast<FramesSeen*>(user);
    EXPECT_NE(frames, nullptr);
    seen->frames += frame_count;
    ++seen->calls;
    seen->channels = channels;
    seen->rate = rate;
}

TEST_F(DigitalOutput, AFramesSinkGetsEveryRenderedFrame) {
    FramesSeen seen;
    ZauDigitalConfig config = zau_digital_config_defaults();
    config.rate = 48000;
    // This sink follows the speaker setting, so the frames arrive with four channels.
    config.speaker_config = DSSPEAKER_QUAD;
    config.renderer = ZAU_RENDER_OPENAL;
    config.sink = ZAU_SINK_FRAMES;
    config.frames = &count_frames;
    config.frames_user = &seen;
    open(config);
    zau_advance(100);
    EXPECT_EQ(seen.frames, 4800u);
    // Into how many calls the frames are split is left open; the total is not.
    EXPECT_GE(seen.calls, 1u);
    EXPECT_EQ(seen.channels, 4u);
    EXPECT_EQ(seen.rate, 48000u);
    ASSERT_EQ(VOK_digital_handle_release(nullptr), 1);
    zau_advance(50);
    ASSERT_EQ(VOK_digital_handle_reacquire(nullptr), 1);
    zau_advance(100);
    // 4800 frames for each 100 ms on either side of the release, and none for the 50 ms in
    // between.
    EXPECT_EQ(seen.frames, 9600u);
}

// From inside a frames callback the output's lock is held by the callback's own thread: every
// call that would take it, or wait for that thread, is refused with its reason instead of hanging.
struct CallbackCall {
    // The name the error text has to start with.
    const char* operation;
    // Makes the call and checks that its result is the neutral one: 0, null or an empty text.
    void (*call)();
};
const CallbackCall kFromFramesCallback[] = {
    {"zau_open_digital",
     [] {
         const ZauDigitalConfig config = zau_digital_config_defaults();
         EXPECT_EQ(zau_open_digital(&config), 0);
     }},
    {"zau_close_digital", [] { zau_close_digital(); }},
    {"zau_output_failure", [] { EXPECT_STREQ(zau_output_failure(), ""); }},
    {"zau_output_warnings", [] { EXPECT_STREQ(zau_output_warnings(), ""); }},
    {"zau_output_rate", [] { EXPECT_EQ(zau_output_rate(), 0u); }},
    {"zau_finish_digital", [] { zau_finish_digital(); }},
    {"zau_memory_output", [] { EXPECT_EQ(zau_memory_output(nullptr, nullptr), 0u); }},
    {"zau_advance", [] { zau_advance(1); }},
    {"zau_advance_us", [] { zau_advance_us(1); }},
    {"zau_unload_provider_module", [] { zau_unload_provider_module(1); }},
    {"zau_shutdown", [] { zau_shutdown(); }},
    {"zau_dsound_device", [] { EXPECT_EQ(zau_dsound_device(), nullptr); }},
    {"VOK_digital_handle_release", [] { EXPECT_EQ(VOK_digital_handle_release(nullptr), 0); }},
    {"VOK_digital_handle_reacquire", [] { EXPECT_EQ(VOK_digital_handle_reacquire(nullptr), 0); }},
    {"VOK_get_DirectSound_info",
     [] {
         // info() starts from garbage, so nulls here mean that even the refused call wrote them.
         Info got = info();
         EXPECT_EQ(got.ds, nullptr);
         EXPECT_EQ(got.primary, nullptr);
     }},
};

struct CallbackErrors {
    bool done = false;
    std::vector<std::string> errors;  // one per row of kFromFramesCallback
};

void call_everything(void* user, const float*, uint32_t, uint32_t, uint32_t) {
    auto* seen = static_cast<CallbackErrors*>(user);
    if (seen->done) return;
    // Set before the calls, so the table runs once however many callbacks the rendering makes,
    // even if one came from inside another.
    seen->done = true;
    for (const CallbackCall& c : kFromFramesCallback) {
        c.call();
        // Read straight after each call, before the next one can replace it.
        seen->errors.push_back(zau_last_error());
    }
}

TEST_F(DigitalOutput, CallsFromAFramesCallbackAreRefusedWithTheirReason) {
    CallbackErrors seen;
    ZauDigitalConfig config = zau_digital_config_defaults();
    config.renderer = ZAU_RENDER_OPENAL;
    config.sink = ZAU_SINK_FRAMES;
    config.frames = &call_everything;
    config.frames_user = &seen;
    open(config);
    zau_advance(50);
    // Also fails if the callback never ran, when the list would be empty and the loop below would
    // check nothing.
    ASSERT_EQ(seen.errors.size(), std::size(kFromFramesCallback));
    for (size_t i = 0; i < seen.errors.size(); ++i) {
        EXPECT_EQ(seen.errors[i], std::string(kFromFramesCallback[i].operation) +
                                      ": not allowed from inside a frames callback");
    }
    // Nothing was done: the output is open, on its device, and goes on rendering.
    EXPECT_NE(zau_dsound_device(), nullptr);
    EXPECT_EQ(zau_output_rate(), 44100u);
    // The callback returns at once now; this shows that ordinary calls from outside are accepted
    // again.
    zau_advance(50);
    zau_close_digital();
    EXPECT_EQ(zau_output_rate(), 0u) << zau_last_error();
}

// A tone played through OpenAL into memory, advanced in the same uneven steps each time.
std::vector<float> render_tone() {
    ZauDigitalConfig config = zau_digital_config_defaults();
    config.renderer = ZAU_RENDER_OPENAL;
    config.sink = ZAU_SINK_MEMORY;
    EXPECT_EQ(zau_open_digital(&config), 1) << zau_last_error();
    WAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2, 44100, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(info().ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    // The function returns a value, so the fatal ASSERT macros cannot be used in it.
    if (buffer == nullptr) return {};
    void* data = nullptr;
    DWORD bytes = 0;
    // Locking from offset 0 over the full length gives one unbroken region, so no second pointer
    // is asked for.
    EXPECT_EQ(buffer->Lock(0, 44100, &data, &bytes, nullptr, nullptr, 0), DS_OK);
    auto* samples = static_cast<int16_t*>(data);
    for (DWORD i = 0; i < bytes / 2; ++i) {
        samples[i] = static_cast<int16_t>(i % 50 < 25 ? 8000 : -8000);  // 441 Hz square
    }
    buffer->Unlock(data, bytes, nullptr, 0);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    // The steps add up to 300 ms, the length the test counts on.
    for (uint32_t step : {7u, 50u, 1u, 33u, 109u, 100u})
        zau_advance(step);
    const float* out = nullptr;
    int32_t channels = 0;
    const uint32_t frames = zau_memory_output(&out, &channels);
    // Copied before the close, since the samples belong to the host's own store.
    std::vector<float> copy(out, out + size_t{frames} * static_cast<size_t>(channels));
    buffer->Release();
    // Leaves the output closed so that the function can be called again.
    zau_close_digital();
    return copy;
}

TEST_F(DigitalOutput, AVirtualRenderGivesTheSameSamplesEveryTime) {
    const std::vector<float> first = render_tone();
    // A fresh host, so that both renders start from the same clock and state.
    restart(ZAU_CLOCK_VIRTUAL);
    const std::vector<float> second = render_tone();
    ASSERT_EQ(first.size(), 2u * 13230u);  // 300 ms of stereo at 44100 Hz
    float peak = 0;
    for (float x : first)
        peak = std::max(peak, std::abs(x));
    // Two silent renders would be equal as well. The square wave's 8000 of 32768 is about 0.24 of
    // full scale, well above the limit.
    EXPECT_GT(peak, 0.05f) << "the tone must be heard";
    // Compared bit for bit in effect, with no tolerance for rounding.
    EXPECT_EQ(first, second);
}

TEST_F(DigitalOutput, AWavFileIsNotCutShortByAReleaseAndReacquire) {
    // The process id keeps test processes running side by side from sharing a file.
    const fs::path path =
        fs::temp_directory_path() / ("zau_host_output_" + std::to_string(getpid()) + ".wav");
    ZauDigitalConfig config = zau_digital_config_defaults();
    config.renderer = ZAU_RENDER_OPENAL;
    config.sink = ZAU_SINK_WAV;
    // Holds the text that config.path points to, so it has to live as long as the output uses it.
    const std::string name = path.string();
    config.path = name.c_str();
    open(config);
    zau_advance(100);
    ASSERT_EQ(VOK_digital_handle_release(nullptr), 1);
    ASSERT_EQ(VOK_digital_handle_reacquire(nullptr), 1);
    zau_advance(100);
    // Closed before the file is read back, so that its header and last frames are written.
    zau_close_digital();

    SF_INFO wav{};
    SNDFILE* file = sf_open(name.c_str(), SFM_READ, &wav);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(wav.samplerate, 44100);
    EXPECT_EQ(wav.channels, 2);
    // Both stretches of 4410 frames; a file begun anew by the reacquire would hold only the
    // second.
    EXPECT_EQ(wav.frames, 8820);
    sf_close(file);
    fs::remove(path);
}

TEST_F(DigitalOutput, MemoryOutputWithoutAMemorySinkIsEmpty) {
    open();
    // Both results start from values that are wrong for an empty output, so leaving them untouched
    // would fail.
    const float* samples = reinterpret_cast<const float*>(0x1);
    int32_t channels = 5;
    EXPECT_EQ(zau_memory_output(&samples, &channels), 0u);
    EXPECT_EQ(samples, nullptr);
    EXPECT_EQ(channels, 0);
}

}  // namespace
