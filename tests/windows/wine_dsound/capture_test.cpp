// Capture and full duplex as a Windows program meets them under Wine. Run on our dsound.dll with
// ZAU_DSOUND_CAPTURE=signal (one capture device that captures a generated signal in real time)
// the data is checked sample for sample; run on whatever capture device the process sees, the
// same calls are checked without the data, and the tests skip where there is none.
#include <dsound.h>
#include <gtest/gtest.h>
#include <mmreg.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "windows_client.h"

namespace wine_capture_test {
namespace {

using wine_dsound_test::pcm;
using wine_dsound_test::run_beside;

// True only when the variable is exactly "signal". An unset variable makes the call return 0, so
// the comparison is skipped.
bool signal_device() {
    char text[16] = {};
    return GetEnvironmentVariableA("ZAU_DSOUND_CAPTURE", text, sizeof text) > 0 &&
           std::strcmp(text, "signal") == 0;
}

// Frame n of the generated signal: a sawtooth per channel, its step 3 + 2 × channel.
void signal_frame(const WAVEFORMATEX& f, uint64_t n, uint8_t* out) {
    for (unsigned c = 0; c < f.nChannels; ++c) {
        const uint64_t step = 3 + 2 * c;
        if (f.wBitsPerSample == 8) {
            // The cast wraps the sawtooth at 256. Channel 1 starts 0x40 higher, so swapped
            // channels show: its frame 10 is 10 × 5 + 64 = 114, while channel 0 has 30.
            out[c] = static_cast<uint8_t>(n * step + 0x40 * c);
        } else {
            // The same wave spread over 16 bits and wrapped at 65536: frame 1 is 3 × 97 = 291 on
            // channel 0 and 5 × 97 + 16384 = 16869 on channel 1.
            const auto v = static_cast<uint16_t>(n * step * 97 + 0x4000 * c);
            // Copied bytewise because out need not be aligned for a 16-bit store.
            std::memcpy(out + 2 * c, &v, 2);
        }
    }
}

// Filled by both enumeration callbacks, so it must be cleared before each enumeration.
std::vector<std::string> listed;

// Turns an entry into one line of text; a null GUID marks the primary driver, as in "null: Primary
// Sound Capture Driver []". Returning TRUE asks for the next entry.
BOOL CALLBACK collect(GUID* guid, const char* description, const char* module, void*) {
    listed.push_back(std::string(guid ? "device" : "null") + ": " + description + " [" + module +
                     "]");
    return TRUE;
}

// Builds the same line as collect after converting to UTF-8, so the two lists can be compared
// directly.
BOOL CALLBACK collect_wide(GUID* guid, const wchar_t* description, const wchar_t* module, void*) {
    char text[256], driver[64];
    WideCharToMultiByte(CP_UTF8, 0, description, -1, text, sizeof text, nullptr, nullptr);
    WideCharToMultiByte(CP_UTF8, 0, module, -1, driver, sizeof driver, nullptr, nullptr);
    listed.push_back(std::string(guid ? "device" : "null") + ": " + text + " [" + driver + "]");
    return TRUE;
}

// Opens the default capture device for each test and owns it together with the one buffer that
// make() keeps. A skip in SetUp leaves out the test body but not TearDown, hence the null checks
// there.
class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        const HRESULT r = DirectSoundCaptureCreate8(nullptr, &capture, nullptr);
        if (r == DSERR_NODRIVER) GTEST_SKIP() << "no capture device in this Wine process";
        ASSERT_EQ(r, DS_OK);
    }
    void TearDown() override {
        if (buffer) buffer->Release();
        if (capture) capture->Release();
    }

    // Replaces the fixture's buffer, releasing the previous one first, so a test can try many
    // formats in turn. The pointer is cleared before the attempt so that TearDown cannot release
    // the old buffer twice. The format is copied because the descriptor takes a non-const pointer.
    HRESULT make(const WAVEFORMATEX& format, DWORD bytes) {
        WAVEFORMATEX f = format;
        DSCBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = &f;
        if (buffer) buffer->Release();
        buffer = nullptr;
        return capture->CreateCaptureBuffer(&desc, &buffer, nullptr);
    }

    IDirectSoundCapture8* capture = nullptr;
    IDirectSoundCaptureBuffer* buffer = nullptr;
};

