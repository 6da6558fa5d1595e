// The answers of Windows' DirectSound, checked on Wine's own (run by the build's emulator) and on
// ours (installed into a prefix by scripts/wine-dsound-run): the same program, the same tables.
// Where ours answers otherwise on purpose, a row says so in `ours`.
// The Windows headers go in this order.
#define COBJMACROS
// clang-format off
#include <initguid.h>
#include <windows.h>
#include <mmreg.h>
#include <objbase.h>
#include <dsound.h>
#include <dsconf.h>
// clang-format on
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows_client.h"

namespace windows_answers_test {
namespace {

using wine_dsound_test::pcm;

// The first field of these two subformats is the plain format tag, 1 for PCM and 3 for float; the
// rest is the same in both.
const GUID kPcm = {0x00000001, 0, 0x10, {0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}};
const GUID kFloat = {0x00000003, 0, 0x10, {0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}};
// Serves twice: as a subformat that names no format, and as a device id that stands for the
// default device.
const GUID kNoGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// The value of kListener1 in eax_test.cpp. Secondary 3D buffers answer that set on our dll,
// whereas the primary buffer and the private class asked here must refuse it.
const GUID kSomeSet = {0x4a4e6fc1, 0xc341, 0x11d1, {0xb7, 0x3a, 0x44, 0x45, 0x53, 0x54, 0, 0}};
constexpr HRESULT kPropUnsupported = static_cast<HRESULT>(0x80070490);

// Holds copies of the id and the strings, so an entry stays usable after the enumeration callback
// has returned.
struct Enumerated {
    GUID id;
    std::string description;
    std::string module;
};

BOOL CALLBACK collect(GUID* id, const char* description, const char* module, void* out) {
    // DirectSoundEnumerate also reports the default driver, with a null id. Skipping it avoids
    // reading through null and makes entry 0 the first real device, which later tests compare
    // with.
    if (id != nullptr)
        static_cast<std::vector<Enumerated>*>(out)->push_back({*id, description, module});
    return TRUE;
}

std::vector<Enumerated> playback_devices() {
    std::vector<Enumerated> found;
    // The callback runs before this call returns, so handing it the address of a local vector
    // works. A failed enumeration shows as an empty list, which the callers check for.
    DirectSoundEnumerateA(collect, &found);
    return found;
}

// Our dll names its device so; Wine's does not.
bool ours() {
    // Found out once per process and then kept, since the dll does not change while the program
    // runs. An empty device list counts as not ours.
    static const bool is_ours = [] {
        const auto devices = playback_devices();
        return !devices.empty() && devices[0].description.find("zau3d") != std::string::npos;
    }();
    return is_ours;
}

// A plain record in the extensible one's room, the rest zero.
WAVEFORMATEXTENSIBLE plain_record(const WAVEFORMATEX& format) {
    // Gives plain formats the same type as extensible ones, so one table can hold both; the tag
    // stays the plain one.
    WAVEFORMATEXTENSIBLE x{};
    x.Format = format;
    return x;
}

// Builds the record without checking it: valid bits and subformat go in as given, so the tables
// can also make records that must be refused.
WAVEFORMATEXTENSIBLE extensible(const WAVEFORMATEX& plain, WORD valid, const GUID& sub) {
    WAVEFORMATEXTENSIBLE x{};
    x.Format = plain;
    x.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // cbSize counts the bytes after the plain part: 40 - 18 = 22.
    x.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    x.Samples.wValidBitsPerSample = valid;
    // Speaker bits: 3 is front left and front right, 4 is front centre for mono.
    x.dwChannelMask = plain.nChannels == 2 ? 3 : 4;
    x.SubFormat = sub;
    return x;
}

// DS is IDirectSound or IDirectSound8, so both interfaces get the very same description and a
// different answer comes from the interface. With `kept` the caller gets the buffer, or null on
// failure, and must release it; without it the buffer is released here.
template <class DS>
HRESULT try_buffer(DS* ds, const WAVEFORMATEX* format, DWORD flags,
                   IDirectSoundBuffer** kept = nullptr) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = 8192;
    // The description's field is not const, though the format is only meant to be read.
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
    IDirectSoundBuffer* buffer = nullptr;
    const HRESULT r = ds->CreateSoundBuffer(&desc, &buffer, nullptr);
    if (kept != nullptr) {
        *kept = buffer;
    } else if (buffer != nullptr) {
        buffer->Release();
    }
    return r;
}

// Opens a device through each creation function, side by side, so a test can put the same question
// to both. Tests must give back every reference they take on the devices, because TearDown expects
// the last Release to return 0.
class Answers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds8, nullptr), DS_OK);
        // Setting the primary's format needs at least the priority level; at the normal level
        // DirectSound refuses SetFormat.
        ASSERT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
        ASSERT_EQ(ds8->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and then one or both pointers may
        // still be null.
        if (ds8 != nullptr) {
            EXPECT_EQ(ds8->Release(), 0u);
        }
        if (ds != nullptr) {
            EXPECT_EQ(ds->Release(), 0u);
        }
    }

    // A primary buffer is described without size or format, so both stay zero; DirectSound refuses
    // a description that gives them. The caller releases the result.
    IDirectSoundBuffer* primary(DWORD flags) {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | flags;
        IDirectSoundBuffer* p = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &p, nullptr), DS_OK);
        return p;
    }

    IDirectSound* ds = nullptr;
    IDirectSound8* ds8 = nullptr;
};

