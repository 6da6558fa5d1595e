#include "engine/streaming.h"

#include <cstring>

#include "core/active_call.h"
#include "core/host_lock_guard.h"
#include "core/lost_buffer.h"
#include "core/provider_instance.h"
#include "core/shared_field.h"
#include "core/voice_table.h"
#include "engine/buffer_pool.h"
#include "platform/host_api.h"
#include "platform/os.h"

namespace {

constexpr uint32_t kCursorAgreement = 1024;
constexpr uint32_t kStuckMs = 128;
constexpr int32_t kSilenceTailRefills = 3;

// Where the pass in progress ends: the loop end while the pass is to be repeated and the loop
// end lies inside the data, otherwise the end of the data.
uint32_t PassEnd(const Sample3D& voice) {
    const uint32_t length = voice.data_len;
    if (LoadField(voice.loop_count) == 1) return length;
    const int32_t loop_end = LoadField(voice.loop_end);
    if (loop_end != -1 && static_cast<uint32_t>(loop_end) < length) {
        return static_cast<uint32_t>(loop_end);
    }
    return length;
}

uint32_t LoopStart(const Sample3D& voice) {
    const int32_t start = LoadField(voice.loop_start);
    return start < 0 ? 0u : static_cast<uint32_t>(start);
}

struct Fill {
    uint32_t copied = 0;
    bool used_up = false;  // this refill found the data used up; the rest is silence
    bool stop = false;
    bool ended = false;
};

// Copies into one region, applying loops and the silence tail; returns the bytes left unfilled.
uint32_t CopyRegion(Sample3D& voice, uint8_t* destination, uint32_t left, Fill& fill) {
    while (left > 0 && !fill.used_up) {
        const uint32_t offset = LoadField(voice.offset);
        const uint32_t pass_end = PassEnd(voice);
        // An offset at or past the end of the pass (set by the client, or a loop end moved
        // before it) counts as the pass's end; the data is never read beyond its length.
        const uint32_t available = offset < pass_end ? pass_end - offset : 0;
        if (available > 0) {
            const uint32_t count = left < available ? left : available;
            std::memcpy(destination, voice.data + offset, count);
            StoreField(voice.offset, offset + count);
            fill.copied += count;
            left -= count;
            destination += count;
            continue;
        }
        const int32_t loops = LoadField(voice.loop_count);
        if (loops != 1) {
            const uint32_t start = LoopStart(voice);
            StoreField(voice.offset, start);
            // A count below 0 never comes down to 1, so it repeats without end like 0; it stays
            // as it is rather than run down past the lowest integer.
            if (loops > 1) StoreField(voice.loop_count, loops - 1);
            // A pass that would begin at or past its own end could never be played; the loop
            // ends there and the data plays on to its end.
            if (start >= PassEnd(voice)) StoreField(voice.loop_count, 1);
            continue;
        }
        // Counted once per refill, also when the half came as two regions.
        fill.used_up = true;
        const int32_t tail = voice.silence_tail;
        voice.silence_tail = tail + 1;
        if (tail >= kSilenceTailRefills) {
            const uint32_t noted = LoadField(voice.state);
            StoreField(voice.state, SampleState::Done);
            fill.stop = true;
            fill.ended = noted == SampleState::Playing;
        }
        break;
    }
    return left;
}

HRESULT LockHalf(IDirectSoundBuffer* buffer, DWORD from, DWORD bytes, void** first,
                 DWORD* first_bytes, void** second, DWORD* second_bytes) {
    return RetryWhileLost(buffer, [&] {
        HostLockGuard bracket;
        return buffer->Lock(from, bytes, first, first_bytes, second, second_bytes, 0);
    });
}

void UnlockHalf(IDirectSoundBuffer* buffer, void* first, DWORD first_bytes, void* second,
                DWORD second_bytes) {
    RetryWhileLost(buffer, [&] {
        HostLockGuard bracket;
        return buffer->Unlock(first, first_bytes, second, second_bytes);
    });
}

// Not a slip: a one-shot Play and a Stop before the looping Play make a driver whose cursors froze
// start the buffer afresh, where a second looping Play alone changes nothing. Each of the three
// is under the lost-buffer rule: a buffer lost while it played has a cursor that stands still,
// and is restored here, to play on in silence where its contents were lost.
void RestartStuckBuffer(IDirectSoundBuffer* buffer, uint32_t now, uint32_t play, uint32_t write) {
    RetryWhileLost(buffer, [&] {
        HostLockGuard bracket;
        return buffer->Play(0, 0, 0);
    });
    RetryWhileLost(buffer, [&] {
        HostLockGuard bracket;
        return buffer->Stop();
    });
    RetryWhileLost(buffer, [&] {
        HostLockGuard bracket;
        return buffer->Play(0, 0, DSBPLAY_LOOPING);
    });
    char text[256];
    platform::format_text(text, sizeof text,
                          "Warning: DirectSound 3D playback reset due to non-moving playback "
                          "cursor (buggy sound driver) time: %i play: %i write: %i.\n",
                          static_cast<int>(now), static_cast<int>(play), static_cast<int>(write));
    platform::debug_output(text);
}

struct TickOutcome {
    EndOfSampleCallback callback = nullptr;
    UserValue user = 0;
};

// The work on one voice, with its lock held. Returns whom to tell of the sample's end.
TickOutcome ServeVoice(Sample3D& voice) {
    TickOutcome outcome;
    BufferNode* node = voice.buffer;
    if (!PlayingLowByte(LoadField(voice.state)) || node == nullptr || node->buffer == nullptr) {
        voice.last_play = kNoCursor;
        // Times compare by wrapping difference, so an end time left 2^31 ms behind would read as
        // ahead. A passed end time counts as now in every use, so an idle voice's is kept there.
        const uint32_t now = VOK_ms_count();
        if (TimeReached(now, voice.end_time)) StoreField(voice.end_time, now);
        return outcome;
    }
    IDirectSoundBuffer* buffer = node->buffer;

    uint32_t play = 0;
    uint32_t write = 0;
    bool read = false;
    {
        HostLockGuard bracket;
        read = ReadCursors(buffer, play, write);
    }
    if (!read) {
        voice.last_play = kNoCursor;
        return outcome;
    }
    const uint32_t now = VOK_ms_count();

    if (play == voice.last_play && write == voice.last_write) {
        if (now - voice.last_change > kStuckMs) {
            RestartStuckBuffer(buffer, now, play, write);
            voice.last_change = now;
        }
    } else {
        voice.last_write = write;
        voice.last_change = now;
    }

    int32_t refill = 0;
    const uint32_t previous = voice.last_play;
    if (previous != kNoCursor) {
        if (play < previous) {
            if (PlayingLowByte(LoadField(voice.state))) refill = RefillHalf(voice, 1, kHalfBytes);
        } else if (play > kHalfBytes && previous <= kHalfBytes) {
            if (PlayingLowByte(LoadField(voice.state))) refill = RefillHalf(voice, 0, kHalfBytes);
        }
    }
    voice.last_play = play;

    const EndOfSampleCallback callback = LoadField(voice.eos);
    if (callback == nullptr) return outcome;
    bool tell = refill == 1;
    const uint32_t offset = LoadField(voice.offset);
    if (!tell && LoadField(voice.state) == SampleState::Playing && offset != 0 &&
        offset == voice.data_len && TimeReached(now, voice.end_time)) {
        StoreField(voice.state, SampleState::Playing | SampleState::EndNotified);
        tell = true;
    }
    if (tell) {
        outcome.callback = callback;
        outcome.user = voice.eos_user;
    }
    return outcome;
}

}  // namespace

