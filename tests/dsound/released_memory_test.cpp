// A released buffer's memory goes with its last reference, whichever of its interfaces that is:
// the heap and the device's own count of buffer objects stay flat however many buffers a client
// makes and releases, from one thread or several at once.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "tests/heap_in_use.h"

namespace dsound_test {
namespace {

constexpr DWORD kAllFacets = kStreamFlags | DSBCAPS_CTRLPOSITIONNOTIFY;

struct QuietSignal final : dsound::EventSignal {
    void signal(HANDLE) override {}
};

HANDLE handle(int n) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(n));
}

// One buffer's life: made, written, played, each asked-for interface queried and used, then
// every reference given back in the order the case names.
struct Life {
    const char* name;
    bool spatial;       // IDirectSound3DBuffer
    bool notify;        // IDirectSoundNotify with two positions
    bool property_set;  // IKsPropertySet
    bool duplicate;     // a duplicate sharing its memory, released in between
    bool buffer_last;   // the buffer interface is the last reference, not a facet
};

void PrintTo(const Life& life, std::ostream* out) {
    *out << life.name;
}

void live_once(IDirectSound* ds, dsound::Device& device, const Life& life, int i) {
    Desc desc(kAllFacets, 4410);
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(desc.get(), &buffer, nullptr), DS_OK);
    void* p1 = nullptr;
    DWORD n1 = 0;
    ASSERT_EQ(buffer->Lock(0, 1000, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    ASSERT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
    std::vector<IUnknown*> facets;
    auto query = [&](REFIID iid) {
        void* out = nullptr;
        EXPECT_EQ(buffer->QueryInterface(iid, &out), DS_OK);
        return out;
    };
    if (life.notify) {
        auto* notify = static_cast<IDirectSoundNotify*>(query(IID_IDirectSoundNotify));
        const DSBPOSITIONNOTIFY at[] = {{0, handle(1)}, {DSBPN_OFFSETSTOP, handle(2)}};
        EXPECT_EQ(notify->SetNotificationPositions(2, at), DS_OK);
        facets.push_back(notify);
    }
    if (life.spatial) {
        auto* b3d = static_cast<IDirectSound3DBuffer*>(query(IID_IDirectSound3DBuffer));
        EXPECT_EQ(b3d->SetPosition(1.0f * (i % 7), 0, 1, DS3D_DEFERRED), DS_OK);
        facets.push_back(b3d);
    }
    if (life.property_set)
        facets.push_back(static_cast<IKsPropertySet*>(query(IID_IKsPropertySet)));
    EXPECT_EQ(buffer->Play(0, 0, i % 2 == 0 ? DSBPLAY_LOOPING : 0), DS_OK);
    device.advance(1);
    if (life.duplicate) {
        IDirectSoundBuffer* copy = nullptr;
        ASSERT_EQ(ds->DuplicateSoundBuffer(buffer, &copy), DS_OK);
        EXPECT_EQ(copy->Play(0, 0, 0), DS_OK);
        EXPECT_EQ(copy->Release(), 0u);
    }
    if (!life.buffer_last) {
        EXPECT_EQ(buffer->Release(), 0u);
    }
    for (IUnknown* facet : facets)
        EXPECT_EQ(facet->Release(), 0u);
    if (life.buffer_last) {
        EXPECT_EQ(buffer->Release(), 0u);
    }
}

// Notification handles here are plain numbers: nothing is signalled through them.
class QuietDevice : public DeviceTest {
protected:
    void SetUp() override {
        dsound::DeviceConfig config;
        config.events = std::make_shared<QuietSignal>();
        open(std::move(config));
    }
};

class ReleasedMemory : public QuietDevice, public ::testing::WithParamInterface<Life> {};

TEST_P(ReleasedMemory, StaysFlatOverManyBuffers) {
    const Life& life = GetParam();
    constexpr int kCycles = 4000;
    // The warm-up fills the store of released buffers kept answerable.
    const long long grown = heap::growth(int{dsound::kReleasedBuffersKept} * 2, kCycles,
                                         [&](int i) { live_once(ds, *device, life, i); });
    // Each buffer held to the end would be some 0.6 KB: 2.4 MB in all.
    EXPECT_LT(grown, 32 * 1024) << grown / kCycles << " bytes per buffer";
    EXPECT_LE(device->held_buffers(), dsound::kReleasedBuffersKept);
    EXPECT_EQ(device->live_objects().size(), 2u);
    EXPECT_TRUE(device->misuses().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lives, ReleasedMemory,
    ::testing::Values(Life{"BufferAlone", false, false, false, false, false},
                      Life{"SpatialLast", true, false, false, false, false},
                      Life{"NotifyLast", false, true, false, false, false},
                      Life{"PropertySetLast", false, false, true, false, false},
                      Life{"EveryFacetBufferLast", true, true, true, false, true},
                      Life{"Duplicated", true, false, false, true, true}),
    [](const ::testing::TestParamInfo<Life>& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, TheLatestReleasedBuffersStayAnswerable) {
    IDirectSoundBuffer* stale = create();
    IDirectSound3DBuffer* stale3d = query3d(stale);
    ASSERT_EQ(stale3d->Release(), 0u);
    ASSERT_EQ(stale->Release(), 0u);
    for (size_t i = 1; i < dsound::kReleasedBuffersKept; ++i)
        ASSERT_EQ(create()->Release(), 0u);
    EXPECT_EQ(device->held_buffers(), dsound::kReleasedBuffersKept);
    EXPECT_EQ(stale->Play(0, 0, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(stale3d->SetPosition(0, 0, 0, DS3D_IMMEDIATE), DSERR_INVALIDCALL);
    EXPECT_EQ(stale->Release(), 0u);
    EXPECT_EQ(device->misuses().size(), 3u);
    IDirectSoundBuffer* none = nullptr;
    EXPECT_EQ(ds->DuplicateSoundBuffer(stale, &none), DSERR_INVALIDPARAM);
    // One more release, and the oldest kept one goes.
    ASSERT_EQ(create()->Release(), 0u);
    EXPECT_EQ(device->held_buffers(), dsound::kReleasedBuffersKept);
}

// Several client threads make and release buffers while others share one buffer, each through a
// reference of its own that it gives back at a moment of its choosing, and the clock runs: the
// buffer that goes last goes whole, no call runs on freed memory, and nothing is kept.
TEST_F(QuietDevice, ReleasesRacingCallsAndTheClockLeaveNothingBehind) {
    IDirectSoundBuffer* shared = create(Desc(kAllFacets, 4410));
    IDirectSound3DBuffer* shared3d = query3d(shared);
    ASSERT_EQ(shared->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    constexpr int kMakers = 3;
    constexpr int kSharers = 3;
    for (int i = 0; i < kSharers; ++i) {
        ASSERT_EQ(shared->AddRef(), ULONG(2 + i));
    }
    ASSERT_EQ(shared3d->Release(), 0u);
    ASSERT_EQ(shared->Release(), ULONG(kSharers));
    std::atomic<int> running{kMakers + kSharers};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const Life lives[] = {{"", true, true, true, false, false},
                          {"", true, false, false, true, true}};
    for (int t = 0; t < kMakers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 600; ++i)
                live_once(ds, *device, lives[(t + i) % 2], i);
            --running;
        });
    }
    for (int t = 0; t < kSharers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300 + 200 * t; ++i) {
                DWORD status = 0;
                if (shared->GetStatus(&status) != DS_OK) ++failures;
                void* out = nullptr;
                if (shared->QueryInterface(IID_IDirectSound3DBuffer, &out) != DS_OK) ++failures;
                auto* b3d = static_cast<IDirectSound3DBuffer*>(out);
                if (b3d != nullptr && b3d->SetPosition(1, 2, 3, DS3D_IMMEDIATE) != DS_OK)
                    ++failures;
                if (b3d != nullptr) b3d->Release();
                if (shared->SetFrequency(22050 + i) != DS_OK) ++failures;
            }
            shared->Release();  // the last of these frees it
            --running;
        });
    }
    while (running > 0)
        device->advance(1);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(device->live_objects().size(), 2u);
    EXPECT_TRUE(device->misuses().empty());
    EXPECT_LE(device->held_buffers(), dsound::kReleasedBuffersKept);
}

}  // namespace
}  // namespace dsound_test
