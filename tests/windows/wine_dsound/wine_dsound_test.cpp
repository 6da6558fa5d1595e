// Our dsound.dll as a Windows program under Wine meets it: installed into the prefix, reached
// through the imports and through COM, its sound read back from OpenAL Soft's wave output.
#include <dsound.h>
#include <gtest/gtest.h>
#include <mmreg.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "wave_readback.h"
#include "windows_client.h"

namespace wine_dsound_test {
namespace {

constexpr DWORD kRate = 22050;

WAVEFORMATEX mono16() {
    return pcm(kRate, 1, 16);
}

// Where OpenAL Soft's wave output writes, as a Windows path (scripts/wine-dsound-run).
std::string wave_path() {
    const char* path = std::getenv("ZAU_DSOUND_WAVE");
    return path ? path : "";
}

// Passing null removes the variable. The tests set it before they create the device it is meant
// for.
void set_faults(const char* text) {
    SetEnvironmentVariableA("ZAU_DSOUND_FAULTS", text);
}

// The result starts as a failure. A device can be present even when the result is an error, since
// setting the cooperative level comes after creation, so the result is what callers must test.
struct Made {
    IDirectSound* ds = nullptr;
    HRESULT result = E_FAIL;
};

enum class Route { Import, Import8, Com8, Com };

// Creates a device by the given route and sets its cooperative level, stopping at the first step
// that fails and reporting that step's result. The caller owns the device and has to release it.
// The two COM routes also need COM to be initialized on the calling thread, which the Routes
// fixture does.
Made make_device(Route route) {
    Made m;
    switch (route) {
        case Route::Import:
            m.result = DirectSoundCreate(nullptr, &m.ds, nullptr);
            break;
        case Route::Import8: {
            IDirectSound8* ds8 = nullptr;
            m.result = DirectSoundCreate8(nullptr, &ds8, nullptr);
            // IDirectSound8 begins with IDirectSound's methods.
            m.ds = reinterpret_cast<IDirectSound*>(ds8);
            break;
        }
        case Route::Com8:
        case Route::Com: {
            // The class and the interface have to be chosen together. The newer interface can be
            // stored in the older pointer type because its method table starts with the same
            // methods.
            const bool eight = route == Route::Com8;
            m.result = CoCreateInstance(
                eight ? CLSID_DirectSound8 : CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER,
                eight ? IID_IDirectSound8 : IID_IDirectSound, reinterpret_cast<void**>(&m.ds));
            // An object from CoCreateInstance is not yet bound to a device, unlike one from
            // DirectSoundCreate. Until Initialize has succeeded its other methods answer that it
            // is uninitialized.
            if (m.result == S_OK) m.result = m.ds->Initialize(nullptr);
            break;
        }
    }
    // DirectSound expects a cooperative level before buffers are used, and that call needs a
    // window. The desktop's serves, as the tests create none of their own.
    if (m.result == DS_OK) {
        m.result = m.ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
    }
    return m;
}

// Returns null when creation fails, after recording the failure. An ASSERT cannot be used in a
// function that returns a value, so callers that go on to use the buffer check it themselves.
IDirectSoundBuffer* make_buffer(IDirectSound* ds, DWORD flags, DWORD bytes) {
    WAVEFORMATEX format = mono16();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    return buffer;
}

// A 441 Hz sine at half scale over the whole buffer, written through Lock and Unlock.
void fill_tone(IDirectSoundBuffer* buffer, DWORD bytes) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    // A lock that starts at 0 and spans the whole buffer cannot wrap, so everything must be in the
    // first region. A failed ASSERT here leaves this helper only, and the test that called it
    // carries on.
    ASSERT_EQ(buffer->Lock(0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1, bytes);
    auto* s = static_cast<int16_t*>(p1);
    // At 22050 Hz one cycle of 441 Hz is exactly 50 samples, so a one-second buffer holds 441
    // whole cycles and loops without a click.
    for (DWORD i = 0; i < n1 / 2; ++i)
        s[i] = static_cast<int16_t>(16384 * std::sin(2 * 3.14159265358979 * 441.0 * i / kRate));
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
}

std::vector<std::string> enumerated;
std::vector<GUID> enumerated_ids;

BOOL CALLBACK collect(GUID* guid, const char* description, const char* module, void*) {
    enumerated.push_back(std::string(guid ? "device" : "null") + ": " + description + " [" +
                         module + "]");
    if (guid) enumerated_ids.push_back(*guid);
    return TRUE;
}

BOOL CALLBACK first_only(GUID*, const char*, const char*, void* count) {
    ++*static_cast<int*>(count);
    return FALSE;
}

// Converts to the narrow form and builds the same text as the narrow callback, so that the two
// lists can be compared directly. The length of -1 makes the conversion include the terminating
// zero.
BOOL CALLBACK collect_wide(GUID* guid, const wchar_t* description, const wchar_t* module, void*) {
    char text[128];
    char driver[64];
    WideCharToMultiByte(CP_ACP, 0, description, -1, text, sizeof text, nullptr, nullptr);
    WideCharToMultiByte(CP_ACP, 0, module, -1, driver, sizeof driver, nullptr, nullptr);
    enumerated.push_back(std::string(guid ? "device" : "null") + ": " + text + " [" + driver + "]");
    return TRUE;
}

// The last argument must point to an int, which goes up by one for each device reported.
BOOL CALLBACK count_capture(GUID*, const char*, const char*, void* count) {
    ++*static_cast<int*>(count);
    return TRUE;
}

// Every later test would otherwise be testing Wine's own DirectSound without knowing it. The run's
// OpenAL Soft has one playback device, its wave writer (scripts/wine-dsound-run).
TEST(WineDsound, IsTheDllThePrefixLoads) {
    enumerated.clear();
    enumerated_ids.clear();
    ASSERT_EQ(DirectSoundEnumerateA(collect, nullptr), DS_OK);
    ASSERT_EQ(enumerated.size(), 2u);
    EXPECT_EQ(enumerated[0], "null: Primary Sound Driver []");
    EXPECT_EQ(enumerated[1], "device: Wave File Writer (zau3d DirectSound3D) [dsound.dll]");
    const std::vector<std::string> narrow = enumerated;
    enumerated.clear();
    ASSERT_EQ(DirectSoundEnumerateW(collect_wide, nullptr), DS_OK);
    EXPECT_EQ(enumerated, narrow);
    int calls = 0;
    EXPECT_EQ(DirectSoundEnumerateA(first_only, &calls), DS_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(DirectSoundEnumerateA(nullptr, nullptr), DSERR_INVALIDPARAM);
}

// The default is the device listed first, under the GUID its name gives in every run; a GUID
// opens its device, one that names none DSERR_NODRIVER.
TEST(WineDsound, DevicesAreChosenByTheirListedGuid) {
    enumerated_ids.clear();
    ASSERT_EQ(DirectSoundEnumerateA(collect, nullptr), DS_OK);
    ASSERT_FALSE(enumerated_ids.empty());
    const GUID first = enumerated_ids[0];
    const GUID wave_writer = {
        0x3803de70, 0xa90c, 0x85a4, {0xbd, 0xbe, 0xf0, 0x1f, 0xee, 0x7f, 0xf7, 0x05}};
    EXPECT_TRUE(IsEqualGUID(first, wave_writer));
    for (const GUID* name : {&DSDEVID_DefaultPlayback, &DSDEVID_DefaultVoicePlayback, &first}) {
        GUID id{};
        EXPECT_EQ(GetDeviceID(name, &id), DS_OK);
        EXPECT_TRUE(IsEqualGUID(id, first));
    }
    GUID id{};
    EXPECT_EQ(GetDeviceID(&DSDEVID_DefaultCapture, &id), DSERR_NODRIVER);
    EXPECT_EQ(GetDeviceID(nullptr, &id), DSERR_INVALIDPARAM);

    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(&first, &ds, nullptr), DS_OK);
    ds->Release();
    IDirectSound8* ds8 = nullptr;
    ASSERT_EQ(DirectSoundCreate8(&first, &ds8, nullptr), DS_OK);
    ds8->Release();
    GUID other = first;
    other.Data1 ^= 1;
    ds = reinterpret_cast<IDirectSound*>(1);
    EXPECT_EQ(DirectSoundCreate(&other, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    EXPECT_EQ(GetDeviceID(&other, &id), DSERR_NODRIVER);
    // Through COM, Initialize takes the same GUIDs.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    const GUID* const chosen[] = {&first, &other};
    for (const GUID* name : chosen) {
        ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDirectSound, reinterpret_cast<void**>(&ds)),
                  S_OK);
        EXPECT_EQ(ds->Initialize(name), name == &first ? DS_OK : DSERR_NODRIVER);
        ds->Release();
    }
    CoUninitialize();
}

// Old programs import DirectSoundCreate and the rest by ordinal, as Windows numbers them.
TEST(WineDsound, ExportsKeepWindowsOrdinals) {
    HMODULE dll = GetModuleHandleA("dsound.dll");
    ASSERT_NE(dll, nullptr);
    // The order is the contract: the name at index i must be exported under ordinal i + 1. Moving
    // an entry changes what the test demands.
    const char* names[] = {"DirectSoundCreate",
                           "DirectSoundEnumerateA",
                           "DirectSoundEnumerateW",
                           "DllCanUnloadNow",
                           "DllGetClassObject",
                           "DirectSoundCaptureCreate",
                           "DirectSoundCaptureEnumerateA",
                           "DirectSoundCaptureEnumerateW",
                           "GetDeviceID",
                           "DirectSoundFullDuplexCreate",
                           "DirectSoundCreate8",
                           "DirectSoundCaptureCreate8"};
    for (WORD ordinal = 1; ordinal <= 12; ++ordinal) {
        const char* name = names[ordinal - 1];
        FARPROC by_name = GetProcAddress(dll, name);
        EXPECT_NE(by_name, nullptr) << name;
        // An ordinal is passed in the place of the name pointer, with the value in its low word.
        // Both lookups have to reach the same address, so a swapped pair of ordinals is noticed
        // even though each name exists.
        EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)), by_name) << name;
    }
}

