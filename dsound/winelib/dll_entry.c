// The Windows side of dsound.dll: the exported functions, device enumeration, and the one thread
// that may signal the clients' notification events. Everything else is the software DirectSound,
// reached through dll_bridge.h.
#include <stdarg.h>
#include <string.h>

#include <windef.h>
#include <winbase.h>
#include <objbase.h>
#include <mmsystem.h>
#include <dsound.h>

#include "dsound/winelib/dll_bridge.h"
#include "dsound/winelib/private_property_set.h"

static const char kPrimaryName[] = "Primary Sound Driver";
static const char kDeviceSuffix[] = " (zau3d DirectSound3D)";
static const char kDriverName[] = "dsound.dll";
static const char kFaultsVariable[] = "ZAU_DSOUND_FAULTS";

// Spelled out by character because WCHAR is 16 bits, while an L"" literal has the compiler's
// wchar_t, 32 bits on Linux by default.
static const WCHAR kSettingsKey[] = {'S', 'o', 'f', 't', 'w', 'a', 'r', 'e', '\\', 'z', 'a', 'u',
                                     '3', 'd', '\\', 'd', 's', 'o', 'u', 'n', 'd', 0};

// Goes from 0 to 1 at the first start_notifier and never back; DllCanUnloadNow reads it as well.
static LONG notifier_started;

