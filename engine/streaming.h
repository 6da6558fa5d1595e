// The 20 Hz service that keeps every playing voice's buffer fed and reports a sample's end.
#pragma once

#include <cstdint>

#include "platform/dsound_api.h"
#include "platform/zau_types.h"

struct Sample3D;
struct ProviderInstance;

// One tick over the provider's voices.
void StreamingService(ProviderInstance& instance);

// Fills half `half` (0 or 1) of the voice's buffer with `bytes` bytes. The caller holds the
// voice's lock. Returns 1 when this refill ended the sample while its state was exactly playing.
int32_t RefillHalf(Sample3D& voice, uint32_t half, uint32_t bytes);

// Cursors read until two readings agree within 1024 bytes. False when a reading fails, and
// after a bounded number of attempts that never agree.
bool ReadCursors(IDirectSoundBuffer* buffer, uint32_t& play, uint32_t& write);
inline constexpr int kMaxCursorAttempts = 32;

EndOfSampleCallback Z3D_set_3D_EOS_(UserValue user, H3DSAMPLE sample, EndOfSampleCallback callback);

// Host clock times are compared by wrapping difference, so that a sample playing across the
// 32-bit wrap keeps its order of events.
inline bool TimeReached(uint32_t now, uint32_t when) {
    return static_cast<int32_t>(now - when) >= 0;
}
