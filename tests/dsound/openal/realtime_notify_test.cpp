// Real time on OpenAL Soft's null backend (output_test.cpp sets it): a notification is signalled
// only once the play cursor a client reads has passed its offset, however the cursor is paced
// between OpenAL's mixes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dsound/device.h"
#include "dsound/event_signal.h"
#include "dsound/openal/openal_renderer.h"

namespace dsound::testing {
namespace {

// Hands each signalled event to a waiting client thread, as SetEvent would.
class HandedOn final : public EventSignal {
public:
    void signal(HANDLE event) override {
        {
            std::lock_guard hold(mutex_);
            events_.push_back(event);
        }
        ready_.notify_one();
    }
    // False when none came within `wait`.
    bool next(HANDLE& event, std::chrono::milliseconds wait) {
        std::unique_lock hold(mutex_);
        if (!ready_.wait_for(hold, wait, [&] { return !events_.empty(); })) return false;
        event = events_.front();
        events_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<HANDLE> events_;
};

TEST(RealTimeNotify, EventsComeOnceTheCursorReadHasPassedTheirOffset) {
    OpenALConfig config;
    config.real_time = true;
    std::string error;
    DeviceConfig device_config;
    device_config.renderer = make_openal_renderer(config, &error);
    if (!device_config.renderer) GTEST_SKIP() << error;
    device_config.virtual_time = false;
    auto signal = std::make_shared<HandedOn>();
    device_config.events = signal;
    auto device = Device::create(std::move(device_config));

    constexpr DWORD kBytes = 44100;  // 1 s of 22.05 kHz 16-bit mono
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                      DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRL3D,
                      kBytes,
                      0,
                      &f,
                      GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->direct_sound()->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
              DS_OK);
    // The events are only tags here: each names its offset.
    std::vector<DSBPOSITIONNOTIFY> positions;
    for (DWORD offset : {DWORD{0}, kBytes / 4, kBytes / 2, 3 * kBytes / 4 + 2})
        positions.push_back({offset, reinterpret_cast<HANDLE>(uintptr_t{offset} + 1)});
    ASSERT_EQ(
        notify->SetNotificationPositions(static_cast<DWORD>(positions.size()), positions.data()),
        DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    int seen = 0;
    HANDLE event = nullptr;
    while (seen < 8 && signal->next(event, std::chrono::seconds(10))) {
        DWORD play = 0;
        DWORD write = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
        const auto offset = static_cast<DWORD>(reinterpret_cast<uintptr_t>(event) - 1);
        // Passed: the cursor is past the offset, less than half a lap on (the client reads
        // before the next quarter's event comes, however late).
        const DWORD past = (play + kBytes - offset) % kBytes;
        EXPECT_GT(past, 0u) << "event " << seen << " at offset " << offset << ", cursor " << play;
        EXPECT_LT(past, kBytes / 2)
            << "event " << seen << " at offset " << offset << ", cursor " << play;
        ++seen;
    }
    EXPECT_EQ(seen, 8) << "the cursor stopped moving";
    ASSERT_EQ(buffer->Stop(), DS_OK);
    notify->Release();
    buffer->Release();
}

}  // namespace
}  // namespace dsound::testing
