// CreateSoundBuffer checks every part of the description and fails with the documented result,
// leaving no object behind.
#include <functional>
#include <string>

#include "fixture.h"

namespace dsound_test {
namespace {

// Runs a table of edited buffer descriptions through CreateSoundBuffer and checks the result code,
// the returned pointer and the count of live objects together. A row pairs a function that changes
// a default Desc in place with the expected result, so it states just what differs from the
// default. The separate tests take what the table can't hold: the two interface versions, null
// pointers and aggregation, the shared primary buffer, and a new buffer's contents. They work on
// the fixture's device, and the version test replaces that device by calling open.
struct DescCase {
    std::string name;
    std::function<void(Desc&)> spoil;
    HRESULT expected;
};

// GoogleTest finds this by argument lookup and prints the row's name when a case fails, where it
// would otherwise dump the bytes of a struct that holds a std::function.
void PrintTo(const DescCase& c, std::ostream* os) {
    *os << c.name;
}

class BufferDescription : public DeviceTest, public ::testing::WithParamInterface<DescCase> {};

TEST_P(BufferDescription, GivesTheDocumentedResult) {
    Desc d;
    // The row edits the description before d.get() hands it over, so a format change needs no new
    // pointer in desc.
    GetParam().spoil(d);
    const size_t live_before = device->live_objects().size();
    // Starts as a non-null junk pointer, so the null check after a refusal proves that the call
    // cleared it. Starting from null would hide a call that left it alone.
    IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(0x1);
    const HRESULT result = ds->CreateSoundBuffer(d.get(), &buffer, nullptr);
    EXPECT_EQ(result, GetParam().expected);
    // Branches on the actual result and not the expected one, so a buffer created by mistake is
    // still released and a wrong refusal is still checked for leftovers.
    if (result == DS_OK) {
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(device->live_objects().size(), live_before + 1);
        buffer->Release();
    } else {
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(device->live_objects().size(), live_before);
    }
}

// Four DWORDs take 16 bytes and the 8-byte format pointer brings that to 24. The 16-byte GUID
// makes the full size 40, while a 4-byte pointer would give the 36 that a row below expects to be
// refused.
constexpr DWORD kOldSize = 24;  // DSBUFFERDESC without guid3DAlgorithm, on this target

// Two kinds of format refusal are kept apart. A record whose fields contradict each other, such as
// 12 bits beside a block size meant for 16, gives DSERR_INVALIDPARAM; a consistent record of an
// unsupported kind, such as pcm(22050, 1, 40), gives DSERR_BADFORMAT. Rows that write one field
// directly test the first kind, and rows that rebuild the format through pcm mostly test the
// second.
const DescCase kDescCases[] = {
    {"module_software_flags", [](Desc& d) { d.desc.dwFlags = 0x180B8; }, DS_OK},
    {"module_software_mute_flags", [](Desc& d) { d.desc.dwFlags = 0x380B8; }, DS_OK},
    {"module_hardware_flags", [](Desc& d) { d.desc.dwFlags = 0x180B4; }, DS_OK},
    {"older_size_without_guid", [](Desc& d) { d.desc.dwSize = kOldSize; }, DS_OK},
    {"size_zero", [](Desc& d) { d.desc.dwSize = 0; }, DSERR_INVALIDPARAM},
    {"size_of_a_32_bit_target", [](Desc& d) { d.desc.dwSize = 36; }, DSERR_INVALIDPARAM},
    {"size_too_large", [](Desc& d) { d.desc.dwSize = sizeof(DSBUFFERDESC) + 4; },
     DSERR_INVALIDPARAM},
    {"reserved_nonzero", [](Desc& d) { d.desc.dwReserved = 1; }, DSERR_INVALIDPARAM},
    {"unknown_flag", [](Desc& d) { d.desc.dwFlags |= 0x01000000; }, DSERR_INVALIDPARAM},
    {"hardware_and_software", [](Desc& d) { d.desc.dwFlags |= DSBCAPS_LOCHARDWARE; },
     DSERR_INVALIDPARAM},
    {"defer_with_placement", [](Desc& d) { d.desc.dwFlags |= DSBCAPS_LOCDEFER; },
     DSERR_INVALIDPARAM},
    // On IDirectSound (this device); IDirectSound8 refuses both (DescriptionByVersion).
    {"ctrl3d_with_pan", [](Desc& d) { d.desc.dwFlags |= DSBCAPS_CTRLPAN; }, DS_OK},
    {"ctrl3d_with_stereo", [](Desc& d) { d.format = pcm(22050, 2, 16); }, DS_OK},
    {"stereo_2d_with_pan",
     [](Desc& d) {
         d.format = pcm(44100, 2, 16);
         d.desc.dwFlags = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
     },
     DS_OK},
    {"effects", [](Desc& d) { d.desc.dwFlags = DSBCAPS_CTRLFX; }, DS_OK},
    {"effects_under_150_ms",
     [](Desc& d) {
         d.desc.dwFlags = DSBCAPS_CTRLFX;
         // One byte short, yet still a whole number of 2-byte blocks, so the length alone can
         // cause the refusal.
         d.desc.dwBufferBytes = 6614;  // 22050 Hz 16-bit mono: 150 ms is 6615 bytes
     },
     DSERR_BUFFERTOOSMALL},
    {"effects_on_floats",
     [](Desc& d) {
         d.desc.dwFlags = DSBCAPS_CTRLFX;
         // The same format is accepted in the float_32_bit row, so it is the effects flag that
         // rules it out here.
         d.format = ieee_float(22050, 1);
     },
     DSERR_BADFORMAT},
    {"no_format", [](Desc& d) { d.desc.lpwfxFormat = nullptr; }, DSERR_INVALIDPARAM},
    {"adpcm", [](Desc& d) { d.format.wFormatTag = 2; }, DSERR_BADFORMAT},
    {"float_of_16_bits", [](Desc& d) { d.format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT; },
     DSERR_BADFORMAT},
    {"float_32_bit", [](Desc& d) { d.format = ieee_float(22050, 1); }, DS_OK},
    {"extensible_without_its_fields", [](Desc& d) { d.format.wFormatTag = 0xFFFE; },
     DSERR_INVALIDPARAM},
    {"no_channels", [](Desc& d) { d.format.nChannels = 0; }, DSERR_INVALIDPARAM},
    {"no_bits", [](Desc& d) { d.format.wBitsPerSample = 0; }, DSERR_INVALIDPARAM},
    {"2_bit", [](Desc& d) { d.format.wBitsPerSample = 2; }, DSERR_INVALIDPARAM},
    {"three_channels",
     [](Desc& d) {
         d.format = pcm(22050, 3, 16);
         // Clearing the flags takes the 3D rules out of play, and 6000 bytes is exactly 1000
         // blocks of 6, which leaves the channel count as the thing refused.
         d.desc.dwFlags = 0;
         d.desc.dwBufferBytes = 6 * 1000;
     },
     DSERR_BADFORMAT},
    {"24_bit", [](Desc& d) { d.format = pcm(22050, 1, 24); }, DS_OK},
    {"32_bit_stereo_2d",
     [](Desc& d) {
         d.format = pcm(44100, 2, 32);
         d.desc.dwFlags = DSBCAPS_CTRLPAN;
     },
     DS_OK},
    {"rate_0", [](Desc& d) { d.format = pcm(0, 1, 16); }, DSERR_INVALIDPARAM},
    {"40_bit", [](Desc& d) { d.format = pcm(22050, 1, 40); }, DSERR_BADFORMAT},
    {"12_bit", [](Desc& d) { d.format.wBitsPerSample = 12; }, DSERR_INVALIDPARAM},
    {"rate_99", [](Desc& d) { d.format = pcm(99, 1, 16); }, DSERR_BADFORMAT},
    {"rate_100", [](Desc& d) { d.format = pcm(100, 1, 16); }, DS_OK},
    {"rate_200000", [](Desc& d) { d.format = pcm(200000, 1, 16); }, DS_OK},
    {"rate_200001", [](Desc& d) { d.format = pcm(200001, 1, 16); }, DSERR_BADFORMAT},
    {"block_align_wrong", [](Desc& d) { d.format.nBlockAlign = 4; }, DSERR_INVALIDPARAM},
    {"byte_rate_wrong", [](Desc& d) { d.format.nAvgBytesPerSec = 22050; }, DSERR_INVALIDPARAM},
    {"byte_rate_one_over", [](Desc& d) { d.format.nAvgBytesPerSec += 1; }, DS_OK},
    {"byte_rate_one_under", [](Desc& d) { d.format.nAvgBytesPerSec -= 1; }, DS_OK},
    // One off is a client's rounding at any rate: the record stands, and the rate is judged.
    {"rate_50_byte_rate_one_over",
     [](Desc& d) {
         d.format = pcm(50, 1, 8);
         d.format.nAvgBytesPerSec = 51;
     },
     DSERR_BADFORMAT},
    {"rate_50_byte_rate_two_over",
     [](Desc& d) {
         d.format = pcm(50, 1, 8);
         // The true byte rate is 50, so 52 is outside the tolerance of one. The expected code
         // shows that consistency is judged before the rate, which would have given
         // DSERR_BADFORMAT.
         d.format.nAvgBytesPerSec = 52;
     },
     DSERR_INVALIDPARAM},
    {"bytes_below_minimum", [](Desc& d) { d.desc.dwBufferBytes = 2; }, DSERR_INVALIDPARAM},
    {"bytes_minimum", [](Desc& d) { d.desc.dwBufferBytes = DSBSIZE_MIN; }, DS_OK},
    {"bytes_above_maximum", [](Desc& d) { d.desc.dwBufferBytes = DSBSIZE_MAX + 1; },
     DSERR_INVALIDPARAM},
    {"bytes_not_whole_blocks", [](Desc& d) { d.desc.dwBufferBytes = 32767; }, DS_OK},
    {"stereo_bytes_not_whole_blocks",
     [](Desc& d) {
         d.format = pcm(22050, 2, 16);
         d.desc.dwFlags = 0;
         // With 4-byte blocks this is 8191 blocks and 2 bytes over; the leftover bytes are not a
         // reason to refuse.
         d.desc.dwBufferBytes = 32766;
     },
     DS_OK},
    {"8_bit_odd_bytes",
     [](Desc& d) {
         d.format = pcm(11025, 1, 8);
         // Blocks are one byte here, so an odd size is still whole blocks, unlike the 16-bit row
         // with the same number.
         d.desc.dwBufferBytes = 32767;
     },
     DS_OK},
    {"primary_with_format", [](Desc& d) { d.desc.dwFlags = DSBCAPS_PRIMARYBUFFER; },
     DSERR_INVALIDPARAM},
    {"primary_with_frequency_control",
     [](Desc& d) {
         d.desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLFREQUENCY;
         // Zero bytes and no format are what a primary buffer needs, as the primary test further
         // down shows, so the frequency flag is the sole cause of the refusal.
         d.desc.dwBufferBytes = 0;
         d.desc.lpwfxFormat = nullptr;
     },
     DSERR_INVALIDPARAM},
};

INSTANTIATE_TEST_SUITE_P(Table, BufferDescription, ::testing::ValuesIn(kDescCases),
                         [](const auto& info) { return info.param.name; });

// What IDirectSound takes and IDirectSound8 refuses.
TEST_F(DeviceTest, DescriptionByVersion) {
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        DWORD flags;
        HRESULT version7;
        HRESULT version8;
    };
    // Stereo at either depth and pan control each break the version 8 rule for 3D buffers by
    // themselves. The mono row without pan is the control that both versions must accept.
    const Case cases[] = {
        {"3d_stereo", pcm(22050, 2, 16), kStreamFlags, DS_OK, DSERR_INVALIDPARAM},
        {"3d_stereo_24_bit", pcm(22050, 2, 24), kStreamFlags, DS_OK, DSERR_INVALIDPARAM},
        {"3d_with_pan", pcm(22050, 1, 16), kStreamFlags | DSBCAPS_CTRLPAN, DS_OK,
         DSERR_INVALIDPARAM},
        {"3d_mono", pcm(22050, 1, 16), kStreamFlags, DS_OK, DS_OK},
    };
    for (const bool eight : {false, true}) {
        dsound::DeviceConfig config;
        config.version8 = eight;
        // Replaces the fixture's device, so ds below is the interface of the version being tested.
        // Buffers from the previous pass have been released by then.
        open(std::move(config));
        for (const Case& c : cases) {
            Desc d(c.format, c.flags, 8192);
            IDirectSoundBuffer* buffer = nullptr;
            EXPECT_EQ(ds->CreateSoundBuffer(d.get(), &buffer, nullptr),
                      eight ? c.version8 : c.version7)
                << c.name << (eight ? " on IDirectSound8" : " on IDirectSound");
            // Tests the pointer and not the expected result, so a refused row, or one that failed
            // unexpectedly, is never dereferenced.
            if (buffer == nullptr) continue;
            // A 3D buffer's pan control answers, though the pan is never heard.
            if ((c.flags & DSBCAPS_CTRLPAN) != 0) {
                EXPECT_EQ(buffer->SetPan(-500), DS_OK) << c.name;
                LONG pan = 0;
                EXPECT_EQ(buffer->GetPan(&pan), DS_OK) << c.name;
                EXPECT_EQ(pan, -500) << c.name;
            }
            buffer->Release();
        }
    }
}

TEST_F(DeviceTest, CreateSoundBufferRejectsMissingPointersAndAggregation) {
    Desc d;
    EXPECT_EQ(ds->CreateSoundBuffer(d.get(), nullptr, nullptr), DSERR_INVALIDPARAM);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(nullptr, &buffer, nullptr), DSERR_INVALIDPARAM);
    // The outer pointer just has to be non-null to ask for aggregation; ds is a convenient one.
    EXPECT_EQ(ds->CreateSoundBuffer(d.get(), &buffer, reinterpret_cast<IUnknown*>(ds)),
              DSERR_NOAGGREGATION);
    EXPECT_EQ(buffer, nullptr);
    // Counted after three refusals, so an object left behind by any of them would show here.
    EXPECT_EQ(device->live_objects().size(), 2u);  // the device and its primary buffer
}