// OpenAL Soft has only its wave output here, so there is no capture device
// (capture_test.cpp tests capture itself).
TEST(WineDsound, WithoutACaptureDeviceCaptureAndFullDuplexHaveNoDriver) {
    IDirectSoundCapture* capture = reinterpret_cast<IDirectSoundCapture*>(1);
    EXPECT_EQ(DirectSoundCaptureCreate(nullptr, &capture, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(capture, nullptr);
    IDirectSoundCapture8* capture8 = reinterpret_cast<IDirectSoundCapture8*>(1);
    EXPECT_EQ(DirectSoundCaptureCreate8(nullptr, &capture8, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(capture8, nullptr);
    int count = 0;
    EXPECT_EQ(DirectSoundCaptureEnumerateA(count_capture, &count), DS_OK);
    EXPECT_EQ(count, 0);

    WAVEFORMATEX in = mono16(), out = mono16();
    DSCBUFFERDESC capture_desc{};
    capture_desc.dwSize = sizeof capture_desc;
    capture_desc.dwBufferBytes = 44100;
    capture_desc.lpwfxFormat = &in;
    DSBUFFERDESC render_desc{};
    render_desc.dwSize = sizeof render_desc;
    render_desc.dwBufferBytes = 44100;
    render_desc.lpwfxFormat = &out;
    IDirectSoundFullDuplex* duplex = reinterpret_cast<IDirectSoundFullDuplex*>(1);
    IDirectSoundCaptureBuffer8* cb = reinterpret_cast<IDirectSoundCaptureBuffer8*>(1);
    IDirectSoundBuffer8* rb = reinterpret_cast<IDirectSoundBuffer8*>(1);
    EXPECT_EQ(
        DirectSoundFullDuplexCreate(nullptr, nullptr, &capture_desc, &render_desc,
                                    GetDesktopWindow(), DSSCL_PRIORITY, &duplex, &cb, &rb, nullptr),
        DSERR_NODRIVER);
    EXPECT_EQ(duplex, nullptr);
    EXPECT_EQ(cb, nullptr);
    EXPECT_EQ(rb, nullptr);
}

TEST(WineDsound, CreationRefusesWhatWindowsRefuses) {
    IDirectSound* ds = nullptr;
    EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
    // The outer object only has to be non-null for aggregation to be refused. It is the address of
    // a local variable and no real COM object, so the call must fail before using it.
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, reinterpret_cast<IUnknown*>(&ds)),
              DSERR_NOAGGREGATION);
    EXPECT_EQ(DirectSoundCreate(&DSDEVID_DefaultCapture, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
}

void PrintTo(Route route, std::ostream* out);

class Routes : public ::testing::TestWithParam<Route> {
protected:
    // CoCreateInstance works only on a thread where COM is initialized. The import routes do not
    // need this, but share the fixture so that one test body covers all four.
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

// The names also become parts of test names, so they contain letters only. The last return covers
// a value outside the enumeration.
std::string route_name(Route route) {
    switch (route) {
        case Route::Import:
            return "DirectSoundCreate";
        case Route::Import8:
            return "DirectSoundCreate8";
        case Route::Com8:
            return "CoCreateInstanceDirectSound8";
        case Route::Com:
            return "CoCreateInstanceDirectSound";
    }
    return "unknown";
}

void PrintTo(Route route, std::ostream* out) {
    *out << route_name(route);
}

// Takes one buffer through its life on each route: a wrapped lock, looping playback against the
// clock, a stop and the final release. Differences between the ways of creating a device would
// show up as a failure on one route alone.
TEST_P(Routes, BuffersLockAndPlayWithCursorsInRealTime) {
    Made m = make_device(GetParam());
    ASSERT_EQ(m.result, DS_OK);
    IDirectSound* ds = m.ds;

    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 64u);

    const DWORD bytes = kRate * 2;  // one second
    IDirectSoundBuffer* buffer =
        make_buffer(ds, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2, bytes);
    ASSERT_NE(buffer, nullptr);

    // A lock across the end of the ring gives two regions.
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    // With 44100 bytes the lock starts at 43100, so 1000 bytes fit before the end and the other
    // 2000 continue from the start of the buffer.
    ASSERT_EQ(buffer->Lock(bytes - 1000, 3000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 1000u);
    EXPECT_EQ(n2, 2000u);
    ASSERT_NE(p2, nullptr);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    // Comes after the wrapped lock and rewrites the whole buffer, so whatever that lock left in
    // its two regions is not played.
    fill_tone(buffer, bytes);

    // Looping keeps the buffer playing however long the sleep really takes, so the status check
    // does not depend on the machine's load.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const ULONGLONG start = GetTickCount64();
    Sleep(300);
    DWORD play = 0;
    DWORD write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    // The clock is read after the cursor, so a delay between the two calls raises the expected
    // value and cannot push the cursor above its upper bound.
    const double elapsed = static_cast<double>(GetTickCount64() - start) / 1000.0;
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    // Masked to the two flags of interest, so other status bits do not matter.
    EXPECT_EQ(status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING),
              DWORD{DSBSTATUS_PLAYING | DSBSTATUS_LOOPING});
    // The cursor follows the clock: somewhere between a quarter of the time that passed (a
    // loaded machine starts late) and all of it plus the output's lead.
    const double expected = elapsed * kRate * 2;
    // After exactly 0.3 s the expected offset is 13230 bytes, which allows a cursor from about
    // 3308 up to 13230 + 8820 = 22050. Both bounds lie within the first pass, so the cursor need
    // not be unwrapped.
    EXPECT_GT(play, 0.25 * expected) << "elapsed " << elapsed << " s";
    EXPECT_LT(play, expected + 0.2 * kRate * 2) << "elapsed " << elapsed << " s";
    // The distance is taken around the ring: with play at 44000 and write at 100 it is 200. It
    // must not be zero, since the write cursor runs ahead while the buffer plays.
    EXPECT_GT((write + bytes - play) % bytes, 0u);

    ASSERT_EQ(buffer->Stop(), DS_OK);
    DWORD stopped = 0;
    // Either cursor pointer may be null when that position is not wanted. Two readings 50 ms apart
    // must agree, which shows that Stop froze the cursor.
    ASSERT_EQ(buffer->GetCurrentPosition(&stopped, nullptr), DS_OK);
    Sleep(50);
    DWORD later = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&later, nullptr), DS_OK);
    EXPECT_EQ(stopped, later);

    // The buffer goes before its device. Both counts must reach zero, which also catches a
    // reference leaked while the device was being created.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(ds->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Made, Routes,
                         ::testing::Values(Route::Import, Route::Import8, Route::Com8, Route::Com),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return route_name(info.param);
                         });

struct Placement {
    const char* name;
    D3DVECTOR position;
    // Amplitude ratios rather than absolute levels, so the expectations hold whatever the overall
    // gain of the output.
    float left;   // the left channel's peak, relative to a source 1 unit ahead
    float right;  // the same for the right
};

void PrintTo(const Placement& p, std::ostream* out) {
    *out << p.name;
}

// Plays the tone at `position` (moving at `velocity`) for a while and reads the output back.
WaveReadback played_at(D3DVECTOR position, DWORD speakers, D3DVECTOR velocity = {0, 0, 0}) {
    // Uses the plain import, so callers need not initialize COM.
    Made m = make_device(Route::Import);
    EXPECT_EQ(m.result, DS_OK);
    // Without a device there is nothing to play. The empty result has no channels, so the channel
    // counts that the tests assert will fail.
    if (m.result != DS_OK) return {};
    // Set before any buffer exists, so that the whole recording is made with one speaker layout.
    EXPECT_EQ(m.ds->SetSpeakerConfig(speakers), DS_OK);
    const DWORD bytes = kRate * 2;
    IDirectSoundBuffer* buffer = make_buffer(m.ds, DSBCAPS_CTRL3D, bytes);
    fill_tone(buffer, bytes);
    IDirectSound3DBuffer* b3d = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3d)),
              DS_OK);
    // Position and velocity are applied at once and before Play, so the source does not start
    // somewhere else and jump. Deferred settings would wait for a commit that this function does
    // not make.
    EXPECT_EQ(b3d->SetPosition(position.x, position.y, position.z, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(b3d->SetVelocity(velocity.x, velocity.y, velocity.z, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Less than one pass of the one-second buffer, so the recording does not depend on the loop's
    // join.
    Sleep(400);
    b3d->Release();
    buffer->Release();
    // The interfaces taken from the device are released first, while the buffer is still playing.
    // A count other than zero would mean the device is still alive and the file perhaps
    // unfinished.
    EXPECT_EQ(m.ds->Release(), 0u);  // the output closes and the file is complete

    WaveReadback wave = read_wave(wave_path());
    EXPECT_EQ(wave.error, "");
    return wave;
}

// The peak of each output channel.
std::vector<float> peaks_at(D3DVECTOR position, DWORD speakers = DSSPEAKER_STEREO) {
    // A failed playback yields no channels and so an empty list, which callers detect by asserting
    // the size.
    const WaveReadback wave = played_at(position, speakers);
    std::vector<float> peaks;
    for (const auto& channel : wave.channels)
        peaks.push_back(peak(channel));
    return peaks;
}

class Placements : public ::testing::TestWithParam<Placement> {};

TEST_P(Placements, OutputHoldsTheSourceWhereItWasPut) {
    // The reference is played once and kept for the remaining placements in the same process. It
    // removes the output's own gain from the comparison, and the minimum levels below keep the
    // ratios from being taken against near silence.
    static const std::vector<float> ahead = peaks_at({0, 0, 1});
    ASSERT_EQ(ahead.size(), 2u);
    ASSERT_GT(ahead[0], 0.05f);
    ASSERT_GT(ahead[1], 0.05f);
    const Placement& p = GetParam();
    const std::vector<float> peaks = peaks_at(p.position);
    ASSERT_EQ(peaks.size(), 2u);
    // Within 1.5 dB of what is expected.
    constexpr float kTolerance = 1.19f;
    const float left = peaks[0] / ahead[0];
    const float right = peaks[1] / ahead[1];
    // The factor covers errors in proportion and the added 0.02 covers silence, where a factor
    // alone would allow nothing. An expected 1.41 accepts 1.16 to 1.70, an expected 0.25 accepts
    // 0.19 to 0.32, and an expected 0 accepts anything below 0.02.
    EXPECT_LT(left, p.left * kTolerance + 0.02f) << "left " << left;
    EXPECT_GT(left, p.left / kTolerance - 0.02f) << "left " << left;
    EXPECT_LT(right, p.right * kTolerance + 0.02f) << "right " << right;
    EXPECT_GT(right, p.right / kTolerance - 0.02f) << "right " << right;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Placements,
    ::testing::Values(Placement{"Left", {-1, 0, 0}, 1.41f, 0.0f},
                      Placement{"Right", {1, 0, 0}, 0.0f, 1.41f},
                      // Inverse distance from the minimum distance 1: a quarter at 4.
                      Placement{"FourAhead", {0, 0, 4}, 0.25f, 0.25f}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

// Streaming by notifications: each event once per pass at its position, from the dll's own
// thread, and the stop event at Stop.
TEST(WineDsound, NotificationEventsFireAtTheirPositionsEachPass) {
    Made m = make_device(Route::Import8);
    ASSERT_EQ(m.result, DS_OK);
    const DWORD bytes = kRate * 2;
    IDirectSoundBuffer* buffer = make_buffer(m.ds, DSBCAPS_CTRLPOSITIONNOTIFY, bytes);
    ASSERT_NE(buffer, nullptr);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
              DS_OK);
    HANDLE events[3];
    for (HANDLE& e : events)
        e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DSBPOSITIONNOTIFY positions[3] = {{bytes / 4, events[0]},
                                      {bytes * 3 / 4, events[1]},
                                      {static_cast<DWORD>(DSBPN_OFFSETSTOP), events[2]}};
    ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);

    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const ULONGLONG start = GetTickCount64();
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        const DWORD which = WaitForMultipleObjects(3, events, FALSE, 3000);
        ASSERT_LT(which, WAIT_OBJECT_0 + 3) << "no event after " << order.size();
        order.push_back(static_cast<int>(which - WAIT_OBJECT_0));
        // Signalled once the cursor a client reads has passed the offset (less than half a lap
        // on, however late this thread wakes).
        DWORD play = 0;
        DWORD write = 0;
        ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
        if (which - WAIT_OBJECT_0 < 2) {
            const DWORD offset = positions[which - WAIT_OBJECT_0].dwOffset;
            const DWORD past = (play + bytes - offset) % bytes;
            EXPECT_GT(past, 0u) << "offset " << offset << ", cursor " << play;
            EXPECT_LT(past, bytes / 2) << "offset " << offset << ", cursor " << play;
        }
    }
    const double seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;
    EXPECT_EQ(order, (std::vector<int>{0, 1, 0}));
    // A quarter, three quarters, then the next pass's quarter: 1.25 s of a one-second buffer.
    EXPECT_GT(seconds, 0.9);
    EXPECT_LT(seconds, 3.0);

    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(WaitForSingleObject(events[2], 2000), WAIT_OBJECT_0);
    notify->Release();
    buffer->Release();
    EXPECT_EQ(m.ds->Release(), 0u);
    for (HANDLE e : events)
        CloseHandle(e);
}

// Headphones: OpenAL Soft's HRTF, which lets a source on the left reach the right ear too,
// attenuated, where stereo panning gives that ear nothing.
TEST(WineDsound, HeadphonesPlaceThroughHrtf) {
    // The same source is recorded twice with only the speaker setting changed, so any difference
    // between the ears comes from that setting.
    const std::vector<float> stereo = peaks_at({-1, 0, 0}, DSSPEAKER_STEREO);
    const std::vector<float> hrtf = peaks_at({-1, 0, 0}, DSSPEAKER_HEADPHONE);
    ASSERT_EQ(stereo.size(), 2u);
    ASSERT_EQ(hrtf.size(), 2u);
    // With the left at 0.5, stereo must leave the right below 0.005, while HRTF must bring it
    // between 0.015 and 0.4. The upper limit makes sure that the source is still heard on the
    // left.
    EXPECT_LT(stereo[1], 0.01f * stereo[0]) << "left " << stereo[0] << ", right " << stereo[1];
    EXPECT_GT(hrtf[1], 0.03f * hrtf[0]) << "left " << hrtf[0] << ", right " << hrtf[1];
    EXPECT_LT(hrtf[1], 0.8f * hrtf[0]) << "left " << hrtf[0] << ", right " << hrtf[1];
}

// Doppler, which Wine's own DirectSound leaves out: a source coming at 100 units a second (a
// metre each) is heard at 343 / (343 - 100) of its frequency, one going away at 343 / 443.
TEST(WineDsound, MovingSourcesAreHeardWithDoppler) {
    struct Case {
        float velocity;
        double ratio;
    };
    for (const Case c :
         {Case{0.0f, 1.0}, Case{-100.0f, 343.0 / 243.0}, Case{100.0f, 343.0 / 443.0}}) {
        // In DirectSound velocity feeds the Doppler calculation and does not move the source, so
        // the level stays constant during the recording. The source is ahead on the z axis, so a
        // negative z velocity means approaching.
        const WaveReadback wave = played_at({0, 0, 2}, DSSPEAKER_STEREO, {0, 0, c.velocity});
        ASSERT_EQ(wave.channels.size(), 2u);
        // A source straight ahead reaches both channels alike, so one of them is enough.
        const double heard = tone_frequency(wave.channels[0], wave.rate);
        // The expected tones are 441 Hz at rest, about 622 Hz approaching and about 341 Hz going
        // away. The tolerance of 0.03 is some 13 Hz, far less than the distance between them.
        EXPECT_NEAR(heard / 441.0, c.ratio, 0.03)
            << "velocity " << c.velocity << ": " << heard << " Hz";
    }
}

// Run with ZAU_DSOUND_CHANNELS=surround51: OpenAL Soft's 5.1 output, the surround pair last.
struct SurroundCase {
    const char* name;
    D3DVECTOR position;
    bool behind;
};

void PrintTo(const SurroundCase& c, std::ostream* out) {
    *out << c.name;
}

class Surround : public ::testing::TestWithParam<SurroundCase> {};

TEST_P(Surround, SourcePlaysOnTheSpeakersOnItsSide) {
    const SurroundCase& c = GetParam();
    // Asked for by the run's OpenAL Soft configuration (scripts/wine-dsound-run), not the player.
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    DWORD config = 0;
    EXPECT_EQ(ds->GetSpeakerConfig(&config), DS_OK);
    EXPECT_EQ(config, DSSPEAKER_5POINT1);
    ds->Release();
    const std::vector<float> peaks = peaks_at(c.position);
    ASSERT_EQ(peaks.size(), 6u) << "not a 5.1 output";
    const float front = std::max(peaks[0], peaks[1]);
    const float rear = std::max(peaks[4], peaks[5]);
    if (c.behind) {
        EXPECT_GT(rear, 2 * front) << "front " << front << ", rear " << rear;
        EXPECT_LT(peaks[2], rear) << "centre " << peaks[2] << ", rear " << rear;
    } else {
        EXPECT_GT(front, 2 * rear) << "front " << front << ", rear " << rear;
        // Our decoder drives the centre (OpenAL Soft's own leaves it silent): about 7 dB above
        // the front pair straight ahead.
        EXPECT_GT(peaks[2], 1.6f * front) << "centre " << peaks[2] << ", front " << front;
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, Surround,
                         ::testing::Values(SurroundCase{"Ahead", {0, 0, 1}, false},
                                           SurroundCase{"Behind", {0, 0, -1}, true}),
                         [](const ::testing::TestParamInfo<SurroundCase>& info) {
                             return std::string(info.param.name);
                         });

struct FaultCase {
    const char* name;
    const char* faults;  // ZAU_DSOUND_FAULTS
    // A plain function pointer, so the lambdas below cannot capture anything. Each must release
    // what it creates, because the test expects the device's count to reach zero afterwards.
    void (*check)(IDirectSound* ds);
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class Faults : public ::testing::TestWithParam<FaultCase> {
protected:
    // Runs even when an assertion ended the test early. Otherwise the variable would stay set and
    // the devices of later tests would inherit the fault.
    void TearDown() override { set_faults(nullptr); }
};

TEST_P(Faults, ArmedByTheEnvironmentOnEveryDevice) {
    // Must precede the creation of the device, as the faults are expected to be in force on the
    // device made next.
    set_faults(GetParam().faults);
    Made m = make_device(Route::Import);
    ASSERT_EQ(m.result, DS_OK);
    GetParam().check(m.ds);
    EXPECT_EQ(m.ds->Release(), 0u);
}

// Checks the call's result against the expected one and returns the structure either way. It is
// zeroed beforehand, so on an expected failure the contents are worth nothing.
DSCAPS caps_of(IDirectSound* ds, HRESULT expected) {
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(ds->GetCaps(&caps), expected);
    return caps;
}

INSTANTIATE_TEST_SUITE_P(
    Armed, Faults,
    ::testing::Values(
        FaultCase{"NoHardwareVoices", "hw3d-buffers=0",
                  [](IDirectSound* ds) {
                      EXPECT_EQ(caps_of(ds, DS_OK).dwMaxHw3DAllBuffers, 0u);
                      WAVEFORMATEX format = mono16();
                      DSBUFFERDESC desc{};
                      desc.dwSize = sizeof desc;
                      // The buffer demands a hardware location, so with no such voices creation
                      // has to fail rather than fall back to software mixing.
                      desc.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE;
                      desc.dwBufferBytes = 4096;
                      desc.lpwfxFormat = &format;
                      IDirectSoundBuffer* buffer = nullptr;
                      EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr),
                                DSERR_CONTROLUNAVAIL);
                      EXPECT_EQ(buffer, nullptr);
                  }},
        FaultCase{"SecondBufferFails", "fail-create-buffer=2",
                  [](IDirectSound* ds) {
                      // Creation calls are counted: the first succeeds, the second fails with out
                      // of memory, and the third succeeds again. The fault thus hits that one call
                      // and does not stay on. The pointers are tested before release because
                      // make_buffer can return null.
                      IDirectSoundBuffer* first = make_buffer(ds, DSBCAPS_CTRL3D, 4096);
                      WAVEFORMATEX format = mono16();
                      DSBUFFERDESC desc{};
                      desc.dwSize = sizeof desc;
                      desc.dwFlags = DSBCAPS_CTRL3D;
                      desc.dwBufferBytes = 4096;
                      desc.lpwfxFormat = &format;
                      IDirectSoundBuffer* second = nullptr;
                      EXPECT_EQ(ds->CreateSoundBuffer(&desc, &second, nullptr), DSERR_OUTOFMEMORY);
                      IDirectSoundBuffer* third = make_buffer(ds, DSBCAPS_CTRL3D, 4096);
                      if (first) first->Release();
                      if (third) third->Release();
                  }},
        FaultCase{"CapsFail", "fail-get-caps",
                  [](IDirectSound* ds) { caps_of(ds, DSERR_GENERIC); }},
        FaultCase{"NoListener", "refuse-listener",
                  [](IDirectSound* ds) {
                      // A primary buffer is described without size or format, so both stay zero.
                      // Creating it must still work under this fault, which strikes later, when
                      // the listener is requested.
                      DSBUFFERDESC desc{};
                      desc.dwSize = sizeof desc;
                      desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
                      IDirectSoundBuffer* primary = nullptr;
                      ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
                      void* listener = nullptr;
                      EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &listener),
                                E_NOINTERFACE);
                      EXPECT_EQ(listener, nullptr);
                      primary->Release();
                  }},
        FaultCase{"StalledCursors", "stall-ms=400",
                  [](IDirectSound* ds) {
                      IDirectSoundBuffer* buffer = make_buffer(ds, DSBCAPS_CTRL3D, kRate * 2);
                      ASSERT_NE(buffer, nullptr);
                      ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
                      Sleep(150);
                      // Started at 1 so that reading 0 proves the call wrote the value.
                      DWORD play = 1;
                      ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
                      EXPECT_EQ(play, 0u);
                      // Brings the time since Play to about 800 ms, twice the stall of 400 ms, so
                      // the cursor must have moved. It is also less than the buffer's one second,
                      // so it should not have wrapped back to 0.
                      Sleep(650);
                      ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
                      EXPECT_GT(play, 0u);
                      buffer->Release();
                  }}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(WineDsound, UnreadableFaultTextRefusesTheDevice) {
    // The value is not a number, and the creation must fail rather than run with no fault armed,
    // which would let a mistyped test pass for the wrong reason.
    set_faults("fail-create-buffer=x");
    IDirectSound* ds = nullptr;
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds, nullptr);
    // This test has no fixture to clear the variable, so it does so itself. The checks above are
    // of the kind that continue after a failure, so this line is reached either way.
    set_faults(nullptr);
}

// The first millisecond from `from` on at which the channel's level (RMS over 10 ms) is below
// `level`; -1 if it never is.
long first_below(const std::vector<float>& samples, uint32_t rate, size_t from, double level) {
    const size_t window = rate / 100;
    const size_t step = rate / 1000;
    for (size_t at = from; at + window <= samples.size(); at += step) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double{samples[i]} * samples[i];
        if (std::sqrt(sum / static_cast<double>(window)) < level) {
            return static_cast<long>((at + window / 2) / step);
        }
    }
    return -1;
}

