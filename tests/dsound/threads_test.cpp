// One device lock: a client thread and the thread advancing the device never see a torn state.
#include <atomic>
#include <thread>

#include "fixture.h"

namespace dsound_test {
namespace {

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
    while (!done || rounds < 100) {
        DWORD play = 0;
        DWORD write = 0;
        if (buffer->GetCurrentPosition(&play, &write) != DS_OK) consistent = false;
        if (play % 4 != 0 || write % 4 != 0 || play >= 32768 || write >= 32768) consistent = false;
        if ((write + 32768 - play) % 32768 != 1764) consistent = false;  // 10 ms at 44.1 kHz
        void* p1 = nullptr;
        DWORD n1 = 0;
        void* p2 = nullptr;
        DWORD n2 = 0;
        if (buffer->Lock(write, 16384, &p1, &n1, &p2, &n2, 0) != DS_OK) consistent = false;
        if (n1 + n2 != 16384) consistent = false;
        if (buffer->Unlock(p1, n1, p2, n2) != DS_OK) consistent = false;
        if (buffer->SetFrequency(rounds % 2 == 0 ? 44100 : 0) != DS_OK) consistent = false;
        ++rounds;
    }
    clock.join();
    EXPECT_TRUE(consistent);
    // 20 s of device time at 44.1 kHz stereo, whatever the client did in between.
    EXPECT_EQ(cursors(buffer).first, 20u * 44100u * 4u % 32768u);
    buffer->Release();
}

}  // namespace
}  // namespace dsound_test
