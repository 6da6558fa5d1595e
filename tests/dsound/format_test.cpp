// The formats a buffer takes as Windows' DirectSound takes them: float and extensible records,
// a record kept as given, sizes rounded to whole blocks, the primary buffer's companded codes.
#include <cstring>

#include "dsound/validation.h"
#include "fixture.h"

namespace dsound_test {
namespace {

// Leaves out DSBCAPS_CTRL3D, so stereo formats can be used with it; 3D buffers take mono sources.
constexpr DWORD k2D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GETCURRENTPOSITION2;

TEST_F(DeviceTest, ExtensibleRecordsArePlayedOrRefusedByTheirFields) {
    struct Case {
        const char* name;
        WAVEFORMATEX plain;
        GUID subformat;
        WORD valid_bits;  // 0xFFFF: as the container
        WORD extra;       // cbSize
        DWORD flags;
        HRESULT expected;
    };
    // Marks a row that keeps the valid bit count set by extensible(). It is compared against and
    // not written to the record.
    constexpr WORD kAll = 0xFFFF;
    // The bytes that WAVEFORMATEXTENSIBLE adds to WAVEFORMATEX: 40 - 18 = 22. The short_record row
    // gives 21, one too few.
    constexpr WORD kFull = 22;
    // A well-formed subformat that is neither PCM nor float. It gets DSERR_BADFORMAT, where the
    // null GUID gets DSERR_INVALIDPARAM.
    const GUID kAdpcm = {
        0x00000002, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    // Refusals come in two kinds. A record that contradicts itself or lacks a field, such as 24
    // valid bits in a 16-bit container, is DSERR_INVALIDPARAM. A complete record for an encoding
    // that is not played, such as 16-bit float, is DSERR_BADFORMAT.
    const Case cases[] = {
        {"pcm16_mono_3d", pcm(22050, 1, 16), KSDATAFORMAT_SUBTYPE_PCM, kAll, kFull, kStreamFlags,
         DS_OK},
        {"pcm8_stereo", pcm(22050, 2, 8), KSDATAFORMAT_SUBTYPE_PCM, kAll, kFull, k2D, DS_OK},
        {"float_mono_3d", ieee_float(44100, 1), KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, kAll, kFull,
         kStreamFlags, DS_OK},
        {"float_stereo", ieee_float(48000, 2), KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, kAll, kFull, k2D,
         DS_OK},
        {"no_valid_bits_count", pcm(22050, 1, 16), KSDATAFORMAT_SUBTYPE_PCM, 0, kFull, k2D, DS_OK},
        {"fewer_valid_bits", pcm(22050, 1, 16), KSDATAFORMAT_SUBTYPE_PCM, 12, kFull, k2D, DS_OK},
        {"pcm24_20_valid_bits_stereo", pcm(44100, 2, 24), KSDATAFORMAT_SUBTYPE_PCM, 20, kFull, k2D,
         DS_OK},
        {"pcm24_3d", pcm(22050, 1, 24), KSDATAFORMAT_SUBTYPE_PCM, kAll, kFull, kStreamFlags, DS_OK},
        {"pcm32", pcm(22050, 2, 32), KSDATAFORMAT_SUBTYPE_PCM, kAll, kFull, k2D, DS_OK},
        {"pcm32_24_valid_bits", pcm(22050, 1, 32), KSDATAFORMAT_SUBTYPE_PCM, 24, kFull, k2D, DS_OK},
        {"more_valid_bits_than_container", pcm(22050, 1, 16), KSDATAFORMAT_SUBTYPE_PCM, 24, kFull,
         k2D, DSERR_INVALIDPARAM},
        {"no_subformat", pcm(22050, 1, 16), GUID_NULL, kAll, kFull, k2D, DSERR_INVALIDPARAM},
        {"no_rate", pcm(0, 1, 16), KSDATAFORMAT_SUBTYPE_PCM, kAll, kFull, k2D, DSERR_INVALIDPARAM},
        {"float_subformat_16_bit", pcm(22050, 1, 16), KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, kAll, kFull,
         k2D, DSERR_BADFORMAT},
        {"other_subformat", pcm(22050, 1, 16), kAdpcm, kAll, kFull, k2D, DSERR_BADFORMAT},
        {"short_record", pcm(22050, 1, 16), KSDATAFORMAT_SUBTYPE_PCM, kAll, 21, k2D,
         DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        WAVEFORMATEXTENSIBLE x = extensible(c.plain, c.subformat);
        // A count of 0 is written like any other, so no_valid_bits_count really tests a zero
        // field.
        if (c.valid_bits != kAll) x.Samples.wValidBitsPerSample = c.valid_bits;
        x.Format.cbSize = c.extra;
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), c.flags, 8192, 0, &x.Format, GUID_NULL};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), c.expected) << c.name;
        // Refused rows have no buffer to read back or release.
        if (buffer == nullptr) continue;

