// Between the dll's Windows side (compiled by winegcc against Wine's headers) and the software
// DirectSound (compiled by the Linux compiler, which must not see Wine's headers): plain C types
// only. Interface pointers and GUIDs cross as void*; COM methods already use the Windows
// convention.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reads what the player set for the prefix: the registry values HRTF and Speakers, each cut to
// `size` bytes with its terminator, empty when unset. The Windows side gives it once, at
// DLL_PROCESS_ATTACH; it is called on the thread that opens a device.
typedef void (*ZauDllSettingsReader)(char* hrtf, char* speakers, int32_t size);
void zau_dll_set_settings_reader(ZauDllSettingsReader reader);

// One playback device as DirectSoundEnumerate lists it: its GUID (Windows' layout) and OpenAL
// Soft's name for it, UTF-8, cut to fit.
typedef struct {
    uint8_t guid[16];
    char name[256];
} ZauDllPlaybackDevice;

// Every playback device OpenAL Soft offers, the default first: up to `capacity` of them into
// `devices`. Returns how many there are.
int32_t zau_dll_playback_devices(ZauDllPlaybackDevice* devices, int32_t capacity);

// The playback device `device` names: null, GUID_NULL, DSDEVID_DefaultPlayback and
// DSDEVID_DefaultVoicePlayback the first listed, a listed GUID its device. DS_OK and its GUID in
// `id` (if given), or DSERR_NODRIVER.
int32_t zau_dll_playback_device(const void* device, void* id);

// DirectSoundCreate / DirectSoundCreate8 on the playback device `device` names.
// `faults`: the text of ZAU_DSOUND_FAULTS, or null. Returns an HRESULT; `*object` gets an
// IDirectSound (IDirectSound8 when `version8`) holding one reference, or null.
int32_t zau_dll_create_device(const void* device, int32_t version8, const char* faults,
                              void** object);

// DllGetClassObject for CLSID_DirectSound and CLSID_DirectSound8; the devices its objects open
// at Initialize take the hardware voice count of `faults`. Returns an HRESULT.
int32_t zau_dll_class_object(const void* clsid, const void* iid, const char* faults, void** object);

// Capture. `source` is the text of ZAU_DSOUND_CAPTURE, or null: "signal" makes the one capture
// device a generated signal (capture_source.h) in real time, for tests; otherwise the devices are
// OpenAL Soft's capture devices.

// The index-th capture device, the default first: DS_OK with its GUID in `id` and its name (UTF-8)
// in `name` of `size` bytes, or DSERR_NODRIVER past the last.
int32_t zau_dll_capture_device(const char* source, int32_t index, void* id, char* name,
                               int32_t size);

// Whether `device` names a capture device: null, GUID_NULL, DSDEVID_DefaultCapture and
// DSDEVID_DefaultVoiceCapture name the default, or a GUID zau_dll_capture_device gave. DS_OK and
// its GUID in `id` (if given), or DSERR_NODRIVER.
int32_t zau_dll_capture_device_id(const char* source, const void* device, void* id);

// DirectSoundCaptureCreate(8): `*object` gets an IDirectSoundCapture holding one reference, or
// null. Returns an HRESULT.
int32_t zau_dll_create_capture(const char* source, const void* device, int32_t version8,
                               void** object);

// DirectSoundFullDuplexCreate, the arguments as the client gave them; the render device takes the
// faults of `faults`. Returns an HRESULT.
int32_t zau_dll_create_full_duplex(const char* source, const char* faults,
                                   const void* capture_device, const void* render_device,
                                   const void* capture_desc, const void* render_desc, void* window,
                                   uint32_t level, void** duplex, void** capture_buffer,
                                   void** render_buffer, void* outer);

// Whether `clsid` is CLSID_DirectSoundCapture, CLSID_DirectSoundCapture8 or
// CLSID_DirectSoundFullDuplex, and DllGetClassObject for them.
int32_t zau_dll_is_capture_class(const void* clsid);
int32_t zau_dll_capture_class_object(const void* clsid, const void* iid, const char* source,
                                     const char* faults, void** object);

// True while a client holds a class factory lock.
int32_t zau_dll_server_locked(void);

// The process is ending (DLL_PROCESS_DETACH): the threads of every device still open stop, so
// none runs while OpenAL Soft and the C++ runtime are torn down. The devices are left as they
// are, the process ends soon.
void zau_dll_process_detach(void);

// Blocks until an event handle must be signalled, and gives it. Only the Windows side's notifier
// thread calls it: a thread the Linux side made may not call SetEvent.
void* zau_dll_next_event(void);

#ifdef __cplusplus
}
#endif
