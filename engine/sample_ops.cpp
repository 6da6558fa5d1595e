#include "engine/sample_ops.h"

#include <atomic>

#include "core/active_call.h"
#include "core/provider_instance.h"
#include "core/shared_field.h"
#include "core/voice_table.h"
#include "engine/buffer_pool.h"
#include "engine/properties.h"
#include "engine/streaming.h"
#include "platform/host_api.h"
#include "platform/provider_interface.h"
#include "positioning/objects.h"

namespace {

bool HasData(const Sample3D& voice) {
    return LoadField(voice.data_len) != 0 && LoadField(voice.data) != nullptr;
}

// Free voices are claimed with one compare-and-swap, so two client threads allocating at once
// never get the same voice.
bool Claim(Sample3D& voice) {
    uint32_t expected = SampleState::Free;
    return std::atomic_ref<uint32_t>(voice.state)
        .compare_exchange_strong(expected, SampleState::Done);
}

// Start and resume after their halt: prime both halves, play, mark playing. What the halves
// receive is heard from now, since the halt stopped the buffer: the end time starts at the clock.
void PrimeAndPlay(Sample3D& voice) {
    VoiceLock hold(voice);
    StoreField(voice.end_time, VOK_ms_count());
    RefillHalf(voice, 0, kHalfBytes);
    RefillHalf(voice, 1, kHalfBytes);
    PlayBuffer(voice);
    voice.last_play = kNoCursor;
    StoreField(voice.state, SampleState::Playing);
}

// With the voice's lock held: halted, and without data, so that no start or resume can play
// what a refused load described.
void DropData(Sample3D& voice) {
    StoreField(voice.state, SampleState::Done);
    if (BufferNode* node = voice.buffer) {
        StopBuffer(node);
        RewindBuffer(node);
    }
    StoreField(voice.data, nullptr);
    StoreField(voice.data_len, 0u);
    StoreField(voice.offset, 0u);
    voice.last_play = kNoCursor;
    voice.silence_tail = 0;
}

int32_t RefuseData(Sample3D& voice, const char* text) {
    VOK_set_error(text);
    VoiceLock hold(voice);
    DropData(voice);
    return 0;
}

}  // namespace

void HaltVoice(Sample3D& voice, uint32_t state) {
    VoiceLock hold(voice);
    StoreField(voice.state, state);
    if (voice.buffer != nullptr) {
        StopBuffer(voice.buffer);
        RewindBuffer(voice.buffer);
    }
    voice.last_play = kNoCursor;
    voice.silence_tail = 0;
}

void ApplyBufferDefaults(ProviderInstance& instance, Sample3D& voice) {
    if (LoadField(voice.state) == SampleState::Free) return;
    SetSampleDistances(instance, voice, 200.0f, 1.0f);
    // Four transfers, not one: each factor reset reaches the buffer as clients have always seen
    // it, and the last transfer is the stored volume alone.
    VolumeUpdate(voice);
    StoreField(voice.exclusion, 0.0f);
    VolumeUpdate(voice);
    StoreField(voice.obstruction, 0.0f);
    VolumeUpdate(voice);
    StoreField(voice.occlusion, 0.0f);
    VolumeUpdate(voice);
    Z3D_set_3D_orientation_(instance, &voice, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    Z3D_set_3D_velocity_vector_(instance, &voice, 0.0f, 0.0f, 0.0f);
    StoreField(voice.cone_inner, 360.0f);
    StoreField(voice.cone_outer, 360.0f);
    StoreField(voice.cone_outer_volume, 127.0f);
    ConeUpdate(instance, voice);
}

H3DSAMPLE Z3D_allocate_3D_sample_handle_(ProviderInstance& instance) {
    // After deactivation the voices are free again but the listener is gone: a new buffer's
    // defaults would have nothing to commit on. A deactivation waits for an allocation under way.
    const ActiveCall active(instance);
    if (!active) {
        if (VoiceLimit(instance) > 0) VOK_set_error("Z3D provider not activated");
        return nullptr;
    }
    Sample3D* voice = nullptr;
    for (int32_t i = 0; i < VoiceLimit(instance) && voice == nullptr; ++i) {
        if (LoadField(instance.voices[i].state) == SampleState::Free && Claim(instance.voices[i])) {
            voice = &instance.voices[i];
        }
    }
    if (voice == nullptr) return nullptr;

    // Held although no other client should know the voice yet: a stale handle's call and the
    // streaming service's pass over free voices would otherwise meet the reset halfway.
    VoiceLock hold(*voice);
    ResetVoice(*voice);
    StoreField(voice->eos, nullptr);
    if (LoadPublished(voice->buffer) != nullptr) return voice;

    const int32_t made = EnsureBuffer(instance, *voice);
    if (made == EnsureResult::Failed) {
        StoreField(voice->state, SampleState::Free);
        return nullptr;
    }
    if (made == EnsureResult::Created) ApplyBufferDefaults(instance, *voice);
    return voice;
}

int32_t Z3D_set_3D_sample_data_(ProviderInstance& instance, H3DSAMPLE sample,
                                const SoundInfo* info) {
    const ActiveCall active(instance);
    if (!active) return 0;
    Sample3D* found = FindVoice(instance, sample);
    if (found == nullptr || LoadField(found->state) == SampleState::Free) return 0;
    Sample3D& voice = *found;
    if (info == nullptr) return RefuseData(voice, "No sample description");
    if (info->format != kWaveFormatPcm) return RefuseData(voice, "Not linear PCM data");
    if (info->channels != 1) return RefuseData(voice, "Not monaural data");

    StoreField(voice.eos, nullptr);
    VoiceLock hold(voice);
    ResetVoice(voice);
    StoreField(voice.data, static_cast<const uint8_t*>(info->data));
    StoreField(voice.data_len, info->data_len);
    StoreField(voice.rate, info->rate);
    StoreField(voice.bytes_per_sample, info->bits / 8);
    StoreField(voice.channels, info->channels);

    const int32_t made = EnsureBuffer(instance, voice);
    if (made == EnsureResult::Failed) {
        // The buffer's message stays; the voice keeps no data it could never play.
        DropData(voice);
        return 0;
    }
    if (made == EnsureResult::Created) ApplyBufferDefaults(instance, voice);
    return 1;
}

int32_t Z3D_active_3D_sample_count_(ProviderInstance& instance) {
    const ActiveCall active(instance);
    if (!active) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < VoiceLimit(instance); ++i) {
        if (LoadField(instance.voices[i].state) == SampleState::Playing) ++count;
    }
    return count;
}

