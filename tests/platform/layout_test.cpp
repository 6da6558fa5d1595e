// The binary contract: a host or DirectSound built by anyone else must meet these layouts.
#include <cstddef>

#include <gtest/gtest.h>

#include "platform/dsound_api.h"
#include "platform/zau_types.h"

static_assert(sizeof(InterfaceEntry) == 32);
static_assert(offsetof(InterfaceEntry, kind) == 0);
static_assert(offsetof(InterfaceEntry, name) == 8);
static_assert(offsetof(InterfaceEntry, value) == 16);
static_assert(offsetof(InterfaceEntry, subtype) == 24);

static_assert(offsetof(SoundInfo, format) == 0);
static_assert(offsetof(SoundInfo, data) == 8);
static_assert(offsetof(SoundInfo, data_len) == 16);
static_assert(offsetof(SoundInfo, rate) == 20);
static_assert(offsetof(SoundInfo, bits) == 24);
static_assert(offsetof(SoundInfo, channels) == 28);

static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);

static_assert(sizeof(DSBUFFERDESC) == 40);
static_assert(offsetof(DSBUFFERDESC, lpwfxFormat) == 16);
static_assert(offsetof(DSBUFFERDESC, guid3DAlgorithm) == 24);

static_assert(sizeof(DSCAPS) == 96);
static_assert(offsetof(DSCAPS, dwMaxHw3DAllBuffers) == 44);
static_assert(offsetof(DSCAPS, dwFreeHw3DAllBuffers) == 56);
static_assert(sizeof(DSBCAPS) == 20);
static_assert(sizeof(DS3DBUFFER) == 64);
static_assert(sizeof(DS3DLISTENER) == 64);
static_assert(sizeof(GUID) == 16);

// Interfaces carry a vtable pointer and nothing else.
static_assert(sizeof(IDirectSound) == sizeof(void*));
static_assert(sizeof(IDirectSoundBuffer) == sizeof(void*));
static_assert(sizeof(IDirectSound3DListener) == sizeof(void*));
static_assert(sizeof(IDirectSound3DBuffer) == sizeof(void*));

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
    const uint8_t tail[8] = {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60};
    for (const Expected& e : cases) {
        EXPECT_EQ(e.guid.Data1, e.data1);
        EXPECT_EQ(e.guid.Data2, 0x4981);
        EXPECT_EQ(e.guid.Data3, 0x11CE);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(e.guid.Data4[i], tail[i]) << i;
    }
    EXPECT_FALSE(IID_IDirectSound3DBuffer == IID_IDirectSound3DListener);
}

TEST(PlatformLayout, ValuesTheModuleRelies) {
    EXPECT_EQ(static_cast<uint32_t>(DSERR_BUFFERLOST), 0x88780096u);
    EXPECT_EQ(DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS |
                  DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCSOFTWARE,
              0x180B8u);
    EXPECT_EQ(DSBCAPS_MUTE3DATMAXDISTANCE, 0x20000u);
}
