#include "positioning/environment.h"

#include "core/active_call.h"
#include "core/host_lock_guard.h"
#include "core/provider_instance.h"
#include "core/shared_field.h"
#include "platform/host_api.h"

namespace {

constexpr uint32_t kPassThrough = 128;  // other DirectSound values travel as value + 128

using ListenerSetter = HRESULT (ZAU_COM_CALL IDirectSound3DListener::*)(D3DVALUE, DWORD);
using ListenerGetter = HRESULT (ZAU_COM_CALL IDirectSound3DListener::*)(D3DVALUE*);

// The listener is there only while the provider is active, and stays while an ActiveCall lasts.
void SetFactor(ProviderInstance& instance, ListenerSetter setter, float factor) {
    ActiveCall active(instance);
    if (!active || instance.listener == nullptr) return;
    HostLockGuard bracket;
    (instance.listener->*setter)(factor, DS3D_IMMEDIATE);
}

float GetFactor(ProviderInstance& instance, ListenerGetter getter) {
    D3DVALUE factor = 1.0f;
    ActiveCall active(instance);
    if (!active || instance.listener == nullptr) return factor;
    HostLockGuard bracket;
    (instance.listener->*getter)(&factor);
    return factor;
}

// The host's DirectSound object as it is now, once an activation has found one: the object of
// that activation is the host's, and the host may have closed its output since.
IDirectSound* SpeakerObject(const ProviderInstance& instance) {
    if (LoadField(instance.ds) == nullptr) return nullptr;
    IDirectSound* ds = nullptr;
    VOK_get_DirectSound_info(nullptr, &ds, nullptr);
    return ds;
}

}  // namespace

void Z3D_set_3D_rolloff_factor_(ProviderInstance& instance, float factor) {
    SetFactor(instance, &IDirectSound3DListener::SetRolloffFactor, factor);
}
float Z3D_3D_rolloff_factor_(ProviderInstance& instance) {
    return GetFactor(instance, &IDirectSound3DListener::GetRolloffFactor);
}
void Z3D_set_3D_doppler_factor_(ProviderInstance& instance, float factor) {
    SetFactor(instance, &IDirectSound3DListener::SetDopplerFactor, factor);
}
float Z3D_3D_doppler_factor_(ProviderInstance& instance) {
    return GetFactor(instance, &IDirectSound3DListener::GetDopplerFactor);
}
void Z3D_set_3D_distance_factor_(ProviderInstance& instance, float factor) {
    SetFactor(instance, &IDirectSound3DListener::SetDistanceFactor, factor);
}
float Z3D_3D_distance_factor_(ProviderInstance& instance) {
    return GetFactor(instance, &IDirectSound3DListener::GetDistanceFactor);
}

uint32_t SpeakerTypeToConfig(int32_t type) {
    switch (static_cast<uint32_t>(type)) {
        case 0:
            return DSSPEAKER_STEREO;
        case 1:
            return DSSPEAKER_HEADPHONE;
        case 2:
            return DSSPEAKER_SURROUND;
        case 3:
            return DSSPEAKER_QUAD;
        case 4:
            return DSSPEAKER_5POINT1;
        case 5:
            return DSSPEAKER_7POINT1;
        default:
            return static_cast<uint32_t>(type) - kPassThrough;
    }
}

int32_t SpeakerConfigToType(uint32_t config) {
    switch (DSSPEAKER_CONFIG(config)) {
        case DSSPEAKER_HEADPHONE:
            return 1;
        case DSSPEAKER_QUAD:
            return 3;
        case DSSPEAKER_STEREO:
            return 0;
        case DSSPEAKER_SURROUND:
            return 2;
        case DSSPEAKER_5POINT1:
            return 4;
        case DSSPEAKER_7POINT1:
            return 5;
        default:
            return static_cast<int32_t>(config + kPassThrough);
    }
}

// Without a DirectSound object (before the first activation, after one that found no
// DirectSound output, or once the host has none) nothing is sent and the type reads as two
// speakers.
void Z3D_set_3D_speaker_type_(ProviderInstance& instance, int32_t type) {
    IDirectSound* ds = SpeakerObject(instance);
    if (ds == nullptr) return;
    HostLockGuard bracket;
    ds->SetSpeakerConfig(SpeakerTypeToConfig(type));
}

int32_t Z3D_3D_speaker_type_(ProviderInstance& instance) {
    IDirectSound* ds = SpeakerObject(instance);
    if (ds == nullptr) return 0;
    DWORD config = DSSPEAKER_STEREO;
    {
        HostLockGuard bracket;
        ds->GetSpeakerConfig(&config);
    }
    return SpeakerConfigToType(static_cast<uint32_t>(config));
}
