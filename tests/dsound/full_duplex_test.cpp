// Full duplex and the capture class factories: a render and a capture device made together with a
// buffer each, nothing left behind by a refusal, and the COM objects made uninitialized.
#include <gtest/gtest.h>

#include "dsound/capture_class_factory.h"
#include "dsound/device.h"
#include "dsound/full_duplex.h"
#include "tests/dsound/wave_format.h"

namespace dsound_test {
namespace {

// Both descriptions point at the formats inside the same object, so a test can change a format
// after construction. A copy would still point at the formats of the original, so pass it by
// reference.
struct Descriptions {
    WAVEFORMATEX capture_format = pcm(22050, 1, 16);
    WAVEFORMATEX render_format = pcm(22050, 1, 16);
    DSCBUFFERDESC capture{};
    DSBUFFERDESC render{};
    Descriptions() {
        capture.dwSize = sizeof capture;
        // 4410 bytes are 2205 frames of 16-bit mono, a tenth of a second at 22050 Hz, and whole
        // blocks, so no rounding changes the size.
        capture.dwBufferBytes = 4410;
        capture.lpwfxFormat = &capture_format;
        render.dwSize = sizeof render;
        render.dwFlags = DSBCAPS_CTRLVOLUME;
        render.dwBufferBytes = 4410;
        render.lpwfxFormat = &render_format;
    }
};

// How often each device was asked for, so a refusal can be seen to open nothing.
struct Counts {
    int render_asked = 0;
    int capture_asked = 0;
};

// Calls create_full_duplex with makers that count their calls and can refuse a device. The results
// land in the members below, so TearDown can release what a test leaves, even after a failed
// assertion. The makers capture this and must not be used after the fixture is gone.
class FullDuplex : public ::testing::Test {
protected:
    dsound::RenderMaker render() {
        return [this](const GUID* device, IDirectSound8** out) -> HRESULT {
            // Counted before the device is checked, so a refused request counts as well.
            ++counts.render_asked;
            // Naming the capture default as the render device gives a test a render side with no
            // driver. The capture maker does the reverse.
            if (device != nullptr && *device == DSDEVID_DefaultCapture) return DSERR_NODRIVER;
            dsound::DeviceConfig config;
            // Needed for the query below: a device not made as version 8 does not answer
            // IID_IDirectSound8.
            config.version8 = true;
            IDirectSound* ds = dsound::hand_to_client(dsound::Device::create(std::move(config)));
            const HRESULT r = ds->QueryInterface(IID_IDirectSound8, reinterpret_cast<void**>(out));
            // Drops the first reference. After a successful query the caller holds the one that
            // remains; after a failed one the device goes away here.
            ds->Release();
            return r;
        };
    }
    dsound::CaptureMaker capture() {
        return [this](const GUID* device, dsound::CaptureConfig& config) -> HRESULT {
            ++counts.capture_asked;
            if (device != nullptr && *device == DSDEVID_DefaultPlayback) return DSERR_NODRIVER;
            // Unlike the render maker, this one makes no device. It supplies the driver in the
            // config and leaves making the device to the code that called it.
            config.driver = dsound::make_test_capture_driver();
            return DS_OK;
        };
    }

    HRESULT make(const GUID* capture_device, const GUID* render_device, const Descriptions& d,
                 IUnknown* outer = nullptr) {
        // The capture side comes before the render side in each pair of arguments. Both devices
        // are GUID pointers, so the compiler would not notice a swap.
        return dsound::create_full_duplex(capture_device, render_device, &d.capture, &d.render,
                                          nullptr, DSSCL_PRIORITY, &duplex, &captured, &played,
                                          outer, render(), capture());
    }

    void TearDown() override {
        // Null after a refusal, or when a test has already released the object and cleared the
        // member.
        if (played) played->Release();
        if (captured) captured->Release();
        if (duplex) duplex->Release();
    }

