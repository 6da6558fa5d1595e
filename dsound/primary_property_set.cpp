// IKsPropertySet of the primary buffer: programs ask the primary buffer and the listener for it
// (EAX's listener sets among them) and take E_PROP_ID_UNSUPPORTED as "no such set here".
#include "dsound/call_log.h"
#include "dsound/call_scope.h"
#include "dsound/device_impl.h"
#include "dsound/primary_buffer.h"

namespace dsound {

// Turns down property set requests made on the primary buffer while keeping COM's rules for the
// interface itself. The object holds no state of its own: its reference count is the owner's
// property_set_refs_, and QueryInterface passes to the owner's query. Calls open a CallScope
// first; apart from AddRef and Release, they then need a count above zero to get past the
// prologue. Get, Set and QuerySupport name the set and id in the call's arguments, then refuse
// whatever was asked.
HRESULT PrimaryPropertySet::QueryInterface(REFIID riid, void** object) {
    CallScope call(owner_.device_, this, "QueryInterface");
    call.args([&] { return iid_text(riid); });
    if (object == nullptr) return call.done(DSERR_INVALIDPARAM);
    *object = nullptr;
    if (auto r = call.prologue(owner_.property_set_refs_ > 0)) return *r;
    return call.done(owner_.query(riid, object));
}

ULONG PrimaryPropertySet::AddRef() {
    CallScope call(owner_.device_, this, "AddRef");
    // A count of zero cannot be raised again from here: the call is noted as misuse and 0
    // returned, so a stale pointer does not bring the interface back.
    if (owner_.property_set_refs_ == 0) {
        owner_.device_.note_misuse("AddRef of a released property set");
        return 0;
    }
    return ++owner_.property_set_refs_;
}

ULONG PrimaryPropertySet::Release() {
    CallScope call(owner_.device_, this, "Release");
    if (owner_.property_set_refs_ == 0) {
        owner_.device_.note_misuse("Release of a property set with no reference left");
        return 0;
    }
    // Reaching zero frees nothing here; it only makes the later prologue checks fail. The test
    // above keeps the unsigned count from wrapping below zero.
    return --owner_.property_set_refs_;
}

HRESULT PrimaryPropertySet::Get(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                                void* data, ULONG data_bytes, ULONG* returned) {
    (void)instance;
    (void)instance_bytes;
    (void)data;
    (void)data_bytes;
    CallScope call(owner_.device_, this, "Get");
    call.args([&] { return iid_text(set) + ", " + std::to_string(id); });
    if (auto r = call.prologue(owner_.property_set_refs_ > 0)) return *r;
    // Cleared before the refusal, so a caller that ignores the result reads no stale byte count.
    if (returned != nullptr) *returned = 0;
    return call.refuse(E_PROP_ID_UNSUPPORTED, "no property set is supported");
}

HRESULT PrimaryPropertySet::Set(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                                void* data, ULONG data_bytes) {
    (void)instance;
    (void)instance_bytes;
    (void)data;
    (void)data_bytes;
    CallScope call(owner_.device_, this, "Set");
    call.args([&] { return iid_text(set) + ", " + std::to_string(id); });
    if (auto r = call.prologue(owner_.property_set_refs_ > 0)) return *r;
    return call.refuse(E_PROP_ID_UNSUPPORTED, "no property set is supported");
}

HRESULT PrimaryPropertySet::QuerySupport(REFGUID set, ULONG id, ULONG* support) {
    CallScope call(owner_.device_, this, "QuerySupport");
    call.args([&] { return iid_text(set) + ", " + std::to_string(id); });
    if (auto r = call.prologue(owner_.property_set_refs_ > 0)) return *r;
    if (support == nullptr) return call.done(DSERR_INVALIDPARAM);
    *support = 0;
    return call.refuse(E_PROP_ID_UNSUPPORTED, "no property set is supported");
}

}  // namespace dsound
