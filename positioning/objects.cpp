/*
 * Keeps the position, velocity and orientation of samples and the listener, and passes changes on
 * to DirectSound. Each call that takes an object handle first runs Resolve, which sorts it into a
 * sample with its owning provider, this provider's listener, or nothing. Setters store the vector
 * under the owner's motion lock, release that lock, then send the value under HostLockGuard.
 * Getters answer from the stored vectors and do not ask DirectSound. Sample calls need the owning
 * provider to be active, while the listener's stored values can be set and read at any time.
 */
#include "positioning/objects.h"

#include <cmath>
#include <cstring>

#include "core/active_call.h"
#include "core/buffer_node.h"
#include "core/host_lock_guard.h"
#include "core/provider_instance.h"
#include "core/shared_field.h"
#include "core/voice_table.h"
#include "core/word_lock.h"

namespace {

constexpr float kVelocityToDirectSound = 1000.0f;  // stored per millisecond, sent per second
// Compared with each axis of the stored velocity, so it is in units per millisecond: 0.0001 here
// equals 0.1 units per second.
constexpr float kStill = 0.0001f;

// What an object handle names for this provider. A voice record of either provider is a
// sample, served by its own provider; any other record is the listener when its first word says
// so. Pointers into a voice table that are not a voice's start are never read.
struct Target {
    // Set together with owner, or both stay null; when they are set, listener stays false. With
    // neither a sample nor the listener, callers do nothing.
    Sample3D* sample = nullptr;
    ProviderInstance* owner = nullptr;  // the sample's provider
    bool listener = false;
};

// Compares addresses as integers, because ordering pointers into unrelated objects has no
// dependable result in C++. The end is exclusive, so the first byte after the table counts as
// outside.
bool InsideVoiceTable(const ProviderInstance& instance, const void* object) {
    const auto address = reinterpret_cast<uintptr_t>(object);
    const auto begin = reinterpret_cast<uintptr_t>(&instance.voices[0]);
    const auto end = begin + sizeof instance.voices;
    return address >= begin && address < end;
}

Target Resolve(ProviderInstance& instance, H3DPOBJECT object) {
    Target target;
    if (object == nullptr) return target;
    // Voices of both providers are tried first, so a sample handle passed to the other provider
    // still reaches its real owner.
    const VoiceRef ref = ResolveVoice(object);
    if (ref.voice != nullptr) {
        target.sample = ref.voice;
        target.owner = ref.owner;
        return target;
    }
    // A handle that points into either table but was not resolved as a voice gives an empty
    // target. This must come before the read below, which would otherwise take bytes from the
    // middle of a voice for an object kind.
    if (InsideVoiceTable(instance, object) || InsideVoiceTable(OtherInstance(instance), object)) {
        return target;
    }
    // Copies the first word out without assuming the record's type. The handle must therefore
    // point at four readable bytes at least; a stray non-null pointer is not caught here.
    int32_t kind = 0;
    std::memcpy(&kind, object, sizeof kind);
    target.listener = kind == static_cast<int32_t>(ObjectKind::Listener);
    return target;
}

// Lets a client pass null for a component it does not want.
void Write(float* out, float value) {
    if (out != nullptr) *out = value;
}

void WriteVector(const Vector3& v, float* x, float* y, float* z) {
    Write(x, v.x);
    Write(y, v.y);
    Write(z, v.z);
}

Vector3 Scaled(const Vector3& v, float factor) {
    return {v.x * factor, v.y * factor, v.z * factor};
}

// Whole vectors: stored and read under the provider's motion lock, which is held for nothing else.
void StoreWhole(ProviderInstance& owner, Vector3& field, const Vector3& value) {
    WordLock motion(owner.motion_lock);
    StoreVector(field, value);
}

Vector3 LoadWhole(ProviderInstance& owner, const Vector3& field) {
    WordLock motion(owner.motion_lock);
    return LoadVector(field);
}

// One call on the voice's 3D buffer, when it has one. The node outlives every active call; its
// interface is read inside the bracket, where a format change releases it.
template <typename Call>
void SendToSample(const Sample3D& sample, Call call) {
    BufferNode* node = LoadPublished(sample.buffer);
    if (node == nullptr) return;
    HostLockGuard bracket;
    // Read only after the bracket is entered; an interface pointer fetched earlier could be
    // released before the call is made.
    IDirectSound3DBuffer* buffer = LoadField(node->buffer3d);
    if (buffer != nullptr) call(buffer);
}

// One call on the listener; the caller holds an ActiveCall, or is activation itself.
template <typename Call>
void SendToListener(ProviderInstance& instance, Call call) {
    if (instance.listener == nullptr) return;
    HostLockGuard bracket;
    call(instance.listener);
}

// Listener setters store on any provider and send only to an active one's listener.
template <typename Call>
void SendToActiveListener(ProviderInstance& instance, Call call) {
    ActiveCall active(instance);
    if (active) SendToListener(instance, call);
}

void SendSamplePosition(const Sample3D& sample, const Vector3& p) {
    SendToSample(sample,
                 [&](IDirectSound3DBuffer* b) { b->SetPosition(p.x, p.y, p.z, DS3D_IMMEDIATE); });
}

// With activating set, the call goes straight to the listener without an ActiveCall, as
// ResetListener needs; client calls and motion steps pass false and are sent only while the
// provider is active.
void SendListenerPosition(ProviderInstance& instance, const Vector3& p, bool activating) {
    auto call = [&](IDirectSound3DListener* l) { l->SetPosition(p.x, p.y, p.z, DS3D_IMMEDIATE); };
    if (activating) {
        SendToListener(instance, call);
    } else {
        SendToActiveListener(instance, call);
    }
}

void ListenerOrientation(ProviderInstance& instance, const Vector3& front, const Vector3& up,
                         bool activating) {
    {
        // Both vectors change under one lock, so a reader cannot pair a new front with an old up.
        // The inner scope releases the lock before the DirectSound call, which takes the host
        // lock.
        WordLock motion(instance.motion_lock);
        StoreVector(instance.listener_front, front);
        StoreVector(instance.listener_up, up);
    }
    auto call = [&](IDirectSound3DListener* l) {
        l->SetOrientation(front.x, front.y, front.z, up.x, up.y, up.z, DS3D_IMMEDIATE);
    };
    if (activating) {
        SendToListener(instance, call);
    } else {
        SendToActiveListener(instance, call);
    }
}

void ListenerVelocity(ProviderInstance& instance, const Vector3& v, bool activating) {
    // The record keeps the client's per-millisecond value, which Step uses; only the copy sent is
    // scaled. A stored 0.02 goes out as 20.
    StoreWhole(instance, instance.listener_velocity, v);
    const Vector3 s = Scaled(v, kVelocityToDirectSound);
    auto call = [&](IDirectSound3DListener* l) { l->SetVelocity(s.x, s.y, s.z, DS3D_IMMEDIATE); };
    if (activating) {
        SendToListener(instance, call);
    } else {
        SendToActiveListener(instance, call);
    }
}

// The position after one step of `elapsed_ms` at the stored velocity, stored as one step; false
// when the object stands still. A position a client stores meanwhile is either stepped from or
// stored after, never mixed with the step.
bool Step(ProviderInstance& owner, Vector3& position, const Vector3& velocity, float elapsed_ms,
          Vector3& moved) {
    // Held from reading the velocity to storing the new position, so a position set by a client in
    // between cannot be overwritten by a step that started from the older one.
    WordLock motion(owner.motion_lock);
    const Vector3 v = LoadVector(velocity);
    // All three axes must be below the limit to count as still; one faster axis moves the object
    // on all of them. On this path moved is left unwritten, so callers use it only after a true
    // result.
    if (std::fabs(v.x) < kStill && std::fabs(v.y) < kStill && std::fabs(v.z) < kStill) {
        return false;
    }
    const Vector3 p = LoadVector(position);
    // For example, x = 5 with a velocity of 0.02 and 100 ms elapsed gives 5 + 2 = 7.
    moved = {p.x + v.x * elapsed_ms, p.y + v.y * elapsed_ms, p.z + v.z * elapsed_ms};
    StoreVector(position, moved);
    return true;
}

}  // namespace

