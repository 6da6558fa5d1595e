// EAX through our dsound.dll as a Windows program meets it: the property sets of a 3D buffer,
// their record layouts on this architecture, and the environment heard in OpenAL Soft's wave
// output.
#include <dsound.h>
#include <gtest/gtest.h>
#include <mmreg.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/dsound/openal/reverb_measure.h"
#include "wave_readback.h"
#include "windows_client.h"

namespace wine_dsound_test {
namespace {

// The sets as a game declares them.
const GUID kListener2 = {
    0x0306a6a8, 0xb224, 0x11d2, {0x99, 0xe5, 0x00, 0x00, 0xe8, 0xd8, 0xc7, 0x22}};
// Each buffer set differs from its listener set in the first field alone, one lower: a7 against a8
// here, and likewise for the EAX 1 and EAX 3 pairs below.
const GUID kBuffer2 = {
    0x0306a6a7, 0xb224, 0x11d2, {0x99, 0xe5, 0x00, 0x00, 0xe8, 0xd8, 0xc7, 0x22}};
const GUID kListener1 = {
    0x4a4e6fc1, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kBuffer1 = {
    0x4a4e6fc0, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID kListener3 = {
    0xa8fa6882, 0xb476, 0x11d3, {0xbd, 0xb9, 0x00, 0xc0, 0xf0, 0x2d, 0xdf, 0x87}};
const GUID kBuffer3 = {
    0xa8fa6881, 0xb476, 0x11d3, {0xbd, 0xb9, 0x00, 0xc0, 0xf0, 0x2d, 0xdf, 0x87}};
// Joined by OR to a property id; the top bit is far above the small ids, so id and flag can be
// told apart again.
constexpr ULONG kDeferred = 0x80000000u;
constexpr HRESULT kPropUnsupported = static_cast<HRESULT>(0x80070490);  // E_PROP_ID_UNSUPPORTED
// An id has meaning together with its set: kRoom and kDirect are both 2, the first used with the
// listener set and the second with the buffer set.
constexpr ULONG kListenerAll = 1, kRoom = 2, kEnvironment = 11, kDirect = 2;

struct ListenerProps {  // EAX 2.0's listener record: every field 4 bytes
    LONG room, room_hf;
    float room_rolloff, decay, decay_hf_ratio;
    LONG reflections;
    float reflections_delay;
    LONG reverb;
    float reverb_delay;
    DWORD environment;
    float size, diffusion, air_absorption_hf;
    DWORD flags;
};
// Fourteen fields of 4 bytes make 56. Padding on either architecture would shift the fields that
// Get fills in as raw bytes.
static_assert(sizeof(ListenerProps) == 56);

constexpr DWORD kRate = 44100;

std::string wave_path() {
    // getenv gives null for an unset variable and a std::string cannot be built from null, so that
    // case becomes an empty path.
    const char* path = std::getenv("ZAU_DSOUND_WAVE");
    return path ? path : "";
}

// Owns one reference to each of its three interfaces and gives them back in reverse order. They
// start null, so the destructor can also run after the constructor returned early, and a test can
// look at props to see whether the setup got through.
struct Device {
    IDirectSound* ds = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    IKsPropertySet* props = nullptr;

    // A 3D buffer one unit ahead holding an impulse.
    Device() {
        EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        if (!ds) return;
        EXPECT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
        WAVEFORMATEX f = pcm(kRate, 1, 16);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_CTRL3D;
        // 44100 / 5 = 8820 frames of 2 bytes, 17640 bytes in all: a fifth of a second.
        desc.dwBufferBytes = kRate / 5 * 2;
        desc.lpwfxFormat = &f;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        void* p1 = nullptr;
        DWORD n1 = 0;
        // DSBLOCK_ENTIREBUFFER makes Lock disregard the byte count of 0. A lock from offset 0 does
        // not wrap round, so no second region is asked for.
        EXPECT_EQ(buffer->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::memset(p1, 0, n1);
        // One full-scale sample and then 8819 zeros: what sounds after it is the environment's
        // response, not the buffer's own content.
        static_cast<int16_t*>(p1)[0] = 32767;
        EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
        IDirectSound3DBuffer* b3d = nullptr;
        EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3d)),
                  DS_OK);
        EXPECT_EQ(b3d->SetPosition(0, 0, 1, DS3D_IMMEDIATE), DS_OK);
        b3d->Release();
        EXPECT_EQ(buffer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props)),
                  DS_OK);
    }
    ~Device() {
        if (props) props->Release();
        if (buffer) buffer->Release();
        if (ds) ds->Release();
    }

    // The size handed to Set is that of T, so callers name the type, as in set<LONG>, instead of
    // leaving it to be deduced from a literal.
    template <class T>
    HRESULT set(const GUID& s, ULONG id, T value) {
        return props->Set(s, id, nullptr, 0, &value, sizeof value);
    }
};

