// The output device: rate and layout changes that keep every source, the resampler chosen by
// name, the real-time device, and renders that repeat exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "dsound/device.h"
#include "measure.h"
#include "scene.h"

namespace dsound::testing {
namespace {

// Before OpenAL Soft reads its configuration: playback devices use its null backend unless the
// environment already names a driver.
[[maybe_unused]] const bool kNullBackend = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

// Steps of any number of microseconds render every frame that has ended, no more: 333 steps of
// 333 us at 44100 Hz are 4890 frames (110889 us), and the next one comes at the microsecond it
// ends, not before.
TEST(Output, MicrosecondStepsRenderEveryFrameThatHasEnded) {
    Scene scene;
    scene.add(spatial_params({0, 0, 2}));
    for (int i = 0; i < 333; ++i)
        scene.renderer().advance_us(333);
    EXPECT_EQ(scene.out().size() / 2, 4890u);  // 110889 us x 44100 Hz, rounded down
    const uint64_t frame_4891_ends = (uint64_t{4891} * 1000000 + 44100 - 1) / 44100;
    scene.renderer().advance_us(frame_4891_ends - 1 - 110889);
    EXPECT_EQ(scene.out().size() / 2, 4890u) << "a microsecond before frame 4890 ends";
    scene.renderer().advance_us(1);
    EXPECT_EQ(scene.out().size() / 2, 4891u) << "at the microsecond it ends";
}

TEST(Output, RateFollowsThePrimaryFormatAndSourcesSurvive) {
    Scene scene;
    scene.add(spatial_params({0, 0, 2}));
    scene.advance(50);
    scene.renderer().set_output_format({48000, 2, 16});
    scene.advance(200);
    EXPECT_EQ(scene.sink().rate(), 48000u);
    EXPECT_EQ(scene.out().size(), 9600u * 2);  // the memory sink restarted at the new layout
    EXPECT_NEAR(frequency(scene.out(), 2, 0, 48000, {480, 0}), 441.0, 441.0 * 0.005);
}

TEST(Output, SpeakerConfigReopensTheLayoutAndSourcesSurvive) {
    Scene scene;
    scene.add(spatial_params({-1, 0, -1}));  // behind left
    scene.advance(50);
    scene.renderer().set_speaker_config(DSSPEAKER_QUAD);
    scene.advance(100);
    ASSERT_EQ(scene.channels(), 4u);
    const Window w{441, 0};
    EXPECT_GT(rms(scene.out(), 4, 2, w), 1.4 * rms(scene.out(), 4, 0, w));
    EXPECT_GT(rms(scene.out(), 4, 2, w), 1.4 * rms(scene.out(), 4, 3, w));
}

// OpenAL Soft renders nothing below 8000 Hz: the output stays as it was and says so, to the
// caller and among the warnings; the speakers asked meanwhile are refused the same way, and both
// are followed once the rate can be rendered.
TEST(Output, AChangeTheOutputCannotFollowIsReportedAndTheOutputGoesOn) {
    Scene scene;
    scene.add(spatial_params({0, 0, 2}));
    scene.advance(50);
    const std::string rate = scene.renderer().set_output_format({4000, 2, 16});
    EXPECT_NE(rate.find("rate 4000 Hz: OpenAL Soft cannot render 4000 Hz output"),
              std::string::npos)
        << rate;
    EXPECT_NE(rate.find("stays at 44100 Hz"), std::string::npos) << rate;
    const std::string speakers = scene.renderer().set_speaker_config(DSSPEAKER_QUAD);
    EXPECT_NE(speakers.find("speakers quad: "), std::string::npos) << speakers;
    EXPECT_EQ(scene.renderer().warnings(), (std::vector<std::string>{rate, speakers}));
    scene.advance(100);
    EXPECT_EQ(scene.sink().rate(), 44100u);
    EXPECT_EQ(scene.channels(), 2u);
    EXPECT_EQ(scene.out().size(), 6615u * 2) << "every frame kept, at the rate it had";

    EXPECT_EQ(scene.renderer().set_output_format({48000, 2, 16}), "");
    scene.advance(10);
    EXPECT_EQ(scene.sink().rate(), 48000u);
    EXPECT_EQ(scene.channels(), 4u) << "the speakers asked before are followed now";
}

// A sink that cannot be opened loses every frame: the output has failed, and says why.
TEST(Output, ASinkThatCannotBeOpenedFailsTheOutput) {
    struct RefusingSink final : Sink {
        bool open(uint32_t, uint32_t, std::string* error) override {
            *error = "disk full";
            return false;
        }
        void write(const float*, uint32_t) override { ADD_FAILURE() << "written unopened"; }
    } sink;
    OpenALConfig config;
    config.sink = &sink;
    std::string error;
    auto renderer = make_openal_renderer(config, &error);
    ASSERT_NE(renderer, nullptr) << error;
    EXPECT_EQ(renderer->failure(), "");
    renderer->advance(20);
    EXPECT_NE(renderer->failure().find("disk full"), std::string::npos) << renderer->failure();
    EXPECT_EQ(renderer->warnings(), std::vector<std::string>{renderer->failure()});
    renderer->advance(20);
    EXPECT_EQ(renderer->warnings().size(), 1u) << "said once";
}

TEST(Output, ResamplerIsChosenByName) {
    for (const char* name : {"Linear", "11th order Sinc", "23rd order Sinc"}) {
        EXPECT_NO_THROW(Scene(DSSPEAKER_STEREO, 44100, name)) << name;
    }
    OpenALConfig config;
    config.resampler = "no such resampler";
    std::string error;
    EXPECT_EQ(make_openal_renderer(config, &error), nullptr);
    EXPECT_NE(error.find("\"Linear\""), std::string::npos) << error;  // names what there is
}

// Real time runs on OpenAL Soft's null backend here (see kNullBackend), so the feeder thread is
// exercised on machines without a sound card, silently.
TEST(RealTime, TheFeederThreadMovesTheCursors) {
    OpenALConfig config;
    config.real_time = true;
    std::string error;
    DeviceConfig device_config;
    device_config.renderer = make_openal_renderer(config, &error);
    if (!device_config.renderer) GTEST_SKIP() << error;
    auto device = Device::create(std::move(device_config));
    WAVEFORMATEX f{1, 1, 44100, 88200, 2, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                      DSBCAPS_LOCSOFTWARE | DSBCAPS_GETCURRENTPOSITION2,
                      88200,
                      0,
                      &f,
                      GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->direct_sound()->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD play = 0;
    DWORD write = 0;
    // Liveness only: the cursor must move at all, however loaded the machine.
    for (int i = 0; i < 1000 && play == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    }
    EXPECT_GT(play, 0u);
    EXPECT_NE(write, play);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    buffer->Release();
}

// A busy scene: moving 3D sources with Doppler and a cone, and a panned stereo 2D buffer.
std::vector<float> busy_render() {
    Scene scene(DSSPEAKER_5POINT1);
    for (int i = 0; i < 4; ++i) {
        VoiceParams p = spatial_params({static_cast<float>(i) - 2, 0, 3});
        p.params3d.dwInsideConeAngle = 60;
        p.params3d.dwOutsideConeAngle = 200;
        p.params3d.lConeOutsideVolume = -800;
        scene.add(p, sine16(220.5 * (i + 1), 22050, 22050));
    }
    VoiceParams flat;
    flat.frequency = 44100;
    flat.pan = -1500;
    scene.add(flat, sine16(630, 44100, 44100), {44100, 2, 16});
    ListenerParams l = default_listener();
    for (int step = 0; step < 30; ++step) {
        for (size_t i = 0; i < 4; ++i) {
            const double a = 0.2 * step + static_cast<double>(i);
            VoiceParams p = spatial_params(
                {static_cast<float>(4 * std::cos(a)), 0, static_cast<float>(4 * std::sin(a))});
            p.params3d.vVelocity = {static_cast<float>(-4 * std::sin(a) * 20), 0,
                                    static_cast<float>(4 * std::cos(a) * 20)};
            scene.voice(i).set_params(p);
        }
        l.params.vOrientFront = {static_cast<float>(std::sin(0.1 * step)), 0,
                                 static_cast<float>(std::cos(0.1 * step))};
        scene.renderer().set_listener(l);
        scene.advance(10);
    }
    return scene.out();
}

TEST(Output, TwoRendersAreByteIdentical) {
    const std::vector<float> a = busy_render();
    const std::vector<float> b = busy_render();
    ASSERT_EQ(a.size(), 300u * 441 * 6 / 10);
    EXPECT_EQ(a, b);
    EXPECT_GT(total_rms(a, 6), 0.01);
}

}  // namespace
}  // namespace dsound::testing