// Hands out the address of the record inside the provider, so repeated calls return the same
// handle and nothing is allocated.
H3DPOBJECT Z3D_3D_open_listener_(ProviderInstance& instance) {
    return &instance.listener_record;
}

// No free-standing objects are offered. Resolve turns the null handle into an empty target, so
// passing it to the calls below has no effect.
H3DPOBJECT Z3D_3D_open_object_() {
    return nullptr;
}
void Z3D_3D_close_object_(H3DPOBJECT) {}

// The listener is the provider's for as long as it lives: closing it lets nothing go.
void Z3D_3D_close_listener_(H3DPOBJECT) {}

// Puts the listener at the origin, at rest, facing +z with +y up, both in the stored vectors and
// on the DirectSound listener. It is meant to run from activation, since it sends without an
// ActiveCall. The listener's auto_update flag is left as it was.
void ResetListener(ProviderInstance& instance) {
    const Vector3 origin = {0.0f, 0.0f, 0.0f};
    StoreWhole(instance, instance.listener_position, origin);
    SendListenerPosition(instance, origin, true);
    ListenerOrientation(instance, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, true);
    ListenerVelocity(instance, origin, true);
}

void Z3D_set_3D_position_(ProviderInstance& instance, H3DPOBJECT object, float x, float y,
                          float z) {
    const Target target = Resolve(instance, object);
    const Vector3 p = {x, y, z};
    if (target.sample != nullptr) {
        // Guards the sample's owner, which may differ from instance. When that provider is
        // inactive the position is dropped, not stored for later, unlike the listener's below.
        ActiveCall active(target.owner);
        if (!active) return;
        StoreWhole(*target.owner, target.sample->position, p);
        SendSamplePosition(*target.sample, p);
    } else if (target.listener) {
        StoreWhole(instance, instance.listener_position, p);
        SendListenerPosition(instance, p, false);
    }
}

