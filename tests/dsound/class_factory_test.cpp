// The class factories and the objects they make: aggregation refused, nothing but Initialize
// before Initialize, one Initialize only, the object gone with its last reference.
#include "dsound/class_factory.h"
#include "fixture.h"

namespace dsound_test {
namespace {

// The signal itself is ignored; what the tests use is the shared_ptr that holds this object, whose
// reference count shows whether a device is alive.
struct NoEvents final : dsound::EventSignal {
    void signal(HANDLE) override {}
};

class ClassFactory : public ::testing::Test {
protected:
    // Opens the default device only; the events object shows while a device holds it.
    dsound::DeviceMaker maker() {
        // The lambda captures the fixture, so each configuration it fills shares the same events
        // object. A refusal returns before the assignment, which keeps a failed open out of the
        // count.
        return [this](const GUID* device, dsound::DeviceConfig& config) -> HRESULT {
            // The default device can be named in three ways: no GUID at all, GUID_NULL, or
            // DSDEVID_DefaultPlayback. The null test has to come first because the other two
            // dereference the pointer.
            const bool default_device =
                device == nullptr || *device == GUID_NULL || *device == DSDEVID_DefaultPlayback;
            if (!default_device) return DSERR_NODRIVER;
            config.events = events;
            return DS_OK;
        };
    }
    // The caller owns the one reference this returns and must release it. EXPECT does not stop on
    // failure, so a failed lookup hands back whatever the call left in out.
    IClassFactory* factory(const GUID& clsid) {
        void* out = nullptr;
        EXPECT_EQ(dsound::get_class_object(clsid, IID_IClassFactory, &out, maker(), &locks), S_OK);
        return static_cast<IClassFactory*>(out);
    }

    // The fixture's own reference makes the count 1 with no device open; an open device raises it
    // to 2.
    std::shared_ptr<NoEvents> events = std::make_shared<NoEvents>();
    // Every factory made through factory() gets the address of this counter, so LockServer calls
    // can be seen from outside.
    std::atomic<long> locks{0};
};

TEST_F(ClassFactory, ClassObjectsAndInstancesGiveTheDocumentedResults) {
    // The output starts as a non-null dummy, so finding null afterwards proves that the failing
    // call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(dsound::get_class_object(IID_IDirectSound, IID_IClassFactory, &out, maker()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // Here the class is known but the interface is not one its class object has: IDirectSound
    // belongs to the instances, not to the factory.
    EXPECT_EQ(dsound::get_class_object(CLSID_DirectSound, IID_IDirectSound, &out, maker()),
              E_NOINTERFACE);
    EXPECT_EQ(dsound::get_class_object(CLSID_DirectSound, IID_IClassFactory, nullptr, maker()),
              DSERR_INVALIDPARAM);

    // The GUID members are references, so a row must name GUIDs that outlive the table, as the
    // global constants do.
    struct Case {
        const char* name;
        const GUID& clsid;
        const GUID& iid;
        bool outer;
        HRESULT expected;
    };
    // A version 8 object also answers to IDirectSound, but the older class does not answer to
    // IDirectSound8. The aggregated row asks for IUnknown, the one interface allowed with an outer
    // object in COM, so only aggregation itself can be the reason for its refusal.
    const Case cases[] = {
        {"ds", CLSID_DirectSound, IID_IDirectSound, false, S_OK},
        {"ds_unknown", CLSID_DirectSound, IID_IUnknown, false, S_OK},
        {"ds_as_8", CLSID_DirectSound, IID_IDirectSound8, false, E_NOINTERFACE},
        {"ds8", CLSID_DirectSound8, IID_IDirectSound8, false, S_OK},
        {"ds8_as_ds", CLSID_DirectSound8, IID_IDirectSound, false, S_OK},
        {"buffer", CLSID_DirectSound8, IID_IDirectSoundBuffer, false, E_NOINTERFACE},
        {"aggregated", CLSID_DirectSound8, IID_IUnknown, true, CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        IClassFactory* f = factory(c.clsid);
        ASSERT_NE(f, nullptr);
        void* made = reinterpret_cast<void*>(1);
        // The factory doubles as the outer object, since any live IUnknown will do for a call that
        // must be refused.
        auto* outer = c.outer ? static_cast<IUnknown*>(f) : nullptr;
        EXPECT_EQ(f->CreateInstance(outer, c.iid, &made), c.expected) << c.name;
        // The pointer must be set on success and null on every failure, aggregation included; the
        // dummy value 1 would show up as a failure here.
        EXPECT_EQ(made != nullptr, c.expected == S_OK) << c.name;
        if (made != nullptr) {
            // A new object carries exactly one reference, so a single Release through the
            // requested interface brings its count to 0.
            EXPECT_EQ(static_cast<IUnknown*>(made)->Release(), 0u) << c.name;
        }
        // A null output pointer is reported ahead of an unsupported interface: the ds_as_8 row
        // gets DSERR_INVALIDPARAM here, not E_NOINTERFACE.
        EXPECT_EQ(f->CreateInstance(nullptr, c.iid, nullptr), DSERR_INVALIDPARAM);
        // Zero also shows that none of the CreateInstance calls, the refused aggregation among
        // them, left a reference on the factory.
        EXPECT_EQ(f->Release(), 0u) << c.name;
    }

    IClassFactory* f = factory(CLSID_DirectSound);
    EXPECT_EQ(f->LockServer(1), S_OK);
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(f->LockServer(0), S_OK);
    EXPECT_EQ(locks, 0);
    f->Release();
}

TEST_F(ClassFactory, AnObjectDoesNothingBeforeInitializeAndIsInitializedOnce) {
    IClassFactory* f = factory(CLSID_DirectSound8);
    void* made = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IDirectSound8, &made), S_OK);
    // The factory goes first on purpose: the object must work without it.
    f->Release();
    auto* ds = static_cast<IDirectSound8*>(made);

