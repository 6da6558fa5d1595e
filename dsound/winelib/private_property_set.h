// CLSID_DirectSoundPrivate (Windows side only): the device description property set programs
// list playback devices with, for the playback devices the dll lists.
#pragma once

#include <windef.h>

#include "dsound/winelib/dll_bridge.h"

BOOL is_private_class(const CLSID* clsid);

// How enumeration and the descriptions name `device`: OpenAL Soft's name (UTF-8) and `suffix`.
void playback_description(const ZauDllPlaybackDevice* device, const char* suffix, WCHAR* out,
                          int chars);

// DllGetClassObject for CLSID_DirectSoundPrivate: a class factory whose objects are
// IKsPropertySet for DSPROPSETID_DirectSoundDevice, describing the playback devices listed when
// the object is made (named with `suffix`, from `module`).
HRESULT private_class_object(const IID* iid, const char* suffix, const char* module, void** object);
