#include "engine/buffer_pool.h"

#include <cstring>
#include <new>

#include "core/host_lock_guard.h"
#include "core/lost_buffer.h"
#include "core/provider_instance.h"
#include "core/shared_field.h"
#include "core/voice_table.h"
#include "core/word_lock.h"
#include "platform/host_api.h"

namespace {

constexpr GUID kIid3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

constexpr DWORD kCommonFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME |
                               DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;

uint8_t NodeSilence(const BufferNode& node) {
    return node.bits_per_sample == 16 ? 0x00 : 0x80;
}

// The interfaces go inside the bracket; the property and position setters read them there.
void ReleaseInterfaces(BufferNode& node) {
    HostLockGuard bracket;
    if (IDirectSound3DBuffer* buffer3d = node.buffer3d) {
        StoreField(node.buffer3d, nullptr);
        buffer3d->Release();
    }
    if (IDirectSoundBuffer* buffer = node.buffer) {
        StoreField(node.buffer, nullptr);
        buffer->Release();
    }
}

int32_t RefuseCreation(BufferNode* node, const char* text) {
    VOK_set_error(text);
    if (node != nullptr) VOK_mem_free_lock(node);
    return EnsureResult::Failed;
}

// One call on the node's buffer, each attempt in a bracket of its own, repeated after a Restore
// while the buffer is lost. Nothing happens without a node or buffer.
template <typename Call>
void CallWhileLost(BufferNode* node, Call call) {
    if (node == nullptr || node->buffer == nullptr) return;
    IDirectSoundBuffer* buffer = node->buffer;
    RetryWhileLost(buffer, [&] {
        HostLockGuard bracket;
        return call(buffer);
    });
}

}  // namespace

int32_t EnsureBuffer(ProviderInstance& instance, Sample3D& voice) {
    // The host lock before the pool lock, as everywhere (core/provider_instance.h): a thread that
    // already holds the host lock must never wait here for a creation waiting for the host lock.
    HostLockGuard bracket;
    WordLock pool(instance.pool_lock);

    // The caller holds the voice's lock; the rate setter stores without it.
    const int32_t bits = voice.bytes_per_sample * 8;
    BufferNode* old = voice.buffer;
    if (old != nullptr && old->bits_per_sample == bits && old->channels == voice.channels) {
        return EnsureResult::Kept;
    }
    // A voice's node is made over for its new format where it stands in the pool: one given up at
    // every format change would grow the pool for as long as the provider stays active. It is
    // never handed to another voice, so a setter that read it just before still reaches this
    // voice's buffer.
    BufferNode* node = old;
    if (old != nullptr) {
        ReleaseInterfaces(*old);
        old->owner = nullptr;
        Publish(voice.buffer, static_cast<BufferNode*>(nullptr));
    } else {
        void* memory = VOK_mem_alloc_lock(sizeof(BufferNode));
        if (memory == nullptr) {
            return RefuseCreation(nullptr, "Could not create secondary DS buffer");
        }
        node = new (memory) BufferNode{};
    }
    // A node already in the pool stays there after a failure, given up, until deactivation.
    BufferNode* const fresh = old == nullptr ? node : nullptr;
    node->channels = voice.channels;
    node->bits_per_sample = bits;

    const uint32_t bytes = static_cast<uint32_t>(voice.bytes_per_sample);
    const uint32_t rate = static_cast<uint32_t>(LoadField(voice.rate));
    const uint32_t channels = static_cast<uint32_t>(voice.channels);
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = rate;
    format.nAvgBytesPerSec = bytes * rate * channels;
    format.nBlockAlign = static_cast<WORD>(bytes * channels);
    format.wBitsPerSample = static_cast<WORD>(bytes * 8);
    format.cbSize = 0;

    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags =
        kCommonFlags |
        (instance.variant == ProviderVariant::Hardware ? DSBCAPS_LOCHARDWARE : DSBCAPS_LOCSOFTWARE);
    if (LoadField(instance.mute_at_max) != 0) desc.dwFlags |= DSBCAPS_MUTE3DATMAXDISTANCE;
    desc.dwBufferBytes = kBufferBytes;
    desc.dwReserved = 0;
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = GUID{};

    if (instance.ds == nullptr)
        return RefuseCreation(fresh, "Could not create secondary DS buffer");
    // Made into locals: a setter that read a made-over node may be reading its fields.
    IDirectSoundBuffer* buffer = nullptr;
    const HRESULT created = instance.ds->CreateSoundBuffer(&desc, &buffer, nullptr);
    if (created < 0 || buffer == nullptr) {
        return RefuseCreation(fresh, "Could not create secondary DS buffer");
    }

    IDirectSound3DBuffer* buffer3d = nullptr;
    const HRESULT queried =
        buffer->QueryInterface(kIid3DBuffer, reinterpret_cast<void**>(&buffer3d));
    if (queried < 0 || buffer3d == nullptr) {
        VOK_set_error("Could not obtain IDirectSound3DBuffer interface");
        buffer->Release();
        if (fresh != nullptr) VOK_mem_free_lock(fresh);
        return EnsureResult::Failed;
    }
    StoreField(node->buffer, buffer);
    StoreField(node->buffer3d, buffer3d);

    if (fresh != nullptr) {
        node->next = instance.pool_head;
        instance.pool_head = node;
    }
    ClearBuffer(*node);
    node->owner = &voice;
    Publish(voice.buffer, node);
    return EnsureResult::Created;
}

void ClearBuffer(BufferNode& node) {
    if (node.buffer == nullptr) return;
    HostLockGuard bracket;
    void* first = nullptr;
    void* second = nullptr;
    DWORD first_bytes = 0;
    DWORD second_bytes = 0;
    // One bracket from Lock to Unlock; the restores nest inside it.
    const HRESULT result = RetryWhileLost(node.buffer, [&] {
        return node.buffer->Lock(0, kBufferBytes, &first, &first_bytes, &second, &second_bytes, 0);
    });
    if (result != DS_OK) return;
    // A short first region is left as it is, but still unlocked: a buffer left locked could not
    // be locked again.
    if (first_bytes == kBufferBytes && first != nullptr) {
        std::memset(first, NodeSilence(node), kBufferBytes);
    }
    node.buffer->Unlock(first, first_bytes, second, second_bytes);
}

void PlayBuffer(Sample3D& voice) {
    BufferNode* node = voice.buffer;
    if (node == nullptr || node->buffer == nullptr) return;
    IDirectSoundBuffer* buffer = node->buffer;
    RetryWhileLost(buffer, [&] {
        HostLockGuard bracket;
        voice.last_play = kNoCursor;
        voice.silence_tail = 0;
        return buffer->Play(0, 0, DSBPLAY_LOOPING);
    });
}

void StopBuffer(BufferNode* node) {
    CallWhileLost(node, [](IDirectSoundBuffer* buffer) { return buffer->Stop(); });
}

void RewindBuffer(BufferNode* node) {
    CallWhileLost(node, [](IDirectSoundBuffer* buffer) { return buffer->SetCurrentPosition(0); });
}

void EmptyBufferPool(ProviderInstance& instance) {
    // The same order as a creation: host lock, then pool lock.
    HostLockGuard bracket;
    WordLock pool(instance.pool_lock);
    while (BufferNode* node = instance.pool_head) {
        ReleaseInterfaces(*node);
        instance.pool_head = node->next;
        VOK_mem_free_lock(node);
    }
}
