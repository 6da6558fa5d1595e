// Position notifications as the OpenAL renderer plays: each fires once per pass of what was
// really played, and the stop event at Stop.
#include <gtest/gtest.h>

#include <algorithm>

#include "dsound/device.h"
#include "dsound/openal/openal_renderer.h"
#include "tests/dsound/wave_format.h"

namespace dsound::testing {
namespace {

struct SignalLog final : EventSignal {
    std::vector<HANDLE> order;
    void signal(HANDLE event) override { order.push_back(event); }
    long count(HANDLE event) const { return std::count(order.begin(), order.end(), event); }
};

HANDLE handle(int n) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(n));
}

TEST(NotifyRender, EachPositionOncePerPassOfWhatWasPlayed) {
    MemorySink sink;
    OpenALConfig config;
    config.sink = &sink;
    std::string error;
    DeviceConfig device_config;
    device_config.renderer = make_openal_renderer(config, &error);
    ASSERT_TRUE(device_config.renderer) << error;
    auto signals = std::make_shared<SignalLog>();
    device_config.events = signals;
    auto device = Device::create(std::move(device_config));

    // A 100 ms ring at 22050 Hz 16-bit mono, positions at its start and half way.
    WAVEFORMATEX f = dsound_test::pcm(22050, 1, 16);
    DSBUFFERDESC desc{sizeof desc, DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRL3D, 4410, 0, &f,
                      GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->direct_sound()->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void* out = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
    auto* notify = static_cast<IDirectSoundNotify*>(out);
    const DSBPOSITIONNOTIFY positions[] = {
        {0, handle(1)}, {2204, handle(2)}, {DSBPN_OFFSETSTOP, handle(3)}};
    ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    // 1050 ms: the start passed at 0, 100, ... 1000 ms, half way at 50 ... 950 ms, even with the
    // cursor some blocks behind what was fed.
    device->advance(1050);
    EXPECT_EQ(signals->count(handle(1)), 11);
    EXPECT_EQ(signals->count(handle(2)), 10);
    EXPECT_EQ(signals->count(handle(3)), 0);
    // They alternate, as the cursor passes them.
    for (size_t i = 1; i < signals->order.size(); ++i)
        EXPECT_NE(signals->order[i], signals->order[i - 1]) << i;
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(signals->count(handle(3)), 1);
    notify->Release();
    buffer->Release();
}

}  // namespace
}  // namespace dsound::testing
