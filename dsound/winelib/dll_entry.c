// The Windows side of dsound.dll: the exported functions, device enumeration, and the one thread
// that may signal the clients' notification events. Everything else is the software DirectSound,
// reached through dll_bridge.h.
#include <stdarg.h>

#include <windef.h>
#include <winbase.h>
#include <objbase.h>
#include <mmsystem.h>
#include <dsound.h>

#include "dsound/winelib/dll_bridge.h"

// The one playback device: the default output of the Linux sound system, through OpenAL Soft.
static const GUID kDeviceGuid = {
    0x05917f9e, 0x8144, 0x4996, {0xba, 0x94, 0x91, 0x4f, 0xd5, 0x26, 0x47, 0x2d}};
// Declared here rather than taken from Wine's GUID libraries: the Linux half defines its own
// interface ids with the same names.
static const GUID kNoDevice = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
static const GUID kDefaultPlayback = {
    0xdef00000, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};
static const GUID kDefaultVoicePlayback = {
    0xdef00002, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};
static const char kPrimaryName[] = "Primary Sound Driver";
static const char kDeviceName[] = "zau3d DirectSound3D (OpenAL Soft)";
static const char kDriverName[] = "dsound.dll";
static const char kSettingsVariable[] = "ZAU_DSOUND_FAULTS";

static LONG notifier_started;

static DWORD WINAPI notifier(void* unused) {
    (void)unused;
    for (;;) SetEvent((HANDLE)zau_dll_next_event());
    return 0;
}

// Started before the first object is made. It runs this dll's code for the rest of the process,
// so the dll is pinned: FreeLibrary can never unmap code a thread still runs.
static void start_notifier(void) {
    HMODULE self;
    HANDLE thread;
    if (InterlockedCompareExchange(&notifier_started, 1, 0) != 0) return;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       (LPCWSTR)(void*)notifier, &self);
    thread = CreateThread(NULL, 0, notifier, NULL, 0, NULL);
    if (thread) CloseHandle(thread);
}

static BOOL is_playback_device(const GUID* guid) {
    return guid == NULL || IsEqualGUID(guid, &kNoDevice) ||
           IsEqualGUID(guid, &kDefaultPlayback) ||
           IsEqualGUID(guid, &kDefaultVoicePlayback) || IsEqualGUID(guid, &kDeviceGuid);
}

static HRESULT create(const GUID* device, void** object, IUnknown* outer, int32_t version8) {
    char settings[1024];
    DWORD length;
    if (object == NULL) return DSERR_INVALIDPARAM;
    *object = NULL;
    if (outer != NULL) return DSERR_NOAGGREGATION;
    if (!is_playback_device(device)) return DSERR_NODRIVER;
    start_notifier();
    length = GetEnvironmentVariableA(kSettingsVariable, settings, sizeof(settings));
    if (length >= sizeof(settings)) return DSERR_INVALIDPARAM;
    return zau_dll_create_device(version8, length > 0 ? settings : NULL, object);
}

HRESULT WINAPI DirectSoundCreate(const GUID* device, IDirectSound** ds, IUnknown* outer) {
    return create(device, (void**)ds, outer, 0);
}

HRESULT WINAPI DirectSoundCreate8(const GUID* device, IDirectSound8** ds, IUnknown* outer) {
    return create(device, (void**)ds, outer, 1);
}

HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    if (callback == NULL) return DSERR_INVALIDPARAM;
    if (!callback(NULL, kPrimaryName, "", context)) return DS_OK;
    callback((GUID*)&kDeviceGuid, kDeviceName, kDriverName, context);
    return DS_OK;
}

HRESULT WINAPI DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, void* context) {
    WCHAR primary[64], device[64], driver[64];
    if (callback == NULL) return DSERR_INVALIDPARAM;
    MultiByteToWideChar(CP_ACP, 0, kPrimaryName, -1, primary, 64);
    MultiByteToWideChar(CP_ACP, 0, kDeviceName, -1, device, 64);
    MultiByteToWideChar(CP_ACP, 0, kDriverName, -1, driver, 64);
    if (!callback(NULL, primary, driver + lstrlenW(driver), context)) return DS_OK;
    callback((GUID*)&kDeviceGuid, device, driver, context);
    return DS_OK;
}

// No capture device: capture and full duplex answer that there is no driver.
HRESULT WINAPI DirectSoundCaptureCreate(const GUID* device, IDirectSoundCapture** capture,
                                        IUnknown* outer) {
    (void)device;
    (void)outer;
    if (capture == NULL) return DSERR_INVALIDPARAM;
    *capture = NULL;
    return DSERR_NODRIVER;
}

HRESULT WINAPI DirectSoundCaptureCreate8(const GUID* device, IDirectSoundCapture8** capture,
                                         IUnknown* outer) {
    return DirectSoundCaptureCreate(device, (IDirectSoundCapture**)capture, outer);
}

HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    (void)context;
    return callback == NULL ? DSERR_INVALIDPARAM : DS_OK;
}

HRESULT WINAPI DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, void* context) {
    (void)context;
    return callback == NULL ? DSERR_INVALIDPARAM : DS_OK;
}

HRESULT WINAPI DirectSoundFullDuplexCreate(const GUID* capture_device, const GUID* render_device,
                                           const DSCBUFFERDESC* capture_desc,
                                           const DSBUFFERDESC* render_desc, HWND window,
                                           DWORD level, IDirectSoundFullDuplex** duplex,
                                           IDirectSoundCaptureBuffer8** capture_buffer,
                                           IDirectSoundBuffer8** render_buffer,
                                           IUnknown* outer) {
    (void)capture_device;
    (void)render_device;
    (void)capture_desc;
    (void)render_desc;
    (void)window;
    (void)level;
    (void)outer;
    if (duplex == NULL || capture_buffer == NULL || render_buffer == NULL) {
        return DSERR_INVALIDPARAM;
    }
    *duplex = NULL;
    *capture_buffer = NULL;
    *render_buffer = NULL;
    return DSERR_NODRIVER;
}

HRESULT WINAPI GetDeviceID(const GUID* source, GUID* destination) {
    if (source == NULL || destination == NULL) return DSERR_INVALIDPARAM;
    if (!is_playback_device(source) || IsEqualGUID(source, &kNoDevice)) return DSERR_NODRIVER;
    *destination = kDeviceGuid;
    return DS_OK;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == NULL) return E_POINTER;
    *object = NULL;
    start_notifier();
    return zau_dll_class_object(clsid, iid, object);
}

HRESULT WINAPI DllCanUnloadNow(void) {
    if (notifier_started || zau_dll_in_use()) return S_FALSE;
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