// A 2D buffer's volume and pan set in one moment are heard together: the pan went into the
// blocks fed after it and was heard after the whole queue, 70 ms after the volume with the
// former 60 ms lead.
TEST(WineDsound, VolumeAndPanSetTogetherAreHeardTogether) {
    Made m = make_device(Route::Import);
    ASSERT_EQ(m.result, DS_OK);
    const DWORD bytes = kRate * 2;
    IDirectSoundBuffer* buffer = make_buffer(m.ds, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, bytes);
    ASSERT_NE(buffer, nullptr);
    fill_tone(buffer, bytes);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Sleep(400);
    // Left: -6 dB; right: silent.
    ASSERT_EQ(buffer->SetVolume(-600), DS_OK);
    ASSERT_EQ(buffer->SetPan(-10000), DS_OK);
    Sleep(300);
    buffer->Release();
    EXPECT_EQ(m.ds->Release(), 0u);

    const WaveReadback wave = read_wave(wave_path());
    ASSERT_EQ(wave.error, "");
    ASSERT_GE(wave.channels.size(), 2u);
    const double full = 0.5 / std::sqrt(2.0);  // the half-scale tone's level on each channel
    // Past the first 200 ms, which the device may take to start.
    const size_t from = wave.rate / 5;
    const long volume_at = first_below(wave.channels[0], wave.rate, from, 0.75 * full);
    const long pan_at = first_below(wave.channels[1], wave.rate, from, 0.5 * full);
    ASSERT_GE(volume_at, 0);
    ASSERT_GE(pan_at, 0);
    // OpenAL Soft ramps a gain over one update (about 20 ms), the pan is a step; 7 to 12 ms apart
    // measured, the bound leaves room for a late feeder round on a loaded machine.
    EXPECT_LE(std::labs(pan_at - volume_at), 40)
        << "volume at " << volume_at << " ms, pan at " << pan_at << " ms";
}