        // GetFormat hands the whole record back, and says how large it is.
        DWORD written = 0;
        ASSERT_EQ(buffer->GetFormat(nullptr, 0, &written), DS_OK) << c.name;
        EXPECT_EQ(written, sizeof(WAVEFORMATEXTENSIBLE)) << c.name;
        WAVEFORMATEXTENSIBLE read{};
        // Room for the 18-byte plain header is not enough: the call fails instead of handing back
        // a cut-off record.
        EXPECT_EQ(buffer->GetFormat(&read.Format, sizeof(WAVEFORMATEX), nullptr),
                  DSERR_INVALIDPARAM)
            << c.name;
        // Format is the first member, so its address with the full size covers the whole
        // extensible record.
        ASSERT_EQ(buffer->GetFormat(&read.Format, sizeof read, &written), DS_OK) << c.name;
        // Compares the valid bits and subformat too: a row that gave 12 valid bits must read 12,
        // not 16.
        EXPECT_EQ(std::memcmp(&read, &x, sizeof x), 0) << c.name;
        buffer->Release();
    }
}

TEST_F(DeviceTest, FormatIsKeptAsGivenAndFloatBuffersStartSilent) {
    WAVEFORMATEX f = ieee_float(44100, 2);
    f.nAvgBytesPerSec += 1;  // a client's rounding
    f.cbSize = 7;            // ignored for a plain record
    IDirectSoundBuffer* buffer = create(f, k2D, 4096);
    ASSERT_NE(buffer, nullptr);
    WAVEFORMATEX read{};
    DWORD written = 0;
    ASSERT_EQ(buffer->GetFormat(&read, sizeof read, &written), DS_OK);
    EXPECT_EQ(written, sizeof(WAVEFORMATEX));
    EXPECT_EQ(read.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
    // Two channels of 4 bytes make 8-byte blocks, so the rate is 44100 * 8 = 352800, and the extra
    // 1 must survive.
    EXPECT_EQ(read.nAvgBytesPerSec, 44100u * 8 + 1);
    // The one field not kept as given: the 7 comes back as 0, in line with the plain size reported
    // above.
    EXPECT_EQ(read.cbSize, 0);

    void* p = nullptr;
    DWORD n = 0;
    // The second region may be null because a lock of 4096 bytes from offset 0 of a 4096-byte
    // buffer cannot wrap.
    ASSERT_EQ(buffer->Lock(0, 4096, &p, &n, nullptr, nullptr, 0), DS_OK);
    std::vector<float> samples(n / sizeof(float));
    std::memcpy(samples.data(), p, n);
    // 4096 bytes hold 1024 floats, so each sample must be zero. The 8-bit PCM silence byte, 0x80,
    // would fail here.
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0.0f), 1024);
    EXPECT_EQ(buffer->Unlock(p, n, nullptr, 0), DS_OK);
    buffer->Release();
}

TEST_F(DeviceTest, BufferSizesAreRoundedUpToWholeBlocks) {
    struct Case {
        WAVEFORMATEX format;
        DWORD flags;
        DWORD asked;
        DWORD made;
    };
    // The block size decides the result. 32766 bytes in 4-byte blocks is 8191.5 blocks, so 8192
    // are made, or 32768 bytes. 4097 bytes of mono float become 1025 blocks, or 4100 bytes, while
    // 8-bit mono has 1-byte blocks and stays at 4097. DSBSIZE_MIN is 4, less than one stereo float
    // block, and becomes 8.
    const Case cases[] = {
        {pcm(22050, 1, 16), kStreamFlags, 32767, 32768},
        {pcm(22050, 2, 16), k2D, 32766, 32768},
        {ieee_float(22050, 2), k2D, DSBSIZE_MIN, 8},
        {ieee_float(22050, 1), k2D, 4097, 4100},
        {pcm(11025, 1, 8), k2D, 4097, 4097},
    };
    for (const Case& c : cases) {
        IDirectSoundBuffer* buffer = create(c.format, c.flags, c.asked);
        ASSERT_NE(buffer, nullptr) << c.asked;
        DSBCAPS caps{};
        caps.dwSize = sizeof caps;
        ASSERT_EQ(buffer->GetCaps(&caps), DS_OK);
        EXPECT_EQ(caps.dwBufferBytes, c.made) << c.asked;
        // The rounded size is the ring: a lock of all of it reaches its last byte.
        void* p = nullptr;
        DWORD n = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        EXPECT_EQ(n, c.made);
        // Writes to the last byte, which for the rounded rows lies beyond the size asked for.
        static_cast<uint8_t*>(p)[n - 1] = 1;
        EXPECT_EQ(buffer->Unlock(p, n, nullptr, 0), DS_OK);
        buffer->Release();
    }
    // Rounding up past the largest size rounds down instead.
    WAVEFORMATEX big = pcm(22050, 2, 16);
    DSBUFFERDESC desc{sizeof desc, 0, DSBSIZE_MAX, 0, &big, GUID_NULL};
    // DSBSIZE_MAX is 0x0FFFFFFF, 3 more than a multiple of 4, so the largest whole number of
    // blocks is 0x0FFFFFFC. Calling buffer_bytes directly tests this without allocating a buffer
    // of that size.
    EXPECT_EQ(dsound::buffer_bytes(desc), DSBSIZE_MAX - 3);
}