TEST(WineCapture, EnumerationListsThePrimaryDriverThenTheDevices) {
    listed.clear();
    ASSERT_EQ(DirectSoundCaptureEnumerateA(collect, nullptr), DS_OK);
    const std::vector<std::string> narrow = listed;
    listed.clear();
    ASSERT_EQ(DirectSoundCaptureEnumerateW(collect_wide, nullptr), DS_OK);
    // The narrow and wide calls must report the same entries in the same order; with no device,
    // both lists are empty.
    EXPECT_EQ(listed, narrow);
    EXPECT_EQ(DirectSoundCaptureEnumerateA(nullptr, nullptr), DSERR_INVALIDPARAM);
    // The checks above hold without a device, so the skip comes only here.
    if (narrow.empty()) GTEST_SKIP() << "no capture device in this Wine process";
    EXPECT_EQ(narrow[0], "null: Primary Sound Capture Driver []");
    if (signal_device()) {
        ASSERT_EQ(narrow.size(), 2u);
        EXPECT_EQ(narrow[1], "device: zau3d test signal [dsound.dll]");
    }
    GUID id{};
    // Resolves the default-device alias to the GUID of a real device, which must then open by that
    // GUID.
    ASSERT_EQ(GetDeviceID(&DSDEVID_DefaultCapture, &id), DS_OK);
    IDirectSoundCapture* chosen = nullptr;
    ASSERT_EQ(DirectSoundCaptureCreate(&id, &chosen, nullptr), DS_OK) << "opened by its GUID";
    chosen->Release();
}