void Z3D_set_3D_velocity_vector_(ProviderInstance& instance, H3DPOBJECT object, float x, float y,
                                 float z) {
    const Target target = Resolve(instance, object);
    const Vector3 v = {x, y, z};
    if (target.sample != nullptr) {
        ActiveCall active(target.owner);
        if (!active) return;
        StoreWhole(*target.owner, target.sample->velocity, v);
        const Vector3 s = Scaled(v, kVelocityToDirectSound);
        SendToSample(*target.sample, [&](IDirectSound3DBuffer* b) {
            b->SetVelocity(s.x, s.y, s.z, DS3D_IMMEDIATE);
        });
    } else if (target.listener) {
        ListenerVelocity(instance, v, false);
    }
}

// The direction is multiplied as given and not normalized: (0, 0, 1) with magnitude 0.02 gives (0,
// 0, 0.02), while (0, 0, 2) would give twice that speed.
void Z3D_set_3D_velocity_(ProviderInstance& instance, H3DPOBJECT object, float dx, float dy,
                          float dz, float magnitude) {
    Z3D_set_3D_velocity_vector_(instance, object, dx * magnitude, dy * magnitude, dz * magnitude);
}

void Z3D_set_3D_orientation_(ProviderInstance& instance, H3DPOBJECT object, float fx, float fy,
                             float fz, float ux, float uy, float uz) {
    const Target target = Resolve(instance, object);
    const Vector3 front = {fx, fy, fz};
    const Vector3 up = {ux, uy, uz};
    if (target.sample != nullptr) {
        ActiveCall active(target.owner);
        if (!active) return;
        {
            WordLock motion(target.owner->motion_lock);
            StoreVector(target.sample->front, front);
            StoreVector(target.sample->up, up);
        }
        // Only the front vector is sent, because a DirectSound 3D buffer's cone takes a single
        // direction. The up vector is just stored, for Z3D_3D_orientation_ to return.
        SendToSample(*target.sample, [&](IDirectSound3DBuffer* b) {
            b->SetConeOrientation(fx, fy, fz, DS3D_IMMEDIATE);
        });
    } else if (target.listener) {
        ListenerOrientation(instance, front, up, false);
    }
}

