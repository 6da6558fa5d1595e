// Between the dll's Windows side (compiled by winegcc against Wine's headers) and the software
// DirectSound (compiled by the Linux compiler, which must not see Wine's headers): plain C types
// only. Interface pointers cross as void*; their methods already use the Windows convention.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// DirectSoundCreate / DirectSoundCreate8 on the Linux sound system's default playback device.
// `settings`: the text of ZAU_DSOUND_FAULTS, or null. Returns an HRESULT; `*object` gets an
// IDirectSound (or IDirectSound8) holding one reference, or null.
int32_t zau_dll_create_device(int32_t version8, const char* settings, void** object);

// DllGetClassObject for CLSID_DirectSound and CLSID_DirectSound8. Returns an HRESULT.
int32_t zau_dll_class_object(const void* clsid, const void* iid, void** object);

// True while a device or class factory made by this dll is still referenced.
int32_t zau_dll_in_use(void);

// Blocks until an event handle must be signalled, and gives it. Only the Windows side's notifier
// thread calls it: a thread the Linux side made may not call SetEvent.
void* zau_dll_next_event(void);

#ifdef __cplusplus
}
#endif