bool ReadCursors(IDirectSoundBuffer* buffer, uint32_t& play, uint32_t& write) {
    for (int attempt = 0; attempt < kMaxCursorAttempts; ++attempt) {
        DWORD reference_play = 0;
        DWORD reference_write = 0;
        if (buffer->GetCurrentPosition(&reference_play, &reference_write) < 0) return false;
        DWORD candidate_play = reference_play;
        DWORD candidate_write = reference_write;
        buffer->GetCurrentPosition(&candidate_play, &candidate_write);
        buffer->GetCurrentPosition(&candidate_play, &candidate_write);
        const uint32_t play_moved = static_cast<uint32_t>(candidate_play - reference_play);
        const uint32_t write_moved = static_cast<uint32_t>(candidate_write - reference_write);
        if (play_moved < kCursorAgreement && write_moved < kCursorAgreement) {
            play = static_cast<uint32_t>(candidate_play);
            write = static_cast<uint32_t>(candidate_write);
            return true;
        }
    }
    return false;
}

int32_t RefillHalf(Sample3D& voice, uint32_t half, uint32_t bytes) {
    BufferNode* node = voice.buffer;
    if (node == nullptr || node->buffer == nullptr) return 0;
    IDirectSoundBuffer* buffer = node->buffer;

    void* first = nullptr;
    void* second = nullptr;
    DWORD first_bytes = 0;
    DWORD second_bytes = 0;
    const HRESULT locked =
        LockHalf(buffer, half * bytes, bytes, &first, &first_bytes, &second, &second_bytes);
    if (locked != DS_OK) return 0;
    if (static_cast<uint32_t>(first_bytes + second_bytes) != bytes || first == nullptr) {
        // Nothing written; unlocked all the same so that the buffer can be locked again.
        UnlockHalf(buffer, first, first_bytes, second, second_bytes);
        return 0;
    }

    // Copy and silence need no bracket of their own: the buffer is locked, and the voice's lock is
    // held (inside the caller's bracket while lock protection is on).
    Fill fill;
    const uint8_t silence = voice.bytes_per_sample == 2 ? 0x00 : 0x80;
    void* regions[2] = {first, second};
    const uint32_t sizes[2] = {static_cast<uint32_t>(first_bytes),
                               static_cast<uint32_t>(second_bytes)};
    for (int r = 0; r < 2; ++r) {
        if (regions[r] == nullptr || sizes[r] == 0) continue;
        auto* destination = static_cast<uint8_t*>(regions[r]);
        const uint32_t left = CopyRegion(voice, destination, sizes[r], fill);
        if (left > 0) std::memset(destination + (sizes[r] - left), silence, left);
    }

    if (fill.copied > 0) {
        const uint32_t now = VOK_ms_count();
        const uint32_t stored = voice.end_time;
        const uint32_t base = TimeReached(now, stored) ? now : stored;
        const uint32_t divisor = static_cast<uint32_t>(voice.bytes_per_sample) *
                                 static_cast<uint32_t>(LoadField(voice.rate));
        // A zero width or rate cannot be timed: such data adds nothing to the end time.
        const uint32_t duration = divisor == 0 ? 0 : fill.copied * 1000u / divisor;
        StoreField(voice.end_time, base + duration);
    }

    UnlockHalf(buffer, first, first_bytes, second, second_bytes);

    if (fill.stop) {
        StopBuffer(voice.buffer);
        RewindBuffer(voice.buffer);
        voice.last_play = kNoCursor;
        voice.silence_tail = 0;
    }
    return fill.ended ? 1 : 0;
}

void StreamingService(ProviderInstance& instance) {
    for (int32_t i = 0; i < VoiceLimit(instance); ++i) {
        Sample3D& voice = instance.voices[i];
        TickOutcome outcome;
        {
            // The host lock before the voice lock, as every VoiceLock takes them.
            HostLockGuard bracket;
            if (!TryVoiceLock(voice)) continue;
            outcome = ServeVoice(voice);
            ReleaseVoiceLock(voice);
        }
        // Called with the lock released and outside every bracket: the callback may restart,
        // reload or release its own voice, which this tick does not touch again.
        if (outcome.callback != nullptr) outcome.callback(outcome.user);
    }
}

EndOfSampleCallback Z3D_set_3D_EOS_(UserValue user, H3DSAMPLE sample,
                                    EndOfSampleCallback callback) {
    const ActiveVoice active(sample);
    if (active.voice() == nullptr) return nullptr;
    Sample3D& voice = *active.voice();
    // Taken so that a tick never sees the new callback with the previous user value. The
    // callback itself runs with the lock released, so it may call this for its own voice.
    VoiceLock hold(voice);
    const EndOfSampleCallback previous = LoadField(voice.eos);
    StoreField(voice.eos, callback);
    voice.eos_user = user;
    return previous;
}
