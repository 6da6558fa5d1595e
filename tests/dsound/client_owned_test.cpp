// A device handed to its client, as DirectSoundCreate does: its sound device (the renderer) goes
// with the client's last IDirectSound reference, whatever buffers are left; the objects go with
// the last interface the client holds, in whatever order they are released, and not before.
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "tests/heap_in_use.h"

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
    // Refers to a local of the test, which must outlive the renderer because the destructor writes
    // to it.
    bool& destroyed_;
};

struct ReleaseOrder {
    std::string name;
    // "device", "primary", "listener", "props" (the primary's property set), "buffer", "buffer3d"
    std::vector<std::string> order;
};

void PrintTo(const ReleaseOrder& order, std::ostream* out) {
    *out << order.name;
}

// Not built on the shared device fixture: the test makes its own device, so that no reference but
// the client's can keep it alive.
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
    void* props = nullptr;
    ASSERT_EQ(
        static_cast<IDirectSound3DListener*>(listener)->QueryInterface(IID_IKsPropertySet, &props),
        DS_OK);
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
        [&] { return static_cast<IKsPropertySet*>(props)->Release(); },
        [&] { return buffer->Release(); },
        [&] { return static_cast<IDirectSound3DBuffer*>(buffer3d)->Release(); },
    };
    const std::vector<std::string> names = {"device", "primary", "listener",
                                            "props",  "buffer",  "buffer3d"};
    const auto& order = GetParam().order;
    bool device_released = false;
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(destroyed, device_released) << "before releasing " << order[i];
        if (i + 1 == order.size()) {
            EXPECT_TRUE(audit->misuses().empty());
        }
        if (device_released) {
            // What is left is inert: every call but AddRef and Release fails, and does nothing.
            DWORD status = 7;
            void* first = nullptr;
            DWORD first_bytes = 0;
            if (order[i] == "buffer") {
                EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_INVALIDCALL);
                EXPECT_EQ(buffer->GetStatus(&status), DSERR_INVALIDCALL);
                EXPECT_EQ(status, 7u);
                EXPECT_EQ(buffer->Lock(0, 16, &first, &first_bytes, nullptr, nullptr, 0),
                          DSERR_INVALIDCALL);
                EXPECT_EQ(first, nullptr);
                EXPECT_EQ(buffer->SetVolume(-100), DSERR_INVALIDCALL);
                EXPECT_EQ(buffer->AddRef(), 2u);
                EXPECT_EQ(buffer->Release(), 1u);
            }
            if (order[i] == "primary") {
                EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DSERR_INVALIDCALL);
            }
            if (order[i] == "buffer3d") {
                EXPECT_EQ(static_cast<IDirectSound3DBuffer*>(buffer3d)->SetPosition(1, 0, 0,
                                                                                    DS3D_IMMEDIATE),
                          DSERR_INVALIDCALL);
            }
            if (order[i] == "listener") {
                EXPECT_EQ(static_cast<IDirectSound3DListener*>(listener)->SetPosition(
                              1, 0, 0, DS3D_IMMEDIATE),
                          DSERR_INVALIDCALL);
            }
        }
        const auto at = std::find(names.begin(), names.end(), order[i]) - names.begin();
        const ULONG left = release[at]();
        // Every count is the client's own: its last Release leaves 0.
        EXPECT_EQ(left, 0u) << order[i];
        device_released = device_released || order[i] == "device";
    }
    EXPECT_TRUE(destroyed);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ClientOwnedTest,
    ::testing::Values(
        ReleaseOrder{"DeviceFirst",
                     {"device", "primary", "listener", "props", "buffer", "buffer3d"}},
        ReleaseOrder{"DeviceLast",
                     {"buffer3d", "buffer", "props", "listener", "primary", "device"}},
        ReleaseOrder{"BufferLast",
                     {"device", "listener", "primary", "props", "buffer3d", "buffer"}},
        ReleaseOrder{"ListenerLast",
                     {"buffer", "device", "buffer3d", "primary", "props", "listener"}},
        ReleaseOrder{"PropertySetLast",
                     {"primary", "listener", "buffer3d", "device", "buffer", "props"}}),
    [](const ::testing::TestParamInfo<ReleaseOrder>& info) { return info.param.name; });

