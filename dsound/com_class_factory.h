// The one IClassFactory behind every class the library offers: the classes differ only in how
// their object is made.
#pragma once

#include <atomic>
#include <functional>

#include "platform/dsound_api.h"

namespace dsound {

// A new object with one reference, or null when out of memory.
using ObjectMaker = std::function<IUnknown*()>;

// The rest of DllGetClassObject once `out` and the class are checked: a factory for `make`, asked
// for `riid` (E_NOINTERFACE for an interface other than IClassFactory or IUnknown). Its
// CreateInstance answers DSERR_INVALIDPARAM without an out pointer (as Windows does) and
// CLASS_E_NOAGGREGATION for an outer object; LockServer counts in `server_locks` when given.
HRESULT hand_out_class_factory(ObjectMaker make, REFIID riid, void** out,
                               std::atomic<long>* server_locks);

}  // namespace dsound
