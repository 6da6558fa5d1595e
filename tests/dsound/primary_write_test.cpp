// DSSCL_WRITEPRIMARY: the client writes the primary buffer itself, and secondary buffers are
// lost while it does.
#include "fixture.h"

namespace dsound_test {
namespace {

TEST_F(DeviceTest, WritePrimaryLocksAndPlaysThePrimaryAndLosesSecondaries) {
    IDirectSoundBuffer* secondary = create();
    ASSERT_EQ(secondary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    void* p = nullptr;
    DWORD n = 0;
    EXPECT_EQ(primary->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);

    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY), DS_OK);
    EXPECT_EQ(status(secondary), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(secondary->Restore(), DSERR_BUFFERLOST);
    EXPECT_EQ(secondary->Play(0, 0, 0), DSERR_BUFFERLOST);

    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(primary->GetCaps(&caps), DS_OK);
    ASSERT_EQ(primary->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n, caps.dwBufferBytes);
    std::fill_n(static_cast<uint8_t*>(p), n, uint8_t{0x11});
    EXPECT_EQ(primary->Unlock(p, n + 4, nullptr, 0), DSERR_INVALIDPARAM);  // more than given
    EXPECT_EQ(primary->Unlock(p, n, nullptr, 0), DS_OK);
    EXPECT_EQ(primary->Unlock(p, n, nullptr, 0), DSERR_INVALIDPARAM);  // already unlocked
    EXPECT_EQ(primary->Lock(caps.dwBufferBytes, 4, &p, &n, nullptr, nullptr, 0),
              DSERR_INVALIDPARAM);
    // A lock across the end gives both regions.
    void* p2 = nullptr;
    DWORD n2 = 0;
    ASSERT_EQ(primary->Lock(caps.dwBufferBytes - 8, 16, &p, &n, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(n2, 8u);
    EXPECT_EQ(primary->Unlock(p, n, p2, n2), DS_OK);

    // Played, its cursors move through the ring as the output plays it: 44.1 kHz stereo 16-bit.
    EXPECT_EQ(cursors(primary), std::make_pair(0u, 0u));
    ASSERT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(status(primary), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    device->advance(100);
    const auto [play, write] = cursors(primary);
    EXPECT_EQ(play, 17640u);
    EXPECT_EQ(write, 17640u + 1764u);
    device->advance(200);  // past the 250 ms ring's end
    EXPECT_EQ(cursors(primary).first, 52920u - caps.dwBufferBytes);
    ASSERT_EQ(primary->Stop(), DS_OK);
    EXPECT_EQ(status(primary), 0u);

    // Leaving the level gives the primary buffer back to the device and secondaries back.
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(primary->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(secondary->Restore(), DS_OK);
    EXPECT_EQ(secondary->Play(0, 0, 0), DS_OK);
    secondary->Release();
}

}  // namespace
}  // namespace dsound_test

namespace dsound_test {
namespace {

// A client that still holds a lock when the ring is replaced (a new format, or the level left)
// may write through its pointers without harm; the new ring holds silence.
TEST_F(DeviceTest, ARingReplacedUnderALockStaysWritable) {
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY), DS_OK);
    void* p = nullptr;
    DWORD n = 0;
    ASSERT_EQ(primary->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    const WAVEFORMATEX mono = pcm(22050, 1, 16);
    ASSERT_EQ(primary->SetFormat(&mono), DS_OK);
    std::fill_n(static_cast<uint8_t*>(p), n, uint8_t{0x7F});  // AddressSanitizer watches this
    EXPECT_EQ(primary->Unlock(p, n, nullptr, 0), DSERR_INVALIDPARAM);  // not this ring's lock

    void* q = nullptr;
    DWORD m = 0;
    ASSERT_EQ(primary->Lock(0, 0, &q, &m, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(m, 44088u);  // the size it had: 250 ms of the first format, 44.1 kHz stereo
    EXPECT_EQ(std::count(static_cast<uint8_t*>(q), static_cast<uint8_t*>(q) + m, 0), m);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    std::fill_n(static_cast<uint8_t*>(q), m, uint8_t{0x7F});
}

}  // namespace
}  // namespace dsound_test
