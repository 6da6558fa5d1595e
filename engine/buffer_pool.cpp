#include "engine/buffer_pool.h"

#include <cstring>
#include <new>

#include "core/host_lock_guard.h"
#include "core/lost_buffer.h"
#include "core/provider_instance.h"
#include "core/voice_table.h"
#include "platform/host_api.h"
#include "platform/os.h"

namespace {

constexpr GUID kIid3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

constexpr DWORD kCommonFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME |
                               DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;

uint8_t NodeSilence(const BufferNode& node) {
    return node.bits_per_sample == 16 ? 0x00 : 0x80;
}

// Two client threads creating buffers for one provider would otherwise race on the pool head
// whenever the lock-protection preference is off.
class PoolLock {
public:
    explicit PoolLock(ProviderInstance& instance) : word_(instance.pool_lock) {
        while (platform::atomic_fetch_add(&word_, 1) != 0) {
            platform::atomic_fetch_add(&word_, -1);
            platform::sleep_one_ms();
        }
    }
    ~PoolLock() { platform::atomic_fetch_add(&word_, -1); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

private:
    int32_t& word_;
};

void ReleaseInterfaces(BufferNode& node) {
    HostLockGuard bracket;
    if (node.buffer3d != nullptr) {
        node.buffer3d->Release();
        node.buffer3d = nullptr;
    }
    if (node.buffer != nullptr) {
        node.buffer->Release();
        node.buffer = nullptr;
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
    // The bracket first: a thread that already holds the host lock must never wait here for a
    // creation that is itself waiting for the host lock.
    HostLockGuard bracket;
    PoolLock pool(instance);

    const int32_t bits = voice.bytes_per_sample * 8;
    BufferNode* old = voice.buffer;
    if (old != nullptr && old->bits_per_sample == bits && old->channels == voice.channels) {
        return EnsureResult::Kept;
    }
    if (old != nullptr) {
        ReleaseInterfaces(*old);
        old->owner = nullptr;
        voice.buffer = nullptr;
    }

    void* memory = VOK_mem_alloc_lock(sizeof(BufferNode));
    if (memory == nullptr) return RefuseCreation(nullptr, "Could not create secondary DS buffer");
    BufferNode* node = new (memory) BufferNode{};
    node->channels = voice.channels;
    node->bits_per_sample = bits;

    const uint32_t bytes = static_cast<uint32_t>(voice.bytes_per_sample);
    const uint32_t rate = static_cast<uint32_t>(voice.rate);
    const uint32_t channels = static_cast<uint32_t>(voice.channels);
    WAVEFORMATEX format = {};
    format.wFormatTag = 1;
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
    if (instance.mute_at_max != 0) desc.dwFlags |= DSBCAPS_MUTE3DATMAXDISTANCE;
    desc.dwBufferBytes = kBufferBytes;
    desc.dwReserved = 0;
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = GUID{};

    if (instance.ds == nullptr) return RefuseCreation(node, "Could not create secondary DS buffer");
    const HRESULT created = instance.ds->CreateSoundBuffer(&desc, &node->buffer, nullptr);
    if (created < 0 || node->buffer == nullptr) {
        node->buffer = nullptr;
        return RefuseCreation(node, "Could not create secondary DS buffer");
    }

    const HRESULT queried =
        node->buffer->QueryInterface(kIid3DBuffer, reinterpret_cast<void**>(&node->buffer3d));
    if (queried < 0 || node->buffer3d == nullptr) {
        VOK_set_error("Could not obtain IDirectSound3DBuffer interface");
        node->buffer->Release();
        VOK_mem_free_lock(node);
        return EnsureResult::Failed;
    }

    node->next = instance.pool_head;
    instance.pool_head = node;
    ClearBuffer(*node);
    node->owner = &voice;
    voice.buffer = node;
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
    PoolLock pool(instance);
    while (BufferNode* node = instance.pool_head) {
        ReleaseInterfaces(*node);
        instance.pool_head = node->next;
        VOK_mem_free_lock(node);
    }
}
