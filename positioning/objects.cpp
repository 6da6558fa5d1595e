#include "positioning/objects.h"

#include <cmath>
#include <cstring>

#include "core/buffer_node.h"
#include "core/host_lock_guard.h"
#include "core/provider_instance.h"
#include "core/voice_table.h"

namespace {

constexpr float kVelocityToDirectSound = 1000.0f;  // stored per millisecond, sent per second
constexpr float kStill = 0.0001f;

// What an object handle names for this provider. A voice record of either provider is a
// sample; any other record is the listener when its first word says so. Pointers into a voice
// table that are not a voice's start are never read.
struct Target {
    Sample3D* sample = nullptr;
    bool listener = false;
};

bool InsideVoiceTable(const ProviderInstance& instance, const void* object) {
    const auto address = reinterpret_cast<uintptr_t>(object);
    const auto begin = reinterpret_cast<uintptr_t>(&instance.voices[0]);
    const auto end = begin + sizeof instance.voices;
    return address >= begin && address < end;
}

Target Resolve(ProviderInstance& instance, H3DPOBJECT object) {
    Target target;
    if (object == nullptr) return target;
    const VoiceRef ref = ResolveVoice(object);
    if (ref.voice != nullptr) {
        target.sample = ref.voice;
        return target;
    }
    if (InsideVoiceTable(instance, object) || InsideVoiceTable(OtherInstance(instance), object)) {
        return target;
    }
    int32_t kind = 0;
    std::memcpy(&kind, object, sizeof kind);
    target.listener = kind == static_cast<int32_t>(ObjectKind::Listener);
    return target;
}

IDirectSound3DBuffer* Buffer3D(const Sample3D& sample) {
    return sample.buffer != nullptr ? sample.buffer->buffer3d : nullptr;
}

void Write(float* out, float value) {
    if (out != nullptr) *out = value;
}

// One stored vector of a sample or of the listener, through the out-pointers that are not null.
void GetVector(ProviderInstance& instance, H3DPOBJECT object, Vector3 Sample3D::*sample_field,
               Vector3 ProviderInstance::*listener_field, float* x, float* y, float* z) {
    const Target target = Resolve(instance, object);
    const Vector3* value = target.sample != nullptr ? &(target.sample->*sample_field)
                           : target.listener        ? &(instance.*listener_field)
                                                    : nullptr;
    if (value == nullptr) return;
    Write(x, value->x);
    Write(y, value->y);
    Write(z, value->z);
}

void StoreListenerPosition(ProviderInstance& instance, float x, float y, float z) {
    instance.listener_position = {x, y, z};
    if (instance.listener == nullptr) return;
    HostLockGuard bracket;
    instance.listener->SetPosition(x, y, z, DS3D_IMMEDIATE);
}

void StoreSamplePosition(Sample3D& sample, float x, float y, float z) {
    sample.position = {x, y, z};
    IDirectSound3DBuffer* buffer = Buffer3D(sample);
    if (buffer == nullptr) return;
    HostLockGuard bracket;
    buffer->SetPosition(x, y, z, DS3D_IMMEDIATE);
}

}  // namespace

H3DPOBJECT ListenerHandle(ProviderInstance& instance) {
    return &instance.listener_record;
}

H3DPOBJECT Z3D_3D_open_object() {
    return nullptr;
}
void Z3D_3D_close_object(H3DPOBJECT) {}

void SetPosition(ProviderInstance& instance, H3DPOBJECT object, float x, float y, float z) {
    const Target target = Resolve(instance, object);
    if (target.sample != nullptr) StoreSamplePosition(*target.sample, x, y, z);
    if (target.listener) StoreListenerPosition(instance, x, y, z);
}

