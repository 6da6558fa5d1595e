/*
 * Turns a capture class id into a class factory. The id selects a plain capture object or a full
 * duplex one, and that choice is stored in a closure passed to hand_out_class_factory.
 */
#include "dsound/capture_class_factory.h"

#include "dsound/com_class_factory.h"

namespace dsound {

bool is_capture_class(REFGUID clsid) {
    return clsid == CLSID_DirectSoundCapture || clsid == CLSID_DirectSoundCapture8 ||
           clsid == CLSID_DirectSoundFullDuplex;
}

HRESULT get_capture_class_object(REFGUID clsid, REFIID riid, void** out, CaptureMaker capture,
                                 RenderMaker render, std::atomic<long>* server_locks) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!is_capture_class(clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    const bool version8 = clsid == CLSID_DirectSoundCapture8;
    const bool duplex = clsid == CLSID_DirectSoundFullDuplex;
    // The closure owns both makers, so it outlives this call, and it passes them on without moving
    // them, so it can run more than once.
    return hand_out_class_factory(
        [capture = std::move(capture), render = std::move(render), version8,
         duplex]() -> IUnknown* {
            if (duplex) return make_uninitialized_full_duplex(render, capture);
            return make_uninitialized_capture(capture, version8);
        },
        riid, out, server_locks);
}

}  // namespace dsound
