// Volume, pan and frequency: each needs its control flag, checks its range, and reaches the
// renderer.
#include <functional>
#include <string>

#include "fixture.h"

namespace dsound_test {
namespace {

// One row of the table: a buffer is made with these flags, the call is run on it, and its result
// is compared with the expected code.
struct ControlCase {
    std::string name;
    DWORD flags;  // creation flags (mono 16-bit 22050 Hz, no 3D unless given)
    std::function<HRESULT(IDirectSoundBuffer*)> call;
    HRESULT expected;
};

// GoogleTest finds this by argument type and prints the row's name in place of the raw bytes of
// the struct.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

// DeviceTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Controls : public DeviceTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(Controls, GiveTheDocumentedResult) {
    // Each row gets a fresh buffer, so no setting carries over from one row to the next.
    IDirectSoundBuffer* buffer = create(pcm(22050, 1, 16), GetParam().flags, 32768);
    EXPECT_EQ(GetParam().call(buffer), GetParam().expected);
    buffer->Release();
}

// A row that expects DSERR_CONTROLUNAVAIL creates its buffer with a different control's flag, so
// the buffer is controllable, just not in the way asked.
constexpr DWORD kVol = DSBCAPS_CTRLVOLUME;
constexpr DWORD kPan = DSBCAPS_CTRLPAN;
constexpr DWORD kFreq = DSBCAPS_CTRLFREQUENCY;

// Ranges are tested at the last legal value and one step past it: volume from -10000 to 0 and pan
// up to 10000, in hundredths of a decibel, and frequency from 100 to 200000 Hz. Frequency 0 lies
// below that range but is legal, as it means the buffer's own rate.
const ControlCase kControlCases[] = {
    {"volume_min", kVol, [](auto* b) { return b->SetVolume(-10000); }, DS_OK},
    {"volume_max", kVol, [](auto* b) { return b->SetVolume(0); }, DS_OK},
    {"volume_above_0", kVol, [](auto* b) { return b->SetVolume(1); }, DSERR_INVALIDPARAM},
    {"volume_below_min", kVol, [](auto* b) { return b->SetVolume(-10001); }, DSERR_INVALIDPARAM},
    {"volume_without_control", kPan, [](auto* b) { return b->SetVolume(-100); },
     DSERR_CONTROLUNAVAIL},
    {"get_volume_without_control", kPan,
     [](auto* b) {
         // The output pointer is valid, so the missing control flag is the only ground for
         // refusal.
         LONG v = 0;
         return b->GetVolume(&v);
     },
     DSERR_CONTROLUNAVAIL},
    {"get_volume_null", kVol, [](auto* b) { return b->GetVolume(nullptr); }, DSERR_INVALIDPARAM},
    {"pan_left", kPan, [](auto* b) { return b->SetPan(-10000); }, DS_OK},
    {"pan_right", kPan, [](auto* b) { return b->SetPan(10000); }, DS_OK},
    {"pan_beyond", kPan, [](auto* b) { return b->SetPan(10001); }, DSERR_INVALIDPARAM},
    {"pan_without_control", kVol, [](auto* b) { return b->SetPan(0); }, DSERR_CONTROLUNAVAIL},
    {"frequency_min", kFreq, [](auto* b) { return b->SetFrequency(100); }, DS_OK},
    {"frequency_max", kFreq, [](auto* b) { return b->SetFrequency(200000); }, DS_OK},
    {"frequency_original", kFreq, [](auto* b) { return b->SetFrequency(0); }, DS_OK},
    {"frequency_99", kFreq, [](auto* b) { return b->SetFrequency(99); }, DSERR_INVALIDPARAM},
    {"frequency_200001", kFreq, [](auto* b) { return b->SetFrequency(200001); },
     DSERR_INVALIDPARAM},
    {"frequency_without_control", kVol, [](auto* b) { return b->SetFrequency(44100); },
     DSERR_CONTROLUNAVAIL},
    {"get_frequency_without_control", kVol,
     [](auto* b) {
         DWORD f = 0;
         return b->GetFrequency(&f);
     },
     DSERR_CONTROLUNAVAIL},
    {"status_null", 0, [](auto* b) { return b->GetStatus(nullptr); }, DSERR_INVALIDPARAM},
    {"format_of_a_secondary", 0,
     [](auto* b) {
         // The format is an ordinary one; what is refused is setting it on a secondary buffer,
         // since only the primary buffer's format can be changed.
         const WAVEFORMATEX f = pcm(44100, 1, 16);
         return b->SetFormat(&f);
     },
     DSERR_INVALIDCALL},
    {"initialize_again", 0, [](auto* b) { return b->Initialize(nullptr, nullptr); },
     DSERR_ALREADYINITIALIZED},
    {"query_3d_of_a_2d_buffer", kVol,
     [](auto* b) {
         // Two checks fold into one result: if the failing query leaves the dummy pointer in
         // place, the row returns DSERR_GENERIC and so misses its expected code.
         void* out = reinterpret_cast<void*>(0x1);
         const HRESULT r = b->QueryInterface(IID_IDirectSound3DBuffer, &out);
         return out == nullptr ? r : DSERR_GENERIC;
     },
     DSERR_NOINTERFACE},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Controls, ::testing::ValuesIn(kControlCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(DeviceTest, SettingsReadBackAndReachTheRenderer) {
    RendererLog log;
    dsound::DeviceConfig config;
    config.renderer = make_recording_renderer(log);
    open(std::move(config));
    IDirectSoundBuffer* buffer = create(pcm(22050, 1, 16), kVol | kPan | kFreq, 32768);
    // The voice exists as soon as the buffer is created, before any Play, and starts at the rate
    // of the buffer's format.
    ASSERT_EQ(log.voices.size(), 1u);
    EXPECT_EQ(log.voices[0].params.frequency, 22050u);
    EXPECT_FALSE(log.voices[0].params.spatial);

    // Three different values, so that a setting stored in or forwarded to the wrong field would
    // show.
    ASSERT_EQ(buffer->SetVolume(-416), DS_OK);
    ASSERT_EQ(buffer->SetPan(1200), DS_OK);
    ASSERT_EQ(buffer->SetFrequency(44100), DS_OK);
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;
    EXPECT_EQ(buffer->GetVolume(&volume), DS_OK);
    EXPECT_EQ(buffer->GetPan(&pan), DS_OK);
    EXPECT_EQ(buffer->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(volume, -416);
    EXPECT_EQ(pan, 1200);
    EXPECT_EQ(frequency, 44100u);
    EXPECT_EQ(log.voices[0].params.volume, -416);
    EXPECT_EQ(log.voices[0].params.pan, 1200);
    EXPECT_EQ(log.voices[0].params.frequency, 44100u);

    // A refused setting changes nothing anywhere.
    EXPECT_EQ(buffer->SetVolume(5), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -416);
    EXPECT_EQ(log.voices[0].params.volume, -416);

    // DSBFREQUENCY_ORIGINAL is 0, but 0 is never stored as the rate: both the getter and the
    // renderer see the format's 22050.
    ASSERT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    EXPECT_EQ(buffer->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);
    EXPECT_EQ(log.voices[0].params.frequency, 22050u);
    buffer->Release();
    // The log entry outlasts the voice it describes, so it can still be read after the release has
    // destroyed the voice.
    EXPECT_FALSE(log.voices[0].alive);
}

TEST_F(DeviceTest, StopAndSetCurrentPositionFlushTheVoice) {
    RendererLog log;
    dsound::DeviceConfig config;
    config.renderer = make_recording_renderer(log);
    open(std::move(config));
    IDirectSoundBuffer* buffer = create();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Starting to play flushes nothing; the counts below are therefore owed to the move and the
    // stop alone, one each.
    EXPECT_EQ(log.voices[0].flushes, 0);
    ASSERT_EQ(buffer->SetCurrentPosition(100), DS_OK);
    EXPECT_EQ(log.voices[0].flushes, 1);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(log.voices[0].flushes, 2);
    buffer->Release();
}

TEST_F(DeviceTest, GetStatusReportsPlacementOnlyForDeferredBuffers) {
    // The two buffers differ only in their location flag: one leaves the placement to Play, the
    // other fixes it at creation.
    IDirectSoundBuffer* deferred = create(pcm(22050, 1, 16), DSBCAPS_LOCDEFER, 32768);
    IDirectSoundBuffer* software = create(pcm(22050, 1, 16), DSBCAPS_LOCSOFTWARE, 32768);
    ASSERT_EQ(deferred->Play(0, 7, DSBPLAY_LOOPING), DS_OK);  // priority allowed when deferred
    ASSERT_EQ(software->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The comparison is exact, so the location bit must be present for the deferred buffer and
    // absent for the other, although both play in software.
    EXPECT_EQ(status(deferred), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING | DSBSTATUS_LOCSOFTWARE);
    EXPECT_EQ(status(software), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    deferred->Release();
    software->Release();
}

TEST_F(DeviceTest, PrimaryBufferFormatIsTheOutputFormat) {
    RendererLog log;
    dsound::DeviceConfig config;
    config.renderer = make_recording_renderer(log);
    // The format has to be set before open, which passes it to the renderer as the first output
    // format.
    config.primary_format = {22050, 2, 16};
    open(std::move(config));
    EXPECT_EQ(log.output.rate, 22050u);

    const WAVEFORMATEX format = pcm(48000, 2, 16);
    // This same format is accepted below once the level is raised, so the cooperative level alone
    // causes the refusal.
    EXPECT_EQ(primary->SetFormat(&format), DSERR_PRIOLEVELNEEDED);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(primary->SetFormat(nullptr), DSERR_INVALIDPARAM);
    const WAVEFORMATEX bad = pcm(48000, 2, 40);
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
    ASSERT_EQ(primary->SetFormat(&format), DS_OK);
    EXPECT_EQ(log.output.rate, 48000u);
    EXPECT_EQ(log.output.channels, 2);
    WAVEFORMATEX read{};
    ASSERT_EQ(primary->GetFormat(&read, sizeof read, nullptr), DS_OK);
    EXPECT_EQ(read.nSamplesPerSec, 48000u);
    // Two channels of two bytes make a frame of 4 bytes.
    EXPECT_EQ(read.nBlockAlign, 4);

    // What the primary buffer does not offer is refused, not pretended.
    LONG volume = 0;
    EXPECT_EQ(primary->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(primary->GetVolume(&volume), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(primary->SetCurrentPosition(0), DSERR_INVALIDCALL);
    EXPECT_EQ(primary->SetFrequency(44100), DSERR_INVALIDCALL);
    void* p = nullptr;
    DWORD n = 0;
    // DSSCL_PRIORITY is enough for SetFormat but not for writing to the primary buffer, which
    // takes DSSCL_WRITEPRIMARY.
    EXPECT_EQ(primary->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);  // a primary buffer always loops
    ASSERT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(status(primary), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

    // Its cursors mark device time in the output format, 48 kHz stereo 16-bit, on a ring of the
    // size it had before: 250 ms of 22.05 kHz stereo 16-bit, in multiples of 24 bytes.
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(primary->GetCaps(&caps), DS_OK);
    // 250 ms at 88200 bytes a second is 22050 bytes, and the largest multiple of 24 within that is
    // 918 * 24 = 22032. The change to 48 kHz does not resize the ring.
    EXPECT_EQ(caps.dwBufferBytes, 22032u);
    EXPECT_NE(caps.dwFlags & DSBCAPS_PRIMARYBUFFER, 0u);
    device->advance(100);
    // At 192000 bytes a second, 100 ms puts the play cursor at 19200, short of the ring's end, so
    // nothing wraps. The write cursor leads it by 1920 bytes, or 10 ms.
    EXPECT_EQ(cursors(primary), std::make_pair(19200u, 19200u + 1920u));
}

TEST_F(DeviceTest, DeviceLevelCallsCheckTheirArguments) {
    RendererLog log;
    dsound::DeviceConfig config;
    config.renderer = make_recording_renderer(log);
    open(std::move(config));
    ASSERT_NE(log.device_lock, nullptr);

    DWORD speakers = 0;
    EXPECT_EQ(ds->GetSpeakerConfig(nullptr), DSERR_INVALIDPARAM);
    ASSERT_EQ(ds->GetSpeakerConfig(&speakers), DS_OK);
    EXPECT_EQ(speakers, DSSPEAKER_STEREO);
    ASSERT_EQ(ds->SetSpeakerConfig(DSSPEAKER_5POINT1), DS_OK);
    EXPECT_EQ(log.speaker_config, DSSPEAKER_5POINT1);
    ASSERT_EQ(ds->GetSpeakerConfig(&speakers), DS_OK);
    EXPECT_EQ(speakers, DSSPEAKER_5POINT1);
    // A value is refused for stray bits as well as for a bad angle: 0x104 is stereo with bit 8
    // set, and 0x00B50004 is stereo with an angle of 181, one more than the 180 accepted below.
    for (DWORD bad : {0x20u, 0x104u, 0x00040004u, 0x00B50004u, 0x01000004u}) {
        EXPECT_EQ(ds->SetSpeakerConfig(bad), DSERR_INVALIDPARAM) << std::hex << bad;
    }
    // The renderer still has the last accepted value, so none of the refused ones was passed on.
    EXPECT_EQ(log.speaker_config, DSSPEAKER_5POINT1);
    // The angle sits in bits 16 to 23, above the speaker layout, and must survive both the way to
    // the renderer and the read back.
    const DWORD wide_stereo = DSSPEAKER_STEREO | (180u << 16);
    ASSERT_EQ(ds->SetSpeakerConfig(wide_stereo), DS_OK);
    EXPECT_EQ(log.speaker_config, wide_stereo);
    ASSERT_EQ(ds->GetSpeakerConfig(&speakers), DS_OK);
    EXPECT_EQ(speakers, wide_stereo);

    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 9), DSERR_INVALIDPARAM);
    // The refused levels above changed nothing, so the device is still below the priority level
    // that Compact needs.
    EXPECT_EQ(ds->Compact(), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(ds->Compact(), DS_OK);
    EXPECT_EQ(ds->Initialize(nullptr), DSERR_ALREADYINITIALIZED);

    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(ds->QueryInterface(IID_IDirectSoundBuffer, &out), DSERR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ds->QueryInterface(IID_IDirectSound, nullptr), DSERR_INVALIDPARAM);
    // A successful query adds a reference to the same pointer, which the test must give back.
    ASSERT_EQ(ds->QueryInterface(IID_IDirectSound, &out), DS_OK);
    EXPECT_EQ(out, ds);
    // The 1 left over is the fixture's own reference.
    EXPECT_EQ(ds->Release(), 1u);
}

}  // namespace
}  // namespace dsound_test