void Z3D_release_3D_sample_handle_(H3DSAMPLE sample) {
    const ActiveVoice active(sample);
    Sample3D* voice = active.voice();
    if (voice == nullptr || LoadField(voice->state) == SampleState::Free) return;
    HaltVoice(*voice, SampleState::Done);
    StoreField(voice->state, SampleState::Free);
}

void Z3D_start_3D_sample_(H3DSAMPLE sample) {
    const ActiveVoice active(sample);
    Sample3D* voice = active.voice();
    if (voice == nullptr || LoadField(voice->state) == SampleState::Free || !HasData(*voice)) {
        return;
    }
    HaltVoice(*voice, SampleState::Done);
    StoreField(voice->offset, 0u);
    PrimeAndPlay(*voice);
}

void Z3D_resume_3D_sample_(H3DSAMPLE sample) {
    const ActiveVoice active(sample);
    Sample3D* voice = active.voice();
    if (voice == nullptr) return;
    const uint32_t state = LoadField(voice->state);
    if (state == SampleState::Free || state == SampleState::Playing || !HasData(*voice)) return;
    HaltVoice(*voice, SampleState::Done);
    PrimeAndPlay(*voice);
}

void Z3D_stop_3D_sample_(H3DSAMPLE sample) {
    const ActiveVoice active(sample);
    Sample3D* voice = active.voice();
    if (voice == nullptr || LoadField(voice->state) != SampleState::Playing) return;
    HaltVoice(*voice, SampleState::Stopped);
}

void Z3D_end_3D_sample_(H3DSAMPLE sample) {
    const ActiveVoice active(sample);
    Sample3D* voice = active.voice();
    if (voice == nullptr || LoadField(voice->state) == SampleState::Free) return;
    HaltVoice(*voice, SampleState::Done);
}

uint32_t Z3D_3D_sample_status_(H3DSAMPLE sample) {
    const ActiveVoice active(sample);
    const Sample3D* voice = active.voice();
    if (voice == nullptr) return SampleState::Free;
    const uint32_t state = LoadField(voice->state);
    const uint32_t offset = LoadField(voice->offset);
    if (PlayingLowByte(state) && offset != 0 && offset == LoadField(voice->data_len) &&
        TimeReached(VOK_ms_count(), LoadField(voice->end_time))) {
        return SampleState::Done;
    }
    return state;
}

uintptr_t Z3D_3D_sample_query_attribute_(H3DSAMPLE sample, int32_t token) {
    const ActiveVoice active(sample);
    const Sample3D* voice = active.voice();
    if (voice == nullptr || LoadField(voice->state) == SampleState::Free) return 0;
    const BufferNode* node = LoadPublished(voice->buffer);
    if (token != kTokenSampleBuffer || node == nullptr) return 0;
    return reinterpret_cast<uintptr_t>(LoadField(node->buffer3d));
}

int32_t Z3D_3D_set_sample_preference_(H3DSAMPLE, int32_t, const void*) {
    return -1;
}