// Asks for one byte less than the buffer holds, because a registry string may be stored without
// its terminator. With a size of 64, "on" stored with its terminator comes back as 3 bytes and
// text[3] is set to 0. Data longer than 63 bytes makes the query fail, so the value reads as empty
// and is not cut.
static void read_value(HKEY key, const char* name, char* text, int32_t size) {
    DWORD type = 0, bytes = (DWORD)size - 1;
    text[0] = 0;
    if (RegQueryValueExA(key, name, NULL, &type, (BYTE*)text, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ) {
        // A failed query, or a value of another type, may have left bytes in the buffer.
        text[0] = 0;
        return;
    }
    text[bytes < (DWORD)size ? bytes : (DWORD)size - 1] = 0;
}

// HKCU\Software\zau3d\dsound: what the player chose for the prefix (scripts/wine-dsound-install
// --hrtf, --speakers).
static void read_settings(char* hrtf, char* speakers, int32_t size) {
    HKEY key;
    // Both are emptied before the key is opened, so a missing key reads the same as two unset
    // values.
    hrtf[0] = speakers[0] = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    read_value(key, "HRTF", hrtf, size);
    read_value(key, "Speakers", speakers, size);
    RegCloseKey(key);
}

static DWORD WINAPI notifier(void* unused) {
    (void)unused;
    // Sleeps inside zau_dll_next_event while the queue is empty and signals handles in the order
    // they were queued. The loop has no exit, so the return below is there only for the thread
    // signature.
    for (;;) SetEvent((HANDLE)zau_dll_next_event());
    return 0;
}

// Started before the first object is made. It runs this dll's code for the rest of the process,
// so the dll is pinned: FreeLibrary can never unmap code a thread still runs.
static void start_notifier(void) {
    HMODULE self;
    HANDLE thread;
    // The exchange returns the old value, so exactly one caller sees 0 and goes on. Another caller
    // arriving at the same time returns at once, perhaps before the thread exists; that loses
    // nothing, since events wait in the queue until the thread takes them.
    if (InterlockedCompareExchange(&notifier_started, 1, 0) != 0) return;
    // With the FROM_ADDRESS flag the second argument is an address inside the module, not a name,
    // hence the cast of a function to a string pointer. The pin comes before the thread is
    // created, so the thread never runs in a dll that could be unmapped.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       (LPCWSTR)(void*)notifier, &self);
    thread = CreateThread(NULL, 0, notifier, NULL, 0, NULL);
    // Closing the handle does not end the thread; nothing here waits on it.
    if (thread) CloseHandle(thread);
}

// The text of ZAU_DSOUND_FAULTS in `text`, or null when unset; false when it is too long.
static BOOL read_faults(char* text, DWORD size, const char** faults) {
    // The call returns the length without the terminator when the text fits, and the size needed
    // including it when it does not. For a buffer of 1024, 1023 characters return 1023 and pass,
    // while 1024 characters return 1025 and fail. An unset variable returns 0, which gives null
    // and TRUE.
    const DWORD length = GetEnvironmentVariableA(kFaultsVariable, text, size);
    *faults = length > 0 && length < size ? text : NULL;
    return length < size;
}

// Shared by both DirectSoundCreate entry points. `*object` is cleared before the aggregation
// check, so a refused aggregate still leaves null there, unlike in create_capture.
static HRESULT create(const GUID* device, void** object, IUnknown* outer, int32_t version8) {
    char text[1024];
    const char* faults;
    if (object == NULL) return DSERR_INVALIDPARAM;
    *object = NULL;
    if (outer != NULL) return DSERR_NOAGGREGATION;
    // The device is resolved before the notifier starts, so a request for an unknown device does
    // not pin the dll.
    if (zau_dll_playback_device(device, NULL) != DS_OK) return DSERR_NODRIVER;
    if (!read_faults(text, sizeof(text), &faults)) return DSERR_INVALIDPARAM;
    start_notifier();
    // `faults` may point into `text` on this stack frame; it is parsed during the call and not
    // kept.
    return zau_dll_create_device(device, version8, faults, object);
}

HRESULT WINAPI DirectSoundCreate(const GUID* device, IDirectSound** ds, IUnknown* outer) {
    return create(device, (void**)ds, outer, 0);
}

HRESULT WINAPI DirectSoundCreate8(const GUID* device, IDirectSound8** ds, IUnknown* outer) {
    return create(device, (void**)ds, outer, 1);
}

// Windows lists the primary sound driver (no GUID) first, then every device.
enum { kMostDevices = 32 };

// Exactly one of `narrow` and `wide` is set by the two exported functions. Each description is
// built as UTF-16 and converted to the ANSI code page only for a narrow callback.
static HRESULT enumerate(LPDSENUMCALLBACKA narrow, LPDSENUMCALLBACKW wide, void* context) {
    ZauDllPlaybackDevice* devices;
    int32_t count, i;
    if (narrow == NULL && wide == NULL) return DSERR_INVALIDPARAM;
    devices = HeapAlloc(GetProcessHeap(), 0, sizeof(*devices) * kMostDevices);
    if (devices == NULL) return DSERR_OUTOFMEMORY;
    count = zau_dll_playback_devices(devices, kMostDevices);
    // The bridge returns how many devices there are, not how many it wrote. With 40 devices it
    // fills 32 entries and returns 40, and the loop would run past the array without this limit.
    if (count > kMostDevices) count = kMostDevices;
    // Index -1 stands for the primary driver entry. Without devices the loop starts at 0 and ends
    // at once, so the callback is not called and the result is still DS_OK.
    for (i = count > 0 ? -1 : 0; i < count; ++i) {
        WCHAR description[512], driver[64];
        char narrow_description[512], narrow_driver[64];
        GUID id;
        BOOL more;
        if (i < 0) {
            MultiByteToWideChar(CP_ACP, 0, kPrimaryName, -1, description, 512);
            driver[0] = 0;
        } else {
            playback_description(&devices[i], kDeviceSuffix, description, 512);
            MultiByteToWideChar(CP_ACP, 0, kDriverName, -1, driver, 64);
            memcpy(&id, devices[i].guid, sizeof(id));
        }
        if (wide != NULL) {
            // `id` is not filled in for the primary entry, so NULL is passed in its place.
            more = wide(i < 0 ? NULL : &id, description, driver, context);
        } else {
            WideCharToMultiByte(CP_ACP, 0, description, -1, narrow_description, 512, NULL, NULL);
            WideCharToMultiByte(CP_ACP, 0, driver, -1, narrow_driver, 64, NULL, NULL);
            more = narrow(i < 0 ? NULL : &id, narrow_description, narrow_driver, context);
        }
        // Leaves the loop instead of returning, so the device array is still freed when the client
        // stops early.
        if (!more) break;
    }
    HeapFree(GetProcessHeap(), 0, devices);
    return DS_OK;
}

HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    return callback == NULL ? DSERR_INVALIDPARAM : enumerate(callback, NULL, context);
}

