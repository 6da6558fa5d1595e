// A device handed to its client, as DirectSoundCreate does: it goes with the last interface the
// client holds on it, in whatever order they are released, and not before.
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"

namespace dsound_test {
namespace {

class WatchedRenderer final : public dsound::Renderer {
public:
    explicit WatchedRenderer(bool& destroyed)
        : inner_(dsound::make_null_renderer()), destroyed_(destroyed) {}
    ~WatchedRenderer() override { destroyed_ = true; }
    std::unique_ptr<dsound::Voice> create_voice(dsound::Stream& stream,
                                                const dsound::VoiceParams& params) override {
        return inner_->create_voice(stream, params);
    }
    void set_listener(const dsound::ListenerParams& l) override { inner_->set_listener(l); }
    std::string set_speaker_config(DWORD config) override {
        return inner_->set_speaker_config(config);
    }
    std::string set_output_format(const dsound::Format& f) override {
        return inner_->set_output_format(f);
    }
    void set_output_volume(LONG volume) override { inner_->set_output_volume(volume); }
    void advance(uint32_t ms) override { inner_->advance(ms); }

private:
    std::unique_ptr<dsound::Renderer> inner_;
    bool& destroyed_;
};

struct ReleaseOrder {
    std::string name;
    std::vector<std::string> order;  // "device", "primary", "listener", "buffer", "buffer3d"
};

void PrintTo(const ReleaseOrder& order, std::ostream* out) {
    *out << order.name;
}

class ClientOwnedTest : public ::testing::TestWithParam<ReleaseOrder> {};

TEST_P(ClientOwnedTest, DeviceGoesWithTheLastInterfaceItsClientHolds) {
    bool destroyed = false;
    dsound::DeviceConfig config;
    config.renderer = std::make_unique<WatchedRenderer>(destroyed);
    auto device = dsound::Device::create(std::move(config));
    dsound::Device* audit = device.get();
    IDirectSound* ds = dsound::hand_to_client(std::move(device));

    Desc primary_desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0);
    primary_desc.desc.lpwfxFormat = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(primary_desc.get(), &primary, nullptr), DS_OK);
    void* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &listener), DS_OK);
    Desc desc;
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(desc.get(), &buffer, nullptr), DS_OK);
    void* buffer3d = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &buffer3d), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    const std::function<ULONG()> release[] = {
        [&] { return ds->Release(); },
        [&] { return primary->Release(); },
        [&] { return static_cast<IDirectSound3DListener*>(listener)->Release(); },
        [&] { return buffer->Release(); },
        [&] { return static_cast<IDirectSound3DBuffer*>(buffer3d)->Release(); },
    };
    const std::vector<std::string> names = {"device", "primary", "listener", "buffer", "buffer3d"};
    const auto& order = GetParam().order;
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_FALSE(destroyed) << "before releasing " << order[i];
        if (i + 1 == order.size()) {
            EXPECT_TRUE(audit->misuses().empty());
        }
        const auto at = std::find(names.begin(), names.end(), order[i]) - names.begin();
        const ULONG left = release[at]();
        // The primary buffer keeps the device's own reference.
        EXPECT_EQ(left, order[i] == "primary" ? 1u : 0u) << order[i];
    }
    EXPECT_TRUE(destroyed);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ClientOwnedTest,
    ::testing::Values(
        ReleaseOrder{"DeviceFirst", {"device", "primary", "listener", "buffer", "buffer3d"}},
        ReleaseOrder{"DeviceLast", {"buffer3d", "buffer", "listener", "primary", "device"}},
        ReleaseOrder{"BufferLast", {"device", "listener", "primary", "buffer3d", "buffer"}},
        ReleaseOrder{"ListenerLast", {"buffer", "device", "buffer3d", "primary", "listener"}}),
    [](const ::testing::TestParamInfo<ReleaseOrder>& info) { return info.param.name; });

}  // namespace
}  // namespace dsound_test
