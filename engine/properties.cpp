#include "engine/properties.h"

#include <cmath>

#include "core/host_lock_guard.h"
#include "core/provider_instance.h"
#include "core/voice_table.h"
#include "engine/buffer_pool.h"

namespace {

// The voice a setter or getter acts on: one of a provider's voices, and not free.
Sample3D* InUse(H3DSAMPLE sample, ProviderInstance** owner = nullptr) {
    const VoiceRef ref = ResolveVoice(sample);
    if (ref.voice == nullptr || ref.voice->state == SampleState::Free) return nullptr;
    if (owner != nullptr) *owner = ref.owner;
    return ref.voice;
}

// Nearest whole degree, halves to even, as an unsigned 32-bit word; values beyond 32 bits wrap
// as their low word would.
DWORD RoundedAngle(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    const double rounded = std::nearbyint(static_cast<double>(degrees));
    const double limit = 4294967296.0;
    const double wrapped = std::fmod(rounded, limit);
    const auto whole = static_cast<int64_t>(wrapped < 0 ? wrapped + limit : wrapped);
    return static_cast<DWORD>(static_cast<uint32_t>(whole));
}

void SetAttenuation(H3DSAMPLE sample, float Sample3D::*field, float value) {
    Sample3D* voice = InUse(sample);
    if (voice == nullptr) return;
    voice->*field = value;
    VolumeUpdate(*voice);
}

float GetFloat(H3DSAMPLE sample, float Sample3D::*field) {
    const Sample3D* voice = InUse(sample);
    return voice == nullptr ? 0.0f : voice->*field;
}

}  // namespace

int32_t GainToAttenuation(float gain) {
    // A NaN gain fails both tests below; silence is the safe reading of it.
    if (!(gain > 0.001f)) return -10000;
    if (gain >= 0.9999f) return 0;
    const float value = std::log10(gain) * 3333.3333f;
    return static_cast<int32_t>(std::lrintf(value));
}

void VolumeUpdate(Sample3D& voice) {
    BufferNode* node = voice.buffer;
    if (node == nullptr || node->buffer == nullptr) return;
    const float gain = voice.volume * (1.0f - voice.obstruction) * (1.0f - voice.occlusion) *
                       (1.0f - voice.exclusion);
    const LONG value = GainToAttenuation(gain);
    HostLockGuard bracket;
    node->buffer->SetVolume(value);
}

void ConeUpdate(ProviderInstance& instance, Sample3D& voice) {
    BufferNode* node = voice.buffer;
    if (node == nullptr || node->buffer3d == nullptr) return;
    const LONG outside = GainToAttenuation(voice.cone_outer_volume);
    HostLockGuard bracket;
    node->buffer3d->SetConeAngles(RoundedAngle(voice.cone_inner), RoundedAngle(voice.cone_outer),
                                  DS3D_DEFERRED);
    node->buffer3d->SetConeOutsideVolume(outside, DS3D_DEFERRED);
    if (instance.listener != nullptr) instance.listener->CommitDeferredSettings();
}

void Z3D_set_3D_sample_volume(H3DSAMPLE sample, float volume) {
    SetAttenuation(sample, &Sample3D::volume, volume);
}
float Z3D_3D_sample_volume(H3DSAMPLE sample) {
    return GetFloat(sample, &Sample3D::volume);
}

void Z3D_set_3D_sample_obstruction(H3DSAMPLE sample, float value) {
    SetAttenuation(sample, &Sample3D::obstruction, value);
}
float Z3D_3D_sample_obstruction(H3DSAMPLE sample) {
    return GetFloat(sample, &Sample3D::obstruction);
}

void Z3D_set_3D_sample_occlusion(H3DSAMPLE sample, float value) {
    SetAttenuation(sample, &Sample3D::occlusion, value);
}
float Z3D_3D_sample_occlusion(H3DSAMPLE sample) {
    return GetFloat(sample, &Sample3D::occlusion);
}

void Z3D_set_3D_sample_exclusion(H3DSAMPLE sample, float value) {
    SetAttenuation(sample, &Sample3D::exclusion, value);
}
float Z3D_3D_sample_exclusion(H3DSAMPLE sample) {
    return GetFloat(sample, &Sample3D::exclusion);
}