TEST(WineEax, ThreeDBuffersAnswerTheSetsWithTheirRecords) {
    Device d;
    ASSERT_NE(d.props, nullptr);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(d.ds->GetCaps(&caps), DS_OK);
    EXPECT_GT(caps.dwMaxHw3DAllBuffers, 0u);  // what a game looks at before offering EAX
    // `last` is the highest id the set answers. The loop asks for 0 up to and including it, then
    // for one past it, which must be refused.
    struct Ids {
        GUID set;
        ULONG last;
    };
    for (const Ids& s :
         {Ids{kListener1, 4}, Ids{kBuffer1, 1}, Ids{kListener2, 15}, Ids{kBuffer2, 14}}) {
        for (ULONG id = 0; id <= s.last; ++id) {
            ULONG support = 0;
            EXPECT_EQ(d.props->QuerySupport(s.set, id, &support), S_OK) << id;
            EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
        }
        ULONG support = 0;
        EXPECT_EQ(d.props->QuerySupport(s.set, s.last + 1, &support), kPropUnsupported);
    }
    ListenerProps l{};
    ULONG returned = 0;
    ASSERT_EQ(d.props->Get(kListener2, kListenerAll, nullptr, 0, &l, sizeof l, &returned), S_OK);
    EXPECT_EQ(returned, 56u);
    // Nothing has been set on this device yet, so these are the values a listener starts with.
    EXPECT_EQ(l.room, -1000);
    EXPECT_FLOAT_EQ(l.decay, 1.49f);
    EXPECT_FLOAT_EQ(l.size, 7.5f);
    // One byte short of the 56-byte record: the call is refused, not answered with a cut record.
    EXPECT_EQ(d.props->Get(kListener2, kListenerAll, nullptr, 0, &l, 55, &returned),
              DSERR_INVALIDPARAM);
    // EAX 3.0's records: 112 and 72 bytes, the environment first in the listener's.
    uint8_t record[112] = {};
    ASSERT_EQ(d.props->Get(kListener3, 1, nullptr, 0, record, sizeof record, &returned), S_OK);
    EXPECT_EQ(returned, 112u);
    float size3 = 0;
    // The size follows the 4-byte environment, hence offset 4; copying the bytes avoids reading a
    // float through a pointer into a byte array.
    std::memcpy(&size3, record + 4, 4);
    EXPECT_FLOAT_EQ(size3, 7.5f);
    // The room offered is still 112 bytes; `returned` must tell the 72 of the buffer's record, not
    // the room.
    ASSERT_EQ(d.props->Get(kBuffer3, 1, nullptr, 0, record, sizeof record, &returned), S_OK);
    EXPECT_EQ(returned, 72u);
    // Clamped, not refused; a deferred environment reads back pending.
    EXPECT_EQ(d.set<LONG>(kListener2, kRoom, -12000), DS_OK);
    EXPECT_EQ(d.set<DWORD>(kListener2, kEnvironment | kDeferred, 10), DS_OK);
    ASSERT_EQ(d.props->Get(kListener2, kListenerAll, nullptr, 0, &l, sizeof l, &returned), S_OK);
    EXPECT_EQ(l.environment, 10u);
    // Only the environment's number was sent. Decay and size moved from 1.49 and 7.5 with it, so
    // choosing an environment loads its other values too.
    EXPECT_FLOAT_EQ(l.decay, 10.05f);
    EXPECT_FLOAT_EQ(l.size, 50.3f);
}

struct Heard {
    double t30;
    double energy_db;
};

// An impulse's wet path in `env` with the listener's Room at `room`.
Heard wet_tail(DWORD env, LONG room) {
    // A negative decay time cannot be measured, so -1 tells the caller that no device or no stereo
    // wave was had.
    Heard h{-1, 0};
    {
        // The inner scope releases buffer and device before the wave file is read.
        Device d;
        if (!d.props) return h;
        // The environment goes first because choosing one loads the listener's other values, which
        // could replace a Room set earlier.
        EXPECT_EQ(d.set<DWORD>(kListener2, kEnvironment, env), DS_OK);
        EXPECT_EQ(d.set<LONG>(kListener2, kRoom, room), DS_OK);
        // -10000 mB is -100 dB on the direct path, which leaves the reverberation to be measured.
        EXPECT_EQ(d.set<LONG>(kBuffer2, kDirect, -10000), DS_OK);
        EXPECT_EQ(d.buffer->Play(0, 0, 0), DS_OK);
        // Play returns at once; three seconds let a tail of 2.31 s die away.
        Sleep(3000);
    }
    const WaveReadback wave = read_wave(wave_path());
    EXPECT_EQ(wave.error, "");
    if (wave.channels.size() < 2) return h;
    std::vector<float> interleaved;
    // Frames are counted on the first channel and the second is read at the same index, so both
    // must be equally long.
    for (size_t i = 0; i < wave.channels[0].size(); ++i) {
        interleaved.push_back(wave.channels[0][i]);
        interleaved.push_back(wave.channels[1][i]);
    }
    const auto band = dsound::testing::band_energy(interleaved, 2, wave.rate, 1000);
    h.t30 = dsound::testing::t30(band, wave.rate);
    h.energy_db =
        dsound::testing::energy_db(dsound::testing::band_energy(interleaved, 2, wave.rate, 0));
    return h;
}

TEST(WineEax, TheEnvironmentIsHeard) {
    const Heard stone = wet_tail(5, -1000);  // stone room, 2.31 s
    const Heard quieter = wet_tail(5, -2000);
    std::printf("stone room T30 %.3f s; Room -1000 mB: %+.2f dB\n", stone.t30,
                quieter.energy_db - stone.energy_db);
    // Five percent of 2.31 is about 0.12, so 2.19 s to 2.43 s passes.
    EXPECT_NEAR(stone.t30, 2.31, 0.05 * 2.31);
    // 100 mB make 1 dB, so going from -1000 to -2000 must lower the energy by 10 dB. Taking the
    // difference of two runs cancels the absolute output level.
    EXPECT_NEAR(quieter.energy_db - stone.energy_db, -10.0, 0.2);
}

}  // namespace
}  // namespace wine_dsound_test