    WAVEFORMATEX format = pcm(22050, 1, 16);
    // The description is valid as it stands, 8820 bytes being 200 ms at 44100 bytes a second. The
    // same one succeeds after Initialize, so its refusal before that can only come from the
    // missing device.
    DSBUFFERDESC desc{sizeof desc, DSBCAPS_CTRLVOLUME, 8820, 0, &format, GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    DWORD value = 0;
    // The lambdas capture by reference and run only in the loop below. The buffer is still null
    // when DuplicateSoundBuffer runs, so the uninitialized state is reported ahead of a bad
    // argument.
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"CreateSoundBuffer", [&] { return ds->CreateSoundBuffer(&desc, &buffer, nullptr); }},
        {"GetCaps", [&] { return ds->GetCaps(&caps); }},
        {"DuplicateSoundBuffer", [&] { return ds->DuplicateSoundBuffer(buffer, &buffer); }},
        {"SetCooperativeLevel", [&] { return ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY); }},
        {"Compact", [&] { return ds->Compact(); }},
        {"GetSpeakerConfig", [&] { return ds->GetSpeakerConfig(&value); }},
        {"SetSpeakerConfig", [&] { return ds->SetSpeakerConfig(DSSPEAKER_STEREO); }},
        {"VerifyCertification", [&] { return ds->VerifyCertification(&value); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), DSERR_UNINITIALIZED) << name;
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(events.use_count(), 1);  // no device yet

    const GUID elsewhere = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // A device the maker refuses must not use up the one Initialize: the object stays
    // uninitialized and the next attempt can succeed.
    EXPECT_EQ(ds->Initialize(&elsewhere), DSERR_NODRIVER);
    EXPECT_EQ(ds->GetCaps(&caps), DSERR_UNINITIALIZED);  // still unopened after a failure
    ASSERT_EQ(ds->Initialize(&DSDEVID_DefaultPlayback), DS_OK);
    // Null would name the same default device, yet a second call is refused whatever it names.
    EXPECT_EQ(ds->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(events.use_count(), 2);

    // Now it is a device like any other, of version 8.
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(ds->GetCaps(&caps), DS_OK);
    ASSERT_EQ(ds->VerifyCertification(&value), DS_OK);
    EXPECT_EQ(value, DS_UNCERTIFIED);
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    void* b8 = nullptr;
    // The buffer offers IDirectSoundBuffer8 because the object came from the version 8 class.
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundBuffer8, &b8), DS_OK);
    static_cast<IDirectSoundBuffer8*>(b8)->Release();
    buffer->Release();

    // Its lifetime is its references: the last Release closes the device.
    EXPECT_EQ(ds->AddRef(), 2u);
    EXPECT_EQ(ds->Release(), 1u);
    EXPECT_EQ(ds->Release(), 0u);
    // Back to the fixture's own reference: the device has dropped its configuration's share of the
    // events.
    EXPECT_EQ(events.use_count(), 1);
}

// As on Windows, the object's IUnknown is a pointer of its own with a count of its own, and the
// object (with its device) stays while either interface is held.
TEST_F(ClassFactory, TheUnknownIsCountedApartAndKeepsTheObject) {
    for (const GUID* clsid : {&CLSID_DirectSound, &CLSID_DirectSound8}) {
        IClassFactory* f = factory(*clsid);
        void* made = nullptr;
        ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, &made), S_OK);
        f->Release();
        auto* unknown = static_cast<IUnknown*>(made);
        void* ds = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_IDirectSound, &ds), S_OK);
        // Were both interfaces one pointer, the counts checked below could not be told apart.
        EXPECT_NE(ds, made);
        ASSERT_EQ(static_cast<IDirectSound*>(ds)->Initialize(nullptr), DS_OK);
        EXPECT_EQ(events.use_count(), 2);
        EXPECT_EQ(unknown->AddRef(), 2u);
        EXPECT_EQ(static_cast<IDirectSound*>(ds)->AddRef(), 2u);
        void* again = nullptr;
        // COM identity: asking any interface for IUnknown gives the same pointer. It also adds a
        // third reference to that pointer, after creation and AddRef, so the releases below count
        // 2, 1, 0.
        ASSERT_EQ(static_cast<IDirectSound*>(ds)->QueryInterface(IID_IUnknown, &again), S_OK);
        EXPECT_EQ(again, made);
        EXPECT_EQ(unknown->Release(), 2u);
        EXPECT_EQ(unknown->Release(), 1u);
        EXPECT_EQ(unknown->Release(), 0u);
        EXPECT_EQ(events.use_count(), 2);  // IDirectSound still holds the object
        // The IDirectSound count held only its QueryInterface and AddRef references; the three
        // releases of the IUnknown never touched it.
        EXPECT_EQ(static_cast<IDirectSound*>(ds)->Release(), 1u);
        EXPECT_EQ(static_cast<IDirectSound*>(ds)->Release(), 0u);
        EXPECT_EQ(events.use_count(), 1);
    }
}

}  // namespace
}  // namespace dsound_test
