// IKsPropertySet of a secondary buffer. A 3D buffer answers the EAX 1.0, 2.0 and 3.0 sets: the
// buffer sets for itself, the listener sets for the device's one environment. Values out of range
// are clamped, never refused (games send them), and the trace names each. An EAX 2.0 or 3.0 id
// with its top bit set waits for a commit; one without applies and commits everything pending,
// EAX and DS3D.
#include "dsound/call_log.h"
#include "dsound/call_scope.h"
#include "dsound/device_impl.h"
#include "dsound/eax/eax_properties.h"
#include "dsound/sound_buffer.h"

namespace dsound {

namespace {

std::string property_text(REFGUID set, ULONG id, ULONG bytes) {
    return iid_text(set) + ", " + hex_text(id) + ", " + std::to_string(bytes);
}

// The set and id a buffer answers, or why not.
struct Lookup {
    EaxSet set = EaxSet::none;
    ULONG id = 0;
    uint32_t bytes = 0;
    const char* unsupported = nullptr;
};

Lookup look_up(bool spatial, REFGUID guid, ULONG id) {
    Lookup l;
    if (!spatial) {
        l.unsupported = "a buffer without DSBCAPS_CTRL3D supports no property set";
        return l;
    }
    l.set = eax_set_of(guid);
    if (l.set == EaxSet::none) {
        l.unsupported = "no such property set";
        return l;
    }
    l.id = plain_id(l.set, id);
    const auto bytes = eax_payload_bytes(l.set, l.id);
    if (!bytes) {
        l.unsupported = "no such property in the set";
        return l;
    }
    l.bytes = *bytes;
    return l;
}

}  // namespace

HRESULT BufferPropertySet::Get(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                               void* data, ULONG data_bytes, ULONG* returned) {
    (void)instance;
    (void)instance_bytes;
    CallScope call(owner_.device_, this, "Get");
    call.args([&] { return property_text(set, id, data_bytes); });
    if (auto r = call.prologue(owner_.alive_)) return *r;
    if (returned != nullptr) *returned = 0;
    const Lookup l = look_up(owner_.spatial(), set, id);
    if (l.unsupported) return call.refuse(E_PROP_ID_UNSUPPORTED, "%s", l.unsupported);
    if (l.bytes > 0 && (data == nullptr || data_bytes < l.bytes)) {
        return call.refuse(DSERR_INVALIDPARAM, "%u bytes for a %u-byte property",
                           data ? unsigned(data_bytes) : 0u, unsigned(l.bytes));
    }
    if (l.bytes > 0) {
        if (is_listener_set(l.set)) {
            get_listener_property(owner_.device_.eax_listener(), l.set, l.id, data);
        } else {
            get_buffer_property(owner_.eax_, l.set, l.id, data);
        }
    }
    if (returned != nullptr) *returned = l.bytes;
    return call.done(DS_OK);
}

HRESULT BufferPropertySet::Set(REFGUID set, ULONG id, void* instance, ULONG instance_bytes,
                               void* data, ULONG data_bytes) {
    (void)instance;
    (void)instance_bytes;
    CallScope call(owner_.device_, this, "Set");
    call.args([&] { return property_text(set, id, data_bytes); });
    if (auto r = call.prologue(owner_.alive_)) return *r;
    const Lookup l = look_up(owner_.spatial(), set, id);
    if (l.unsupported) return call.refuse(E_PROP_ID_UNSUPPORTED, "%s", l.unsupported);
    if (l.bytes > 0 && (data == nullptr || data_bytes < l.bytes)) {
        return call.refuse(DSERR_INVALIDPARAM, "%u bytes for a %u-byte property",
                           data ? unsigned(data_bytes) : 0u, unsigned(l.bytes));
    }
    DeviceImpl& device = owner_.device_;
    std::string notes;
    if (l.bytes > 0) {
        if (is_listener_set(l.set)) {
            set_listener_property(device.eax_listener(), l.set, l.id, data, notes);
        } else {
            set_buffer_property(owner_.eax_, l.set, l.id, data, notes);
        }
    }
    device.activate_eax();
    const bool deferred = defers(l.set) && (id & kEaxDeferred) != 0;
    if (defers(l.set)) {
        if (!deferred) device.commit_deferred();
    } else if (is_listener_set(l.set)) {
        device.commit_eax_listener();  // EAX 1.0 has no deferral: this setting alone applies
    } else {
        owner_.commit_eax();
    }
    return call.done(DS_OK, notes);
}

HRESULT BufferPropertySet::QuerySupport(REFGUID set, ULONG id, ULONG* support) {
    CallScope call(owner_.device_, this, "QuerySupport");
    call.args([&] { return iid_text(set) + ", " + hex_text(id); });
    if (auto r = call.prologue(owner_.alive_)) return *r;
    if (support == nullptr) return call.done(DSERR_INVALIDPARAM);
    *support = 0;
    const Lookup l = look_up(owner_.spatial(), set, id);
    if (l.unsupported) return call.refuse(E_PROP_ID_UNSUPPORTED, "%s", l.unsupported);
    *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return call.done(DS_OK);
}

}  // namespace dsound