// Devices released with buffers left, and one never released: each run makes every device,
// keeps its memory flat and ends cleanly (OpenAL Soft asserted at exit while a device's thread
// still ran).
TEST(WineDsound, ProgramsEndingWithBuffersLeftPlayingExitCleanly) {
    for (int run = 0; run < 4; ++run)
        EXPECT_EQ(run_beside("zau_wine_dsound_left_playing.exe"), 0u) << "run " << run;
}

// The player's settings (what scripts/wine-dsound-install --hrtf and --speakers write) reach a
// program started after them: OpenAL Soft takes the layout at the process's first device.
TEST(WineDsound, PlayerSettingsGiveTheSpeakerConfiguration) {
    struct Case {
        const char* hrtf;
        const char* speakers;
        DWORD expected;
        size_t channels;  // what OpenAL Soft's output then has
    };
    const Case cases[] = {
        {nullptr, nullptr, DSSPEAKER_STEREO, 2},
        {"auto", "5.1", DSSPEAKER_5POINT1, 6},
        {"off", "quad", DSSPEAKER_QUAD, 4},
        {"off", "7.1", DSSPEAKER_7POINT1, 8},
        // HRTF is stereo whatever the layout asked for.
        {"ON", "5.1", DSSPEAKER_HEADPHONE, 2},
        {"auto", "headphones", DSSPEAKER_HEADPHONE, 2},
        {"maybe", "9.2", DSSPEAKER_STEREO, 2},
    };
    const char* key = "Software\\zau3d\\dsound";
    for (const Case& c : cases) {
        RegDeleteKeyA(HKEY_CURRENT_USER, key);
        HKEY settings = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &settings, nullptr),
                  ERROR_SUCCESS);
        for (auto [name, value] : {std::pair{"HRTF", c.hrtf}, std::pair{"Speakers", c.speakers}}) {
            if (value == nullptr) continue;
            RegSetValueExA(settings, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(std::strlen(value) + 1));
        }
        RegCloseKey(settings);
        EXPECT_EQ(run_beside("zau_wine_dsound_speaker_config.exe"), c.expected)
            << (c.hrtf ? c.hrtf : "-") << " " << (c.speakers ? c.speakers : "-");
        // The program's device wrote the run's wave file.
        EXPECT_EQ(read_wave(wave_path()).channels.size(), c.channels)
            << (c.hrtf ? c.hrtf : "-") << " " << (c.speakers ? c.speakers : "-");
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