// One format and the answers expected for it in four situations. The format is kept in the
// extensible record even when plain, and the calls get a pointer to its first member.
struct FormatCase {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
    HRESULT mono_or_2d;  // 2D on both interfaces, and 3D on IDirectSound
    HRESULT v8_3d;       // 3D on IDirectSound8
    HRESULT primary;     // the primary's SetFormat
    HRESULT ours_2d;     // where ours answers otherwise on purpose (else as mono_or_2d)
};

std::vector<FormatCase> format_cases() {
    constexpr HRESULT kBad = DSERR_INVALIDPARAM;
    // A mark for "no answer of its own", not an expected result. The test that walks the table
    // compares with the literal 1, so the two must change together.
    constexpr HRESULT kSame = 1;
    WAVEFORMATEXTENSIBLE rate50{};
    rate50.Format = pcm(50, 1, 8);
    // 50 frames of one byte make 50 bytes a second; 51 is one over, and Wine's dll takes it.
    rate50.Format.nAvgBytesPerSec = 51;
    // In the rows accepted as 2D, stereo is what makes 3D on IDirectSound8 fail. For extensible
    // records a valid count of 0 passes and one below the container passes, but 24 valid bits in a
    // 16-bit container are refused everywhere. A missing subformat is refused for secondary
    // buffers and still taken by the primary.
    return {
        {"pcm24_mono", plain_record(pcm(22050, 1, 24)), DS_OK, DS_OK, DS_OK, kSame},
        {"pcm32_mono", plain_record(pcm(22050, 1, 32)), DS_OK, DS_OK, DS_OK, kSame},
        {"pcm24_stereo", plain_record(pcm(44100, 2, 24)), DS_OK, kBad, DS_OK, kSame},
        {"pcm32_stereo", plain_record(pcm(44100, 2, 32)), DS_OK, kBad, DS_OK, kSame},
        {"ext_pcm24", extensible(pcm(22050, 1, 24), 24, kPcm), DS_OK, DS_OK, DS_OK, kSame},
        {"ext_pcm24_20_valid", extensible(pcm(22050, 2, 24), 20, kPcm), DS_OK, kBad, DS_OK, kSame},
        {"ext_pcm32_24_valid", extensible(pcm(22050, 2, 32), 24, kPcm), DS_OK, kBad, DS_OK, kSame},
        {"ext_pcm16_12_valid", extensible(pcm(22050, 1, 16), 12, kPcm), DS_OK, DS_OK, DS_OK, kSame},
        {"ext_no_valid_count", extensible(pcm(22050, 1, 16), 0, kPcm), DS_OK, DS_OK, DS_OK, kSame},
        {"ext_float_24_valid", extensible(pcm(22050, 1, 32), 24, kFloat), DS_OK, DS_OK, DS_OK,
         kSame},
        {"ext_no_subformat", extensible(pcm(22050, 1, 16), 16, kNoGuid), kBad, kBad, DS_OK, kSame},
        {"ext_more_valid_than_container", extensible(pcm(22050, 1, 16), 24, kPcm), kBad, kBad, kBad,
         kSame},
        {"rate_0", plain_record(pcm(0, 1, 16)), kBad, kBad, kBad, kSame},
        {"ext_rate_0", extensible(pcm(0, 1, 16), 16, kPcm), kBad, kBad, kBad, kSame},
        // Ours plays 100 Hz and up, and says a slower rate cannot be played.
        {"rate_50_byte_rate_one_over", rate50, DS_OK, DS_OK, DS_OK, DSERR_BADFORMAT},
    };
}

