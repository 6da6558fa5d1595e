// IDirectSound8, IDirectSoundBuffer8 and IKsPropertySet: what a DirectX 8 client and an EAX probe
// are told by a device with no certification, no effects and no property sets.
#include "fixture.h"

namespace dsound_test {
namespace {

class Version8 : public DeviceTest {
protected:
    // Replaces the device from SetUp, whose config did not ask for version 8. Buffers must be
    // created after this call.
    void open8(bool version8) {
        dsound::DeviceConfig config;
        config.version8 = version8;
        open(std::move(config));
    }
    template <class T>
    static T* query(IUnknown* object, const GUID& iid) {
        // Starts non-null so that the check below proves a failed query clears the pointer. On
        // success the caller owns the reference and must release it. T has to match iid, since the
        // cast from void* checks nothing.
        void* out = reinterpret_cast<void*>(1);
        const HRESULT r = object->QueryInterface(iid, &out);
        if (r != DS_OK) {
            EXPECT_EQ(out, nullptr);
            return nullptr;
        }
        return static_cast<T*>(out);
    }
};

TEST_F(Version8, OnlyADeviceMadeAsVersion8AnswersTheVersion8Interfaces) {
    for (bool version8 : {false, true}) {
        open8(version8);
        auto* ds8 = query<IDirectSound8>(ds, IID_IDirectSound8);
        EXPECT_EQ(ds8 != nullptr, version8);
        IDirectSoundBuffer* buffer = create(Desc(DSBCAPS_CTRLVOLUME, 8820));
        auto* b8 = query<IDirectSoundBuffer8>(buffer, IID_IDirectSoundBuffer8);
        EXPECT_EQ(b8 != nullptr, version8);
        // The primary buffer never is one.
        EXPECT_EQ(query<IDirectSoundBuffer8>(primary, IID_IDirectSoundBuffer8), nullptr);
        if (ds8 != nullptr) {
            // The version 8 interface is the same object seen through a derived type, not a
            // wrapper around it.
            EXPECT_EQ(static_cast<IDirectSound*>(ds8), ds);
            // Neither 0 nor 1, so the value checked below must have been written by the call.
            DWORD certified = 7;
            EXPECT_EQ(ds8->VerifyCertification(nullptr), DSERR_INVALIDPARAM);
            ASSERT_EQ(ds8->VerifyCertification(&certified), DS_OK);
            EXPECT_EQ(certified, DS_UNCERTIFIED);
            ds8->Release();
        }
        if (b8 != nullptr) {
            EXPECT_EQ(static_cast<IDirectSoundBuffer*>(b8), buffer);
            b8->Release();
        }
        buffer->Release();
        // Two objects remain once the buffer and the queried interfaces are released, so none of
        // the queries left a reference behind.
        EXPECT_EQ(device->live_objects().size(), 2u);
    }
}

TEST_F(Version8, EffectsAreAnsweredAsNoneAvailable) {
    open8(true);
    IDirectSoundBuffer* fx = create(Desc(DSBCAPS_CTRLFX | DSBCAPS_CTRLVOLUME, 8820));
    IDirectSoundBuffer* plain = create(Desc(DSBCAPS_CTRLVOLUME, 8820));
    auto* b8 = query<IDirectSoundBuffer8>(fx, IID_IDirectSoundBuffer8);
    auto* plain8 = query<IDirectSoundBuffer8>(plain, IID_IDirectSoundBuffer8);
    ASSERT_TRUE(b8 && plain8);

    DSEFFECTDESC echo{};
    echo.dwSize = sizeof echo;
    // Starting values that are not effect results, so the checks show that SetFX filled in both
    // entries although it failed.
    DWORD results[2] = {99, 99};
    DSEFFECTDESC two[2] = {echo, echo};
    EXPECT_EQ(b8->SetFX(0, nullptr, nullptr), DS_OK);  // no effects: what it has
    EXPECT_EQ(b8->SetFX(2, two, results), DSERR_FXUNAVAILABLE);
    EXPECT_EQ(results[0], DSFXR_UNKNOWN);
    EXPECT_EQ(results[1], DSFXR_UNKNOWN);
    EXPECT_EQ(b8->SetFX(1, nullptr, results), DSERR_INVALIDPARAM);
    // No effects comes with neither descriptions nor results.
    EXPECT_EQ(b8->SetFX(0, two, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(b8->SetFX(0, nullptr, results), DSERR_INVALIDPARAM);
    EXPECT_EQ(results[0], DSFXR_UNKNOWN);
    // The very call that succeeds on fx fails here: without DSBCAPS_CTRLFX, even setting no
    // effects is refused.
    EXPECT_EQ(plain8->SetFX(0, nullptr, nullptr), DSERR_CONTROLUNAVAIL);
    // Playing is what changes the answer: the same call returned DS_OK above while the buffer was
    // stopped.
    ASSERT_EQ(fx->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(b8->SetFX(0, nullptr, nullptr), DSERR_INVALIDCALL);  // only while stopped
    ASSERT_EQ(fx->Stop(), DS_OK);

    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(b8->GetObjectInPath(GUID_All_Objects, 0, IID_IUnknown, &object),
              DSERR_OBJECTNOTFOUND);
    EXPECT_EQ(object, reinterpret_cast<void*>(1));  // left as it was
    EXPECT_EQ(b8->GetObjectInPath(GUID_All_Objects, 0, IID_IUnknown, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(plain8->GetObjectInPath(GUID_All_Objects, 0, IID_IUnknown, &object),
              DSERR_CONTROLUNAVAIL);

    // A buffer with effects is not duplicated.
    IDirectSoundBuffer* copy = reinterpret_cast<IDirectSoundBuffer*>(1);
    EXPECT_EQ(ds->DuplicateSoundBuffer(fx, &copy), DSERR_INVALIDCALL);
    EXPECT_EQ(copy, nullptr);
    // Four references to give back: two from create() and two from query().
    for (IUnknown* o : std::initializer_list<IUnknown*>{b8, plain8, fx, plain})
        o->Release();
}

TEST_F(Version8, AcquireResourcesPlacesADeferredBufferInSoftware) {
    open8(true);
    IDirectSoundBuffer* deferred = create(Desc(DSBCAPS_LOCDEFER | DSBCAPS_CTRLVOLUME, 8820));
    IDirectSoundBuffer* placed = create(Desc(DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLVOLUME, 8820));
    auto* d8 = query<IDirectSoundBuffer8>(deferred, IID_IDirectSoundBuffer8);
    auto* p8 = query<IDirectSoundBuffer8>(placed, IID_IDirectSoundBuffer8);
    ASSERT_TRUE(d8 && p8);
    struct Case {
        const char* name;
        IDirectSoundBuffer8* buffer;
        DWORD flags;
        DWORD count;
        HRESULT expected;
    };
    // The rows run in order on shared buffers. The first one places d8, so the next two show that
    // acquiring again is accepted. The refused rows must not undo that placement, which the status
    // check after the loop confirms.
    const Case cases[] = {
        {"software", d8, DSBPLAY_LOCSOFTWARE, 0, DS_OK},
        {"no_placement", d8, 0, 0, DS_OK},
        {"terminate_by_time", d8, DSBPLAY_TERMINATEBY_TIME, 0, DS_OK},
        {"hardware", d8, DSBPLAY_LOCHARDWARE, 0, DSERR_CONTROLUNAVAIL},
        {"looping_is_no_placement", d8, DSBPLAY_LOOPING, 0, DSERR_INVALIDPARAM},
        {"effects_it_does_not_have", d8, 0, 1, DSERR_INVALIDPARAM},
        {"placed_at_creation", p8, DSBPLAY_LOCSOFTWARE, 0, DSERR_INVALIDCALL},
    };
    // One entry is enough, since the largest effect count passed is 1.
    DWORD results[1] = {};
    // Stopped and not yet placed: no placement reported.
    EXPECT_EQ(status(deferred), 0u);
    for (const Case& c : cases) {
        EXPECT_EQ(c.buffer->AcquireResources(c.flags, c.count, results), c.expected) << c.name;
    }
    // Placed now, in software, though still stopped; a buffer placed at creation reports none.
    EXPECT_EQ(status(deferred), DSBSTATUS_LOCSOFTWARE);
    EXPECT_EQ(status(placed), 0u);
    ASSERT_EQ(deferred->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Playing adds its two flags to the placement, and Stop below removes them while the placement
    // stays.
    EXPECT_EQ(status(deferred), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING | DSBSTATUS_LOCSOFTWARE);
    ASSERT_EQ(deferred->Stop(), DS_OK);
    EXPECT_EQ(status(deferred), DSBSTATUS_LOCSOFTWARE);
    for (IUnknown* o : std::initializer_list<IUnknown*>{d8, p8, deferred, placed})
        o->Release();
}

TEST_F(Version8, UnknownPropertySetsAreUnsupported) {
    IDirectSoundBuffer* buffer = create();
    auto* props = query<IKsPropertySet>(buffer, IID_IKsPropertySet);
    ASSERT_NE(props, nullptr);
    // A set this device does not carry, e.g. one a client probes for reverb with (the EAX sets
    // are in eax_property_test.cpp).
    const GUID set = {0xA94047C0, 0x1CEF, 0x11D3, {0xBD, 0xB8, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
    // Starts nonzero, as returned does below, so the zeros expected show that the failed calls
    // still write their outputs.
    ULONG support = 7;
    EXPECT_EQ(props->QuerySupport(set, 1, &support), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(support, 0u);
    EXPECT_EQ(props->QuerySupport(set, 1, nullptr), DSERR_INVALIDPARAM);
    int value = 0;
    ULONG returned = 9;
    EXPECT_EQ(props->Get(set, 1, nullptr, 0, &value, sizeof value, &returned),
              E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(props->Set(set, 1, nullptr, 0, &value, sizeof value), E_PROP_ID_UNSUPPORTED);

    // It leads back to the buffer and to its 3D interface, and keeps the buffer alive.
    auto* b3d = query<IDirectSound3DBuffer>(props, IID_IDirectSound3DBuffer);
    ASSERT_NE(b3d, nullptr);
    // Returns 0 while the buffer lives on, because each interface keeps its own count. The
    // buffer's own count then also reaches 0, and props still holds the object.
    EXPECT_EQ(b3d->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
    // Goes from 1 to 2, untouched by the releases of the other interfaces. The two releases that
    // follow bring it to 0, and that ends the object.
    EXPECT_EQ(props->AddRef(), 2u);
    EXPECT_EQ(props->Release(), 1u);
    EXPECT_EQ(props->Release(), 0u);
    // The buffer has now left the list, so its life ended with the last reference on props.
    EXPECT_EQ(device->live_objects().size(), 2u);
    EXPECT_EQ(props->Release(), 0u);  // a stale pointer: noted, not a crash
    // Exactly one entry, so the releases before the stale one were not taken for misuse.
    EXPECT_EQ(device->misuses().size(), 1u);
}

}  // namespace
}  // namespace dsound_test
