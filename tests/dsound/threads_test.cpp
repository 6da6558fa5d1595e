// One device lock: a client thread and the thread advancing the device never see a torn state.
#include <atomic>
#include <thread>
#include <vector>

#include "fixture.h"

namespace dsound_test {
namespace {

// Runs client calls against a second thread on the same device and checks that each answer fits
// one whole state. In the first test the second thread advances virtual time; in the second it is
// a renderer that feeds and consumes under the device lock. Findings are gathered in flags while
// both threads run and are asserted after the join.
TEST_F(DeviceTest, ClientCallsAndAdvanceFromTwoThreadsStayConsistent) {
    IDirectSoundBuffer* buffer = create(pcm(44100, 2, 16), DSBCAPS_CTRLFREQUENCY, 32768);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::atomic<bool> done{false};
    std::thread clock([&] {
        for (int i = 0; i < 20000; ++i)
            device->advance(1);
        done = true;
    });
    int rounds = 0;
    bool consistent = true;
    // At least 100 rounds run even if the clock thread finishes first.
    while (!done || rounds < 100) {
        DWORD play = 0;
        DWORD write = 0;
        if (buffer->GetCurrentPosition(&play, &write) != DS_OK) consistent = false;
        if (play % 4 != 0 || write % 4 != 0 || play >= 32768 || write >= 32768) consistent = false;
        // 10 ms are 441 frames of 4 bytes, or 1764. Adding 32768 covers a wrapped write cursor:
        // play 32000 and write 996 give 1764 as well.
        if ((write + 32768 - play) % 32768 != 1764) consistent = false;  // 10 ms at 44.1 kHz
        void* p1 = nullptr;
        DWORD n1 = 0;
        void* p2 = nullptr;
        DWORD n2 = 0;
        // A region of 16384 bytes may cross the end of the buffer, so only the sum of the two
        // parts is fixed.
        if (buffer->Lock(write, 16384, &p1, &n1, &p2, &n2, 0) != DS_OK) consistent = false;
        if (n1 + n2 != 16384) consistent = false;
        if (buffer->Unlock(p1, n1, p2, n2) != DS_OK) consistent = false;
        // Frequency 0 means the buffer's original rate, also 44100, so the alternation leaves the
        // speed alone and the final position can be computed.
        if (buffer->SetFrequency(rounds % 2 == 0 ? 44100 : 0) != DS_OK) consistent = false;
        ++rounds;
    }
    clock.join();
    EXPECT_TRUE(consistent);
    // 20 s of device time at 44.1 kHz stereo, whatever the client did in between.
    EXPECT_EQ(cursors(buffer).first, 20u * 44100u * 4u % 32768u);
    buffer->Release();
}

TEST_F(DeviceTest, RendererThreadUnderTheDeviceLockSeesWholeChanges) {
    RendererLog log;
    dsound::DeviceConfig config;
    config.renderer = make_recording_renderer(log);
    config.virtual_time = false;
    open(std::move(config));
    IDirectSoundBuffer* buffer = create();
    ASSERT_NE(log.device_lock, nullptr);
    dsound::Stream& stream = *log.voices[0].stream;
    std::atomic<bool> done{false};
    std::atomic<bool> renderer_saw_whole_changes{true};
    bool consistent = true;
    std::thread renderer([&] {
        std::vector<uint8_t> out(4096);
        while (!done) {
            // The lock is held from reading queued() to consume, so no client call can change the
            // queue in between; it is released at the end of each round.
            std::lock_guard lock(*log.device_lock);
            const uint32_t before = stream.queued();
            const uint32_t got = stream.feed(out.data(), 4096);
            if (got % 2 != 0 || stream.queued() != before + got) renderer_saw_whole_changes = false;
            if (stream.queued() > 32768) renderer_saw_whole_changes = false;
            // Consuming about half of what was fed lets the queue build up toward its limit, and
            // the extra 2 bytes drain it even when nothing was fed.
            stream.consume(got / 2 + 2);
        }
    });
    for (int i = 0; i < 5000; ++i) {
        if (buffer->Play(0, 0, i % 3 == 0 ? 0 : DSBPLAY_LOOPING) != DS_OK) consistent = false;
        const auto [play, write] = cursors(buffer);
        if (play >= 32768 || write >= 32768 || play % 2 != 0) consistent = false;
        // Multiples of 6 are even, so each position falls on a whole 2-byte sample.
        if (i % 7 == 0 && buffer->SetCurrentPosition(static_cast<DWORD>(i * 6 % 32768)) != DS_OK) {
            consistent = false;
        }
        if (i % 11 == 0 && buffer->Stop() != DS_OK) consistent = false;
    }
    done = true;
    renderer.join();
    EXPECT_TRUE(consistent);
    EXPECT_TRUE(renderer_saw_whole_changes);
    buffer->Release();
}

}  // namespace
}  // namespace dsound_test
