// Fault injection: lost buffers, stalls, injected results, refused creations and queries, and
// hardware counts that match what can really be made.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "fixture.h"

namespace dsound_test {
namespace {

constexpr DWORD kHardware3D = 0x180B4;  // what a hardware provider asks for

TEST_F(DeviceTest, LostBufferStopsAndRefusesLockAndPlayUntilRestored) {
    IDirectSoundBuffer* buffer = create();
    fill(buffer, 0x11);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(100);
    device->lose_buffer(buffer);
    EXPECT_EQ(status(buffer), DSBSTATUS_BUFFERLOST);
    // Taken after the loss, so the later comparison shows that device time no longer moves the
    // cursors.
    const auto lost_at = cursors(buffer);
    device->advance(100);
    EXPECT_EQ(cursors(buffer), lost_at);

    // Start values that are neither null nor zero show that a failed Lock clears its outputs.
    void* p1 = reinterpret_cast<void*>(0x1);
    DWORD n1 = 5;
    EXPECT_EQ(buffer->Lock(0, 16384, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(n1, 0u);
    EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Lock(0, 16384, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    // Calls that cannot report a loss still work.
    EXPECT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(buffer->SetCurrentPosition(0), DS_OK);
    EXPECT_EQ(buffer->SetVolume(-100), DS_OK);

    ASSERT_EQ(buffer->Restore(), DS_OK);
    EXPECT_EQ(status(buffer), 0u);
    // The memory came back, its contents did not.
    ASSERT_EQ(buffer->Lock(0, 32768, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    const auto* bytes = static_cast<const uint8_t*>(p1);
    // fill() wrote 0x11, so 32768 zero bytes show that nothing survived. Counting up to n1 also
    // proves that the whole buffer came back in one piece.
    EXPECT_EQ(std::count(bytes, bytes + n1, 0x00), 32768);
    ASSERT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(10);
    // Playing starts at byte 0, not at 4410 where the loss came, so ten milliseconds reach 220
    // frames * 2 = 440.
    EXPECT_EQ(cursors(buffer).first, 440u);
    buffer->Release();
}

TEST_F(DeviceTest, LoseAllBuffersLosesEverySecondaryAndNothingElse) {
    IDirectSoundBuffer* a = create();
    IDirectSoundBuffer* b = create();
    device->lose_all_buffers();
    EXPECT_EQ(status(a), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(status(b), DSBSTATUS_BUFFERLOST);
    // The primary buffer is not lost, so it plays without a Restore.
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(a->Restore(), DS_OK);
    EXPECT_EQ(status(a), 0u);
    EXPECT_EQ(status(b), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(b->Restore(), DS_OK);
    EXPECT_EQ(b->Restore(), DS_OK);  // restoring a buffer that is not lost is harmless
    a->Release();
    b->Release();
}

TEST_F(DeviceTest, StallFreezesTheCursorsForItsDurationThenTheyMoveOn) {
    IDirectSoundBuffer* buffer = create();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(50);
    const auto before = cursors(buffer);
    // At 50 ms play is 2204 and write 2644. The stall holds both for 149 steps of 1 ms and ends on
    // the 150th, where play jumps to 2644; 100 ms later it is at 7054.
    device->stall(150);
    for (int i = 0; i < 149; ++i) {
        device->advance(1);
        ASSERT_EQ(cursors(buffer), before) << i;
    }
    // A stall is not a stop: the status does not give it away to the client.
    EXPECT_EQ(status(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    device->advance(1);  // the stall is over
    const auto after_stall = cursors(buffer);
    // What was already handed to the output (the lead) has played; nothing else.
    EXPECT_EQ(after_stall.first, before.second);
    device->advance(100);
    EXPECT_EQ(cursors(buffer).first, before.second + 4410u);
    buffer->Release();
}

TEST_F(DeviceTest, StallFreezesAtTheClientsOwnChanges) {
    IDirectSoundBuffer* buffer = create();
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(50);
    device->stall(100);
    // The client can still move the cursors during a stall. They show the new place at once, 8000
    // with its lead of 440, and then stay there.
    ASSERT_EQ(buffer->SetCurrentPosition(8000), DS_OK);
    device->advance(20);
    EXPECT_EQ(cursors(buffer), std::make_pair(8000u, 8440u));
    // The stuck-cursor restart a client makes: Play once, Stop, Play looping.
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(20);
    EXPECT_EQ(cursors(buffer), std::make_pair(8000u, 8440u));
    // 20 + 20 + 60 ms use up the stall. The next 100 ms add 4410 to 8000, without the 440-byte
    // lead that the previous test sees played, as this client moved and restarted the buffer
    // during the stall.
    device->advance(60);
    device->advance(100);
    EXPECT_EQ(cursors(buffer).first, 8000u + 4410u);
    buffer->Release();
}

TEST_F(DeviceTest, InjectedResultsReplaceTheNextCallsOnThatObjectOnly) {
    IDirectSoundBuffer* a = create();
    IDirectSoundBuffer* b = create();
    ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Takes the object, the method name, how many calls to replace and the result. Counts are kept
    // per object and method: b stops at once, and a's Stop calls leave its GetCurrentPosition
    // injection waiting.
    device->inject_result(a, "Stop", 2, DSERR_BUFFERLOST);
    device->inject_result(a, "GetCurrentPosition", 1, DSERR_GENERIC);
    EXPECT_EQ(b->Stop(), DS_OK);
    EXPECT_EQ(a->Stop(), DSERR_BUFFERLOST);
    EXPECT_EQ(status(a), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) << "an injected call does nothing";
    EXPECT_EQ(a->Stop(), DSERR_BUFFERLOST);
    EXPECT_EQ(a->Stop(), DS_OK);
    EXPECT_EQ(status(a), 0u);

    DWORD play = 1234;
    EXPECT_EQ(a->GetCurrentPosition(&play, nullptr), DSERR_GENERIC);
    // Unlike Lock below, a failed GetCurrentPosition leaves the output as it was.
    EXPECT_EQ(play, 1234u);
    EXPECT_EQ(a->GetCurrentPosition(&play, nullptr), DS_OK);

    // An injected failure hands out nothing, as a real one does.
    device->inject_result(a, "Lock", 1, DSERR_BUFFERLOST);
    device->inject_result(a, "QueryInterface", 1, DSERR_NOINTERFACE);
    void* p1 = reinterpret_cast<void*>(0x1);
    DWORD n1 = 9;
    EXPECT_EQ(a->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(n1, 0u);
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(a->QueryInterface(IID_IDirectSound3DBuffer, &out), DSERR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // a and b are two of the four; the other two are there even when the client holds no buffer. A
    // fifth would mean that the refused query had left an object behind.
    EXPECT_THAT(device->live_objects(), ::testing::SizeIs(4));

    // Works because the one injected QueryInterface result is used up.
    IDirectSound3DBuffer* a3d = query3d(a);
    device->inject_result(a3d, "SetPosition", 1, DSERR_INVALIDPARAM);
    EXPECT_EQ(a3d->SetPosition(1, 2, 3, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    D3DVECTOR where{};
    ASSERT_EQ(a3d->GetPosition(&where), DS_OK);
    // The refused SetPosition did not store x = 1.
    EXPECT_EQ(where.x, 0.0f);
    a3d->Release();
    a->Release();
    b->Release();
}

TEST_F(DeviceTest, FailCreateBufferFailsExactlyTheNthCall) {
    // Counts from this call on: only the third creation fails, and later ones succeed without the
    // fault being reset.
    device->fail_create_buffer(3);
    std::vector<HRESULT> results;
    for (int i = 0; i < 5; ++i) {
        IDirectSoundBuffer* buffer = nullptr;
        Desc d;
        results.push_back(ds->CreateSoundBuffer(d.get(), &buffer, nullptr));
        if (buffer != nullptr) buffer->Release();
    }
    EXPECT_EQ(results, (std::vector<HRESULT>{DS_OK, DS_OK, DSERR_OUTOFMEMORY, DS_OK, DS_OK}));
}

TEST_F(DeviceTest, FailQuery3DBufferFailsExactlyTheNthQuery) {
    IDirectSoundBuffer* buffer = create();
    device->fail_query_3d_buffer(2);
    void* first = nullptr;
    void* second = reinterpret_cast<void*>(0x1);
    void* third = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &first), DS_OK);
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &second), DSERR_NOINTERFACE);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &third), DS_OK);
    // Each successful query handed out a reference that must be given back. After that and the
    // buffer's own release, only the two objects that need no client buffer may remain.
    static_cast<IDirectSound3DBuffer*>(first)->Release();
    static_cast<IDirectSound3DBuffer*>(third)->Release();
    buffer->Release();
    EXPECT_EQ(device->live_objects().size(), 2u);
}

TEST_F(DeviceTest, GetCapsChecksItsRecordAndCanBeMadeToFail) {
    DSCAPS caps{};
    EXPECT_EQ(ds->GetCaps(nullptr), DSERR_INVALIDPARAM);
    // One byte short of DSCAPS, which is 96 bytes.
    caps.dwSize = 95;
    EXPECT_EQ(ds->GetCaps(&caps), DSERR_INVALIDPARAM);
    caps.dwSize = sizeof(DSCAPS);
    ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 64u);
    EXPECT_EQ(caps.dwFreeHw3DAllBuffers, 64u);
    EXPECT_EQ(caps.dwMinSecondarySampleRate, 100u);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 200000u);
    // A switch rather than a count: it stays on until turned off.
    device->fail_get_caps(true);
    EXPECT_EQ(ds->GetCaps(&caps), DSERR_GENERIC);
    device->fail_get_caps(false);
    EXPECT_EQ(ds->GetCaps(&caps), DS_OK);
}

TEST_F(DeviceTest, RefusedListenerIsNoInterfaceUntilAllowedAgain) {
    device->refuse_listener(true);
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &out), DSERR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    device->refuse_listener(false);
    IDirectSound3DListener* l = listener();
    ASSERT_NE(l, nullptr);
    // Zero shows that the refused query did not leave a reference on the listener.
    EXPECT_EQ(l->Release(), 0u);
}

// max_all and free_all go to set_hw3d_counts(); creatable is the smaller of the two, so 4 and 9
// give 4.
struct HardwareCase {
    std::string name;
    DWORD max_all;
    DWORD free_all;
    DWORD creatable;
};

void PrintTo(const HardwareCase& c, std::ostream* os) {
    *os << c.name;
}

class HardwareCounts : public DeviceTest, public ::testing::WithParamInterface<HardwareCase> {
protected:
    DWORD free_count() {
        DSCAPS caps{};
        caps.dwSize = sizeof caps;
        // EXPECT and not ASSERT, since a fatal assertion can be used only in a function that
        // returns void.
        EXPECT_EQ(ds->GetCaps(&caps), DS_OK);
        EXPECT_EQ(caps.dwFreeHwMixingAllBuffers, caps.dwFreeHw3DAllBuffers);
        return caps.dwFreeHw3DAllBuffers;
    }
};

TEST_P(HardwareCounts, FreeCountIsWhatCanReallyBeCreated) {
    const HardwareCase& c = GetParam();
    device->set_hw3d_counts(c.max_all, c.free_all);
    EXPECT_EQ(free_count(), c.creatable);
    std::vector<IDirectSoundBuffer*> made;
    for (DWORD i = 0; i < c.creatable; ++i) {
        IDirectSoundBuffer* buffer = nullptr;
        Desc d(kHardware3D, 32768);
        ASSERT_EQ(ds->CreateSoundBuffer(d.get(), &buffer, nullptr), DS_OK) << i;
        made.push_back(buffer);
        // With three to create, the count goes 2, 1, 0.
        EXPECT_EQ(free_count(), c.creatable - i - 1);
    }
    IDirectSoundBuffer* extra = nullptr;
    Desc d(kHardware3D, 32768);
    // The result tells two cases apart: no hardware at all is DSERR_CONTROLUNAVAIL, while hardware
    // whose buffers are taken, even elsewhere as with 5 and 0, is DSERR_ALLOCATED.
    EXPECT_EQ(ds->CreateSoundBuffer(d.get(), &extra, nullptr),
              c.max_all == 0 ? DSERR_CONTROLUNAVAIL : DSERR_ALLOCATED);
    EXPECT_EQ(extra, nullptr);
    // Software buffers do not count.
    IDirectSoundBuffer* software = create();
    EXPECT_EQ(free_count(), 0u);
    software->Release();
    // Releasing one buffer gives back one place. pop_back() keeps the loop below from releasing it
    // twice, and the check skips the rows that create none.
    if (!made.empty()) {
        made.back()->Release();
        made.pop_back();
        EXPECT_EQ(free_count(), 1u);
    }
    for (IDirectSoundBuffer* buffer : made)
        buffer->Release();
    EXPECT_EQ(free_count(), c.creatable);
}

const HardwareCase kHardwareCases[] = {
    {"none", 0, 0, 0},
    {"two", 2, 2, 2},
    {"some_taken_elsewhere", 8, 3, 3},
    {"free_above_max_is_clamped", 4, 9, 4},
    {"all_taken_elsewhere", 5, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, HardwareCounts, ::testing::ValuesIn(kHardwareCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(DeviceTest, ConfiguredHardwareCountIsReportedAndCreatable) {
    dsound::DeviceConfig config;
    config.hw3d_buffers = 3;
    // Replaces the device from SetUp(), and ds and primary with it, so no pointer from the old
    // device may be used afterwards.
    open(std::move(config));
    std::vector<IDirectSoundBuffer*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(create(Desc(kHardware3D, 32768)));
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 3u);
    EXPECT_EQ(caps.dwFreeHw3DAllBuffers, 0u);
    IDirectSoundBuffer* duplicate = nullptr;
    // A duplicate needs a hardware place of its own, and all three are in use.
    EXPECT_EQ(ds->DuplicateSoundBuffer(made[0], &duplicate), DSERR_ALLOCATED);
    // Placement shows in the buffer's caps, asked for or not.
    DSBCAPS bcaps{};
    bcaps.dwSize = sizeof bcaps;
    ASSERT_EQ(made[0]->GetCaps(&bcaps), DS_OK);
    EXPECT_EQ(bcaps.dwFlags, kHardware3D);
    IDirectSoundBuffer* plain = create(pcm(22050, 1, 16), DSBCAPS_CTRLVOLUME, 4096);
    ASSERT_EQ(plain->GetCaps(&bcaps), DS_OK);
    // LOCSOFTWARE was not asked for; it appears because the buffer was placed in software.
    EXPECT_EQ(bcaps.dwFlags, DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE);
    plain->Release();
    for (IDirectSoundBuffer* buffer : made)
        buffer->Release();
}

// A renderer with no voice left (the OpenAL renderer's sources used up): the buffer it cannot play
// is not made, rather than made silent and reported as made.
TEST_F(DeviceTest, NoVoiceLeftFailsCreationAndLeavesNothingBehind) {
    // The renderer keeps a reference to log, and each voice writes to it when destroyed. The
    // fixture's device outlives this local, so all buffers must be released before the test
    // returns.
    RendererLog log;
    log.voice_limit = 1;
    dsound::DeviceConfig config;
    config.renderer = make_recording_renderer(log);
    open(std::move(config));
    IDirectSoundBuffer* first = create();
    const size_t live_before = device->live_objects().size();
    // Tried with software and hardware flags, because the voice limit applies to both; the
    // non-null start value shows that failure clears the pointer.
    for (const DWORD flags : {kStreamFlags, kHardware3D}) {
        IDirectSoundBuffer* extra = reinterpret_cast<IDirectSoundBuffer*>(0x1);
        Desc d(flags, 32768);
        EXPECT_EQ(ds->CreateSoundBuffer(d.get(), &extra, nullptr), DSERR_ALLOCATED) << flags;
        EXPECT_EQ(extra, nullptr);
    }
    IDirectSoundBuffer* duplicate = reinterpret_cast<IDirectSoundBuffer*>(0x1);
    EXPECT_EQ(ds->DuplicateSoundBuffer(first, &duplicate), DSERR_ALLOCATED);
    EXPECT_EQ(duplicate, nullptr);
    EXPECT_EQ(device->live_objects().size(), live_before);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFreeHw3DAllBuffers, caps.dwMaxHw3DAllBuffers);  // no voice was counted
    first->Release();
    IDirectSoundBuffer* again = create();  // the voice came back with the buffer
    ASSERT_NE(again, nullptr);
    again->Release();
    // Running out of voices is not recorded as a misuse by the client.
    EXPECT_TRUE(device->misuses().empty());
}

}  // namespace
}  // namespace dsound_test