// Puts each row through five calls: 2D and 3D on both interfaces, then SetFormat on one primary
// that lives through the whole table, so the primary also has to go from a refused format to the
// next good one.
TEST_F(Answers, FormatsOfSecondaryBuffersAndThePrimary) {
    IDirectSoundBuffer* p = primary(0);
    ASSERT_NE(p, nullptr);
    for (const FormatCase& c : format_cases()) {
        const WAVEFORMATEX* f = &c.format.Format;
        // When ours differs, its one answer replaces the expected result of all five calls. The 50
        // Hz row thus expects DSERR_BADFORMAT five times on our dll and DS_OK five times on
        // Wine's.
        const bool differs = ours() && c.ours_2d != 1;
        const HRESULT two_d = differs ? c.ours_2d : c.mono_or_2d;
        const HRESULT v8_3d = differs ? c.ours_2d : c.v8_3d;
        const HRESULT prim = differs ? c.ours_2d : c.primary;
        EXPECT_EQ(try_buffer(ds, f, DSBCAPS_CTRLVOLUME), two_d) << c.name;
        EXPECT_EQ(try_buffer(ds, f, DSBCAPS_CTRL3D), two_d) << c.name << " 3D";
        EXPECT_EQ(try_buffer(ds8, f, DSBCAPS_CTRLVOLUME), two_d) << c.name << " on 8";
        EXPECT_EQ(try_buffer(ds8, f, DSBCAPS_CTRL3D), v8_3d) << c.name << " 3D on 8";
        EXPECT_EQ(p->SetFormat(f), prim) << c.name << " primary";
    }
    // A-law of 16 bits is a wish the primary takes, and GetFormat gives it back.
    WAVEFORMATEX alaw = pcm(22050, 1, 16);
    // Only the tag changes: rate, width and the derived sizes remain those of 16-bit PCM.
    alaw.wFormatTag = WAVE_FORMAT_ALAW;
    EXPECT_EQ(p->SetFormat(&alaw), DS_OK);
    WAVEFORMATEX read{};
    DWORD written = 0;
    ASSERT_EQ(p->GetFormat(&read, sizeof read, &written), DS_OK);
    EXPECT_EQ(read.wFormatTag, WAVE_FORMAT_ALAW);
    EXPECT_EQ(read.wBitsPerSample, 16);
    EXPECT_EQ(written, sizeof(WAVEFORMATEX));
    EXPECT_EQ(p->Release(), 0u);
}

