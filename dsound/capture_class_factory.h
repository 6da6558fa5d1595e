// DllGetClassObject for the capture classes: CLSID_DirectSoundCapture, CLSID_DirectSoundCapture8
// and CLSID_DirectSoundFullDuplex, whose objects open their devices at Initialize.
#pragma once

#include <atomic>

#include "dsound/capture.h"
#include "dsound/full_duplex.h"
#include "platform/dsound_api.h"

namespace dsound {

bool is_capture_class(REFGUID clsid);

// CLASS_E_CLASSNOTAVAILABLE for any other class, E_NOINTERFACE for an interface other than
// IClassFactory or IUnknown, DSERR_INVALIDPARAM without `out`. CreateInstance refuses an outer
// object with CLASS_E_NOAGGREGATION; LockServer counts in `server_locks` when given.
HRESULT get_capture_class_object(REFGUID clsid, REFIID riid, void** out, CaptureMaker capture,
                                 RenderMaker render, std::atomic<long>* server_locks = nullptr);

}  // namespace dsound
