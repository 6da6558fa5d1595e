#include "engine/sample_ops.h"

#include <atomic>

#include "core/attribute_tokens.h"
#include "core/provider_instance.h"
#include "core/voice_table.h"
#include "engine/buffer_pool.h"
#include "engine/properties.h"
#include "engine/streaming.h"
#include "platform/host_api.h"
#include "positioning/objects.h"

namespace {

bool HasData(const Sample3D& voice) {
    return voice.data_len != 0 && voice.data != nullptr;
}

// Free voices are claimed with one compare-and-swap, so two client threads allocating at once
// never get the same voice.
bool Claim(Sample3D& voice) {
    uint32_t expected = SampleState::Free;
    return std::atomic_ref<uint32_t>(voice.state)
        .compare_exchange_strong(expected, SampleState::Done);
}

// Start and resume after their halt: prime both halves, play, mark playing.
void PrimeAndPlay(Sample3D& voice) {
    VoiceLock hold(voice);
    RefillHalf(voice, 0, kHalfBytes);
    RefillHalf(voice, 1, kHalfBytes);
    PlayBuffer(voice);
    voice.last_play = kNoCursor;
    voice.state = SampleState::Playing;
}

}  // namespace

void HaltVoice(Sample3D& voice, uint32_t state) {
    VoiceLock hold(voice);
    voice.state = state;
    if (voice.buffer != nullptr) {
        StopBuffer(voice.buffer);
        RewindBuffer(voice.buffer);
    }
    voice.last_play = kNoCursor;
    voice.silence_tail = 0;
}

void ApplyBufferDefaults(ProviderInstance& instance, Sample3D& voice) {
    if (voice.state == SampleState::Free) return;
    SetSampleDistances(instance, voice, 200.0f, 1.0f);
    // Four transfers, not one: each factor reset reaches the buffer as clients have always seen
    // it, and the last transfer is the stored volume alone.
    VolumeUpdate(voice);
    voice.exclusion = 0.0f;
    VolumeUpdate(voice);
    voice.obstruction = 0.0f;
    VolumeUpdate(voice);
    voice.occlusion = 0.0f;
    VolumeUpdate(voice);
    SetOrientation(instance, &voice, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    SetVelocityVector(instance, &voice, 0.0f, 0.0f, 0.0f);
    voice.cone_inner = 360.0f;
    voice.cone_outer = 360.0f;
    voice.cone_outer_volume = 127.0f;
    ConeUpdate(instance, voice);
}

H3DSAMPLE AllocateSample(ProviderInstance& instance) {
    // After deactivation the voices are free again but the listener is gone: a new buffer's
    // defaults would have nothing to commit on.
    if (instance.active == 0) {
        if (VoiceLimit(instance) > 0) VOK_set_error("Z3D provider not activated");
        return nullptr;
    }
    Sample3D* voice = nullptr;
    for (int32_t i = 0; i < VoiceLimit(instance) && voice == nullptr; ++i) {
        if (instance.voices[i].state == SampleState::Free && Claim(instance.voices[i])) {
            voice = &instance.voices[i];
        }
    }
    if (voice == nullptr) return nullptr;

    ResetVoice(*voice);
    voice->eos = nullptr;
    if (voice->buffer != nullptr) return voice;

    const int32_t made = EnsureBuffer(instance, *voice);
    if (made == EnsureResult::Failed) {
        voice->state = SampleState::Free;
        return nullptr;
    }
    if (made == EnsureResult::Created) ApplyBufferDefaults(instance, *voice);
    return voice;
}

int32_t SetSampleData(ProviderInstance& instance, H3DSAMPLE sample, const SoundInfo* info) {
    Sample3D* found = FindVoice(instance, sample);
    if (found == nullptr || found->state == SampleState::Free) return 0;
    Sample3D& voice = *found;
    if (info == nullptr) {
        VOK_set_error("No sample description");
        return 0;
    }
    if (info->format != kWaveFormatPcm) {
        VOK_set_error("Not linear PCM data");
        return 0;
    }
    if (info->channels != 1) {
        VOK_set_error("Not monaural data");
        return 0;
    }

    voice.eos = nullptr;
    VoiceLock hold(voice);
    ResetVoice(voice);
    voice.data = static_cast<const uint8_t*>(info->data);
    voice.data_len = info->data_len;
    voice.rate = info->rate;
    voice.bytes_per_sample = info->bits / 8;
    voice.channels = info->channels;

    const int32_t made = EnsureBuffer(instance, voice);
    if (made == EnsureResult::Failed) return 0;
    if (made == EnsureResult::Created) ApplyBufferDefaults(instance, voice);
    return 1;
}

int32_t ActiveSampleCount(ProviderInstance& instance) {
    int32_t count = 0;
    for (int32_t i = 0; i < VoiceLimit(instance); ++i) {
        if (instance.voices[i].state == SampleState::Playing) ++count;
    }
    return count;
}

void Z3D_release_3D_sample_handle(H3DSAMPLE sample) {
    Sample3D* voice = ResolveVoice(sample).voice;
    if (voice == nullptr || voice->state == SampleState::Free) return;
    HaltVoice(*voice, SampleState::Done);
    voice->state = SampleState::Free;
}

void Z3D_start_3D_sample(H3DSAMPLE sample) {
    Sample3D* voice = ResolveVoice(sample).voice;
    if (voice == nullptr || voice->state == SampleState::Free || !HasData(*voice)) return;
    HaltVoice(*voice, SampleState::Done);
    voice->offset = 0;
    PrimeAndPlay(*voice);
}

void Z3D_resume_3D_sample(H3DSAMPLE sample) {
    Sample3D* voice = ResolveVoice(sample).voice;
    if (voice == nullptr) return;
    const uint32_t state = voice->state;
    if (state == SampleState::Free || state == SampleState::Playing || !HasData(*voice)) return;
    HaltVoice(*voice, SampleState::Done);
    PrimeAndPlay(*voice);
}

void Z3D_stop_3D_sample(H3DSAMPLE sample) {
    Sample3D* voice = ResolveVoice(sample).voice;
    if (voice == nullptr || voice->state != SampleState::Playing) return;
    HaltVoice(*voice, SampleState::Stopped);
}

void Z3D_end_3D_sample(H3DSAMPLE sample) {
    Sample3D* voice = ResolveVoice(sample).voice;
    if (voice == nullptr || voice->state == SampleState::Free) return;
    HaltVoice(*voice, SampleState::Done);
}

uint32_t Z3D_3D_sample_status(H3DSAMPLE sample) {
    const Sample3D* voice = ResolveVoice(sample).voice;
    if (voice == nullptr) return SampleState::Free;
    const uint32_t state = voice->state;
    if (PlayingLowByte(state) && voice->offset != 0 && voice->offset == voice->data_len &&
        TimeReached(VOK_ms_count(), voice->end_time)) {
        return SampleState::Done;
    }
    return state;
}

uintptr_t Z3D_3D_sample_query_attribute(H3DSAMPLE sample, int32_t token) {
    const Sample3D* voice = ResolveVoice(sample).voice;
    if (voice == nullptr || voice->state == SampleState::Free) return 0;
    if (token != kTokenSampleBuffer || voice->buffer == nullptr) return 0;
    return reinterpret_cast<uintptr_t>(voice->buffer->buffer3d);
}

int32_t Z3D_3D_set_sample_preference(H3DSAMPLE, int32_t, const void*) {
    return -1;
}