// The older interface accepts stereo and pan control on 3D buffers where IDirectSound8 refuses
// them. The plain mono row passes on both and shows that the refusals come from those two
// properties.
TEST_F(Answers, ThreeDBuffersOnEachInterface) {
    const WAVEFORMATEX mono = pcm(22050, 1, 16);
    const WAVEFORMATEX stereo = pcm(22050, 2, 16);
    struct Case {
        const char* name;
        const WAVEFORMATEX* format;
        DWORD flags;
        HRESULT v7;
        HRESULT v8;
    };
    const Case cases[] = {
        {"stereo", &stereo, DSBCAPS_CTRL3D, DS_OK, DSERR_INVALIDPARAM},
        {"with_pan", &mono, DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, DS_OK, DSERR_INVALIDPARAM},
        {"mono", &mono, DSBCAPS_CTRL3D, DS_OK, DS_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(try_buffer(ds, c.format, c.flags), c.v7) << c.name;
        EXPECT_EQ(try_buffer(ds8, c.format, c.flags), c.v8) << c.name << " on 8";
    }
    IDirectSoundBuffer* b = nullptr;
    // Being created with both flags is not enough: the pan calls themselves must work on such a 3D
    // buffer.
    ASSERT_EQ(try_buffer(ds, &mono, DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, &b), DS_OK);
    EXPECT_EQ(b->SetPan(-500), DS_OK);
    LONG pan = 7;
    EXPECT_EQ(b->GetPan(&pan), DS_OK);
    EXPECT_EQ(b->Release(), 0u);
}

TEST_F(Answers, PrimaryCountsPanSizeAndPropertySet) {
    IDirectSoundBuffer* p = primary(DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME);
    ASSERT_NE(p, nullptr);
    LONG pan = 7;
    EXPECT_EQ(p->GetPan(&pan), DS_OK);
    EXPECT_EQ(pan, 0);
    EXPECT_EQ(p->SetPan(300), DS_OK);
    // The range ends at DSBPAN_RIGHT, 10000, so 10001 is refused, and the 300 read back next shows
    // that a refused call leaves the old pan in place.
    EXPECT_EQ(p->SetPan(DSBPAN_RIGHT + 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(p->GetPan(&pan), DS_OK);
    EXPECT_EQ(pan, 300);

    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(p->GetCaps(&caps), DS_OK);
    // The size is compared with what the dll first reported, not with a fixed number. The formats
    // below run from 8000 to 768000 bytes a second, so a size worked out from the byte rate would
    // show.
    const DWORD seen = caps.dwBufferBytes;
    for (const WAVEFORMATEX f :
         {pcm(48000, 2, 16), pcm(8000, 1, 8), pcm(96000, 2, 32), pcm(44100, 2, 24)}) {
        ASSERT_EQ(p->SetFormat(&f), DS_OK);
        ASSERT_EQ(p->GetCaps(&caps), DS_OK);
        EXPECT_EQ(caps.dwBufferBytes, seen) << f.nSamplesPerSec;
    }

    // IKsPropertySet from the primary buffer and from its listener, each counted apart.
    IKsPropertySet* props = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props)), DS_OK);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)),
              DS_OK);
    IKsPropertySet* from_listener = nullptr;
    ASSERT_EQ(
        listener->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&from_listener)),
        DS_OK);
    ULONG support = 7;
    char data[16] = {};
    ULONG got = 0;
    EXPECT_EQ(props->QuerySupport(kSomeSet, 1, &support), kPropUnsupported);
    EXPECT_EQ(props->Get(kSomeSet, 1, nullptr, 0, data, sizeof data, &got), kPropUnsupported);
    EXPECT_EQ(props->Set(kSomeSet, 1, nullptr, 0, data, sizeof data), kPropUnsupported);
    // One reference from primary() and this one make 2, although three other interfaces of the
    // same object are still held here.
    EXPECT_EQ(p->AddRef(), 2u);  // the property set and the listener hold none of its count
    EXPECT_EQ(p->Release(), 1u);
    from_listener->Release();
    props->Release();
    EXPECT_EQ(listener->Release(), 0u);

    // The client's last Release leaves 0; the object still answers, and is given again.
    EXPECT_EQ(p->Release(), 0u);
    // Gets the same pointer again although the count had reached 0, so the device keeps its
    // primary rather than making a second one.
    IDirectSoundBuffer* again = primary(0);
    EXPECT_EQ(again, p);
    EXPECT_EQ(again->GetPan(&pan), DS_OK);  // granted from the first request on
    EXPECT_EQ(again->Release(), 0u);
}

TEST_F(Answers, TheUnknownOfTheDeviceIsCountedApart) {
    // The casts give both devices one type, which the loop's list needs.
    for (IUnknown* device : {static_cast<IUnknown*>(ds), static_cast<IUnknown*>(ds8)}) {
        IUnknown* unknown = nullptr;
        ASSERT_EQ(device->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), DS_OK);
        EXPECT_NE(unknown, device);
        // With a shared count the second AddRef would return more than 2. Instead each count goes
        // from 1 to 2 and back by itself; the unknown then ends at 0, and the device keeps the one
        // reference TearDown releases.
        EXPECT_EQ(unknown->AddRef(), 2u);
        EXPECT_EQ(device->AddRef(), 2u);
        EXPECT_EQ(unknown->Release(), 1u);
        EXPECT_EQ(device->Release(), 1u);
        EXPECT_EQ(unknown->Release(), 0u);
    }
}

