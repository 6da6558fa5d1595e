// The output's rules while someone else holds an object of its DirectSound, on either back end:
// the software DirectSound (Linux) and the system's (Windows, under Wine). A close or a release
// is refused while anything is held, saying how much, and goes through once it is let go.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/zau_testing.h"

namespace {

#if defined(_WIN32)
constexpr int32_t kClock = ZAU_CLOCK_REAL;
constexpr int32_t kRenderer = ZAU_RENDER_SYSTEM;
constexpr int32_t kSink = ZAU_SINK_DEVICE;
constexpr const char* kHeld = "1 reference(s) to the output's DirectSound objects";
#else
constexpr int32_t kClock = ZAU_CLOCK_VIRTUAL;
constexpr int32_t kRenderer = ZAU_RENDER_NULL;
constexpr int32_t kSink = ZAU_SINK_NULL;
constexpr const char* kHeld = "1 DirectSound object(s) of the output";
#endif

// Takes one hold on the output's objects; returns what to Release to let it go.
using Take = IUnknown* (*)(IDirectSound* ds, IDirectSoundBuffer* primary);

struct Holder {
    const char* name;
    Take take;
};

void PrintTo(const Holder& holder, std::ostream* out) {
    *out << holder.name;
}

IUnknown* device_reference(IDirectSound* ds, IDirectSoundBuffer*) {
    ds->AddRef();
    return ds;
}

IUnknown* primary_reference(IDirectSound*, IDirectSoundBuffer* primary) {
    primary->AddRef();
    return primary;
}

IUnknown* listener(IDirectSound*, IDirectSoundBuffer* primary) {
    void* object = nullptr;
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &object), DS_OK);
    return static_cast<IUnknown*>(object);
}

[[maybe_unused]] IUnknown* secondary_buffer(IDirectSound* ds, IDirectSoundBuffer*) {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, 32768, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    return buffer;
}

const Holder kHolders[] = {
    {"DeviceReference", device_reference},
    {"PrimaryReference", primary_reference},
    {"Listener", listener},
#if !defined(_WIN32)
    // The system's DirectSound counts no reference to the device for a buffer: what keeps its
    // output open under an active provider is the listener the provider holds.
    {"SecondaryBuffer", secondary_buffer},
#endif
};

class OutputHeld : public ::testing::TestWithParam<Holder> {
protected:
    void SetUp() override {
        ZauStartup startup = zau_startup_defaults();
        startup.clock = kClock;
        ASSERT_EQ(zau_startup(&startup), 1) << zau_last_error();
        ZauDigitalConfig config = zau_digital_config_defaults();
        config.renderer = kRenderer;
        config.sink = kSink;
        ASSERT_EQ(zau_open_digital(&config), 1) << zau_last_error();
    }
    void TearDown() override { zau_shutdown(); }

    static IDirectSound* direct_sound() {
        IDirectSound* ds = nullptr;
        VOK_get_DirectSound_info(nullptr, &ds, nullptr);
        return ds;
    }
};

TEST_P(OutputHeld, CloseAndReleaseAreRefusedUntilLetGo) {
    IDirectSound* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    VOK_get_DirectSound_info(nullptr, &ds, &primary);
    ASSERT_NE(ds, nullptr);
    ASSERT_NE(primary, nullptr);
    IUnknown* held = GetParam().take(ds, primary);
    ASSERT_NE(held, nullptr);

    const std::string still_held =
        std::string(": ") + kHeld + " are still held; deactivate the providers first";
    zau_close_digital();
    EXPECT_EQ(zau_last_error(), "zau_close_digital" + still_held);
    // Once wrongly closed, what is held is gone: nothing is let go then.
    ASSERT_EQ(direct_sound(), ds) << "the output stays open";
    EXPECT_EQ(VOK_digital_handle_release(nullptr), 0);
    EXPECT_EQ(zau_last_error(), "VOK_digital_handle_release" + still_held);
    ASSERT_EQ(direct_sound(), ds) << "the device stays";

    held->Release();
    EXPECT_EQ(VOK_digital_handle_release(nullptr), 1) << zau_last_error();
    EXPECT_EQ(direct_sound(), nullptr);
    EXPECT_EQ(VOK_digital_handle_reacquire(nullptr), 1) << zau_last_error();
    ASSERT_NE(direct_sound(), nullptr);
    zau_close_digital();
    EXPECT_EQ(direct_sound(), nullptr) << zau_last_error();
    EXPECT_EQ(zau_output_rate(), 0u) << "closed";
}

INSTANTIATE_TEST_SUITE_P(Holders, OutputHeld, ::testing::ValuesIn(kHolders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