// The two failures treat the output pointer differently: a refused aggregate leaves it as it was,
// while a GUID with no capture driver sets it to null. The marker 8 tells the two apart and is
// never dereferenced.
TEST(WineCapture, CreationRefusesAnAggregateAndLeavesThePointer) {
    IDirectSoundCapture* capture = reinterpret_cast<IDirectSoundCapture*>(8);
    EXPECT_EQ(DirectSoundCaptureCreate(nullptr, &capture, reinterpret_cast<IUnknown*>(&capture)),
              DSERR_NOAGGREGATION);
    EXPECT_EQ(capture, reinterpret_cast<IDirectSoundCapture*>(8));
    EXPECT_EQ(DirectSoundCaptureCreate8(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(DirectSoundCaptureCreate(&DSDEVID_DefaultPlayback, &capture, nullptr),
              DSERR_NODRIVER);
    EXPECT_EQ(capture, nullptr);
}

TEST_F(Capture, CapsAndFormats) {
    DSCCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(capture->GetCaps(&caps), DS_OK);
    EXPECT_GE(caps.dwChannels, 1u);
    EXPECT_NE(caps.dwFormats & WAVE_FORMAT_4M16, 0u);
    // A wrong structure size must be refused even though the call has just worked with the right
    // one.
    caps.dwSize = 0;
    EXPECT_EQ(capture->GetCaps(&caps), DSERR_INVALIDPARAM);

    for (DWORD rate : {8000u, 11025u, 22050u, 44100u, 48000u}) {
        for (WORD channels : {1, 2}) {
            for (WORD bits : {8, 16}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz " << channels << " ch " << bits);
                const WAVEFORMATEX f = pcm(rate, channels, bits);
                // Half a second, divided before multiplying so that the size stays in whole
                // blocks: 11025 Hz stereo 16-bit gives 5512 × 4 = 22048 bytes. An uneven size
                // would be rounded and fail the comparison below.
                const DWORD bytes = f.nSamplesPerSec / 2 * f.nBlockAlign;
                ASSERT_EQ(make(f, bytes), DS_OK);
                WAVEFORMATEX got{};
                DWORD written = 0;
                ASSERT_EQ(buffer->GetFormat(&got, sizeof got, &written), DS_OK);
                // WAVEFORMATEX is packed, so there are no padding bytes to upset a bytewise
                // comparison.
                EXPECT_EQ(std::memcmp(&got, &f, sizeof f), 0);
                DSCBCAPS bcaps{};
                bcaps.dwSize = sizeof bcaps;
                ASSERT_EQ(buffer->GetCaps(&bcaps), DS_OK);
                EXPECT_EQ(bcaps.dwBufferBytes, bytes);
            }
        }
    }
    WAVEFORMATEX floats = pcm(44100, 2, 32);
    floats.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    EXPECT_EQ(make(floats, 44100 * 8), DS_OK);
    EXPECT_EQ(make(pcm(44100, 1, 16), 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(make(pcm(44100, 2, 24), 44100 * 6), DS_OK);
    EXPECT_EQ(make(pcm(44100, 2, 32), 44100 * 8), DS_OK);
    // 44101 is not a multiple of the 4-byte block, so one byte is dropped and GetCaps must report
    // 44100.
    ASSERT_EQ(make(pcm(22050, 2, 16), 44101), DS_OK);
    DSCBCAPS rounded{};
    rounded.dwSize = sizeof rounded;
    ASSERT_EQ(buffer->GetCaps(&rounded), DS_OK);
    EXPECT_EQ(rounded.dwBufferBytes, 44100u) << "whole blocks";
    IDirectSoundCaptureBuffer* none = nullptr;
    EXPECT_EQ(capture->CreateCaptureBuffer(nullptr, &none, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(Capture, CapturesWithNotificationsAndStops) {
    const WAVEFORMATEX f = pcm(22050, 2, 16);
    const DWORD size = f.nAvgBytesPerSec;  // 1 s
    ASSERT_EQ(make(f, size), DS_OK);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
              DS_OK);
    HANDLE quarter = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE stopped = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // The first event fires when byte 22050 of the 88200 has been captured, the second when
    // capture stops. DSBPN_OFFSETSTOP is a special offset, all bits set, and not a place in the
    // buffer.
    const DSBPOSITIONNOTIFY positions[] = {{size / 4, quarter},
                                           {static_cast<DWORD>(DSBPN_OFFSETSTOP), stopped}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);

    ASSERT_EQ(buffer->Start(DSCBSTART_LOOPING), DS_OK);
    // Positions can be set only while the buffer is stopped, which is why the call above comes
    // before Start.
    EXPECT_EQ(notify->SetNotificationPositions(2, positions), DSERR_INVALIDCALL);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    // Compared for equality, so a stray status bit fails as well.
    EXPECT_EQ(status, DWORD{DSCBSTATUS_CAPTURING | DSCBSTATUS_LOOPING});
    ASSERT_EQ(WaitForSingleObject(quarter, 5000), WAIT_OBJECT_0) << "no data came in 5 s";
    DWORD capture_at = 0, read_at = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&capture_at, &read_at), DS_OK);
    EXPECT_GT(read_at, size / 4) << "the event came once its byte was captured";

    ASSERT_EQ(buffer->Stop(), DS_OK);
    // Stop must signal the stop position too, not just the end of a buffer that does not loop.
    EXPECT_EQ(WaitForSingleObject(stopped, 2000), WAIT_OBJECT_0);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(buffer->GetCurrentPosition(&capture_at, &read_at), DS_OK);
    EXPECT_EQ(capture_at, read_at) << "stopped, the cursors are one";

    // Across the end of the ring: two regions, the second from its start.
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Starts 400 bytes before the end and asks for 800, so the lock wraps: 400 bytes up to the end
    // and 400 from the start.
    ASSERT_EQ(buffer->Lock(size - 400, 800, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 400u);
    EXPECT_EQ(n2, 400u);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);

    if (signal_device() && read_at < size) {
        // Locks from byte 0, where capture began, up to the read cursor. The range does not cross
        // the end, so the second region can be left null.
        ASSERT_EQ(buffer->Lock(0, read_at, &p1, &n1, nullptr, nullptr, 0), DS_OK);
        std::vector<uint8_t> want(read_at);
        // Rebuilds the expected bytes frame by frame, starting at frame 0: a read cursor at 22052
        // stands for 5513 frames of 4 bytes.
        for (DWORD n = 0; n < read_at / f.nBlockAlign; ++n)
            signal_frame(f, n, want.data() + n * f.nBlockAlign);
        EXPECT_EQ(std::memcmp(p1, want.data(), read_at), 0) << "the data is the signal";
        ASSERT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
    }
    notify->Release();
    CloseHandle(quarter);
    CloseHandle(stopped);
}

// Checks what the buffer answers while it is never started: effect queries, a second Initialize,
// bad sizes and null pointers, and the limits of Lock.
TEST_F(Capture, BufferAnswersWithoutEffects) {
    ASSERT_EQ(make(pcm(22050, 1, 16), 4410), DS_OK);
    IDirectSoundCaptureBuffer8* b8 = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundCaptureBuffer8, reinterpret_cast<void**>(&b8)),
              DS_OK);
    void* out = reinterpret_cast<void*>(8);
    // A buffer made without DSCBCAPS_CTRLFX has no effect control at all, so the call is refused
    // and leaves the marker in out.
    EXPECT_EQ(b8->GetObjectInPath(GUID_All_Objects, 0, IID_IUnknown, &out), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(out, reinterpret_cast<void*>(8));
    DWORD results[1] = {};
    EXPECT_EQ(b8->GetFXStatus(1, results), DSERR_CONTROLUNAVAIL);
    b8->Release();

    WAVEFORMATEX f = pcm(22050, 1, 16);
    DSCBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = 4410;
    desc.lpwfxFormat = &f;
    EXPECT_EQ(buffer->Initialize(capture, &desc), DSERR_ALREADYINITIALIZED);
    DSCBCAPS caps{};
    // One byte too large: the size must match exactly, not merely be big enough.
    caps.dwSize = sizeof caps + 1;
    EXPECT_EQ(buffer->GetCaps(&caps), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->GetCurrentPosition(nullptr, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->GetStatus(nullptr), DSERR_INVALIDPARAM);
    void* p1 = nullptr;
    DWORD n1 = 0;
    // Valid offsets end at 4409, so 4410 is just past the buffer. The next call fails by length
    // instead, being one byte longer than the buffer.
    EXPECT_EQ(buffer->Lock(4410, 10, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 4411, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    // With DSCBLOCK_ENTIREBUFFER the length argument is ignored, so asking for 0 bytes still locks
    // all 4410.
    ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSCBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 4410u);
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);

    // With effect control on but no effects listed, the same query now reports a missing object
    // instead of a missing control.
    desc.dwFlags = DSCBCAPS_CTRLFX;
    IDirectSoundCaptureBuffer* fx = nullptr;
    ASSERT_EQ(capture->CreateCaptureBuffer(&desc, &fx, nullptr), DS_OK);
    ASSERT_EQ(fx->QueryInterface(IID_IDirectSoundCaptureBuffer8, reinterpret_cast<void**>(&b8)),
              DS_OK);
    EXPECT_EQ(b8->GetObjectInPath(GUID_All_Objects, 0, IID_IUnknown, &out), DSERR_OBJECTNOTFOUND);
    b8->Release();
    fx->Release();
}

// The stop notification is the signal that the buffer has filled: no Stop call is made, so the
// event can only come from reaching the end.
TEST_F(Capture, ABufferThatDoesNotLoopStopsWhenFull) {
    const WAVEFORMATEX f = pcm(22050, 1, 16);
    ASSERT_EQ(make(f, f.nAvgBytesPerSec / 10), DS_OK);  // 100 ms
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
              DS_OK);
    HANDLE stopped = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const DSBPOSITIONNOTIFY at_stop[] = {{static_cast<DWORD>(DSBPN_OFFSETSTOP), stopped}};
    ASSERT_EQ(notify->SetNotificationPositions(1, at_stop), DS_OK);
    ASSERT_EQ(buffer->Start(0), DS_OK);
    EXPECT_EQ(WaitForSingleObject(stopped, 5000), WAIT_OBJECT_0) << "no stop at the end";
    // Set to 99 so that the zeros below must have been written by the calls.
    DWORD status = 99, capture_at = 99, read_at = 99;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(buffer->GetCurrentPosition(&capture_at, &read_at), DS_OK);
    // Reaching the end takes both cursors back to the start instead of leaving them at 4410.
    EXPECT_EQ(read_at, 0u);
    EXPECT_EQ(capture_at, 0u);
    notify->Release();
    CloseHandle(stopped);
}

// Capture left running at exit (buffers never released, their threads still copying): the
// process ends cleanly each time.
TEST_F(Capture, ProgramsEndingWithCaptureLeftRunningExitCleanly) {
    // Whether threads are caught in the middle of a copy depends on timing, so the program runs
    // three times. Exit code 2 would mean that its setup failed rather than its ending.
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(run_beside("zau_wine_capture_left.exe"), 0u) << "run " << run;
}

// Makes a capture and a playback buffer in one call. The two bad calls come first because bad
// arguments are refused whether or not a capture device exists; only the real call can lead to a
// skip.
TEST(WineCapture, FullDuplexMakesBothHalves) {
    WAVEFORMATEX in = pcm(22050, 1, 16), out = pcm(22050, 1, 16);
    DSCBUFFERDESC capture_desc{};
    capture_desc.dwSize = sizeof capture_desc;
    capture_desc.dwBufferBytes = 44100;
    capture_desc.lpwfxFormat = &in;
    DSBUFFERDESC render_desc{};
    render_desc.dwSize = sizeof render_desc;
    render_desc.dwFlags = DSBCAPS_GLOBALFOCUS;
    render_desc.dwBufferBytes = 44100;
    render_desc.lpwfxFormat = &out;
    IDirectSoundFullDuplex* duplex = nullptr;
    IDirectSoundCaptureBuffer8* captured = nullptr;
    IDirectSoundBuffer8* played = nullptr;
    EXPECT_EQ(
        DirectSoundFullDuplexCreate(nullptr, nullptr, nullptr, &render_desc, GetDesktopWindow(),
                                    DSSCL_PRIORITY, &duplex, &captured, &played, nullptr),
        DSERR_INVALIDPARAM);
    // The outer object only has to be non-null to be refused, so the address of a local serves.
    EXPECT_EQ(DirectSoundFullDuplexCreate(nullptr, nullptr, &capture_desc, &render_desc,
                                          GetDesktopWindow(), DSSCL_PRIORITY, &duplex, &captured,
                                          &played, reinterpret_cast<IUnknown*>(&duplex)),
              DSERR_NOAGGREGATION);
    const HRESULT r = DirectSoundFullDuplexCreate(nullptr, nullptr, &capture_desc, &render_desc,
                                                  GetDesktopWindow(), DSSCL_PRIORITY, &duplex,
                                                  &captured, &played, nullptr);
    if (r == DSERR_NODRIVER) GTEST_SKIP() << "no capture device in this Wine process";
    ASSERT_EQ(r, DS_OK);
    EXPECT_EQ(captured->Start(DSCBSTART_LOOPING), DS_OK);
    EXPECT_EQ(played->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    IDirectSound8* ds8 = nullptr;
    // The pair also gives out its playback device, and the reference this adds must be released
    // separately.
    EXPECT_EQ(duplex->QueryInterface(IID_IDirectSound8, reinterpret_cast<void**>(&ds8)), DS_OK);
    if (ds8) ds8->Release();
    EXPECT_EQ(captured->Stop(), DS_OK);
    EXPECT_EQ(played->Stop(), DS_OK);
    played->Release();
    captured->Release();
    duplex->Release();
}

// An object made through COM starts without a device, unlike one from DirectSoundCaptureCreate8,
// and must be initialized before use.
TEST(WineCapture, ClassFactoriesMakeCaptureObjects) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IDirectSoundCapture8* capture = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSoundCapture8, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IDirectSoundCapture8, reinterpret_cast<void**>(&capture)),
              S_OK);
    DSCCAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(capture->GetCaps(&caps), DSERR_UNINITIALIZED);
    // The result is kept and judged at the end, so that without a device the duplex factory is
    // still checked and COM is still shut down before the skip.
    const HRESULT r = capture->Initialize(nullptr);
    if (r == DS_OK) {
        // Tried only after a success, since a failed Initialize leaves no device to be initialized
        // twice.
        EXPECT_EQ(capture->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    }
    capture->Release();
    IDirectSoundFullDuplex* duplex = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DirectSoundFullDuplex, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IDirectSoundFullDuplex, reinterpret_cast<void**>(&duplex)),
              S_OK);
    if (duplex) duplex->Release();
    CoUninitialize();
    if (r == DSERR_NODRIVER) GTEST_SKIP() << "no capture device in this Wine process";
    EXPECT_EQ(r, DS_OK);
}

}  // namespace
}  // namespace wine_capture_test
