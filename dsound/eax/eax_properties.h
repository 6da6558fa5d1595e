// The values behind the EAX property sets, and Get/Set of one property id as the records lay them
// out. Plain records and free functions; the COM side (buffer_property_set.cpp) checks sizes and
// commits.
#pragma once

#include <optional>
#include <string>

#include "dsound/eax/eax_presets.h"
#include "dsound/eax/eax_records.h"

namespace dsound {

enum class EaxSet : uint8_t { none, listener1, buffer1, listener2, buffer2, listener3, buffer3 };

EaxSet eax_set_of(const GUID& set);
inline bool is_listener_set(EaxSet s) {
    return s == EaxSet::listener1 || s == EaxSet::listener2 || s == EaxSet::listener3;
}
// EAX 1.0 has no deferral.
inline bool defers(EaxSet s) {
    return s != EaxSet::listener1 && s != EaxSet::buffer1;
}

// The id with its deferred bit taken off where the set has one.
inline ULONG plain_id(EaxSet s, ULONG id) {
    return defers(s) ? id & ~kEaxDeferred : id;
}

// The bytes an id's payload holds (0 for NONE, which only commits); none for an id the set
// does not have.
std::optional<uint32_t> eax_payload_bytes(EaxSet set, ULONG id);

// One device's listener environment. Get reports the pending values, which a commit hands on.
struct EaxListenerState {
    Eax3Listener pending = eax_preset(0).listener;
    Eax3Listener committed = eax_preset(0).listener;
    float eax1_volume = eax_preset(0).eax1.volume;  // as last set, for EAX 1.0's Get
    float eax1_damping = eax_preset(0).eax1.damping;
    bool changed = false;  // pending differs from committed
};

// One 3D buffer's paths into the environment. Get reports the committed values.
struct EaxBufferState {
    Eax3Buffer pending = kEaxBufferDefaults;
    Eax3Buffer committed = kEaxBufferDefaults;
    float eax1_mix = kEax1ReverbMixByDistance;
    bool changed = false;
};

// Sets `id` of `set` from `data` (eax_payload_bytes of it) into the pending values. A value out of
// its range is clamped into it and named in `notes` with the range; nothing is refused.
void set_listener_property(EaxListenerState& state, EaxSet set, ULONG id, const void* data,
                           std::string& notes);
void set_buffer_property(EaxBufferState& state, EaxSet set, ULONG id, const void* data,
                         std::string& notes);

// Writes `id` of `set` to `out` (room for eax_payload_bytes of it).
void get_listener_property(const EaxListenerState& state, EaxSet set, ULONG id, void* out);
void get_buffer_property(const EaxBufferState& state, EaxSet set, ULONG id, void* out);

// The listener after only its size changed to `size`, rescaled as its flags say.
Eax3Listener rescaled(const Eax3Listener& listener, float size);

}  // namespace dsound
