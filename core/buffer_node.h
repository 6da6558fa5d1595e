// The secondary buffers of a provider: 32768 bytes each, used as two halves of 16384.
#pragma once

#include <cstdint>

#include "platform/dsound_api.h"

struct Sample3D;

inline constexpr uint32_t kBufferBytes = 32768;
inline constexpr uint32_t kHalfBytes = 16384;

// A node belongs to the one voice it was made for. At a format change the voice's node is made
// over for the new format in its place in the pool; one left without interfaces or owner by a
// failed creation stays there until deactivation empties the pool.
struct BufferNode {
    int32_t channels;  // channels and bits per sample: the format key
    int32_t bits_per_sample;
    IDirectSoundBuffer* buffer;
    IDirectSound3DBuffer* buffer3d;
    Sample3D* owner;
    BufferNode* next;
};
