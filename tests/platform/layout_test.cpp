// The binary contract: a host or DirectSound built by anyone else must meet these layouts.
#include <cstddef>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/dsound_api.h"
#include "platform/zau_types.h"

// These checks run at compile time, so a moved field stops the build before any test runs. The
// four fields start 8 bytes apart, and the size of 32 is the step from one entry to the next in an
// array.
static_assert(sizeof(InterfaceEntry) == 32);
static_assert(offsetof(InterfaceEntry, kind) == 0);
static_assert(offsetof(InterfaceEntry, name) == 8);
static_assert(offsetof(InterfaceEntry, value) == 16);
static_assert(offsetof(InterfaceEntry, subtype) == 24);

// The pointer sits at 8, and the four fields after it follow in steps of 4 bytes from 16 to 28.
static_assert(offsetof(SoundInfo, format) == 0);
static_assert(offsetof(SoundInfo, data) == 8);
static_assert(offsetof(SoundInfo, data_len) == 16);
static_assert(offsetof(SoundInfo, rate) == 20);
static_assert(offsetof(SoundInfo, bits) == 24);
static_assert(offsetof(SoundInfo, channels) == 28);

// The fields add up to 18 bytes, with cbSize as the last two at 16. This needs byte packing:
// natural 4-byte alignment would round the size up to 20.
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);

// Four 4-byte fields fill 16 bytes, the format pointer takes 8 and the GUID 16, which gives 40.
// The numbers hold for 8-byte pointers; with 4-byte ones the GUID would start at 20.
static_assert(sizeof(DSBUFFERDESC) == 40);
static_assert(offsetof(DSBUFFERDESC, lpwfxFormat) == 16);
static_assert(offsetof(DSBUFFERDESC, guid3DAlgorithm) == 24);

// DSCAPS is 24 fields of 4 bytes. Offset 44 is the twelfth and 56 the fifteenth, so a field left
// out or added before them shows up here.
static_assert(sizeof(DSCAPS) == 96);
static_assert(offsetof(DSCAPS, dwMaxHw3DAllBuffers) == 44);
static_assert(offsetof(DSCAPS, dwFreeHw3DAllBuffers) == 56);
static_assert(sizeof(DSBCAPS) == 20);
// The buffer and listener structures have the same size with different fields, so the size alone
// does not tell them apart.
static_assert(sizeof(DS3DBUFFER) == 64);
static_assert(sizeof(DS3DLISTENER) == 64);
static_assert(sizeof(GUID) == 16);

// Samples starts at 18, directly after the packed WAVEFORMATEX: 18 + 2 + 4 + 16 = 40. Without
// packing in the base structure each later offset would move.
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, Samples) == 18);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask) == 20);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, SubFormat) == 24);
// Written in terms of sizeof(void*) because the 4-byte offset is padded up to the alignment of the
// handle: 16 bytes in all with 8-byte pointers, 8 with 4-byte ones.
static_assert(sizeof(DSBPOSITIONNOTIFY) == 2 * sizeof(void*));
static_assert(offsetof(DSBPOSITIONNOTIFY, hEventNotify) == sizeof(void*));
// Two 4-byte fields and a 16-byte GUID make 24, then come two reserved fields as wide as a
// pointer.
static_assert(sizeof(DSEFFECTDESC) == 24 + 2 * sizeof(void*));
static_assert(offsetof(DSEFFECTDESC, guidDSFXClass) == 8);
static_assert(offsetof(DSEFFECTDESC, dwReserved1) == 24);

// Interfaces carry a vtable pointer and nothing else.
static_assert(sizeof(IDirectSound) == sizeof(void*));
// The size shows an added data member but not the order of the virtual methods, which callers
// depend on just as much.
static_assert(sizeof(IDirectSoundBuffer) == sizeof(void*));
static_assert(sizeof(IDirectSound3DListener) == sizeof(void*));
static_assert(sizeof(IDirectSound3DBuffer) == sizeof(void*));
static_assert(sizeof(IDirectSound8) == sizeof(void*));
static_assert(sizeof(IDirectSoundBuffer8) == sizeof(void*));
static_assert(sizeof(IDirectSoundNotify) == sizeof(void*));
static_assert(sizeof(IKsPropertySet) == sizeof(void*));
static_assert(sizeof(IClassFactory) == sizeof(void*));

