#include "engine/activation.h"

#include "core/active_call.h"
#include "core/host_lock_guard.h"
#include "core/provider_instance.h"
#include "core/shared_field.h"
#include "core/voice_table.h"
#include "engine/buffer_pool.h"
#include "platform/host_api.h"
#include "positioning/objects.h"

namespace {

constexpr GUID kIid3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

constexpr uint32_t kMotionPeriodUs = 100000;
constexpr uint32_t kStreamingPerSecond = 20;
// At least two seconds: an admitted call returns in far less unless it waits for something the
// deactivating thread holds, which no longer wait can resolve.
constexpr int32_t kCallWaitSleeps = 2000;

// Lets a caller record the error text and return the code in one statement.
int32_t Fail(const char* text, int32_t result) {
    VOK_set_error(text);
    return result;
}

// The providers need the host's output on DirectSound: wave-out off, DirectSound on.
void ForceDirectSoundOutput() {
    const bool wave_out = VOK_get_preference(kPrefUseWaveOut) != 0;
    // When the output is already as needed, the digital handle is left alone; otherwise it is
    // released around the change of preferences.
    if (!wave_out && VOK_get_preference(kPrefDirectSoundOutput) != 0) return;
    VOK_digital_handle_release(nullptr);
    VOK_set_preference(kPrefUseWaveOut, 0);
    VOK_set_preference(kPrefDirectSoundOutput, 1);
    VOK_digital_handle_reacquire(nullptr);
}

// The hardware voice count from the device, or a failure result.
int32_t FixHardwareVoiceCount(ProviderInstance& instance) {
    HRESULT result = 0;
    {
        HostLockGuard bracket;
        instance.caps = DSCAPS{};
        // DirectSound requires dwSize to be set before GetCaps and refuses the structure
        // otherwise.
        instance.caps.dwSize = sizeof(DSCAPS);
        result = instance.ds->GetCaps(&instance.caps);
    }
    if (result < 0) return Fail("lpDS->GetCaps() failed", ProviderResult::DeviceUnusable);
    const uint32_t most = static_cast<uint32_t>(instance.caps.dwMaxHw3DAllBuffers);
    const uint32_t free = static_cast<uint32_t>(instance.caps.dwFreeHw3DAllBuffers);
    // The larger of total and free counts, then the cap: 32 in all with 30 free gives 32, and
    // anything above kMaxVoices becomes kMaxVoices. The value is stored even when it is 0, just
    // before the failure is returned.
    uint32_t count = most > free ? most : free;
    if (count > static_cast<uint32_t>(kMaxVoices)) count = kMaxVoices;
    StoreField(instance.voice_count, count);
    if (count == 0) {
        return Fail("Provider could not be initialized -- no 3D voices available",
                    ProviderResult::NotStarted);
    }
    return ProviderResult::Done;
}

// The buffer is stopped, cleared and rewound under the voice's lock, then detached. The node
// itself stays in the pool, and EmptyBufferPool frees it later.
void SilenceVoice(Sample3D& voice) {
    {
        VoiceLock hold(voice);
        StoreField(voice.state, SampleState::Done);
        if (BufferNode* node = voice.buffer) {
            StopBuffer(node);
            ClearBuffer(*node);
            RewindBuffer(node);
            voice.buffer = nullptr;
        }
        voice.last_play = kNoCursor;
        voice.silence_tail = 0;
    }
    // Free comes last, after the lock is dropped, so a voice is not shown as available while it
    // still has its buffer.
    StoreField(voice.state, SampleState::Free);
}

HTIMER StartTimer(TimerCallback routine, bool by_period) {
    const HTIMER timer = VOK_register_timer(routine);
    if (by_period) {
        VOK_set_timer_period(timer, kMotionPeriodUs);
    } else {
        VOK_set_timer_frequency(timer, kStreamingPerSecond);
    }
    VOK_start_timer(timer);
    return timer;
}

// Everything activation does once it has the provider to itself.
int32_t Bind(ProviderInstance& instance, const ProviderTimers& timers) {
    // Has to precede the query for the DirectSound objects, which are wanted for the output chosen
    // here.
    ForceDirectSoundOutput();

    IDirectSound* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    VOK_get_DirectSound_info(nullptr, &ds, &primary);
    StoreField(instance.ds, ds);  // the speaker operations read it without an ActiveCall
    instance.primary = primary;
    if (ds == nullptr) {
        return Fail("Z3D provider requires VOK_USE_WAVEOUT==NO", ProviderResult::DeviceUnusable);
    }

    // Hardware voices are limited by the device, so the count is asked for; software mixing uses a
    // fixed number.
    if (instance.variant == ProviderVariant::Hardware) {
        const int32_t fixed = FixHardwareVoiceCount(instance);
        if (fixed != ProviderResult::Done) return fixed;
    } else {
        StoreField(instance.voice_count, kSoftwareVoices);
    }

    {
        HostLockGuard bracket;
        // Cleared before the query, so that a pointer left from an earlier activation can't pass
        // the test below. A success code with a null pointer also counts as failure.
        instance.listener = nullptr;
        // The host is trusted to hand a primary buffer with the object; without one there is
        // no listener either.
        const HRESULT result =
            instance.primary == nullptr
                ? DSERR_NOINTERFACE
                : instance.primary->QueryInterface(kIid3DListener,
                                                   reinterpret_cast<void**>(&instance.listener));
        if (result < 0 || instance.listener == nullptr) {
            instance.listener = nullptr;
            return Fail("Failed to create DS3D listener object", ProviderResult::DeviceUnusable);
        }
    }

    ResetListener(instance);

    InitVoiceTable(instance);

    // Every failure return lies above this point, so a failed Bind never leaves a timer running.
    instance.motion_timer = StartTimer(timers.motion, true);
    instance.streaming_timer = StartTimer(timers.streaming, false);

    instance.pool_head = nullptr;
    return ProviderResult::Done;
}

}  // namespace

int32_t Activate(ProviderInstance& instance, const ProviderTimers& timers) {
    if (!BeginChange(instance, Activity::Inactive)) {
        return Fail("Z3D provider already activated", ProviderResult::AlreadyStarted);
    }
    const int32_t result = Bind(instance, timers);
    // A failed Bind puts the state back to Inactive, and Activate can be tried again.
    EndChange(instance, result == ProviderResult::Done ? Activity::Active : Activity::Inactive);
    return result;
}

int32_t Deactivate(ProviderInstance& instance) {
    if (!BeginChange(instance, Activity::Active)) {
        return Fail("Z3D provider not activated", ProviderResult::NotStarted);
    }
    // Calls admitted before the change finish first; later ones are refused. Nothing is torn
    // down yet, so a call that does not finish leaves the provider as it was.
    if (!WaitForActiveCalls(instance, kCallWaitSleeps)) {
        EndChange(instance, Activity::Active);
        return Fail(
            "Z3D provider not deactivated: a call to it on another thread has not returned "
            "(it may be waiting for the host lock this thread holds); the provider stays active",
            ProviderResult::AlreadyStarted);
    }

    VOK_stop_timer(instance.motion_timer);
    VOK_release_timer_handle(instance.motion_timer);
    VOK_stop_timer(instance.streaming_timer);
    VOK_release_timer_handle(instance.streaming_timer);

    for (int32_t i = 0; i < VoiceLimit(instance); ++i)
        SilenceVoice(instance.voices[i]);

    EmptyBufferPool(instance);

    if (instance.listener != nullptr) {
        HostLockGuard bracket;
        instance.listener->Release();
        instance.listener = nullptr;
    }
    EndChange(instance, Activity::Inactive);
    return ProviderResult::Done;
}