void Z3D_set_3D_sample_playback_rate(H3DSAMPLE sample, int32_t rate) {
    Sample3D* voice = InUse(sample);
    if (voice == nullptr) return;
    voice->rate = rate;
    BufferNode* node = voice->buffer;
    if (node == nullptr || node->buffer == nullptr) return;
    HostLockGuard bracket;
    node->buffer->SetFrequency(static_cast<DWORD>(static_cast<uint32_t>(voice->rate)));
}
int32_t Z3D_3D_sample_playback_rate(H3DSAMPLE sample) {
    const Sample3D* voice = InUse(sample);
    return voice == nullptr ? 0 : voice->rate;
}

void Z3D_set_3D_sample_offset(H3DSAMPLE sample, uint32_t offset) {
    if (Sample3D* voice = InUse(sample)) voice->offset = offset;
}
uint32_t Z3D_3D_sample_offset(H3DSAMPLE sample) {
    const Sample3D* voice = InUse(sample);
    return voice == nullptr ? 0 : voice->offset;
}

uint32_t Z3D_3D_sample_length(H3DSAMPLE sample) {
    const Sample3D* voice = InUse(sample);
    return voice == nullptr ? 0 : voice->data_len;
}

void Z3D_set_3D_sample_loop_count(H3DSAMPLE sample, int32_t count) {
    if (Sample3D* voice = InUse(sample)) voice->loop_count = count;
}
int32_t Z3D_3D_sample_loop_count(H3DSAMPLE sample) {
    const Sample3D* voice = InUse(sample);
    return voice == nullptr ? 0 : voice->loop_count;
}

void Z3D_set_3D_sample_loop_block(H3DSAMPLE sample, int32_t start, int32_t end) {
    Sample3D* voice = InUse(sample);
    if (voice == nullptr) return;
    const int64_t width = voice->bytes_per_sample;
    // Data narrower than a byte per sample has no whole samples to align to.
    int64_t aligned = start;
    if (width > 0) aligned = ((start + width / 2) / width) * width;
    if (aligned > INT32_MAX) aligned = (static_cast<int64_t>(INT32_MAX) / width) * width;
    voice->loop_start = static_cast<int32_t>(aligned);
    voice->loop_end = end;
}

void Z3D_set_3D_sample_cone(H3DSAMPLE sample, float inner, float outer, float outer_volume) {
    ProviderInstance* owner = nullptr;
    Sample3D* voice = InUse(sample, &owner);
    if (voice == nullptr) return;
    voice->cone_inner = inner;
    voice->cone_outer = outer;
    voice->cone_outer_volume = outer_volume;
    ConeUpdate(*owner, *voice);
}

void Z3D_3D_sample_cone(H3DSAMPLE sample, float* inner, float* outer, float* outer_volume) {
    const Sample3D* voice = InUse(sample);
    if (voice == nullptr) return;
    if (inner != nullptr) *inner = voice->cone_inner;
    if (outer != nullptr) *outer = voice->cone_outer;
    if (outer_volume != nullptr) *outer_volume = voice->cone_outer_volume;
}

void SetSampleDistances(ProviderInstance& instance, Sample3D& voice, float max, float min) {
    voice.max_distance = max;
    voice.min_distance = min;
    BufferNode* node = voice.buffer;
    if (node == nullptr || node->buffer3d == nullptr) return;
    HostLockGuard bracket;
    node->buffer3d->SetMaxDistance(max, DS3D_DEFERRED);
    node->buffer3d->SetMinDistance(min, DS3D_DEFERRED);
    if (instance.listener != nullptr) instance.listener->CommitDeferredSettings();
}

void Z3D_set_3D_sample_distances(H3DSAMPLE sample, float max, float min) {
    ProviderInstance* owner = nullptr;
    Sample3D* voice = InUse(sample, &owner);
    if (voice == nullptr) return;
    SetSampleDistances(*owner, *voice, max, min);
}

void Z3D_3D_sample_distances(H3DSAMPLE sample, float* max, float* min) {
    const Sample3D* voice = InUse(sample);
    if (voice == nullptr) return;
    if (max != nullptr) *max = voice->max_distance;
    if (min != nullptr) *min = voice->min_distance;
}