// HRTF left to OpenAL Soft, which switches it on by itself (in this run an alsoft.conf's hrtf
// key, as for headphones the sound system reports): the device answers headphones; the player's
// HRTF off keeps it off.
TEST(AutoHrtf, DeviceAnswersHeadphonesUnlessThePlayerSaidOff) {
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    DWORD config = 0;
    EXPECT_EQ(ds->GetSpeakerConfig(&config), DS_OK);
    EXPECT_EQ(config, DSSPEAKER_HEADPHONE);
    ds->Release();

    const char* key = "Software\\zau3d\\dsound";
    HKEY settings = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &settings, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(settings, "HRTF", 0, REG_SZ, reinterpret_cast<const BYTE*>("off"), 4);
    RegCloseKey(settings);
    EXPECT_EQ(run_beside("zau_wine_dsound_speaker_config.exe"), DSSPEAKER_STEREO);
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    EXPECT_EQ(run_beside("zau_wine_dsound_speaker_config.exe"), DSSPEAKER_HEADPHONE);
}

// The device goes with its last IDirectSound reference; what the client still holds is inert.
TEST(WineDsound, BuffersLeftByAReleasedDeviceAreInert) {
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
    IDirectSoundBuffer* buffer = make_buffer(ds, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D, kRate * 2);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(ds->Release(), 0u);
    DWORD status = 7;
    EXPECT_EQ(buffer->GetStatus(&status), DSERR_INVALIDCALL);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_INVALIDCALL);
    void* p1 = nullptr;
    DWORD n1 = 0;
    EXPECT_EQ(buffer->Lock(0, 64, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(buffer->Release(), 0u);
}

}  // namespace
}  // namespace wine_dsound_test