void SetVelocityVector(ProviderInstance& instance, H3DPOBJECT object, float x, float y, float z) {
    const Target target = Resolve(instance, object);
    const float sx = x * kVelocityToDirectSound;
    const float sy = y * kVelocityToDirectSound;
    const float sz = z * kVelocityToDirectSound;
    if (target.sample != nullptr) {
        target.sample->velocity = {x, y, z};
        IDirectSound3DBuffer* buffer = Buffer3D(*target.sample);
        if (buffer == nullptr) return;
        HostLockGuard bracket;
        buffer->SetVelocity(sx, sy, sz, DS3D_IMMEDIATE);
    } else if (target.listener) {
        instance.listener_velocity = {x, y, z};
        if (instance.listener == nullptr) return;
        HostLockGuard bracket;
        instance.listener->SetVelocity(sx, sy, sz, DS3D_IMMEDIATE);
    }
}

void SetVelocity(ProviderInstance& instance, H3DPOBJECT object, float dx, float dy, float dz,
                 float magnitude) {
    SetVelocityVector(instance, object, dx * magnitude, dy * magnitude, dz * magnitude);
}

void SetOrientation(ProviderInstance& instance, H3DPOBJECT object, float fx, float fy, float fz,
                    float ux, float uy, float uz) {
    const Target target = Resolve(instance, object);
    if (target.sample != nullptr) {
        target.sample->front = {fx, fy, fz};
        target.sample->up = {ux, uy, uz};
        IDirectSound3DBuffer* buffer = Buffer3D(*target.sample);
        if (buffer == nullptr) return;
        HostLockGuard bracket;
        buffer->SetConeOrientation(fx, fy, fz, DS3D_IMMEDIATE);
    } else if (target.listener) {
        instance.listener_front = {fx, fy, fz};
        instance.listener_up = {ux, uy, uz};
        if (instance.listener == nullptr) return;
        HostLockGuard bracket;
        instance.listener->SetOrientation(fx, fy, fz, ux, uy, uz, DS3D_IMMEDIATE);
    }
}

void GetPosition(ProviderInstance& instance, H3DPOBJECT object, float* x, float* y, float* z) {
    GetVector(instance, object, &Sample3D::position, &ProviderInstance::listener_position, x, y, z);
}

void GetVelocity(ProviderInstance& instance, H3DPOBJECT object, float* x, float* y, float* z) {
    GetVector(instance, object, &Sample3D::velocity, &ProviderInstance::listener_velocity, x, y, z);
}

void GetOrientation(ProviderInstance& instance, H3DPOBJECT object, float* fx, float* fy, float* fz,
                    float* ux, float* uy, float* uz) {
    const Target target = Resolve(instance, object);
    const Vector3* front = nullptr;
    const Vector3* up = nullptr;
    if (target.sample != nullptr) {
        front = &target.sample->front;
        up = &target.sample->up;
    } else if (target.listener) {
        front = &instance.listener_front;
        up = &instance.listener_up;
    } else {
        return;
    }
    Write(fx, front->x);
    Write(fy, front->y);
    Write(fz, front->z);
    Write(ux, up->x);
    Write(uy, up->y);
    Write(uz, up->z);
}

void UpdatePosition(ProviderInstance& instance, H3DPOBJECT object, float elapsed_ms) {
    const Target target = Resolve(instance, object);
    if (target.sample == nullptr && !target.listener) return;
    Vector3 velocity = {};
    GetVelocity(instance, object, &velocity.x, &velocity.y, &velocity.z);
    if (std::fabs(velocity.x) < kStill && std::fabs(velocity.y) < kStill &&
        std::fabs(velocity.z) < kStill) {
        return;
    }
    Vector3 position = {};
    GetPosition(instance, object, &position.x, &position.y, &position.z);
    const float x = position.x + velocity.x * elapsed_ms;
    const float y = position.y + velocity.y * elapsed_ms;
    const float z = position.z + velocity.z * elapsed_ms;
    SetPosition(instance, object, x, y, z);
}

void AutoUpdatePosition(ProviderInstance& instance, H3DPOBJECT object, int32_t enable) {
    const Target target = Resolve(instance, object);
    if (target.sample != nullptr) target.sample->auto_update = enable;
    if (target.listener) instance.listener_auto_update = enable;
}
