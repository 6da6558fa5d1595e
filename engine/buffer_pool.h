// The secondary buffers of a provider: 32768 bytes each, used as two halves of 16384.
#pragma once

#include <cstdint>

#include "platform/dsound_api.h"

struct Sample3D;
struct ProviderInstance;

inline constexpr uint32_t kBufferBytes = 32768;
inline constexpr uint32_t kHalfBytes = 16384;

// A node belongs to the one voice it was made for. A node given up at a format change keeps its
// place in the pool, without interfaces or owner, until deactivation empties the pool.
struct BufferNode {
    int32_t channels;  // channels and bits per sample: the format key
    int32_t bits_per_sample;
    IDirectSoundBuffer* buffer;
    IDirectSound3DBuffer* buffer3d;
    Sample3D* owner;
    BufferNode* next;
};

struct EnsureResult {
    static constexpr int32_t Failed = 0;
    static constexpr int32_t Kept = 1;
    static constexpr int32_t Created = 2;
};

// Finds or makes the buffer that fits the voice's channels and sample width.
int32_t EnsureBuffer(ProviderInstance& instance, Sample3D& voice);

void ClearBuffer(BufferNode& node);
void PlayBuffer(Sample3D& voice);
void StopBuffer(BufferNode* node);
void RewindBuffer(BufferNode* node);

// Releases every node of the pool and its interfaces.
void EmptyBufferPool(ProviderInstance& instance);

// A buffer that stays lost through this many restores is given up on rather than spun on.
inline constexpr int kMaxRestores = 64;