// Leaves the outputs untouched when the handle names nothing or the sample's provider is inactive,
// so callers should set them beforehand.
void Z3D_3D_position_(ProviderInstance& instance, H3DPOBJECT object, float* x, float* y, float* z) {
    const Target target = Resolve(instance, object);
    if (target.sample != nullptr) {
        ActiveCall active(target.owner);
        if (active) WriteVector(LoadWhole(*target.owner, target.sample->position), x, y, z);
    } else if (target.listener) {
        WriteVector(LoadWhole(instance, instance.listener_position), x, y, z);
    }
}

void Z3D_3D_velocity_(ProviderInstance& instance, H3DPOBJECT object, float* x, float* y, float* z) {
    const Target target = Resolve(instance, object);
    if (target.sample != nullptr) {
        ActiveCall active(target.owner);
        if (active) WriteVector(LoadWhole(*target.owner, target.sample->velocity), x, y, z);
    } else if (target.listener) {
        WriteVector(LoadWhole(instance, instance.listener_velocity), x, y, z);
    }
}

void Z3D_3D_orientation_(ProviderInstance& instance, H3DPOBJECT object, float* fx, float* fy,
                         float* fz, float* ux, float* uy, float* uz) {
    const Target target = Resolve(instance, object);
    Vector3 front = {};
    Vector3 up = {};
    if (target.sample != nullptr) {
        ActiveCall active(target.owner);
        if (!active) return;
        // One lock covers both reads, matching the setters, so front and up belong to the same
        // orientation. It ends with the branch, before the client's memory is written.
        WordLock motion(target.owner->motion_lock);
        front = LoadVector(target.sample->front);
        up = LoadVector(target.sample->up);
    } else if (target.listener) {
        WordLock motion(instance.motion_lock);
        front = LoadVector(instance.listener_front);
        up = LoadVector(instance.listener_up);
    } else {
        return;
    }
    WriteVector(front, fx, fy, fz);
    WriteVector(up, ux, uy, uz);
}

// Serves both client calls and MotionService. The step is stored first and then sent, and an
// object standing still causes no DirectSound call.
void Z3D_3D_update_position_(ProviderInstance& instance, H3DPOBJECT object, float elapsed_ms) {
    const Target target = Resolve(instance, object);
    Vector3 moved = {};
    if (target.sample != nullptr) {
        ActiveCall active(target.owner);
        if (!active) return;
        Sample3D& sample = *target.sample;
        if (Step(*target.owner, sample.position, sample.velocity, elapsed_ms, moved)) {
            SendSamplePosition(sample, moved);
        }
    } else if (target.listener) {
        if (Step(instance, instance.listener_position, instance.listener_velocity, elapsed_ms,
                 moved)) {
            SendListenerPosition(instance, moved, false);
        }
    }
}

// Stores the client's value unchanged; MotionService treats anything but zero as on. A sample's
// flag needs its provider active, while the listener's is stored regardless.
void Z3D_3D_auto_update_position_(ProviderInstance& instance, H3DPOBJECT object, int32_t enable) {
    const Target target = Resolve(instance, object);
    if (target.sample != nullptr) {
        ActiveCall active(target.owner);
        if (active) StoreField(target.sample->auto_update, enable);
    }
    if (target.listener) StoreField(instance.listener_auto_update, enable);
}
