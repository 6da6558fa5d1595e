// The primary buffer's controls as Windows' DirectSound gives them: pan with DSBCAPS_CTRLPAN, a
// size that SetFormat leaves alone, and an IKsPropertySet that supports no set.
#include "fixture.h"

namespace dsound_test {
namespace {

// DirectSound wants a primary buffer described with size 0 and no format. The caller owns the
// returned reference and must release it. The check is EXPECT because gtest's ASSERT macros cannot
// be used in a function that returns a value.
IDirectSoundBuffer* ask_primary(IDirectSound* ds, DWORD flags) {
    Desc d(DSBCAPS_PRIMARYBUFFER | flags, 0);
    d.desc.lpwfxFormat = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(d.get(), &buffer, nullptr), DS_OK);
    return buffer;
}

TEST_F(DeviceTest, PrimaryPanControlIsGrantedWithCtrlPan) {
    // Starting at 7 makes the later check for 0 prove that GetPan wrote its result.
    LONG pan = 7;
    EXPECT_EQ(primary->GetPan(&pan), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(primary->SetPan(100), DSERR_CONTROLUNAVAIL);
    IDirectSoundBuffer* asked = ask_primary(ds, DSBCAPS_CTRLPAN);
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(asked->GetCaps(&caps), DS_OK);
    EXPECT_NE(caps.dwFlags & DSBCAPS_CTRLPAN, 0u);
    ASSERT_EQ(asked->GetPan(&pan), DS_OK);
    EXPECT_EQ(pan, 0);
    struct Case {
        LONG pan;
        HRESULT expected;
    };
    // The cases run in order on one buffer, each starting from the pan the last one left. After
    // 300 and DSBPAN_LEFT are taken, the two values just outside the range are refused and the pan
    // must still read DSBPAN_LEFT.
    for (const Case c :
         {Case{300, DS_OK}, Case{DSBPAN_LEFT, DS_OK}, Case{DSBPAN_RIGHT + 1, DSERR_INVALIDPARAM},
          Case{DSBPAN_LEFT - 1, DSERR_INVALIDPARAM}}) {
        const LONG before = pan;
        EXPECT_EQ(asked->SetPan(c.pan), c.expected) << c.pan;
        ASSERT_EQ(asked->GetPan(&pan), DS_OK);
        EXPECT_EQ(pan, c.expected == DS_OK ? c.pan : before) << c.pan;
    }
    EXPECT_EQ(asked->GetPan(nullptr), DSERR_INVALIDPARAM);
    asked->Release();
    // Granted from then on, as the volume control is.
    IDirectSoundBuffer* plain = ask_primary(ds, 0);
    // This request names no pan flag, yet the control works, because the earlier grant outlives
    // the release of the buffer that asked for it.
    EXPECT_EQ(plain->GetPan(&pan), DS_OK);
    plain->Release();
}

TEST_F(DeviceTest, PrimarySizeStaysWhatTheClientSawBeforeSetFormat) {
    dsound::DeviceConfig config;
    config.primary_format = {22050, 2, 16};
    open(std::move(config));
    // SetFormat on the primary buffer needs at least the priority level.
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(primary->GetCaps(&caps), DS_OK);
    const DWORD seen = caps.dwBufferBytes;
    // 22050 frames of 4 bytes make 88200 bytes a second, so 250 ms is 22050 bytes; 918 whole
    // blocks of 24 make 22032.
    EXPECT_EQ(seen, 22032u);  // 250 ms of 22.05 kHz stereo 16-bit, in multiples of 24 bytes
    // The frames here are 4, 1, 6, 8 and 3 bytes long. Each divides 24, so the unchanged size
    // still holds whole frames in every format.
    for (const WAVEFORMATEX& f : {pcm(48000, 2, 16), pcm(8000, 1, 8), pcm(44100, 2, 24),
                                  pcm(96000, 2, 32), pcm(11025, 1, 24)}) {
        ASSERT_EQ(primary->SetFormat(&f), DS_OK) << f.nSamplesPerSec;
        ASSERT_EQ(primary->GetCaps(&caps), DS_OK);
        EXPECT_EQ(caps.dwBufferBytes, seen) << f.nSamplesPerSec;
    }
}

// The primary format is a wish: what names a format is taken, a malformed record is not.
TEST_F(DeviceTest, PrimaryTakesExtensibleWishes) {
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    struct Case {
        const char* name;
        WAVEFORMATEX plain;
        GUID subformat;
        WORD valid_bits;
        HRESULT expected;
    };
    // Fewer valid bits than the container holds, or a null subformat, is accepted; 24 valid bits
    // in a 16-bit container, or a rate of 0, is refused.
    const Case cases[] = {
        {"pcm24_20_valid_bits", pcm(48000, 2, 24), KSDATAFORMAT_SUBTYPE_PCM, 20, DS_OK},
        {"pcm32", pcm(44100, 2, 32), KSDATAFORMAT_SUBTYPE_PCM, 32, DS_OK},
        {"no_subformat", pcm(44100, 2, 16), GUID_NULL, 16, DS_OK},
        {"more_valid_bits_than_container", pcm(44100, 2, 16), KSDATAFORMAT_SUBTYPE_PCM, 24,
         DSERR_INVALIDPARAM},
        {"no_rate", pcm(0, 2, 16), KSDATAFORMAT_SUBTYPE_PCM, 16, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        WAVEFORMATEXTENSIBLE x = extensible(c.plain, c.subformat);
        // Set after the helper has built the record, so the table's value is the one tested,
        // including the impossible one.
        x.Samples.wValidBitsPerSample = c.valid_bits;
        EXPECT_EQ(primary->SetFormat(&x.Format), c.expected) << c.name;
    }
}

TEST_F(DeviceTest, PrimaryAndListenerGiveAPropertySetOfNoSets) {
    void* from_primary = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IKsPropertySet, &from_primary), DS_OK);
    IDirectSound3DListener* l = listener();
    void* from_listener = nullptr;
    ASSERT_EQ(l->QueryInterface(IID_IKsPropertySet, &from_listener), DS_OK);
    // Both queries give the same object, so the two references taken so far add up on one count,
    // and the AddRef below returns 3.
    EXPECT_EQ(from_listener, from_primary);
    auto* props = static_cast<IKsPropertySet*>(from_primary);
    // Counted apart from the primary buffer and the listener.
    EXPECT_EQ(props->AddRef(), 3u);
    EXPECT_EQ(props->Release(), 2u);
    const GUID some_set = {0x4a4e6fc1, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0, 0}};
    // The nonzero starting values here and in `returned` show that a refused call still writes 0
    // to its outputs.
    ULONG support = 7;
    EXPECT_EQ(props->QuerySupport(some_set, 1, &support), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(support, 0u);
    char data[16] = {};
    ULONG returned = 9;
    EXPECT_EQ(props->Get(some_set, 1, nullptr, 0, data, sizeof data, &returned),
              E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(props->Set(some_set, 1, nullptr, 0, data, sizeof data), E_PROP_ID_UNSUPPORTED);
    // Back to the primary buffer from it.
    void* back = nullptr;
    // This takes a reference on the primary buffer, not on the property set. It is given back at
    // once, and the set's count stays at 2 for the releases that follow.
    ASSERT_EQ(props->QueryInterface(IID_IDirectSoundBuffer, &back), DS_OK);
    EXPECT_EQ(back, primary);
    static_cast<IDirectSoundBuffer*>(back)->Release();
    EXPECT_EQ(props->Release(), 1u);
    EXPECT_EQ(props->Release(), 0u);
    // One release too many: the count stays at 0 instead of wrapping, and the device records the
    // misuse, which the next check reads as its latest entry.
    EXPECT_EQ(props->Release(), 0u);
    EXPECT_EQ(device->misuses().back(), "Release of a property set with no reference left");
    l->Release();
}

}  // namespace
}  // namespace dsound_test