TEST_F(DeviceTest, CreatingThePrimaryBufferGivesTheDevicesOwnWithAReference) {
    Desc d(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0);
    d.desc.lpwfxFormat = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(d.get(), &buffer, nullptr), DS_OK);
    EXPECT_EQ(buffer, primary);
    // A count of 1 is the reference held before this call: creation added one to the existing
    // object and this gives it back.
    EXPECT_EQ(buffer->Release(), 1u);
}

TEST_F(DeviceTest, NewBufferHoldsSilenceOfItsFormatAndReportsItsCaps) {
    struct Case {
        WORD bits;
        uint8_t silence;
    };
    // Unsigned 8-bit samples rest at their midpoint, 0x80, while signed 16-bit samples rest at
    // zero.
    for (const Case c : {Case{8, 0x80}, Case{16, 0x00}}) {
        IDirectSoundBuffer* buffer = create(pcm(22050, 1, c.bits), kStreamFlags, 4096);
        void* p1 = nullptr;
        DWORD n1 = 0;
        ASSERT_EQ(buffer->Lock(0, 4096, &p1, &n1, nullptr, nullptr, 0), DS_OK);
        const auto* bytes = static_cast<const uint8_t*>(p1);
        // Comparing the number of silent bytes with 4096 checks the locked length and the contents
        // at once: a short region or one stray byte lowers the count.
        EXPECT_EQ(std::count(bytes, bytes + n1, c.silence), 4096) << c.bits;
        EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);

        DSBCAPS caps{};
        EXPECT_EQ(buffer->GetCaps(&caps), DSERR_INVALIDPARAM);  // dwSize not set
        caps.dwSize = sizeof(DSBCAPS);
        ASSERT_EQ(buffer->GetCaps(&caps), DS_OK);
        EXPECT_EQ(caps.dwFlags, kStreamFlags);
        EXPECT_EQ(caps.dwBufferBytes, 4096u);

        WAVEFORMATEX format{};
        DWORD written = 0;
        // Four bytes can't hold the structure, so the call refuses instead of copying part of it.
        EXPECT_EQ(buffer->GetFormat(&format, 4, &written), DSERR_INVALIDPARAM);
        ASSERT_EQ(buffer->GetFormat(&format, sizeof format, &written), DS_OK);
        EXPECT_EQ(written, sizeof(WAVEFORMATEX));
        EXPECT_EQ(format.wBitsPerSample, c.bits);
        EXPECT_EQ(format.nSamplesPerSec, 22050u);
        buffer->Release();
    }
}

}  // namespace
}  // namespace dsound_test