TEST(PlatformLayout, GuidsMatchTheDocumentedValues) {
    struct Expected {
        const GUID& guid;
        uint32_t data1;
    };
    const Expected cases[] = {
        {IID_IDirectSound, 0x279AFA83},
        {IID_IDirectSound3DListener, 0x279AFA84},
        {IID_IDirectSoundBuffer, 0x279AFA85},
        {IID_IDirectSound3DBuffer, 0x279AFA86},
    };
    // The four ids share everything but Data1, so one tail serves them all.
    const uint8_t tail[8] = {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60};
    for (const Expected& e : cases) {
        EXPECT_EQ(e.guid.Data1, e.data1);
        EXPECT_EQ(e.guid.Data2, 0x4981);
        EXPECT_EQ(e.guid.Data3, 0x11CE);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(e.guid.Data4[i], tail[i]) << i;
    }
    // These two differ in Data1 alone, 0x279AFA86 against 0x279AFA84, so the comparison must take
    // that field into account.
    EXPECT_FALSE(IID_IDirectSound3DBuffer == IID_IDirectSound3DListener);
}

TEST(PlatformLayout, ValuesTheModuleRelies) {
    // HRESULT is signed and failure codes have the top bit set, so the cast is needed to compare
    // with the unsigned constant.
    EXPECT_EQ(static_cast<uint32_t>(DSERR_BUFFERLOST), 0x88780096u);
    // 0x10 + 0x20 + 0x80 + 0x8000 + 0x10000 + 0x8 = 0x180B8, in the order written.
    EXPECT_EQ(DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS |
                  DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCSOFTWARE,
              0x180B8u);
    EXPECT_EQ(DSBCAPS_MUTE3DATMAXDISTANCE, 0x20000u);
}

TEST(PlatformLayout, LaterInterfaceAndClassIdsMatchTheDocumentedValues) {
    struct Expected {
        const char* name;
        const GUID& guid;
        const char* text;
    };
    const Expected cases[] = {
        {"IDirectSound8", IID_IDirectSound8, "C50A7E93-F395-4834-9EF6-7FA99DE50966"},
        {"IDirectSoundBuffer8", IID_IDirectSoundBuffer8, "6825A449-7524-4D82-920F-50E36AB3AB1E"},
        {"IDirectSoundNotify", IID_IDirectSoundNotify, "B0210783-89CD-11D0-AF08-00A0C925CD16"},
        {"IKsPropertySet", IID_IKsPropertySet, "31EFAC30-515C-11D0-A9AA-00AA0061BE93"},
        {"IClassFactory", IID_IClassFactory, "00000001-0000-0000-C000-000000000046"},
        {"CLSID_DirectSound", CLSID_DirectSound, "47D4D946-62E8-11CF-93BC-444553540000"},
        {"CLSID_DirectSound8", CLSID_DirectSound8, "3901CC3F-84B5-4FA4-BA35-AA8172B8A09B"},
        {"DefaultPlayback", DSDEVID_DefaultPlayback, "DEF00000-9C6D-47ED-AAF1-4DDA8F2B5C03"},
        {"DefaultVoicePlayback", DSDEVID_DefaultVoicePlayback,
         "DEF00002-9C6D-47ED-AAF1-4DDA8F2B5C03"},
        {"SUBTYPE_PCM", KSDATAFORMAT_SUBTYPE_PCM, "00000001-0000-0010-8000-00AA00389B71"},
        {"SUBTYPE_IEEE_FLOAT", KSDATAFORMAT_SUBTYPE_IEEE_FLOAT,
         "00000003-0000-0010-8000-00AA00389B71"},
    };
    for (const Expected& e : cases) {
        const GUID& g = e.guid;
        // The text form has 36 characters and a terminating zero, so 40 is enough. The format
        // prints capitals, and the expected texts must use them too.
        char text[40];
        std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                      g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                      g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
        EXPECT_STREQ(text, e.text) << e.name;
    }
}

TEST(PlatformLayout, LaterResultsAndFlagsHaveTheirDocumentedValues) {
    // DirectSound's own errors are 0x88780000 plus a number: 220 is 0xDC, 4449 is 0x1161 and 180
    // is 0xB4. The class factory codes below belong to COM and have another prefix.
    EXPECT_EQ(static_cast<uint32_t>(DSERR_FXUNAVAILABLE), 0x887800DCu);
    EXPECT_EQ(static_cast<uint32_t>(DSERR_OBJECTNOTFOUND), 0x88781161u);
    EXPECT_EQ(static_cast<uint32_t>(DSERR_BUFFERTOOSMALL), 0x887800B4u);
    EXPECT_EQ(static_cast<uint32_t>(CLASS_E_NOAGGREGATION), 0x80040110u);
    EXPECT_EQ(static_cast<uint32_t>(CLASS_E_CLASSNOTAVAILABLE), 0x80040111u);
    EXPECT_EQ(static_cast<uint32_t>(E_PROP_ID_UNSUPPORTED), 0x80070490u);
    EXPECT_EQ(DSBPN_OFFSETSTOP, 0xFFFFFFFFu);
    EXPECT_EQ(WAVE_FORMAT_EXTENSIBLE, 0xFFFE);
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, 3);
}