HRESULT WINAPI DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, void* context) {
    return callback == NULL ? DSERR_INVALIDPARAM : enumerate(NULL, callback, context);
}

static const char kPrimaryCaptureName[] = "Primary Sound Capture Driver";
static const char kCaptureVariable[] = "ZAU_DSOUND_CAPTURE";

// The text of ZAU_DSOUND_CAPTURE in `text`, or null when unset or too long.
static const char* read_capture(char* text, DWORD size) {
    // Text of 64 characters or more does not fit the callers' buffers and counts as unset, whereas
    // read_faults makes its callers refuse the call.
    const DWORD length = GetEnvironmentVariableA(kCaptureVariable, text, size);
    return length > 0 && length < size ? text : NULL;
}

static HRESULT create_capture(const GUID* device, void** capture, IUnknown* outer,
                              int32_t version8) {
    char source[64];
    if (capture == NULL) return DSERR_INVALIDPARAM;
    // An aggregate is refused before anything is written, as Windows does.
    if (outer != NULL) return DSERR_NOAGGREGATION;
    *capture = NULL;
    // Capture objects signal through the same event queue, so the thread that drains it must be
    // started before one is made.
    start_notifier();
    return zau_dll_create_capture(read_capture(source, sizeof(source)), device, version8,
                                  capture);
}

HRESULT WINAPI DirectSoundCaptureCreate(const GUID* device, IDirectSoundCapture** capture,
                                        IUnknown* outer) {
    return create_capture(device, (void**)capture, outer, 0);
}

HRESULT WINAPI DirectSoundCaptureCreate8(const GUID* device, IDirectSoundCapture8** capture,
                                         IUnknown* outer) {
    return create_capture(device, (void**)capture, outer, 1);
}

// The primary capture driver, then each device, the default first; nothing without a device.
HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    char source[64], name[256];
    const char* chosen;
    GUID id;
    int32_t i;
    if (callback == NULL) return DSERR_INVALIDPARAM;
    chosen = read_capture(source, sizeof(source));
    // Looks for a first device before reporting the primary driver; `id` and `name` from this call
    // are not used.
    if (zau_dll_capture_device(chosen, 0, &id, name, sizeof(name)) != DS_OK) return DS_OK;
    if (!callback(NULL, kPrimaryCaptureName, "", context)) return DS_OK;
    // Starts again at 0, so the default device is reported twice: as the primary driver above and
    // under its own GUID here. The bridge lists the devices anew for each index, and the loop ends
    // at the first index it refuses.
    for (i = 0; zau_dll_capture_device(chosen, i, &id, name, sizeof(name)) == DS_OK; ++i) {
        if (!callback(&id, name, kDriverName, context)) break;
    }
    return DS_OK;
}

HRESULT WINAPI DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, void* context) {
    char source[64], name[256];
    WCHAR primary[64], wide[256], driver[64];
    const char* chosen;
    GUID id;
    int32_t i;
    if (callback == NULL) return DSERR_INVALIDPARAM;
    chosen = read_capture(source, sizeof(source));
    if (zau_dll_capture_device(chosen, 0, &id, name, sizeof(name)) != DS_OK) return DS_OK;
    MultiByteToWideChar(CP_ACP, 0, kPrimaryCaptureName, -1, primary, 64);
    MultiByteToWideChar(CP_ACP, 0, kDriverName, -1, driver, 64);
    // The pointer to the terminator of `driver` serves as the empty module name, which saves a
    // second wide buffer.
    if (!callback(NULL, primary, driver + lstrlenW(driver), context)) return DS_OK;
    for (i = 0; zau_dll_capture_device(chosen, i, &id, name, sizeof(name)) == DS_OK; ++i) {
        // Device names come over the bridge as UTF-8, unlike the constants above. `name` holds at
        // most 255 bytes and a terminator, and UTF-8 never turns into more UTF-16 units than it
        // has bytes, so 256 units are enough.
        MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 256);
        if (!callback(&id, wide, driver, context)) break;
    }
    return DS_OK;
}