    Counts counts;
    IDirectSoundFullDuplex* duplex = nullptr;
    IDirectSoundCaptureBuffer8* captured = nullptr;
    IDirectSoundBuffer8* played = nullptr;
};

TEST_F(FullDuplex, MakesBothDevicesAndTheirBuffers) {
    Descriptions d;
    ASSERT_EQ(make(nullptr, nullptr, d), DS_OK);
    ASSERT_NE(duplex, nullptr);
    ASSERT_NE(captured, nullptr);
    ASSERT_NE(played, nullptr);

    DSBCAPS render_caps{};
    render_caps.dwSize = sizeof render_caps;
    ASSERT_EQ(played->GetCaps(&render_caps), DS_OK);
    EXPECT_EQ(render_caps.dwBufferBytes, 4410u);
    EXPECT_NE(render_caps.dwFlags & DSBCAPS_CTRLVOLUME, 0u);
    EXPECT_EQ(played->SetVolume(-600), DS_OK);
    DSCBCAPS capture_caps{};
    capture_caps.dwSize = sizeof capture_caps;
    ASSERT_EQ(captured->GetCaps(&capture_caps), DS_OK);
    EXPECT_EQ(capture_caps.dwBufferBytes, 4410u);
    // Leaves capture running, so the Stop at the end acts on a buffer that is still recording.
    EXPECT_EQ(captured->Start(DSCBSTART_LOOPING), DS_OK);

    void* out = nullptr;
    // The finished object answers for both of its devices. One fresh from the class factory
    // refuses this same query until Initialize.
    ASSERT_EQ(duplex->QueryInterface(IID_IDirectSound8, &out), DS_OK);
    auto* ds8 = static_cast<IDirectSound8*>(out);
    DWORD certified = 0;
    EXPECT_EQ(ds8->VerifyCertification(&certified), DS_OK);
    ds8->Release();
    ASSERT_EQ(duplex->QueryInterface(IID_IDirectSoundCapture8, &out), DS_OK);
    auto* capture8 = static_cast<IDirectSoundCapture8*>(out);
    // The capture device inside is already set up, unlike one made by the class factory, which
    // still needs Initialize.
    EXPECT_EQ(capture8->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    capture8->Release();

    // Separate pointers, so a second Initialize cannot overwrite the buffers that TearDown has to
    // release.
    IDirectSoundCaptureBuffer8* again_captured = nullptr;
    IDirectSoundBuffer8* again_played = nullptr;
    EXPECT_EQ(duplex->Initialize(nullptr, nullptr, &d.capture, &d.render, nullptr, DSSCL_PRIORITY,
                                 &again_captured, &again_played),
              DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(again_captured, nullptr);
    EXPECT_EQ(again_played, nullptr);

    // The capture buffer outlives the object and its devices.
    duplex->Release();
    // Cleared so that TearDown does not release it a second time.
    duplex = nullptr;
    EXPECT_EQ(captured->Stop(), DS_OK);
}

TEST_F(FullDuplex, ARefusalLeavesNothingMade) {
    struct Case {
        const char* what;
        // Applied to fresh descriptions for each row, so one row's damage does not carry over to
        // the next. The lambdas capture nothing, which lets them convert to a plain function
        // pointer.
        void (*change)(Descriptions&);
        const GUID* capture_device;
        const GUID* render_device;
        HRESULT result;
    };
    const Case cases[] = {
        {"capture format",
         [](Descriptions& d) {
             // The other fields are changed to agree with 8-bit mono: 1 byte a frame, 22050 bytes
             // a second. The tag is then the sole reason for refusal, hence DSERR_BADFORMAT and
             // not DSERR_INVALIDPARAM.
             d.capture_format.wFormatTag = WAVE_FORMAT_ALAW;
             d.capture_format.wBitsPerSample = 8;
             d.capture_format.nBlockAlign = 1;
             d.capture_format.nAvgBytesPerSec = 22050;
         },
         nullptr, nullptr, DSERR_BADFORMAT},
        {"no capture bytes", [](Descriptions& d) { d.capture.dwBufferBytes = 0; }, nullptr, nullptr,
         DSERR_INVALIDPARAM},
        {"render buffer the primary",
         [](Descriptions& d) {
             // A primary buffer is described with no size and no format, so the description itself
             // is valid. It fails because the primary does not answer IDirectSoundBuffer8, the
             // type handed back here.
             d.render.dwFlags = DSBCAPS_PRIMARYBUFFER;
             d.render.dwBufferBytes = 0;
             d.render.lpwfxFormat = nullptr;
         },
         nullptr, nullptr, E_NOINTERFACE},
        {"no render format", [](Descriptions& d) { d.render.lpwfxFormat = nullptr; }, nullptr,
         nullptr, DSERR_INVALIDPARAM},
        {"no render device", [](Descriptions&) {}, nullptr, &DSDEVID_DefaultCapture,
         DSERR_NODRIVER},
        {"no capture device", [](Descriptions&) {}, &DSDEVID_DefaultPlayback, nullptr,
         DSERR_NODRIVER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Descriptions d;
        c.change(d);
        EXPECT_EQ(make(c.capture_device, c.render_device, d), c.result);
        EXPECT_EQ(duplex, nullptr);
        EXPECT_EQ(captured, nullptr);
        EXPECT_EQ(played, nullptr);
    }
    Descriptions d;
    // Serves as a non-null pointer and nothing more. There is no COM object behind it, so
    // aggregation has to be refused before outer is called.
    auto* outer = reinterpret_cast<IUnknown*>(&d);
    // The rows above have already raised the count, so the check compares before and after instead
    // of expecting zero.
    const int asked = counts.render_asked;
    EXPECT_EQ(make(nullptr, nullptr, d, outer), DSERR_NOAGGREGATION);
    EXPECT_EQ(counts.render_asked, asked) << "nothing opened for an aggregate";
    EXPECT_EQ(duplex, nullptr);
    // Calls the function directly because make() always passes the address of duplex.
    EXPECT_EQ(
        dsound::create_full_duplex(nullptr, nullptr, &d.capture, &d.render, nullptr, DSSCL_PRIORITY,
                                   nullptr, &captured, &played, nullptr, render(), capture()),
        DSERR_INVALIDPARAM);
}

TEST_F(FullDuplex, ClassFactoriesMakeUninitializedObjects) {
    // Shared by the factories of each row. A row that left a lock behind would make the next one
    // read 2 instead of 1.
    std::atomic<long> locks{0};
    struct Case {
        const char* what;
        const GUID& clsid;
        const GUID& iid;
        HRESULT result;
    };
    const Case cases[] = {
        {"capture", CLSID_DirectSoundCapture, IID_IDirectSoundCapture, S_OK},
        {"capture8", CLSID_DirectSoundCapture8, IID_IDirectSoundCapture8, S_OK},
        {"capture as unknown", CLSID_DirectSoundCapture, IID_IUnknown, S_OK},
        {"capture as render", CLSID_DirectSoundCapture, IID_IDirectSound, E_NOINTERFACE},
        {"duplex", CLSID_DirectSoundFullDuplex, IID_IDirectSoundFullDuplex, S_OK},
        {"duplex as render before Initialize", CLSID_DirectSoundFullDuplex, IID_IDirectSound8,
         E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* out = nullptr;
        ASSERT_EQ(dsound::get_capture_class_object(c.clsid, IID_IClassFactory, &out, capture(),
                                                   render(), &locks),
                  S_OK);
        auto* factory = static_cast<IClassFactory*>(out);
        // The counter's address is just a non-null outer pointer; it must be refused without being
        // called.
        EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(&locks), c.iid, &out),
                  CLASS_E_NOAGGREGATION);
        // Without an out pointer every class answers as the render classes do on Windows.
        EXPECT_EQ(factory->CreateInstance(nullptr, c.iid, nullptr), DSERR_INVALIDPARAM);
        EXPECT_EQ(factory->CreateInstance(nullptr, c.iid, &out), c.result);
        // out still held the factory pointer before the CreateInstance calls, so null on a refused
        // row shows that it was cleared, not left alone.
        EXPECT_EQ(out != nullptr, c.result == S_OK);
        if (out != nullptr) {
            // A count of 0 shows that the new object carried exactly one reference, the client's.
            EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u);
        }
        EXPECT_EQ(factory->LockServer(1), S_OK);
        EXPECT_EQ(locks.load(), 1);
        EXPECT_EQ(factory->LockServer(0), S_OK);
        // Reaching 0 shows that neither the refused calls nor the object made above left a
        // reference on the factory.
        EXPECT_EQ(factory->Release(), 0u);
    }
    // A non-null value that is not dereferenced, so the null expected below must have been written
    // by the call.
    void* out = reinterpret_cast<void*>(uintptr_t{8});
    // Three refusals with different codes: a render class is not served here, a served class gives
    // its factory only through a factory interface, and a missing out pointer is a bad parameter.
    EXPECT_EQ(dsound::get_capture_class_object(CLSID_DirectSound, IID_IClassFactory, &out,
                                               capture(), render()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(dsound::get_capture_class_object(CLSID_DirectSoundCapture, IID_IDirectSound, &out,
                                               capture(), render()),
              E_NOINTERFACE);
    EXPECT_EQ(dsound::get_capture_class_object(CLSID_DirectSoundCapture, IID_IClassFactory, nullptr,
                                               capture(), render()),
              DSERR_INVALIDPARAM);
}

TEST_F(FullDuplex, OnlyTheVersion8CaptureClassTakesEffects) {
    WAVEFORMATEX format = pcm(22050, 1, 16);
    DSCBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Asks for effect control without listing any effects, so the flag alone decides the outcome.
    desc.dwFlags = DSCBCAPS_CTRLFX;
    desc.dwBufferBytes = 4410;
    desc.lpwfxFormat = &format;
    for (const GUID* clsid : {&CLSID_DirectSoundCapture, &CLSID_DirectSoundCapture8}) {
        // Compares addresses, which works because the list holds pointers to these same two GUID
        // objects.
        const bool eight = clsid == &CLSID_DirectSoundCapture8;
        SCOPED_TRACE(eight ? "capture8" : "capture");
        void* out = nullptr;
        ASSERT_EQ(
            dsound::get_capture_class_object(*clsid, IID_IClassFactory, &out, capture(), render()),
            S_OK);
        auto* factory = static_cast<IClassFactory*>(out);
        // Both classes are asked for the same older interface, so a difference in the result comes
        // from the class and not from the interface in use.
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDirectSoundCapture, &out), S_OK);
        // The object must keep working after its factory is gone.
        factory->Release();
        auto* object = static_cast<IDirectSoundCapture*>(out);
        // Factory objects start uninitialized, so this has to come before CreateCaptureBuffer. The
        // maker would refuse the playback default here.
        ASSERT_EQ(object->Initialize(&DSDEVID_DefaultCapture), DS_OK);
        IDirectSoundCaptureBuffer* buffer = nullptr;
        EXPECT_EQ(object->CreateCaptureBuffer(&desc, &buffer, nullptr),
                  eight ? DS_OK : DSERR_INVALIDPARAM);
        if (buffer != nullptr) buffer->Release();
        object->Release();
    }
}

}  // namespace
}  // namespace dsound_test
