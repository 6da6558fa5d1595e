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