TEST_F(Answers, EffectsAndPlacementCalls) {
    WAVEFORMATEX f = pcm(22050, 1, 16);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_CTRLFX;
    desc.dwBufferBytes = 22050;
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds8->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    IDirectSoundBuffer8* b8 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&b8)), DS_OK);
    DSEFFECTDESC echo{};
    echo.dwSize = sizeof echo;
    echo.guidDSFXClass = GUID_DSFX_STANDARD_ECHO;
    DWORD result = 5;
    // Count and pointers must agree. No effects with a description or a result array is refused,
    // as is one effect without a description; zero with two nulls is the accepted way to ask for
    // no effects.
    EXPECT_EQ(b8->SetFX(0, &echo, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(b8->SetFX(0, nullptr, &result), DSERR_INVALIDPARAM);
    EXPECT_EQ(b8->SetFX(1, nullptr, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(b8->SetFX(0, nullptr, nullptr), DS_OK);
    // A recognisable value that is never dereferenced: finding it unchanged shows that the failed
    // lookup did not write to the output.
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(b8->GetObjectInPath(GUID_DSFX_STANDARD_ECHO, 0, IID_IUnknown, &out),
              DSERR_OBJECTNOTFOUND);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    b8->Release();
    b->Release();

    // The description is used again with its format. DSBCAPS_LOCDEFER leaves open where the buffer
    // is mixed until it is played or AcquireResources is called, so the status is read after that
    // call and must show software and no other bit.
    desc.dwFlags = DSBCAPS_LOCDEFER;
    desc.dwBufferBytes = 8192;
    ASSERT_EQ(ds8->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&b8)), DS_OK);
    EXPECT_EQ(b8->AcquireResources(0, 0, nullptr), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(b8->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_LOCSOFTWARE);
    b8->Release();
    b->Release();
}

using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

GetClassObject class_objects() {
    // Asks the loaded dll directly, so neither COM's initialisation nor the registry decides which
    // dsound.dll answers. GetModuleHandle does not load anything: it relies on the program being
    // linked to dsound.dll through its other calls.
    return reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("dsound.dll"), "DllGetClassObject")));
}

TEST(AnswersCom, ClassFactoriesRefuseANullOutput) {
    GetClassObject get = class_objects();
    ASSERT_NE(get, nullptr);
    for (const GUID* clsid : {&CLSID_DirectSound, &CLSID_DirectSound8, &CLSID_DirectSoundPrivate}) {
        EXPECT_EQ(get(*clsid, IID_IClassFactory, nullptr), DSERR_INVALIDPARAM);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(get(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        // The same mistake has two answers: the class object lookup and CreateInstance report an
        // invalid parameter, while QueryInterface on the factory reports E_POINTER.
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), DSERR_INVALIDPARAM);
        EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        factory->Release();
    }
}

// The objects the class factories make have an IUnknown of their own too.
TEST(AnswersCom, TheUnknownOfAClassFactoryObjectIsCountedApart) {
    // SUCCEEDED also lets S_FALSE through, which COM returns when this thread was already
    // initialised; that call too needs its CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    for (const GUID* clsid : {&CLSID_DirectSound, &CLSID_DirectSound8}) {
        IUnknown* unknown = nullptr;
        ASSERT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown)),
                  S_OK);
        IDirectSound* device = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_IDirectSound, reinterpret_cast<void**>(&device)),
                  S_OK);
        EXPECT_NE(static_cast<void*>(device), static_cast<void*>(unknown));
        // An object made through COM is not yet bound to a device, as DirectSoundCreate would have
        // done; null chooses the default one.
        EXPECT_EQ(device->Initialize(nullptr), DS_OK);
        EXPECT_EQ(unknown->AddRef(), 2u);
        EXPECT_EQ(device->AddRef(), 2u);
        EXPECT_EQ(unknown->Release(), 1u);
        // The unknown reaches 0 first while the device still counts 2, and the device then goes
        // through 1 to 0 on its own. Neither count may end the object while the other is held.
        EXPECT_EQ(unknown->Release(), 0u);
        EXPECT_EQ(device->Release(), 1u);
        EXPECT_EQ(device->Release(), 0u);
    }
    CoUninitialize();
}

TEST(AnswersCom, TheDefaultPlaybackDeviceIsTheOneListedFirst) {
    const auto devices = playback_devices();
    ASSERT_FALSE(devices.empty());
    GUID id{};
    // Turns the alias for the default device into the id of a real one, which can then be compared
    // with the enumerated list.
    ASSERT_EQ(GetDeviceID(&DSDEVID_DefaultPlayback, &id), DS_OK);
    EXPECT_TRUE(IsEqualGUID(id, devices[0].id));
}

// Makes the property set object of the private class and checks on the way that the class does not
// offer IDirectSound. The factory is released before returning, so the set must live without it.
// The caller owns the result, which is null if the factory or the set could not be made.
IKsPropertySet* private_set() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(class_objects()(CLSID_DirectSoundPrivate, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)),
              S_OK);
    if (factory == nullptr) return nullptr;
    IKsPropertySet* set = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKsPropertySet, reinterpret_cast<void**>(&set)),
              S_OK);
    IUnknown* other = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDirectSound, reinterpret_cast<void**>(&other)),
              E_NOINTERFACE);
    factory->Release();
    return set;
}

struct Seen {
    std::vector<GUID> render;
};

BOOL CALLBACK collect_render(PDSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA d, void* context) {
    // Wine's 32-bit dll leaves DataFlow undefined here: every device is collected.
    static_cast<Seen*>(context)->render.push_back(d->DeviceId);
    return TRUE;
}

