// Reference counts per interface, the live-object audit, misuse reports and call recording.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "fixture.h"

namespace dsound_test {
namespace {

using ::testing::ElementsAre;

// Renders each object as kind:references, such as "buffer:2", so that one ElementsAre checks the
// set of objects, their order and their counts together.
std::vector<std::string> kinds(const std::vector<dsound::LiveObject>& live) {
    std::vector<std::string> out;
    for (const auto& o : live)
        out.push_back(o.kind + ":" + std::to_string(o.references));
    return out;
}

// The fixture's own device and primary buffer are the baseline: later tests return to these two
// entries once their own objects are released.
TEST_F(DeviceTest, FreshDeviceHoldsOnlyTheCreatorsObjects) {
    const auto live = device->live_objects();
    EXPECT_THAT(kinds(live), ElementsAre("device:1", "primary:1"));
    EXPECT_EQ(live[0].object, ds);
    EXPECT_EQ(live[1].object, primary);
    EXPECT_TRUE(device->misuses().empty());
}

TEST_F(DeviceTest, EachInterfaceCountsItsOwnReferences) {
    IDirectSoundBuffer* buffer = create();
    IDirectSound3DBuffer* b3d = query3d(buffer);
    IDirectSound3DListener* l = listener();
    // The order is not that of creation: the listener was fetched last, yet it is listed ahead of
    // the buffer.
    EXPECT_THAT(kinds(device->live_objects()),
                ElementsAre("device:1", "primary:1", "listener:1", "buffer:1", "buffer3d:1"));
    // Each interface goes from 1 to 2. With one count shared by both, the second AddRef would
    // return a higher number.
    EXPECT_EQ(buffer->AddRef(), 2u);
    EXPECT_EQ(b3d->AddRef(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(b3d->Release(), 1u);

    // The 3D interface keeps the buffer alive after the buffer interface is given back.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_THAT(kinds(device->live_objects()),
                ElementsAre("device:1", "primary:1", "listener:1", "buffer3d:1"));
    // Being listed is not enough; the remaining interface must still accept calls.
    ASSERT_EQ(b3d->SetPosition(1, 2, 3, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(b3d->Release(), 0u);
    EXPECT_EQ(l->Release(), 0u);
    EXPECT_THAT(kinds(device->live_objects()), ElementsAre("device:1", "primary:1"));
    EXPECT_TRUE(device->misuses().empty());
}

TEST_F(DeviceTest, ReleasingTooOftenOrCallingReleasedObjectsIsReportedAndHarmless) {
    IDirectSoundBuffer* buffer = create();
    IDirectSound3DBuffer* b3d = query3d(buffer);
    // These two releases are legitimate, which is why the misuse list below starts only with the
    // third one.
    ASSERT_EQ(b3d->Release(), 0u);
    ASSERT_EQ(buffer->Release(), 0u);
    // The pointers are stale now; the device answers instead of crashing.
    EXPECT_EQ(buffer->Release(), 0u);
    // Methods with an HRESULT answer DSERR_INVALIDCALL on a released object, while AddRef and
    // Release, which return a count, answer 0.
    EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DSERR_INVALIDCALL);
    EXPECT_EQ(b3d->SetPosition(0, 0, 0, DS3D_IMMEDIATE), DSERR_INVALIDCALL);
    EXPECT_EQ(buffer->AddRef(), 0u);
    // Reports pile up in call order, one for each of the four bad calls.
    EXPECT_THAT(
        device->misuses(),
        ElementsAre("Release of a buffer with no reference left", "Play on a released object",
                    "SetPosition on a released object", "AddRef of a released buffer"));
    EXPECT_THAT(kinds(device->live_objects()), ElementsAre("device:1", "primary:1"));
    device->lose_buffer(buffer);  // faults on a released buffer do nothing
}

TEST_F(DeviceTest, ClientReleasingTheCreatorsObjectsIsReported) {
    // A balanced AddRef and Release by a client is no misuse. Only the next Release, which takes
    // the creator's own reference, is reported.
    ASSERT_EQ(primary->AddRef(), 2u);
    EXPECT_EQ(primary->Release(), 1u);
    EXPECT_TRUE(device->misuses().empty());
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(ds->Release(), 0u);
    EXPECT_THAT(device->misuses(), ElementsAre("Release of the primary buffer by a client",
                                               "Release of the device by a client"));
    EXPECT_TRUE(device->live_objects().empty());
    IDirectSoundBuffer* buffer = nullptr;
    Desc d;
    // With the device's last reference gone, it refuses to create buffers.
    EXPECT_EQ(ds->CreateSoundBuffer(d.get(), &buffer, nullptr), DSERR_INVALIDCALL);
}

TEST_F(DeviceTest, DuplicateSharesMemoryButNotCursorsOrReferences) {
    IDirectSoundBuffer* original = create();
    // Set before duplicating, so reading -300 from the copy shows that the setting is carried
    // over.
    ASSERT_EQ(original->SetVolume(-300), DS_OK);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(original, &copy), DS_OK);
    ASSERT_NE(copy, original);
    LONG volume = 0;
    ASSERT_EQ(copy->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -300);
    // Filled after duplicating: finding 0x42 through the copy proves shared memory, since a
    // snapshot taken at duplication would not hold it.
    fill(original, 0x42);
    void* p = nullptr;
    DWORD n = 0;
    ASSERT_EQ(copy->Lock(100, 4, &p, &n, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(*static_cast<uint8_t*>(p), 0x42);
    ASSERT_EQ(copy->Unlock(p, n, nullptr, 0), DS_OK);
    ASSERT_EQ(original->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    device->advance(10);
    // Only the original was started, so 10 ms later the copy's first cursor must still be 0.
    EXPECT_EQ(cursors(copy).first, 0u);
    EXPECT_EQ(original->Release(), 0u);
    // The copy's memory outlives the original.
    ASSERT_EQ(copy->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(*static_cast<uint8_t*>(p), 0x42);
    ASSERT_EQ(copy->Unlock(p, n, nullptr, 0), DS_OK);
    EXPECT_EQ(copy->Release(), 0u);

    IDirectSoundBuffer* none = nullptr;
    // The primary is a live buffer that can't be duplicated, hence INVALIDCALL. A null or released
    // source counts as a bad argument instead, and no failure may write to the output pointer.
    EXPECT_EQ(ds->DuplicateSoundBuffer(primary, &none), DSERR_INVALIDCALL);
    EXPECT_EQ(ds->DuplicateSoundBuffer(nullptr, &none), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds->DuplicateSoundBuffer(copy, &none), DSERR_INVALIDPARAM);  // released
    EXPECT_EQ(none, nullptr);
}

TEST_F(DeviceTest, RecordedCallsShowWhatReachedTheDeviceInOrder) {
    IDirectSoundBuffer* buffer = create();
    IDirectSound3DBuffer* b3d = query3d(buffer);
    IDirectSound3DListener* l = listener();
    device->record_calls(true);
    void* p1 = nullptr;
    DWORD n1 = 0;
    void* p2 = nullptr;
    DWORD n2 = 0;
    // The range ends at 16384 + 16384 = 32768 and comes back in one piece, so the second pointer
    // stays null. The recorded Unlock shows that, and gives the first pointer as its offset in the
    // buffer.
    ASSERT_EQ(buffer->Lock(16384, 16384, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    ASSERT_EQ(buffer->SetVolume(-416), DS_OK);
    // A refused call must be recorded too, together with its error code.
    EXPECT_EQ(buffer->SetVolume(3), DSERR_INVALIDPARAM);
    // Deferred and immediate calls are mixed so that the recorded text has to tell them apart.
    ASSERT_EQ(b3d->SetMinDistance(1, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(b3d->SetPosition(1, 2.5f, -3, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(l->CommitDeferredSettings(), DS_OK);
    device->record_calls(false);
    ASSERT_EQ(buffer->Stop(), DS_OK);  // not recorded

    const auto calls = device->calls();
    std::vector<std::string> seen;
    for (const auto& c : calls) {
        // Folds method, arguments and result into one string, so a mismatch in any of them shows
        // in the comparison below.
        seen.push_back(c.method + "(" + c.args + ")=" + std::to_string(c.result));
    }
    EXPECT_THAT(
        seen, ElementsAre("Lock(16384, 16384, 0)=0", "Unlock(16384, 16384, null, 0)=0",
                          "SetVolume(-416)=0", "SetVolume(3)=" + std::to_string(DSERR_INVALIDPARAM),
                          "SetMinDistance(1, DEFERRED)=0", "SetPosition(1, 2.5, -3, IMMEDIATE)=0",
                          "Play(0, 0, LOOPING)=0", "CommitDeferredSettings()=0"));
    // Entries 0, 4 and 7 are Lock, SetMinDistance and CommitDeferredSettings, one for each
    // interface. The 3D call must name b3d, not the buffer behind it.
    EXPECT_EQ(calls[0].object, buffer);
    EXPECT_EQ(calls[4].object, b3d);
    EXPECT_EQ(calls[7].object, l);
    device->clear_calls();
    EXPECT_TRUE(device->calls().empty());
    l->Release();
    b3d->Release();
    buffer->Release();
}

TEST_F(DeviceTest, RecordedCreationShowsFlagsAndFormat) {
    device->record_calls(true);
    // The flags and size are given here; the rate, channels and bits expected below come from the
    // defaults of Desc.
    IDirectSoundBuffer* buffer = create(Desc(0x180B8, 32768));
    void* out = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &out), DS_OK);
    static_cast<IDirectSound3DBuffer*>(out)->Release();
    buffer->Release();
    const auto calls = device->calls();
    // One creation, one query and two releases; an exact count also rules out extra entries from
    // calls the device makes internally.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, "CreateSoundBuffer");
    EXPECT_EQ(calls[0].args, "0x180B8, 32768, 22050 Hz, 1 ch, 16 bit");
    EXPECT_EQ(calls[1].args, "IID_IDirectSound3DBuffer");
    EXPECT_EQ(calls[2].method, "Release");
    // Both objects are released by now, so the pointers serve only as addresses to compare. The 3D
    // interface must come before the buffer, as it was released first.
    EXPECT_EQ(calls[2].object, out);
    EXPECT_EQ(calls[3].method, "Release");
    EXPECT_EQ(calls[3].object, buffer);
}

}  // namespace
}  // namespace dsound_test
