// Capture from OpenAL Soft's default capture device in real time, where the machine has one that
// opens (a sound server's source or monitor); skipped, saying why, where it has none.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dsound/capture.h"
#include "dsound/openal/openal_capture.h"
#include "platform/notify_event.h"
#include "tests/dsound/wave_format.h"

namespace dsound::testing {
namespace {

using namespace std::chrono_literals;

constexpr DWORD kBytes = 44100;  // 1 s of 22.05 kHz 16-bit mono

// Opens a one-second capture buffer on a real device for each test. A machine without a usable
// device skips the test, while other errors fail it.
class OpenALCapture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto devices = openal_capture_devices();
        if (devices.empty()) GTEST_SKIP() << "OpenAL Soft lists no capture device here";
        CaptureConfig config;
        config.driver = make_openal_capture_driver("");
        // Capture runs on the wall clock, so the test waits on events and sleeps instead of
        // calling advance().
        config.virtual_time = false;
        device = CaptureDevice::create(std::move(config));
        ASSERT_NE(device, nullptr);
        format = dsound_test::pcm(22050, 1, 16);
        DSCBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwBufferBytes = kBytes;
        desc.lpwfxFormat = &format;
        const HRESULT r = device->capture()->CreateCaptureBuffer(&desc, &buffer, nullptr);
        // Only this result counts as a missing device. Any other failure reaches the assertion
        // below.
        if (r == DSERR_NODRIVER) {
            GTEST_SKIP() << "OpenAL Soft's capture device \"" << devices.front()
                         << "\" does not open here";
        }
        ASSERT_EQ(r, DS_OK);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when buffer is still null. It runs before the
        // fixture's members are destroyed, so the buffer is released while the device still
        // exists.
        if (buffer) buffer->Release();
    }

    DWORD read_cursor() {
        DWORD capture = 0, read = 0;
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_EQ(buffer->GetCurrentPosition(&capture, &read), DS_OK);
        return read;
    }

    WAVEFORMATEX format{};
    std::unique_ptr<CaptureDevice> device;
    IDirectSoundCaptureBuffer* buffer = nullptr;
};

TEST_F(OpenALCapture, TheReadCursorMovesAndAnEventAtItsOffsetIsSignalled) {
    void* out = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &out), DS_OK);
    auto* notify = static_cast<IDirectSoundNotify*>(out);
    platform::WaitableEvent at_start, at_stop;
    // The addresses of the two events serve as the handles. Offset 0 is signalled by the first
    // data to arrive, not only after a full lap.
    const DSBPOSITIONNOTIFY positions[] = {{0, &at_start}, {DSBPN_OFFSETSTOP, &at_stop}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);

    ASSERT_EQ(buffer->Start(DSCBSTART_LOOPING), DS_OK);
    EXPECT_TRUE(at_start.wait_for(5000ms)) << "no data came from the device in 5 s";
    DWORD read = read_cursor();
    EXPECT_GT(read, 0u);
    EXPECT_LT(read, kBytes);
    // The cursor moves by whole frames, 2 bytes each in this format.
    EXPECT_EQ(read % format.nBlockAlign, 0u);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSCBSTATUS_CAPTURING | DSCBSTATUS_LOOPING);

    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_TRUE(at_stop.wait_for(1000ms));
    // Read only after the stop event. A capture still running would move the cursor by about 2200
    // bytes during the 50 ms sleep, so equal readings show that it has halted.
    read = read_cursor();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(read_cursor(), read) << "moved while stopped";
    notify->Release();
}

}  // namespace
}  // namespace dsound::testing