TEST(AnswersCom, DeviceDescriptionsOfThePrivateClass) {
    IKsPropertySet* set = private_set();
    ASSERT_NE(set, nullptr);
    const auto devices = playback_devices();
    ASSERT_FALSE(devices.empty());
    // The ids run without a gap from 1 to 8, so 9, asked after the loop, is the first one that
    // must be refused.
    for (ULONG id = DSPROPERTY_DIRECTSOUNDDEVICE_WAVEDEVICEMAPPING_A;
         id <= DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W; ++id) {
        ULONG support = 0;
        EXPECT_EQ(set->QuerySupport(DSPROPSETID_DirectSoundDevice, id, &support), S_OK) << id;
    }
    ULONG support = 0;
    EXPECT_EQ(set->QuerySupport(DSPROPSETID_DirectSoundDevice, 9, &support), kPropUnsupported);
    EXPECT_EQ(set->QuerySupport(kSomeSet, 1, &support), kPropUnsupported);

    // The default device by its names, described as enumeration describes it.
    for (const GUID* name : {&DSDEVID_DefaultPlayback, &kNoGuid, &devices[0].id}) {
        DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA a{};
        // The record goes both ways: Get reads the device id from it and writes the answer into
        // the rest, so the id must be filled in before the call.
        a.DeviceId = *name;
        ULONG got = 0;
        ASSERT_EQ(
            set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A,
                     nullptr, 0, &a, sizeof a, &got),
            DS_OK);
        EXPECT_EQ(got, sizeof a);
        EXPECT_EQ(a.DataFlow, DIRECTSOUNDDEVICE_DATAFLOW_RENDER);
        EXPECT_EQ(std::string(a.Description), devices[0].description);
        EXPECT_EQ(std::string(a.Module), devices[0].module);
        DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA w{};
        w.DeviceId = *name;
        ASSERT_EQ(
            set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W,
                     nullptr, 0, &w, sizeof w, &got),
            DS_OK);
        char narrow[256] = {};
        // Brought to the ANSI code page so that it can be compared with the name from the A
        // enumeration; the length -1 converts the terminating zero as well.
        WideCharToMultiByte(CP_ACP, 0, w.Description, -1, narrow, sizeof narrow, nullptr, nullptr);
        EXPECT_EQ(std::string(narrow), devices[0].description);
        DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1_DATA one{};
        one.DeviceId = *name;
        ASSERT_EQ(
            set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_1,
                     nullptr, 0, &one, sizeof one, &got),
            DS_OK);
        EXPECT_EQ(std::string(one.DescriptionA), devices[0].description);
    }
    DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W_DATA w{};
    w.DeviceId = IID_IUnknown;  // no device's
    ULONG got = 0;
    EXPECT_EQ(set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W,
                       nullptr, 0, &w, sizeof w, &got),
              DSERR_INVALIDPARAM);
    // A valid id again, so that the refusals that follow come from the short length and from Set
    // itself, not from an unknown device.
    w.DeviceId = DSDEVID_DefaultPlayback;
    // Ours refuses a record too short for the answer; Wine's writes past it (not checked there).
    if (ours()) {
        EXPECT_EQ(set->Get(DSPROPSETID_DirectSoundDevice,
                           DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W, nullptr, 0, &w, 4, &got),
                  DSERR_INVALIDPARAM);
    }
    EXPECT_EQ(set->Set(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_W,
                       nullptr, 0, &w, sizeof w),
              kPropUnsupported);

    // Enumeration lists first the playback device DirectSoundEnumerate lists first.
    Seen seen;
    DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W_DATA e{};
    // Callback and context travel inside the record; the devices arrive through collect_render
    // during Get, so `seen` must outlive just this call.
    e.Callback = collect_render;
    e.Context = &seen;
    EXPECT_EQ(set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_W,
                       nullptr, 0, &e, sizeof e, &got),
              DS_OK);
    ASSERT_FALSE(seen.render.empty());
    EXPECT_TRUE(IsEqualGUID(seen.render[0], devices[0].id));
    // Ours lists the playback devices DirectSoundEnumerate lists, and no capture device.
    if (ours()) {
        EXPECT_EQ(seen.render.size(), devices.size());
    }
    // The factory is long gone and nothing else holds the set, so this is its last reference.
    EXPECT_EQ(set->Release(), 0u);
}

}  // namespace
}  // namespace windows_answers_test
