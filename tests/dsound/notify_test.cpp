// IDirectSoundNotify: each event is set once per pass of the play cursor over its offset, the
// DSBPN_OFFSETSTOP ones when the buffer stops.
#include <map>

#include "fixture.h"
#include "platform/notify_event.h"

namespace dsound_test {
namespace {

constexpr DWORD kNotifyFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2;

// Counts the events the device signals, in order, without any platform object behind them.
struct SignalLog final : dsound::EventSignal {
    std::vector<HANDLE> order;
    void signal(HANDLE event) override { order.push_back(event); }
    size_t count(HANDLE event) const { return std::count(order.begin(), order.end(), event); }
};

HANDLE handle(int n) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(n));
}

class Notify : public DeviceTest {
protected:
    void SetUp() override {
        dsound::DeviceConfig config;
        config.events = signals;
        open(std::move(config));
    }

    // 22050 Hz 16-bit mono: 44100 bytes a second, 44.1 bytes a millisecond.
    IDirectSoundNotify* notify_of(IDirectSoundBuffer* buffer) {
        void* out = nullptr;
        EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
        return static_cast<IDirectSoundNotify*>(out);
    }

    std::shared_ptr<SignalLog> signals = std::make_shared<SignalLog>();
};

TEST_F(Notify, EachPositionFiresOncePerPassAndStopOnStop) {
    // 4410 bytes: a 100 ms ring of 2205 frames.
    IDirectSoundBuffer* buffer = create(Desc(kNotifyFlags, 4410));
    IDirectSoundNotify* notify = notify_of(buffer);
    const DSBPOSITIONNOTIFY positions[] = {
        {2204, handle(2)},  // frame 1102, played once 50 ms have passed
        {0, handle(1)},
        {4408, handle(3)},  // the last frame
        {DSBPN_OFFSETSTOP, handle(9)},
        {2204, handle(4)},  // a second event at the same offset
    };
    ASSERT_EQ(notify->SetNotificationPositions(5, positions), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    device->advance(1);  // the first frames have been played
    EXPECT_EQ(signals->order, std::vector<HANDLE>{handle(1)});
    device->advance(49);  // 50 ms: frames 0..1101 played, 1102 not yet
    EXPECT_EQ(signals->order.size(), 1u);
    device->advance(1);
    EXPECT_EQ(signals->order, (std::vector<HANDLE>{handle(1), handle(2), handle(4)}));
    device->advance(50);  // past the wrap: the last frame, then offset 0 again
    EXPECT_EQ(signals->order,
              (std::vector<HANDLE>{handle(1), handle(2), handle(4), handle(3), handle(1)}));
    // Three more laps in one step: each offset once per lap, never more.
    device->advance(300);
    EXPECT_EQ(signals->count(handle(1)), 5u);  // at 0, 100, 200, 300 and 400 ms
    for (int h : {2, 3, 4})
        EXPECT_EQ(signals->count(handle(h)), 4u) << h;
    EXPECT_EQ(signals->count(handle(9)), 0u);

    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(signals->count(handle(9)), 1u);
    ASSERT_EQ(buffer->Stop(), DS_OK);  // already stopped: no second stop
    EXPECT_EQ(signals->count(handle(9)), 1u);
    notify->Release();
    buffer->Release();
}

TEST_F(Notify, OneShotEndSignalsTheRestAndStop) {
    IDirectSoundBuffer* buffer = create(Desc(kNotifyFlags, 8820));
    IDirectSoundNotify* notify = notify_of(buffer);
    const DSBPOSITIONNOTIFY positions[] = {
        {8818, handle(3)}, {DSBPN_OFFSETSTOP, handle(9)}, {100, handle(1)}};
    ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    device->advance(250);  // runs out at 100 ms
    EXPECT_EQ(signals->order, (std::vector<HANDLE>{handle(1), handle(3), handle(9)}));
    EXPECT_EQ(status(buffer), 0u);

    // Replaced positions: the old ones are gone; no positions at all silences it.
    const DSBPOSITIONNOTIFY one = {200, handle(5)};
    ASSERT_EQ(notify->SetNotificationPositions(1, &one), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    device->advance(250);
    EXPECT_EQ(signals->order.size(), 4u);
    EXPECT_EQ(signals->order.back(), handle(5));
    ASSERT_EQ(notify->SetNotificationPositions(0, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    device->advance(250);
    EXPECT_EQ(signals->order.size(), 4u);
    notify->Release();
    buffer->Release();
}

TEST_F(Notify, PositionsAreCheckedAndOnlyNotifyBuffersHaveTheInterface) {
    IDirectSoundBuffer* plain = create(Desc(DSBCAPS_GETCURRENTPOSITION2, 8820));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, &out), DSERR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    plain->Release();

    IDirectSoundBuffer* buffer = create(Desc(kNotifyFlags, 8820));
    IDirectSoundNotify* notify = notify_of(buffer);
    struct Case {
        const char* name;
        DSBPOSITIONNOTIFY position;
        HRESULT expected;
    };
    const Case cases[] = {
        {"last_byte", {8819, handle(1)}, DS_OK},
        {"past_the_end", {8820, handle(1)}, DSERR_INVALIDPARAM},
        {"no_event", {0, nullptr}, DSERR_INVALIDPARAM},
        {"stop", {DSBPN_OFFSETSTOP, handle(1)}, DS_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(notify->SetNotificationPositions(1, &c.position), c.expected) << c.name;
    }
    EXPECT_EQ(notify->SetNotificationPositions(1, nullptr), DSERR_INVALIDPARAM);
    std::vector<DSBPOSITIONNOTIFY> many(DSBNOTIFICATIONS_MAX + 1, {0, handle(1)});
    EXPECT_EQ(notify->SetNotificationPositions(DSBNOTIFICATIONS_MAX + 1, many.data()),
              DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(notify->SetNotificationPositions(1, &cases[0].position), DSERR_INVALIDCALL);

    // The notification interface leads back to the buffer, and keeps it alive on its own.
    void* back = nullptr;
    ASSERT_EQ(notify->QueryInterface(IID_IDirectSoundBuffer, &back), DS_OK);
    EXPECT_EQ(back, buffer);
    EXPECT_EQ(static_cast<IDirectSoundBuffer*>(back)->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
    std::map<std::string, int> kinds;
    for (const auto& o : device->live_objects())
        ++kinds[o.kind];
    EXPECT_EQ(kinds["notify"], 1);
    EXPECT_EQ(notify->Release(), 0u);
    EXPECT_EQ(device->live_objects().size(), 2u);  // the device and its primary buffer
    EXPECT_TRUE(device->misuses().empty());
}

// The platform's own events behind the HANDLEs, waited on by a client thread while the device
// plays in real time with the null renderer.
TEST(NotifyEvents, AClientThreadWaitsOnPlatformEvents) {
    dsound::DeviceConfig config;
    config.virtual_time = false;
    auto device = dsound::Device::create(std::move(config));
    WAVEFORMATEX f = pcm(22050, 1, 16);
    DSBUFFERDESC desc{sizeof desc, kNotifyFlags, 8820, 0, &f, GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->direct_sound()->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void* out = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
    auto* notify = static_cast<IDirectSoundNotify*>(out);
    platform::WaitableEvent half;
    platform::WaitableEvent stop;
    const DSBPOSITIONNOTIFY positions[] = {{4410, &half}, {DSBPN_OFFSETSTOP, &stop}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The null renderer moves only by advance(): a driver thread stands in for the output.
    std::atomic<bool> done{false};
    std::thread output([&] {
        while (!done) {
            device->advance(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_TRUE(half.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(half.wait_for(std::chrono::seconds(10)));  // the next lap
    EXPECT_FALSE(stop.wait_for(std::chrono::milliseconds(0)));
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_TRUE(stop.wait_for(std::chrono::seconds(10)));
    done = true;
    output.join();
    EXPECT_EQ(stop.times_set(), 1u);
    notify->Release();
    buffer->Release();
}

}  // namespace
}  // namespace dsound_test