// A client that leaves a buffer on every device it makes: the sound device and each buffer's
// memory go with the device, only the small objects the client still points at stay.
TEST(ClientOwned, DevicesReleasedWithABufferLeftKeepMemoryFlat) {
    constexpr int kCycles = 40;
    constexpr DWORD kRingBytes = 256 * 1024;
    int renderers_alive = 0;
    std::vector<IDirectSoundBuffer*> left_over;
    [[maybe_unused]] size_t before = 0;  // read only where the heap measure is the allocator's
    for (int i = 0; i < kCycles; ++i) {
        if (i == 1) before = heap::in_use();  // after the first cycle's one-time allocations
        bool destroyed = false;
        dsound::DeviceConfig config;
        config.renderer = std::make_unique<WatchedRenderer>(destroyed);
        IDirectSound* ds = dsound::hand_to_client(dsound::Device::create(std::move(config)));
        ++renderers_alive;
        Desc desc(DSBCAPS_CTRLVOLUME, kRingBytes);
        IDirectSoundBuffer* buffer = nullptr;
        ASSERT_EQ(ds->CreateSoundBuffer(desc.get(), &buffer, nullptr), DS_OK);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        EXPECT_EQ(ds->Release(), 0u);
        if (destroyed) --renderers_alive;
        left_over.push_back(buffer);
    }
    EXPECT_EQ(renderers_alive, 0);
#ifndef ZAU_HEAP_FROM_SANITIZER
    // 39 rings kept would be almost 10 MB.
    EXPECT_LT(heap::in_use() - std::min(before, heap::in_use()), size_t{kRingBytes});
#endif
    // Released late, they still go cleanly (the sanitizer builds see any use after free).
    for (IDirectSoundBuffer* b : left_over)
        EXPECT_EQ(b->Release(), 0u);
}

// As on Windows, the device's IUnknown is an interface of its own with its own count, for
// IDirectSound and IDirectSound8 alike, and keeps the device as they do.
TEST(ClientOwnedUnknown, IsCountedApartAndKeepsTheDevice) {
    for (const bool eight : {false, true}) {
        bool destroyed = false;
        dsound::DeviceConfig config;
        config.renderer = std::make_unique<WatchedRenderer>(destroyed);
        config.version8 = eight;
        IDirectSound* ds = dsound::hand_to_client(dsound::Device::create(std::move(config)));
        IUnknown* unknown = nullptr;
        ASSERT_EQ(ds->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), DS_OK);
        EXPECT_NE(static_cast<void*>(unknown), static_cast<void*>(ds)) << eight;
        EXPECT_EQ(unknown->AddRef(), 2u) << eight;
        EXPECT_EQ(ds->AddRef(), 2u) << eight;
        void* again = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_IUnknown, &again), DS_OK);
        EXPECT_EQ(again, unknown);
        EXPECT_EQ(unknown->Release(), 2u);
        ASSERT_EQ(unknown->QueryInterface(eight ? IID_IDirectSound8 : IID_IDirectSound, &again),
                  DS_OK);
        EXPECT_EQ(again, static_cast<void*>(ds)) << eight;
        EXPECT_EQ(ds->Release(), 2u);
        EXPECT_EQ(ds->Release(), 1u);
        EXPECT_EQ(ds->Release(), 0u);
        EXPECT_FALSE(destroyed) << eight;  // the IUnknown still holds it
        EXPECT_EQ(unknown->Release(), 1u);
        EXPECT_EQ(unknown->Release(), 0u);
        EXPECT_TRUE(destroyed) << eight;
    }
}

// As Windows' primary buffer: the client's last Release leaves 0, the object still answers
// (the device keeps it), and asking for it again counts from 1.
TEST(ClientOwnedPrimary, AnswersAfterItsLastReleaseAndCountsFromOneAgain) {
    IDirectSound* ds = dsound::hand_to_client(dsound::Device::create({}));
    Desc primary_desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0);
    primary_desc.desc.lpwfxFormat = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(primary_desc.get(), &primary, nullptr), DS_OK);
    EXPECT_EQ(primary->AddRef(), 2u);
    EXPECT_EQ(primary->Release(), 1u);
    EXPECT_EQ(primary->Release(), 0u);

    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(primary->GetCaps(&caps), DS_OK);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSoundNotify, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    IDirectSoundBuffer* again = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(primary_desc.get(), &again, nullptr), DS_OK);
    EXPECT_EQ(again, primary);
    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(ds->Release(), 0u);
}

}  // namespace
}  // namespace dsound_test
