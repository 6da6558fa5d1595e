// The voice record, its state word and the per-voice lock.
#pragma once

#include <cstdint>

#include "core/host_lock_guard.h"
#include "platform/zau_types.h"

struct BufferNode;
struct ProviderInstance;

// The first word of every record a 3D object handle can point to.
enum class ObjectKind : int32_t { Sample = 0, Listener = 1 };

// Values of the state word. EndNotified only ever appears together with Playing (0x104).
struct SampleState {
    static constexpr uint32_t Free = 1;
    static constexpr uint32_t Done = 2;
    static constexpr uint32_t Playing = 4;
    static constexpr uint32_t Stopped = 8;
    static constexpr uint32_t EndNotified = 0x100;
};

// The streaming service serves a voice when the low byte says playing, 0x104 included.
inline bool PlayingLowByte(uint32_t state) {
    return (state & 0xFF) == SampleState::Playing;
}

struct Vector3 {
    float x;
    float y;
    float z;
};

inline constexpr uint32_t kNoCursor = 0xFFFFFFFFu;

// One voice. A 3D sample handle is the address of one of these.
//
// The voice lock guards state, data, offset, buffer and the cursor fields between the client
// operations that allocate, halt, start, resume or reload the voice and the streaming service. The
// property, position and status entries take no lock: each field they touch is one aligned word,
// read and written whole through core/shared_field.h, and so is every write they can meet.
struct Sample3D {
    ObjectKind kind;
    int32_t index;
    uint32_t state;
    const uint8_t* data;  // the client's, read in place
    uint32_t data_len;
    uint32_t offset;     // next byte to copy into the buffer
    int32_t loop_count;  // passes still to play, the current one included; 0 = without end
    int32_t loop_start;
    int32_t loop_end;  // -1 = end of the data
    float volume;
    int32_t rate;
    int32_t channels;
    int32_t bytes_per_sample;
    int32_t silence_tail;  // refills that found the data used up since the last start or halt
    Vector3 position;
    Vector3 front;
    Vector3 up;
    Vector3 velocity;  // units per millisecond
    int32_t auto_update;
    float max_distance;
    float min_distance;
    BufferNode* buffer;
    uint32_t last_play;  // kNoCursor = none seen
    uint32_t last_write;
    uint32_t last_change;  // host clock when the cursors last moved
    uint32_t end_time;     // host clock when the data copied so far will have been heard
    float obstruction;
    float occlusion;
    float exclusion;
    float cone_inner;
    float cone_outer;
    float cone_outer_volume;
    int32_t lock;  // VoiceLock counter, 0 = free
    EndOfSampleCallback eos;
    UserValue eos_user;
};

// The word lock (core/word_lock.h) on the voice's lock word: take waits in one-millisecond sleeps,
// try never waits, release lets go.
void TakeVoiceLock(Sample3D& voice);
bool TryVoiceLock(Sample3D& voice);
void ReleaseVoiceLock(Sample3D& voice);

// Holds a voice's lock for a scope, taking it the waiting way, inside a host-lock bracket. Lock
// order: the host lock before a voice lock (the brackets opened while a voice lock is held only
// take it again). A client may hold the host lock across its calls: whoever holds a voice lock
// then never waits for the host lock, so the client's wait for a voice always ends.
class VoiceLock {
public:
    explicit VoiceLock(Sample3D& voice) : voice_(voice) { TakeVoiceLock(voice_); }
    ~VoiceLock() { ReleaseVoiceLock(voice_); }
    VoiceLock(const VoiceLock&) = delete;
    VoiceLock& operator=(const VoiceLock&) = delete;

private:
    HostLockGuard bracket_;  // first in, last out
    Sample3D& voice_;
};

// Back to playback defaults; touches neither the 3D values, the buffer, the lock nor the callback.
void ResetVoice(Sample3D& voice);

// Every entry below the voice count: zero, its index, free.
void InitVoiceTable(ProviderInstance& instance);

// The voice of this instance a handle points to, or null for anything else (null, foreign
// pointers, entries at or above the voice count).
Sample3D* FindVoice(ProviderInstance& instance, const void* handle);

struct VoiceRef {
    ProviderInstance* owner;
    Sample3D* voice;
};

// The voice of either provider a handle points to; both fields null when it is none.
VoiceRef ResolveVoice(const void* handle);