TEST_F(DeviceTest, PrimaryFormatTakesCompandedCodesAndKeepsTheRecord) {
    RendererLog log;
    dsound::DeviceConfig config;
    config.renderer = make_recording_renderer(log);
    // Replaces the device SetUp made and refreshes ds and primary, so pointers taken from the
    // earlier device must not be used after this.
    open(std::move(config));
    // DirectSound lets a client set the primary format only at priority level or above, so this
    // comes before the SetFormat calls.
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    struct Case {
        const char* name;
        WORD tag;
        WORD bits;
        WORD channels;
        HRESULT expected;
    };
    // The tag does not have to match the usual bit depth: A-law passes at 16 bits. Refused rows
    // have no channels or a sample that is not whole bytes.
    const Case cases[] = {
        {"alaw_mono", WAVE_FORMAT_ALAW, 8, 1, DS_OK},
        {"mulaw_stereo", WAVE_FORMAT_MULAW, 8, 2, DS_OK},
        {"alaw_16_bit", WAVE_FORMAT_ALAW, 16, 1, DS_OK},
        {"pcm24_stereo", WAVE_FORMAT_PCM, 24, 2, DS_OK},
        {"pcm32_mono", WAVE_FORMAT_PCM, 32, 1, DS_OK},
        {"float_stereo", WAVE_FORMAT_IEEE_FLOAT, 32, 2, DS_OK},
        {"12_bit_pcm", WAVE_FORMAT_PCM, 12, 2, DSERR_INVALIDPARAM},
        {"no_channels", WAVE_FORMAT_PCM, 16, 0, DSERR_INVALIDPARAM},
        {"adpcm", 2, 4, 1, DSERR_INVALIDPARAM},  // 4 bits: no whole bytes
    };
    // Holds the format in force. It starts as the device's own, so a refusal has something to be
    // compared with even before a row is accepted.
    WAVEFORMATEX last{};
    ASSERT_EQ(primary->GetFormat(&last, sizeof last, nullptr), DS_OK);
    for (const Case& c : cases) {
        WAVEFORMATEX f = pcm(32000, c.channels, c.bits);
        // Reached by the 12-bit and 4-bit rows. With a block align of 1, a zero one cannot be what
        // gets them refused.
        if (c.bits % 8 != 0) f.nBlockAlign = 1;
        f.wFormatTag = c.tag;
        EXPECT_EQ(primary->SetFormat(&f), c.expected) << c.name;
        WAVEFORMATEX read{};
        ASSERT_EQ(primary->GetFormat(&read, sizeof read, nullptr), DS_OK);
        // A refused format leaves the last one in force.
        EXPECT_EQ(std::memcmp(&read, c.expected == DS_OK ? &f : &last, sizeof f), 0) << c.name;
        // Skipping the update keeps last at the latest accepted row, so the three refused rows are
        // each compared with float_stereo.
        if (c.expected != DS_OK) continue;
        last = f;
        // The accepted format must also reach the renderer, not just be stored for GetFormat.
        EXPECT_EQ(log.output.rate, 32000u) << c.name;
        EXPECT_EQ(log.output.channels, c.channels) << c.name;
    }
}

TEST_F(DeviceTest, PrimaryBufferAskedWithVolumeControlHasIt) {
    RendererLog log;
    dsound::DeviceConfig config;
    config.renderer = make_recording_renderer(log);
    open(std::move(config));
    // Starts at 1, which is no valid volume, so the 0 expected below must have been written by
    // GetVolume.
    LONG volume = 1;
    EXPECT_EQ(primary->GetVolume(&volume), DSERR_CONTROLUNAVAIL);

    DSBUFFERDESC desc{sizeof desc, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, 0, nullptr,
                      GUID_NULL};
    IDirectSoundBuffer* asked = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &asked, nullptr), DS_OK);
    // Asking for a primary buffer gives the existing object with the control added, so the
    // GetVolume that failed above now works.
    ASSERT_EQ(asked, primary);
    ASSERT_EQ(asked->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(asked->SetVolume(-600), DS_OK);
    EXPECT_EQ(log.output_volume, -600);
    // Volumes are attenuation in hundredths of a decibel with 0 as the maximum, so 1 is out of
    // range. The refusal must leave -600 in place.
    EXPECT_EQ(asked->SetVolume(1), DSERR_INVALIDPARAM);
    ASSERT_EQ(asked->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -600);
    // Pan was not among the flags asked for, so gaining volume control does not bring it along.
    EXPECT_EQ(asked->SetPan(0), DSERR_CONTROLUNAVAIL);
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(asked->GetCaps(&caps), DS_OK);
    EXPECT_NE(caps.dwFlags & DSBCAPS_CTRLVOLUME, 0u);
    asked->Release();
}

}  // namespace
}  // namespace dsound_test
