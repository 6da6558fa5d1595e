// The pool of a provider's secondary buffers: finding, making and handling the buffer of a voice.
#pragma once

#include <cstdint>

#include "core/buffer_node.h"
#include "platform/dsound_api.h"

struct Sample3D;
struct ProviderInstance;

struct EnsureResult {
    static constexpr int32_t Failed = 0;
    static constexpr int32_t Kept = 1;
    static constexpr int32_t Created = 2;
};

// Finds or makes the buffer that fits the voice's channels and sample width. The caller holds the
// voice's lock and an ActiveCall.
int32_t EnsureBuffer(ProviderInstance& instance, Sample3D& voice);

void ClearBuffer(BufferNode& node);
void PlayBuffer(Sample3D& voice);
void StopBuffer(BufferNode* node);
void RewindBuffer(BufferNode* node);

// Releases every node of the pool and its interfaces.
void EmptyBufferPool(ProviderInstance& instance);
