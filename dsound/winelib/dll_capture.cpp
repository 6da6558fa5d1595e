// The Linux side of dsound.dll's capture: the capture devices (OpenAL Soft's, or a generated
// signal for tests), DirectSoundCaptureCreate, DirectSoundFullDuplexCreate and the capture class
// factories.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dsound/capture_class_factory.h"
#include "dsound/full_duplex.h"
#include "dsound/openal/openal_capture.h"
#include "dsound/winelib/dll_bridge.h"
#include "dsound/winelib/dll_shared.h"
#include "dsound/winelib/gated_capture.h"

namespace {

// A capture device's GUID: this one with the last eight bytes from the device's name, so the
// same device keeps its GUID from run to run.
constexpr GUID kCaptureBase = {
    0x7c3e52a1, 0x0b6d, 0x4e29, {0x9a, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
constexpr char kSignalName[] = "zau3d test signal";

// One entry of the list that capture_devices builds. `name` is what the OpenAL capture driver is
// opened with, `shown` is the text copied out to clients, and `id` is derived from the shown text
// in both cases.
struct CaptureChoice {
    std::string name;  // OpenAL Soft's; empty for the signal
    std::string shown;
    GUID id;
};

// Hashes the name to 64 bits and stores the hash lowest byte first over all eight bytes of Data4,
// so the base's 0x9a and 0x41 do not survive. A name without characters leaves the starting value,
// giving 25 23 22 84 e4 9c f2 cb. Equal names give equal GUIDs, and find_device then returns the
// first of them.
GUID guid_of(const std::string& name) {
    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    // The bytes are taken as unsigned: a sign-extended byte above 0x7f would flip the upper bits
    // of the hash too and change the GUID of a name with non-ASCII UTF-8.
    for (unsigned char c : name)
        hash = (hash ^ c) * 0x100000001b3ull;
    GUID id = kCaptureBase;
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = static_cast<uint8_t>(hash >> (8 * i));
    return id;
}

// The match is exact and case-sensitive; null or other text selects OpenAL Soft's devices.
bool signal_source(const char* source) {
    return source != nullptr && std::strcmp(source, "signal") == 0;
}

// Enumerates afresh on each call and may return an empty list. Element 0 has to be the default
// device, because find_device and index 0 of zau_dll_capture_device rely on it.
std::vector<CaptureChoice> capture_devices(const char* source) {
    std::vector<CaptureChoice> devices;
    if (signal_source(source)) {
        devices.push_back({"", kSignalName, guid_of(kSignalName)});
        return devices;
    }
    // This has to precede the enumeration: OpenAL Soft reads its configuration at the first OpenAL
    // call in the process, so the player's settings would otherwise come too late.
    dsound::dll_prepare_openal();
    for (const std::string& name : dsound::openal_capture_devices())
        devices.push_back({name, name, guid_of(name)});
    return devices;
}

// The result points into `devices`, so callers keep the vector in a local for as long as they use
// the choice.
const CaptureChoice* find_device(const std::vector<CaptureChoice>& devices, const GUID* device) {
    if (devices.empty()) return nullptr;
    if (device == nullptr || *device == GUID_NULL || *device == DSDEVID_DefaultCapture ||
        *device == DSDEVID_DefaultVoiceCapture) {
        return &devices.front();
    }
    for (const CaptureChoice& d : devices) {
        if (d.id == *device) return &d;
    }
    return nullptr;
}

// The maker keeps a bool and not `source`, which points into a stack buffer of the Windows side,
// while a class factory may run the maker long after that call returned.
dsound::CaptureMaker capture_maker(const char* source) {
    const bool signal = signal_source(source);
    return [signal](const GUID* device, dsound::CaptureConfig& config) {
        // The devices are listed when the maker runs, so `device` is resolved against those
        // present at that moment, not when the factory was made.
        const auto devices = capture_devices(signal ? "signal" : nullptr);
        const CaptureChoice* chosen = find_device(devices, device);
        if (chosen == nullptr) return DSERR_NODRIVER;
        config.driver =
            dsound::gate_capture_driver(signal ? dsound::make_test_capture_driver(8000, 96000, true)
                                               : dsound::make_openal_capture_driver(chosen->name));
        config.virtual_time = false;
        // Capture notifications join the same event queue as playback, so the one notifier thread
        // signals both.
        config.events = dsound::dll_event_signal();
        return DS_OK;
    };
}

// Copies the text for the same lifetime reason as capture_maker; `given` lets a null `faults` be
// passed on as null.
dsound::RenderMaker render_maker(const char* faults) {
    return [text = std::string(faults ? faults : ""), given = faults != nullptr](
               const GUID* device, IDirectSound8** out) -> HRESULT {
        void* made = nullptr;
        // The 1 asks for the version 8 object, which makes the cast to IDirectSound8 below valid.
        // On failure `made` is null, and so is `*out`.
        const HRESULT r = zau_dll_create_device(device, 1, given ? text.c_str() : nullptr, &made);
        *out = static_cast<IDirectSound8*>(made);
        return r;
    };
}

}  // namespace

extern "C" int32_t zau_dll_capture_device(const char* source, int32_t index, void* id, char* name,
                                          int32_t size) {
    try {
        const auto devices = capture_devices(source);
        // The refusal past the last index is what ends the enumeration loops on the Windows side.
        if (index < 0 || static_cast<size_t>(index) >= devices.size()) return DSERR_NODRIVER;
        const CaptureChoice& d = devices[static_cast<size_t>(index)];
        std::memcpy(id, &d.id, sizeof d.id);
        if (size > 0) {
            // `size` is known to be positive here, so the subtraction cannot wrap. With a size of
            // 256, a name of 300 bytes is cut to 255 and the terminator goes to index 255.
            const size_t n = std::min(d.shown.size(), static_cast<size_t>(size) - 1);
            std::memcpy(name, d.shown.data(), n);
            name[n] = '\0';
        }
        return DS_OK;
    } catch (const std::bad_alloc&) {
        // The caller is C and cannot catch, so a failed allocation is turned into an HRESULT
        // before it reaches the boundary.
        return DSERR_OUTOFMEMORY;
    }
}

extern "C" int32_t zau_dll_capture_device_id(const char* source, const void* device, void* id) {
    try {
        const auto devices = capture_devices(source);
        const CaptureChoice* chosen = find_device(devices, static_cast<const GUID*>(device));
        if (chosen == nullptr) return DSERR_NODRIVER;
        if (id != nullptr) std::memcpy(id, &chosen->id, sizeof chosen->id);
        return DS_OK;
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
}

extern "C" int32_t zau_dll_create_capture(const char* source, const void* device, int32_t version8,
                                          void** object) {
    *object = nullptr;
    try {
        IDirectSoundCapture* made = nullptr;
        const HRESULT r = dsound::create_capture(static_cast<const GUID*>(device),
                                                 capture_maker(source), version8 != 0, &made);
        *object = made;
        return r;
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
}

extern "C" int32_t zau_dll_create_full_duplex(const char* source, const char* faults,
                                              const void* capture_device, const void* render_device,
                                              const void* capture_desc, const void* render_desc,
                                              void* window, uint32_t level, void** duplex,
                                              void** capture_buffer, void** render_buffer,
                                              void* outer) {
    // The three results are not cleared here; DirectSoundFullDuplexCreate sets them to null first,
    // so they are still null if an allocation fails early.
    try {
        return dsound::create_full_duplex(
            static_cast<const GUID*>(capture_device), static_cast<const GUID*>(render_device),
            static_cast<const DSCBUFFERDESC*>(capture_desc),
            static_cast<const DSBUFFERDESC*>(render_desc), window, level,
            reinterpret_cast<IDirectSoundFullDuplex**>(duplex),
            reinterpret_cast<IDirectSoundCaptureBuffer8**>(capture_buffer),
            reinterpret_cast<IDirectSoundBuffer8**>(render_buffer), static_cast<IUnknown*>(outer),
            render_maker(faults), capture_maker(source));
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
}

// DllGetClassObject uses this to choose between the capture factories and zau_dll_class_object.
// `clsid` is dereferenced and must not be null.
extern "C" int32_t zau_dll_is_capture_class(const void* clsid) {
    return dsound::is_capture_class(*static_cast<const GUID*>(clsid));
}

extern "C" int32_t zau_dll_capture_class_object(const void* clsid, const void* iid,
                                                const char* source, const char* faults,
                                                void** object) {
    *object = nullptr;
    try {
        // The lock count is the one the playback factories use, so zau_dll_server_locked answers
        // for both kinds.
        return dsound::get_capture_class_object(
            *static_cast<const GUID*>(clsid), *static_cast<const GUID*>(iid), object,
            capture_maker(source), render_maker(faults), &dsound::dll_server_locks());
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
}
