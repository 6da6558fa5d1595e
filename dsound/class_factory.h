// DirectSound objects as COM makes them: a class factory for CLSID_DirectSound and
// CLSID_DirectSound8, and the object it makes, whose lifetime is its client's references and
// which opens its device only at Initialize. (A Device made with Device::create is owned by its
// creator instead.)
#pragma once

#include <atomic>
#include <functional>

#include "dsound/device.h"
#include "platform/dsound_api.h"

namespace dsound {

// Fills in the configuration of the device a client names at Initialize (null: the default
// device) and answers DS_OK, or answers why there is none (DSERR_NODRIVER for a device that is
// not there). `version8` is set by the object itself.
using DeviceMaker = std::function<HRESULT(const GUID* device, DeviceConfig& config)>;

// A new object with one reference (null when out of memory): IDirectSound, and IDirectSound8 when
// `version8`. Until Initialize succeeds every method but QueryInterface, AddRef, Release and
// Initialize answers DSERR_UNINITIALIZED; a second Initialize DSERR_ALREADYINITIALIZED. The last
// Release closes the device and with it every buffer made on it.
IDirectSound8* make_uninitialized_direct_sound(DeviceMaker maker, bool version8);

// DllGetClassObject for the two classes: CLASS_E_CLASSNOTAVAILABLE for any other, E_NOINTERFACE
// for an interface other than IClassFactory or IUnknown, DSERR_INVALIDPARAM without `out` (as
// Windows answers; CreateInstance likewise). The factory's
// CreateInstance refuses an outer object with CLASS_E_NOAGGREGATION; LockServer counts in
// `server_locks` when given (for DllCanUnloadNow).
HRESULT get_class_object(REFGUID clsid, REFIID riid, void** out, DeviceMaker maker,
                         std::atomic<long>* server_locks = nullptr);

}  // namespace dsound
