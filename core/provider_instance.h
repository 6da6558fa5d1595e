// The whole state of one provider. There are exactly two, one per variant, sharing nothing.
//
// Lock order, outermost first; a thread holding one of these never waits for one above it:
//   1. a voice's VoiceLock (core/voice_table.h), never two at once;
//   2. the host's global lock (HostLockGuard, re-entrant);
//   3. pool_lock;
//   4. motion_lock, held only across a copy of stored vectors, with no call made inside it.
// Entries that use the listener, a voice or a buffer node hold an ActiveCall (core/active_call.h)
// for their whole run, outside every lock; deactivation waits for those before it takes any.
#pragma once

#include <cstdint>

#include "core/voice_table.h"
#include "platform/dsound_api.h"
#include "platform/zau_types.h"

enum class ProviderVariant : int32_t { Software, Hardware };

struct ProviderResult {
    static constexpr int32_t Done = 0;
    static constexpr int32_t AlreadyStarted = 2;
    static constexpr int32_t DeviceUnusable = 4;
    static constexpr int32_t NotStarted = 8;
};

inline constexpr int32_t kSoftwareVoices = 16;
inline constexpr int32_t kMaxVoices = 96;

struct ListenerObject {
    ObjectKind kind;
};

struct BufferNode;

struct ProviderInstance {
    ListenerObject listener_record{ObjectKind::Listener};  // its address is the listener handle
    int32_t mute_at_max = 1;
    char error_text[256] = {};  // written only by startup and shutdown
    int32_t startup_count = 0;
    int32_t active = 0;                     // an Activity; read and written only atomically
    int32_t calls_in_flight = 0;            // ActiveCalls admitted and not yet ended; atomic only
    int32_t voice_count = 0;                // read without a lock: through LoadField and StoreField
    IDirectSound* ds = nullptr;             // the host's; never released here
    IDirectSoundBuffer* primary = nullptr;  // the host's; never released here
    DSCAPS caps = {};                       // Hardware only
    IDirectSound3DListener* listener = nullptr;  // one reference, activation to deactivation
    HTIMER motion_timer = 0;
    HTIMER streaming_timer = 0;
    BufferNode* pool_head = nullptr;  // newest first; read and changed only under pool_lock
    Sample3D voices[kMaxVoices] = {};
    // Stored vectors and the auto-update flag: read and written through LoadField, StoreField and
    // their vector forms, under motion_lock where a whole vector must be seen at once.
    Vector3 listener_position = {};
    Vector3 listener_velocity = {};
    Vector3 listener_front = {};
    Vector3 listener_up = {};
    int32_t listener_auto_update = 0;
    ProviderVariant variant = ProviderVariant::Software;
    // Serialises buffer creation between client threads, whatever the lock preference says.
    int32_t pool_lock = 0;
    // Keeps a position set by a client from being torn by the motion routine's step.
    int32_t motion_lock = 0;
};

// Values of ProviderInstance::active. Activation and deactivation pass through Changing, so that
// neither runs twice at once and no ActiveCall is admitted while either is at work.
struct Activity {
    static constexpr int32_t Inactive = 0;
    static constexpr int32_t Active = 1;
    static constexpr int32_t Changing = 2;
};

ProviderInstance& Instance(ProviderVariant variant);
ProviderInstance& OtherInstance(const ProviderInstance& instance);

// Usable entries of the voice table: the voice count, kept within the table's capacity.
int32_t VoiceLimit(const ProviderInstance& instance);

// The handle of the hardware provider, obtained at load and used again at unload.
HPROVIDER& SecondProviderHandle();

const char* VariantName(ProviderVariant variant);
