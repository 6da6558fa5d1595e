/*
 * Maps opaque handles to entries of the two providers' voice tables and puts those entries into
 * their starting states. InitVoiceTable wipes the usable entries and marks them free; ResetVoice
 * gives a single entry the defaults of a new sample. Lookup works on addresses alone, so it takes
 * no voice lock and also finds a voice that is free.
 */
#include "core/voice_table.h"

#include <cstring>
#include <initializer_list>

#include "core/provider_instance.h"
#include "core/shared_field.h"
#include "core/word_lock.h"
#include "platform/host_api.h"

void TakeVoiceLock(Sample3D& voice) {
    TakeWordLock(voice.lock);
}

bool TryVoiceLock(Sample3D& voice) {
    return TryWordLock(voice.lock);
}

void ReleaseVoiceLock(Sample3D& voice) {
    ReleaseWordLock(voice.lock);
}

// Leaves index, end_time and the lock word as they are, so the entry keeps its place in the table.
void ResetVoice(Sample3D& voice) {
    // Allocation runs this without the voice lock; the fields others read unlocked are stored
    // whole.
    voice.kind = ObjectKind::Sample;
    StoreField(voice.state, SampleState::Done);
    StoreField(voice.data, nullptr);
    StoreField(voice.data_len, 0u);
    StoreField(voice.offset, 0u);
    StoreField(voice.loop_count, 1);
    StoreField(voice.loop_start, 0);
    StoreField(voice.loop_end, -1);
    StoreField(voice.volume, 1.0f);
    StoreField(voice.rate, 22050);
    StoreField(voice.channels, 1);
    StoreField(voice.bytes_per_sample, 2);
    voice.silence_tail = 0;
    StoreField(voice.auto_update, 0);
    voice.last_play = kNoCursor;
}

void InitVoiceTable(ProviderInstance& instance) {
    // Times are compared by wrapping difference; an end time of the clock's "now" reads as past
    // however close to 2^32 the clock stands, where 0 could read as ahead.
    const uint32_t now = VOK_ms_count();
    const int32_t count = VoiceLimit(instance);
    for (int32_t i = 0; i < count; ++i) {
        Sample3D& voice = instance.voices[i];
        // This zeroes the lock word too, so no thread may hold or wait for a voice's lock here.
        std::memset(static_cast<void*>(&voice), 0, sizeof voice);
        voice.index = i;
        voice.state = SampleState::Free;
        voice.end_time = now;
    }
}

Sample3D* FindVoice(ProviderInstance& instance, const void* handle) {
    const auto address = reinterpret_cast<uintptr_t>(handle);
    const auto base = reinterpret_cast<uintptr_t>(&instance.voices[0]);
    if (handle == nullptr || address < base) return nullptr;
    const uintptr_t offset = address - base;
    // A pointer into the middle of an entry is refused. With a limit of 16, base plus 15 entries
    // gives index 15, while base plus 16 is refused below.
    if (offset % sizeof(Sample3D) != 0) return nullptr;
    const uintptr_t index = offset / sizeof(Sample3D);
    if (index >= static_cast<uintptr_t>(VoiceLimit(instance))) return nullptr;
    return &instance.voices[index];
}

VoiceRef ResolveVoice(const void* handle) {
    for (ProviderVariant variant : {ProviderVariant::Software, ProviderVariant::Hardware}) {
        ProviderInstance& instance = Instance(variant);
        if (Sample3D* voice = FindVoice(instance, handle)) return {&instance, voice};
    }
    return {nullptr, nullptr};
}