HRESULT WINAPI DirectSoundFullDuplexCreate(const GUID* capture_device, const GUID* render_device,
                                           const DSCBUFFERDESC* capture_desc,
                                           const DSBUFFERDESC* render_desc, HWND window,
                                           DWORD level, IDirectSoundFullDuplex** duplex,
                                           IDirectSoundCaptureBuffer8** capture_buffer,
                                           IDirectSoundBuffer8** render_buffer,
                                           IUnknown* outer) {
    char text[1024], source[64];
    const char* faults;
    // All three pointers are checked before any is written, so a refused call leaves the client's
    // variables untouched. `outer` is not examined here but passed on.
    if (duplex == NULL || capture_buffer == NULL || render_buffer == NULL) {
        return DSERR_INVALIDPARAM;
    }
    *duplex = NULL;
    *capture_buffer = NULL;
    *render_buffer = NULL;
    if (!read_faults(text, sizeof(text), &faults)) return DSERR_INVALIDPARAM;
    start_notifier();
    return zau_dll_create_full_duplex(read_capture(source, sizeof(source)), faults,
                                      capture_device, render_device, capture_desc, render_desc,
                                      window, level, (void**)duplex, (void**)capture_buffer,
                                      (void**)render_buffer, outer);
}

HRESULT WINAPI GetDeviceID(const GUID* source, GUID* destination) {
    static const GUID none = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    char capture[64];
    if (source == NULL || destination == NULL) return DSERR_INVALIDPARAM;
    // The bridge would take a zero GUID as the default device, so it has to be refused before the
    // lookups.
    if (IsEqualGUID(source, &none)) return DSERR_NODRIVER;
    // Playback is asked first, and a GUID it does not know goes on to capture, which is how the
    // default capture GUIDs get resolved. A failed playback lookup writes nothing to
    // `destination`.
    if (zau_dll_playback_device(source, destination) == DS_OK) return DS_OK;
    return zau_dll_capture_device_id(read_capture(capture, sizeof(capture)), source, destination);
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    char text[1024], source[64];
    const char* faults;
    if (object == NULL) return DSERR_INVALIDPARAM;
    *object = NULL;
    // The private class is answered before the faults are read and the notifier is started, so
    // asking for it neither fails on an overlong ZAU_DSOUND_FAULTS nor pins the dll.
    if (is_private_class(clsid)) return private_class_object(iid, kDeviceSuffix, kDriverName, object);
    if (!read_faults(text, sizeof(text), &faults)) return DSERR_INVALIDPARAM;
    start_notifier();
    // Both kinds of factory get the faults text, since a full duplex object also opens a playback
    // device.
    if (zau_dll_is_capture_class(clsid)) {
        return zau_dll_capture_class_object(clsid, iid, read_capture(source, sizeof(source)),
                                            faults, object);
    }
    return zau_dll_class_object(clsid, iid, faults, object);
}

// Once an object was made the notifier thread runs this dll's code, and the dll stays.
HRESULT WINAPI DllCanUnloadNow(void) {
    return notifier_started || zau_dll_server_locked() ? S_FALSE : S_OK;
}

// A game may end with devices and buffers still playing; their feeder threads stop here, before
// the libraries beneath them are torn down (OpenAL Soft asserted at exit otherwise).
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        // This dll has no work for thread attach and detach, so those calls into DllMain are
        // turned off.
        DisableThreadLibraryCalls(instance);
        // Only the pointer is stored while the loader runs DllMain; the registry is read later, on
        // the thread that lists or opens devices.
        zau_dll_set_settings_reader(read_settings);
    }
    // Once start_notifier has pinned the dll, FreeLibrary cannot bring control here, and the
    // detach comes only as the process ends.
    if (reason == DLL_PROCESS_DETACH) zau_dll_process_detach();
    return TRUE;
}
